#!/usr/bin/env bash
# Ctrl-C during a long VelloricPairs run ends the call at once, as it ends
# any Octave command: octave-cli running a script stops with status 1 within
# a few seconds, where the run alone would take far longer, and nothing
# after the call runs. The signal is sent once the script says the call is
# under way. (In an interactive session the prompt comes back.)
# Usage: interrupt_test.sh <octave-cli> <plug-in folder> [call]
# where the call (VelloricPairs of all 48 channels by default) may use X.
set -euo pipefail
octave=$1 plugins=$2
call=${3:-"VelloricPairs(25, 80, 1000, X, [], 0, 1)"}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
marker=$scratch/started

# 1128 pairs on one thread, some 15 s here: far more than the few seconds
# allowed below. Octave runs in the scratch folder and writes no workspace
# dump, should a stray signal end it another way.
cd "$scratch"
"$octave" --no-gui --norc --quiet --eval "
  crash_dumps_octave_core(false);
  addpath('$plugins');
  X = randn(48, 400000);
  fclose(fopen('$marker', 'w'));
  $call;
  disp('the call was not interrupted');" >"$scratch/out" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  [ -e "$marker" ] && break
  sleep 0.05
done
[ -e "$marker" ] || { echo "octave never reached the call"; cat "$scratch/out"; exit 1; }
sleep 1
kill -INT "$pid"
sent=$(date +%s)
status=0
wait "$pid" || status=$?
took=$(( $(date +%s) - sent ))
cat "$scratch/out"
echo "octave ended with status $status, $took s after the interrupt"
[ "$status" -eq 1 ] && [ "$took" -le 5 ] && ! grep -q "not interrupted" "$scratch/out"
