#!/usr/bin/env bash
# Measures what the runner says of its runs' conditions, for the thresholds
# of runs/run_conditions.h: idle runs that must never be marked disturbed,
# and runs beside busy loops that must be. For each run it prints the score,
# the workers' share on a processor (cpu_share), the others' and the steal
# share, and the verdict; for each case the lowest share and the highest
# others' and steal shares seen, and how many runs were disturbed.
#
#   tools/measure-conditions.sh            # the whole measurement: an hour or so
#
# The cases, each run with --no-record --json (the counts by environment):
#   QUICK_MULTI (30)    idle quick multi-core runs
#   QUICK_SINGLE (10)   idle quick single-core runs
#   STANDARD_MULTI (5)  idle standard multi-core runs, minutes each
#   LOADED (3)          quick multi-core runs beside busy loops bound to half of
#                       the permitted processors, and as many beside loops on
#                       all of them; and quick single-core runs beside loops
#                       on every permitted processor but the first
# Each busy loop is a shell bound to one processor with taskset, started
# before the runs of its case and ended after them.
#
# RUNNER names the runner (build/cli/tessaron-cli); QUICK_ARGS the quick
# workload's arguments (--quick), STANDARD_ARGS the standard one's (none), so
# that the script can be tried in seconds on a smaller image:
#
#   QUICK_MULTI=2 QUICK_SINGLE=0 STANDARD_MULTI=0 LOADED=0 tools/measure-conditions.sh
#
# By hand only, on an otherwise idle machine: anything else running shows as
# other programs. Never in CI.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

runner=${RUNNER:-build/cli/tessaron-cli}
quick_args=(${QUICK_ARGS:---quick})
standard_args=(${STANDARD_ARGS:-})
quick_multi=${QUICK_MULTI:-30}
quick_single=${QUICK_SINGLE:-10}
standard_multi=${STANDARD_MULTI:-5}
loaded=${LOADED:-3}

if [ ! -x "$runner" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j"$(nproc)" --target tessaron-cli >/dev/null
fi
[ -x "$runner" ] || { echo "no runner at $runner" >&2; exit 1; }

work=$(mktemp -d)
source tools/busy-loops.sh
trap 'stop_loops; rm -rf "$work"' EXIT
count=${#permitted[@]}

# One case: its name, its number of runs, then the runner's arguments. Each
# run's figures go to the case's file, one line each.
measure() {
  local name=$1 runs=$2
  shift 2
  [ "$runs" -gt 0 ] || return 0
  echo "== $name: $runs runs of $* (${#loops[@]} busy loops)"
  printf '   %-4s %8s %9s %9s %9s  %s\n' run score cpu_share others steal disturbed
  : >"$work/$name"
  for i in $(seq "$runs"); do
    "$runner" --no-record --json "$@" >"$work/out.json" 2>"$work/err.txt" || {
      echo "the runner failed:" >&2
      cat "$work/err.txt" >&2
      exit 1
    }
    python3 - "$i" "$work/out.json" >>"$work/$name" <<'EOF'
import json, sys
run = json.load(open(sys.argv[2]))["runs"][0]
c = run["conditions"]
field = lambda v: "-" if v is None else "%.4f" % v
verdict = {True: "true", False: "false", None: "null"}[c["disturbed"]]
print(sys.argv[1], run["score"], field(c["cpu_share"]), field(c["others_share"]), field(c["steal_share"]), verdict,
      "; ".join(c["reasons"]) or (c["undecided"] or ""), sep="\t")
EOF
    tail -n1 "$work/$name" | awk -F'\t' '{ printf "   %-4s %8s %9s %9s %9s  %s  %s\n", $1, $2, $3, $4, $5, $6, $7 }'
  done
  awk -F'\t' -v name="$name" '
    function low(a, b) { return a == "" || (b != "-" && b + 0 < a + 0) ? b : a }
    function high(a, b) { return a == "" || (b != "-" && b + 0 > a + 0) ? b : a }
    { share = low(share, $3); others = high(others, $4); steal = high(steal, $5); disturbed += $6 == "true" }
    END {
      printf "   %s: lowest cpu_share %s, highest others %s, highest steal %s; %d of %d disturbed\n\n",
        name, share, others, steal, disturbed, NR
    }' "$work/$name"
}

machine=$("$runner" --no-record --json --mode single --size 16x16 --spp 1 2>/dev/null |
  python3 -c 'import json, sys; m = json.load(sys.stdin)["machine"]
print(m["cpu_name"], "|", m["usable_threads"], "usable |", m["power_source"], "|", m["power_plan"], "|", m["virtual_machine"])' ||
  true)
echo "machine: $machine"
echo "processors permitted: ${permitted[*]}"
echo

measure idle-quick-multi "$quick_multi" --mode multi "${quick_args[@]}"
measure idle-quick-single "$quick_single" --mode single "${quick_args[@]}"
measure idle-standard-multi "$standard_multi" --mode multi "${standard_args[@]}"

if [ "$loaded" -gt 0 ]; then
  start_loops "${permitted[@]:0:$((count / 2))}"
  measure quick-multi-beside-half "$loaded" --mode multi "${quick_args[@]}"
  stop_loops
  start_loops "${permitted[@]}"
  measure quick-multi-beside-all "$loaded" --mode multi "${quick_args[@]}"
  stop_loops
  start_loops "${permitted[@]:1}"
  measure quick-single-beside-the-others "$loaded" --mode single "${quick_args[@]}"
  stop_loops
fi
