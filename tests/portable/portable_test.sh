#!/usr/bin/env bash
# The self-contained runners and their images, as tools/build-portable.sh and
# tools/build-image.sh made them (both must have run):
# - each archive holds the runner, its manual page, README.md and LICENCE, and
#   the runner is a statically linked executable of its architecture;
# - the arm64 runner runs under qemu-aarch64 (no libraries given) and its test
#   build's image verifies (the quick image too with PORTABLE_TEST_ARM64_QUICK=1:
#   minutes emulated);
# - in containers (podman with runc): the x86-64 runner alone in an empty
#   container verifies the quick image; the image's configuration (entry point,
#   default arguments, TESSARON_HISTORY_DIR=/data, architecture, no volume) and
#   contents (the runner and its licence, for both architectures); its quick
#   run prints one JSON object; --cpus=1 and --cpuset-cpus=0 give one worker
#   and name the limit; with a volume at /data a standard run is recorded
#   there, without one (also on a read-only root) it is not, and it says so.
#   The standard run takes minutes, so the recording is tested on an image of
#   the same configuration around the test build's runner, whose standard run
#   takes a second.
# Where podman cannot run containers, those checks are skipped and the reason
# is printed. Exit status 1 when any check failed.
set -euo pipefail
cd "$(dirname "$0")/../.."

