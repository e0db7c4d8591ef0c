#!/usr/bin/env bash
# Runs the Windows runner under Wine RUNS times on the small known image
# with more threads than the machine has cores, each run with a time limit,
# and counts the runs that finished, failed or hung. A hang here is a
# benchmark that never ends for a Windows user: its thread stacks are saved
# (winedbg) before it is ended, for a look at where it waits; Wine's own
# error messages are kept, so a run that fails to start says why.
# By hand only; never in CI. Needs the runner: tools/build-windows.sh.
# Usage: [RUNNER=path.exe] tools/soak-windows-runner.sh [RUNS] [THREADS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs=${1:-500}
threads=${2:-$(($(nproc) * 4))}
built=${RUNNER:-$root/build-windows/cli/tessaron-cli.exe}
[ -f "$built" ] || { echo "FAIL: no $built (tools/build-windows.sh)" >&2; exit 1; }

source "$root/tools/wine-server.sh"
export WINEDEBUG=fixme-all
start_wine_server "$root/build-windows/wine-prefix-soak"
log=$root/build-windows/soak-windows-runner.log
: >"$log"
# A copy, so that a rebuild during the loop changes nothing.
runner=$WINEPREFIX/tessaron-cli.exe
cp "$built" "$runner"

finished=0 failed=0 hung=0
for ((i = 1; i <= runs; i++)); do
  status=0
  timeout --kill-after=5 60 wine "$runner" --size 192x108 --spp 1 --depth 4 --mode multi --threads "$threads" \
    --no-record --json >"$log.out" 2>&1 || status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    hung=$((hung + 1))
    echo "run $i: hung" >>"$log"
    wine winedbg --command "info process" >>"$log" 2>&1 || true
  elif [ "$status" -ne 0 ] || ! grep -q '"verified": true' "$log.out"; then
    failed=$((failed + 1))
    { echo "run $i: exit $status"; cat "$log.out"; } >>"$log"
  else
    finished=$((finished + 1))
  fi
  if ((i % 50 == 0)); then
    echo "$i runs: $finished finished, $failed failed, $hung hung"
  fi
done
rm -f "$log.out"
echo "$runs runs of tessaron-cli.exe --size 192x108 --spp 1 --depth 4 --mode multi --threads $threads under Wine:" \
  "$finished finished, $failed failed, $hung hung (details: $log)"
[ "$failed" -eq 0 ] && [ "$hung" -eq 0 ]
