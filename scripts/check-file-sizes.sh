#!/usr/bin/env bash
# Fails when a tracked file is larger than 1 MiB: figures and fixtures stay
# far below that, and a dump or a build product that slipped into a commit
# would make every clone carry it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
limit=$((1024 * 1024))
status=0
while IFS= read -r -d '' file; do
  [ -f "$root/$file" ] || continue
  size=$(stat -c %s "$root/$file")
  if [ "$size" -gt "$limit" ]; then
    echo "tracked file over 1 MiB: $file ($size bytes)" >&2
    status=1
  fi
done < <(git -C "$root" ls-files -z)
exit $status
