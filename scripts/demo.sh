#!/usr/bin/env bash
# One command for a first look: installs what is missing for it, builds the
# plug-ins and runs the demo, which prints the correlogram peaks and the
# significance p-values and writes two PNG figures
# (build/demo/correlogram_demo.png and correlogram_demo_significance.png, or
# under $BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh" demo
# The plug-ins without the tests (they need packages the demo does not) and
# without the benchmarks.
bash "$root/scripts/build.sh" -DCORRELOGRAM_BUILD_TESTS=OFF -DCORRELOGRAM_BUILD_BENCH=OFF

plugins=$build/plugins
if [ ! -f "$plugins/Velloric.mex" ] || [ ! -f "$plugins/Ostrand.mex" ] ||
   [ ! -f "$plugins/VelloricSignificance.mex" ]; then
  echo "The Octave plug-ins were not built into $plugins (is mkoctfile installed?)" >&2
  exit 1
fi
figure=$build/demo/correlogram_demo.png
# Octave 7 may print this line on exit after --eval even when all went well;
# only that exact line is dropped, every other message still shows.
exit_quirk="error: ignoring const execution_exception& while preparing to exit"
octave-cli --no-gui --norc --quiet --eval \
  "addpath('$plugins'); addpath('$root/frontends/mex/demo'); correlogram_demo('$figure')" \
  2> >(grep -vxF "$exit_quirk" >&2)
