#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing for the demo or for the
# tests, so that the two README commands work on a fresh machine. Uses sudo
# when not run as root; installs nothing when nothing is missing.
#
#   install-deps.sh demo   what scripts/demo.sh uses
#   install-deps.sh test   that, and what only the tests use (the default)
set -euo pipefail

# The compiler, CMake, and Octave with mkoctfile for the plug-ins. The
# figure: Octave renders its text with FreeFont (octave-common only
# recommends it), draws through gnuplot and prints the PNG with Ghostscript.
demo=(
  build-essential cmake
  octave liboctave-dev
  gnuplot-nox fonts-freefont-otf ghostscript
)
# GoogleTest and benchmark; clang with its sanitizer and fuzzer runtimes;
# valgrind; the emulator for the older-CPU runs; GNU time for the memory
# figures; Python with numpy, pybind11, pytest, Dask, tqdm, matplotlib and
# MNE for the Python package, its Dask layer, its figures and MNE input.
test=(
  pkg-config libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev libfuzzer-14-dev
  valgrind qemu-user time
  python3 python3-dev python3-venv python3-pip python3-setuptools python3-wheel
  python3-numpy pybind11-dev python3-pybind11 python3-pytest
  python3-dask python3-distributed python3-tqdm python3-matplotlib python3-mne
)

case "${1:-test}" in
  demo) packages=("${demo[@]}") ;;
  test) packages=("${demo[@]}" "${test[@]}") ;;
  *) echo "usage: install-deps.sh [demo|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
