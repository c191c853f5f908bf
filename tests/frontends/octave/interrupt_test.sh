#!/usr/bin/env bash
# Ctrl-C during a long call ends the call at once, as it ends any Octave
# command: octave-cli running a script stops with status 1 within a few
# seconds, where the call alone would take far longer, the variable the call
# was to assign keeps its old value (the cleanup of an unwind_protect around
# the call says so), and nothing after the call runs. The signal is sent once
# the script says the call is under way. (In an interactive session the
# prompt comes back.) The script also prints how long after the signal the
# cleanup ran, the time until Octave had the command back.
# Usage: interrupt_test.sh <octave-cli> <plug-in folder> <call> <statement>...
# with the statements that make the call's arguments, each run before it:
#   interrupt_test.sh octave-cli build/plugins \
#     'VelloricPairs(25, 80, 1000, X, [], 0, 1)' 'X = randn(48, 4e5)'
set -euo pipefail
octave=$1 plugins=$2 call=$3
shift 3
setup=$(printf '%s; ' "$@")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
marker=$scratch/started

# Octave runs in the scratch folder and writes no workspace dump, should a
# stray signal end it another way.
cd "$scratch"
"$octave" --no-gui --norc --quiet --eval "
  crash_dumps_octave_core(false);
  addpath('$plugins');
  $setup
  R = 'unchanged';
  fclose(fopen('$marker', 'w'));
  unwind_protect
    R = $call;
  unwind_protect_cleanup
    printf('cleanup at %.3f: R is %s\n', time(), class(R));
  end_unwind_protect
  disp('the call was not interrupted');" >"$scratch/out" 2>&1 &
pid=$!
for _ in $(seq 1 1200); do
  [ -e "$marker" ] && break
  sleep 0.05
done
[ -e "$marker" ] || { echo "octave never reached the call"; cat "$scratch/out"; exit 1; }
sleep 1
kill -INT "$pid"
sent=$(date +%s.%N)
status=0
wait "$pid" || status=$?
ended=$(date +%s.%N)
cat "$scratch/out"
cleanup=$(sed -n 's/^cleanup at \([0-9.]*\): .*/\1/p' "$scratch/out")
awk -v s="$sent" -v c="${cleanup:-0}" -v e="$ended" -v st="$status" 'BEGIN {
  printf "octave ended with status %d, %.2f s after the interrupt", st, e - s
  if (c > 0) printf "; the cleanup ran %.2f s after it", c - s
  printf "\n" }'
[ "$status" -eq 1 ] && grep -q "R is char" "$scratch/out" &&
  ! grep -q "not interrupted" "$scratch/out" &&
  awk -v s="$sent" -v c="${cleanup:-0}" 'BEGIN { exit !(c > 0 && c - s <= 5) }'