version=$(sed -n 's/^project(Tessaron VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
image=localhost/tessaron-cli:$version
image_arm64=$image-arm64
test_image=localhost/tessaron-cli-test-workload:portable-test
empty_image=localhost/tessaron-empty:portable-test
work=$(mktemp -d)
failures=0

cleanup() {
  podman rmi -f "$test_image" "$empty_image" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

pass() { echo "ok    $*"; }
fail() { echo "FAIL  $*" >&2; failures=$((failures + 1)); }
check() { # check DESCRIPTION COMMAND...
  local description=$1
  shift
  if "$@"; then pass "$description"; else fail "$description"; fi
}

# json_check FILE PYTHON-EXPRESSION: the expression over d, the file's one JSON document.
json_check() {
  python3 - "$1" "$2" <<'EOF'
import json, sys
text = open(sys.argv[1]).read()
try:
    d = json.loads(text)
except ValueError as e:
    print(f"not one JSON document: {e}\n{text[:2000]}", file=sys.stderr)
    sys.exit(1)
if not eval("(" + sys.argv[2] + ")"):
    print(f"false: {sys.argv[2]}\n{text[:2000]}", file=sys.stderr)
    sys.exit(1)
EOF
}

# --- The archives -----------------------------------------------------------
for arch in x86_64 aarch64; do
  archive=build-portable/tessaron-cli-$version-linux-$arch.tar.gz
  folder=tessaron-cli-$version-linux-$arch
  if [ ! -f "$archive" ]; then
    fail "$archive exists (run tools/build-portable.sh)"
    continue
  fi
  listing=$(tar -tzf "$archive" | sort | tr '\n' ' ')
  expected="$folder/ $folder/LICENCE $folder/README.md $folder/tessaron-cli $folder/tessaron-cli.1 "
  check "$arch archive holds the runner, its manual page, README.md and LICENCE" [ "$listing" = "$expected" ]
  mkdir -p "$work/$arch"
  tar -C "$work/$arch" -xzf "$archive"
  description=$(file -b "$work/$arch/$folder/tessaron-cli")
  echo "      file: $description"
  machine="x86-64"
  [ "$arch" = aarch64 ] && machine="ARM aarch64"
  check "$arch runner is a statically linked $machine executable" \
    bash -c '[[ "$1" == *"$2"* && "$1" == *"statically linked"* && "$1" != *interpreter* ]]' _ "$description" "$machine"
done

# --- The arm64 runner, emulated ----------------------------------------------
arm64_runner=$work/aarch64/tessaron-cli-$version-linux-aarch64/tessaron-cli
arm64_test_runner=build-portable/aarch64/cli/tessaron-cli-test-workload
if command -v qemu-aarch64 >/dev/null && [ -x "$arm64_runner" ] && [ -x "$arm64_test_runner" ]; then
  check "arm64 runner starts under qemu-aarch64 with no libraries" \
    bash -c '[ "$(qemu-aarch64 "$1" --version)" = "tessaron-cli $2" ]' _ "$arm64_runner" "$version"
  qemu-aarch64 "$arm64_test_runner" --mode single --no-record --json >"$work/arm64-test.json" 2>"$work/run.err"
  check "arm64 test build's image verifies under qemu-aarch64" \
    json_check "$work/arm64-test.json" 'd["runs"][0]["verified"] is True'
  if [ "${PORTABLE_TEST_ARM64_QUICK:-0}" = 1 ]; then
    qemu-aarch64 "$arm64_runner" --quick --mode multi --no-record --json >"$work/arm64-quick.json" 2>"$work/run.err"
    check "arm64 runner's quick image verifies under qemu-aarch64" \
      json_check "$work/arm64-quick.json" 'd["runs"][0]["verified"] is True'
  fi
else
  fail "qemu-aarch64 and the arm64 runners are there (tools/deps-arm64.sh, tools/build-portable.sh aarch64)"
fi

# --- Containers ----------------------------------------------------------------
run_container() {
  podman --runtime runc run --rm --network none \
    --ulimit nofile=1024:1024 --ulimit nproc=4096:4096 "$@"
}

x86_runner=$work/x86_64/tessaron-cli-$version-linux-x86_64/tessaron-cli
podman_problem=""
if ! command -v podman >/dev/null || ! command -v runc >/dev/null; then
  podman_problem="podman or runc is not installed"
elif ! tar -cf "$work/empty.tar" -T /dev/null || ! podman import --quiet "$work/empty.tar" "$empty_image" \
     >"$work/podman.err" 2>&1; then
  podman_problem="podman cannot import an image: $(tail -n 1 "$work/podman.err")"
elif ! run_container -v "$x86_runner:/tessaron-cli:ro" "$empty_image" /tessaron-cli --version \
     >"$work/podman.out" 2>"$work/podman.err"; then
  podman_problem="podman cannot run a container: $(tail -n 1 "$work/podman.err")"
fi

if [ -n "$podman_problem" ]; then
  echo "SKIPPED: the container tests, because $podman_problem" >&2
else
  check "the runner alone in an empty container starts" \
    [ "$(cat "$work/podman.out")" = "tessaron-cli $version" ]
  run_container -v "$x86_runner:/tessaron-cli:ro" "$empty_image" /tessaron-cli \
    --quick --mode multi --no-record --json >"$work/empty.json" 2>"$work/run.err"
  check "the runner alone in an empty container verifies the quick image" \
    json_check "$work/empty.json" 'd["runs"][0]["verified"] is True and d["version"] == "'"$version"'"'

  for tag in "$image" "$image_arm64"; do
    arch=amd64
    [ "$tag" = "$image_arm64" ] && arch=arm64
    if ! podman image inspect "$tag" >"$work/inspect.json" 2>/dev/null; then
      fail "image $tag exists (run tools/build-image.sh)"
      continue
    fi
    check "$tag: entry point the runner, the standard multi-core run with --json, the history at /data, $arch" \
      json_check "$work/inspect.json" 'd[0]["Config"]["Entrypoint"] == ["/usr/local/bin/tessaron-cli"]
        and d[0]["Config"]["Cmd"] == ["--mode", "multi", "--json"]
        and "TESSARON_HISTORY_DIR=/data" in d[0]["Config"]["Env"]
        and not d[0]["Config"].get("Volumes")
        and d[0]["Architecture"] == "'"$arch"'" and d[0]["Os"] == "linux"'
    container=$(podman create --arch "$arch" "$tag" 2>/dev/null)
    podman export "$container" -o "$work/rootfs.tar"
    podman rm "$container" >/dev/null
    files=$(tar -tf "$work/rootfs.tar" | grep -v '/$' | sort | tr '\n' ' ')
    check "$tag holds the runner and its licence, nothing else" \
      [ "$files" = "usr/local/bin/tessaron-cli usr/local/share/doc/tessaron/LICENCE " ]
    runner=$x86_runner
    [ "$arch" = arm64 ] && runner=$arm64_runner
    tar -C "$work" -xf "$work/rootfs.tar" usr/local/bin/tessaron-cli
    check "$tag holds the $arch archive's runner" cmp -s "$work/usr/local/bin/tessaron-cli" "$runner"
    rm -rf "$work/usr" "$work/rootfs.tar"
  done

  run_container "$image" --quick --mode multi --no-record --json >"$work/image.json" 2>"$work/run.err"
  check "the image's quick run prints one JSON object, its image verified" \
    json_check "$work/image.json" 'd["runs"][0]["verified"] is True and len(d["runs"]) == 1'

  if [ "$(nproc)" -ge 2 ]; then
    for limit in "--cpus=1:cpu limit" "--cpuset-cpus=0:affinity"; do
      run_container "${limit%%:*}" "$image" --size 96x54 --spp 2 --mode multi --no-record --json \
        >"$work/limited.json" 2>"$work/run.err"
      check "podman ${limit%%:*}: one worker, the limit named \"${limit#*:}\"" \
        json_check "$work/limited.json" 'd["machine"]["usable_threads"] == 1 and d["runs"][0]["threads"] == 1
          and d["machine"]["thread_limit"] == "'"${limit#*:}"'"'
    done
  else
    echo "SKIPPED: the CPU limit checks, because this machine has one processor" >&2
  fi

  tools/build-image.sh --runner build-portable/x86_64/cli/tessaron-cli-test-workload --arch x86_64 \
    --tag "$test_image" >/dev/null
  for root in "" "--read-only"; do
    data=$(mktemp -d "$work/data.XXXXXX")
    run_container $root -v "$data:/data" "$test_image" >"$work/recorded.json" 2>"$work/recorded.err"
    check "with a volume at /data${root:+ and $root}, the default run is recorded there" \
      json_check "$work/recorded.json" 'd["runs"][0]["recorded"] is True and
        len(json.load(open("'"$data/history.json"'"))["runs"]) == 1'
    status=0
    run_container $root "$test_image" >"$work/unrecorded.json" 2>"$work/unrecorded.err" || status=$?
    check "without a volume${root:+, $root}: exit 0, the JSON printed, nothing recorded" \
      json_check "$work/unrecorded.json" "d['runs'][0]['recorded'] is False and $status == 0"
    check "without a volume${root:+, $root}: stderr says that nothing is recorded" \
      grep -q "there is no folder /data (TESSARON_HISTORY_DIR) to keep the history in" "$work/unrecorded.err"
  done
  data=$(mktemp -d "$work/data.XXXXXX")
  status=0
  run_container -v "$data:/data:ro" "$test_image" >"$work/readonly.json" 2>"$work/readonly.err" || status=$?
  check "a read-only volume: exit 1, the reason on stderr, the JSON still printed" \
    json_check "$work/readonly.json" "d['runs'][0]['recorded'] is False and $status == 1"
  grep -q "could not be stored" "$work/readonly.err" && pass "a read-only volume: the reason on stderr" || fail "a read-only volume: the reason on stderr"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
