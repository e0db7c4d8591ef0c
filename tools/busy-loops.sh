# Sourced by the scripts that run the programs beside other work: busy loops,
# each a shell bound to one processor with taskset. Defines permitted (the
# processors this shell may use, in order), start_loops CPU... and
# stop_loops; the sourcing script ends the loops in its EXIT trap.

mapfile -t permitted < <(python3 -c 'import os; print("\n".join(str(c) for c in sorted(os.sched_getaffinity(0))))')

loops=()

# A busy loop on each processor named, settled on it when this returns.
start_loops() {
  local cpu
  for cpu in "$@"; do
    taskset -c "$cpu" sh -c 'while :; do :; done' &
    loops+=($!)
  done
  sleep 1
}

stop_loops() {
  local pid
  for pid in "${loops[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  loops=()
}
