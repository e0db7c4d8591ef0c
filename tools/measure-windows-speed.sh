#!/usr/bin/env bash
# Times the runners of two builds against each other on this processor, in
# alternating pairs (A first in odd pairs, B first in even ones), and prints
# for each mode both lists of engine-timed seconds and of processor seconds
# (user + system of the runner's process and the children it waited for),
# each pair's B/A ratios and their medians.
#
#   Windows against Linux (the default): A is the Linux runner, B the Windows
#   runner under Wine, both built from the working tree, or from REV with
#   --commit REV. Wine's server is started before the first pair and kept
#   running; its own processor time during each Windows run is listed apart
#   (it is not the runner's).
#   Linux against Linux (--against REV): A is the Linux runner built from REV
#   (the current one), B the one built from the working tree (the changed one).
#
# Each runner draws its progress line on a pseudo-terminal of its own, as in a
# console window, and the same for both; --no-terminal writes it to a log
# file instead. One warm-up run of each runner comes first. While a runner is
# timed, no process starts: the script waits for it and reads its results
# only afterwards.
# By hand only, on an otherwise idle machine; never in CI.
#
# Usage: tools/measure-windows-speed.sh [OPTIONS] [PAIRS] [RUNNER ARGUMENTS...]
#   --mode single|multi|both  the modes to time, each in its own pairs (both: single first)
#   --commit REV              Windows against Linux, both built from REV
#   --against REV             Linux against Linux: REV's runner, then the working tree's
#   --no-terminal             progress to a log file, not to a pseudo-terminal
#   default: both modes, 8 pairs of --size 480x270 --spp 4
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

modes=(single multi)
commit=""
against=""
terminal=1
while [ $# -gt 0 ]; do
  case $1 in
    --mode)
      case ${2:-} in
        single | multi) modes=("$2") ;;
        both) modes=(single multi) ;;
        *) echo "--mode takes single, multi or both" >&2; exit 2 ;;
      esac
      shift 2 ;;
    --commit) commit=${2:?--commit takes a revision}; shift 2 ;;
    --against) against=${2:?--against takes a revision}; shift 2 ;;
    --no-terminal) terminal=0; shift ;;
    *) break ;;
  esac
done
[ -z "$commit" ] || [ -z "$against" ] || { echo "--commit and --against exclude each other" >&2; exit 2; }
pairs=8
if [[ ${1:-} =~ ^[1-9][0-9]*$ ]]; then
  pairs=$1
  shift
fi
args=("$@")
[ ${#args[@]} -gt 0 ] || args=(--size 480x270 --spp 4)

# The sources of REV, unpacked once beside the builds (the repository is left as it is).
sources_of() {
  local short dir
  short=$(git -C "$root" rev-parse --short "$1^{commit}")
  dir=$root/build-speed-$short/src
  if [ ! -f "$dir/CMakeLists.txt" ]; then
    mkdir -p "$dir"
    git -C "$root" archive "$short" | tar -x -C "$dir"
  fi
  echo "$dir"
}

# build_runner SOURCES FOLDER [TOOLCHAIN]: the release runner alone.
build_runner() {
  local toolchain=()
  [ -z "${3:-}" ] || toolchain=(--toolchain "$3")
  cmake -S "$1" -B "$2" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release -DTESSARON_BUILD_TESTS=OFF \
    -DTESSARON_BUILD_GUI=OFF >/dev/null
  cmake --build "$2" -j"$(nproc)" --target tessaron-cli >/dev/null
}

"$root/tools/deps.sh" >/dev/null
if [ -n "$against" ]; then
  current_sources=$(sources_of "$against")
  build_runner "$current_sources" "${current_sources%/src}/linux"
  build_runner "$root" "$root/build-speed-linux"
  a_name="current $(git -C "$root" rev-parse --short "$against^{commit}")"
  b_name=changed
  a_run=("${current_sources%/src}/linux/cli/tessaron-cli")
  b_run=("$root/build-speed-linux/cli/tessaron-cli")
  windows=0
else
  "$root/tools/deps-windows.sh" >/dev/null
  if [ -n "$commit" ]; then
    sources=$(sources_of "$commit")
    builds=${sources%/src}
    origin="built from $(git -C "$root" rev-parse --short "$commit^{commit}")"
  else
    sources=$root
    builds=$root/build-speed
    origin="built from the working tree"
  fi
  build_runner "$sources" "$builds-linux"
  build_runner "$sources" "$builds-windows" "$sources/cmake/x86_64-w64-mingw32.cmake"
  a_name=Linux
  b_name=Windows
  a_run=("$builds-linux/cli/tessaron-cli")
  b_run=(wine "$builds-windows/cli/tessaron-cli.exe")
  windows=1
  source "$root/tools/wine-server.sh"
  start_wine_server "$builds-windows/wine-prefix"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"; if ((windows)); then wineserver -k 2>/dev/null || true; fi' EXIT
ticks_per_second=$(getconf CLK_TCK)

# The Wine server's processor time so far, in clock ticks, read with builtins.
server_ticks() {
  local stat
  read -r -a stat <"/proc/$wine_server_pid/stat"
  echo $((stat[13] + stat[14]))
}

# run_once MODE COMMAND...: one run of COMMAND with run_args; sets run_seconds
# (engine-timed), run_cpu (user + system seconds of the run's processes) and
# run_server (the Wine server's seconds meanwhile, Windows runs only).
run_once() {
  local mode=$1
  shift
  local command=("$@" "${run_args[@]}" --mode "$mode" --no-record --json)
  local TIMEFORMAT='%3U %3S' status=0 before=0 after=0 times
  ((windows)) && before=$(server_ticks)
  if ((terminal)); then
    local line
    printf -v line '%q ' "${command[@]}"
    { time script -qec "exec $line>$(printf '%q' "$work/out.json")" /dev/null >"$work/progress.log" 2>&1 ||
      status=$?; } 2>"$work/time"
  else
    { time "${command[@]}" >"$work/out.json" 2>"$work/progress.log" || status=$?; } 2>"$work/time"
  fi
  ((windows)) && after=$(server_ticks)
  if [ "$status" -ne 0 ] || grep -q '"verified": false' "$work/out.json"; then
    echo "FAIL: ${command[*]} (exit $status)" >&2
    cat "$work/progress.log" "$work/out.json" >&2
    exit 1
  fi
  run_seconds=$(tr -d '\r' <"$work/out.json" | awk -F': ' '/"time_seconds"/ { gsub(",", "", $2); print $2; exit }')
  read -r -a times <"$work/time"
  run_cpu=$(awk -v u="${times[0]}" -v s="${times[1]}" 'BEGIN { printf "%.2f", u + s }')
  run_server=$(awk -v t=$((after - before)) -v hz="$ticks_per_second" 'BEGIN { printf "%.2f", t / hz }')
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v b="$1" -v a="$2" 'BEGIN { printf "%.3f", b / a }'; }

# Loads every library, Wine's included, and lets Wine's start-up processes
# settle before anything is timed.
run_args=(--size 64x64 --spp 1)
run_once multi "${a_run[@]}"
run_once multi "${b_run[@]}"
run_args=("${args[@]}")

where=$([ "$terminal" -eq 1 ] && echo "progress on a pseudo-terminal" || echo "progress to a log file")
if ((windows)); then
  echo "tessaron-cli ${args[*]}, $pairs pairs, $origin, $where"
else
  echo "tessaron-cli ${args[*]}, $pairs pairs, Linux against Linux (changed: the working tree), $where"
fi
for mode in "${modes[@]}"; do
  a_times=() b_times=() a_cpu=() b_cpu=() server=() time_ratios=() cpu_ratios=()
  for ((i = 1; i <= pairs; i++)); do
    order=(a b)
    ((i % 2)) || order=(b a)
    for side in "${order[@]}"; do
      if [ "$side" = a ]; then
        run_once "$mode" "${a_run[@]}"
        a_times+=("$run_seconds") a_cpu+=("$run_cpu")
      else
        run_once "$mode" "${b_run[@]}"
        b_times+=("$run_seconds") b_cpu+=("$run_cpu") server+=("$run_server")
      fi
    done
    time_ratios+=("$(ratio "${b_times[-1]}" "${a_times[-1]}")")
    cpu_ratios+=("$(ratio "${b_cpu[-1]}" "${a_cpu[-1]}")")
  done
  echo "$mode-core"
  printf '  %-26s %s\n' "$a_name time (s):" "$(printf '%.2f ' "${a_times[@]}")" \
    "$b_name time (s):" "$(printf '%.2f ' "${b_times[@]}")" \
    "$a_name CPU (s):" "${a_cpu[*]}" \
    "$b_name CPU (s):" "${b_cpu[*]}"
  if ((windows)); then
    printf '  %-26s %s\n' "Wine server CPU (s):" "${server[*]}"
  fi
  printf '  %-26s %s\n' "time ratios:" "${time_ratios[*]}" "CPU ratios:" "${cpu_ratios[*]}"
  echo "  median $b_name/$a_name: time $(printf '%s\n' "${time_ratios[@]}" | median)," \
    "CPU $(printf '%s\n' "${cpu_ratios[@]}" | median)"
done
