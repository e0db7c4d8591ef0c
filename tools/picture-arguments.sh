# Sourced by the scripts that picture the window, from the project folder,
# with their arguments: [--test-workload] [linux|windows|both]. Sets
# test_workload (yes or empty), os, build and windows_build (BUILD_DIR,
# WINDOWS_BUILD_DIR; build, build-windows by default), out_dir (OUT_DIR;
# docs, or the Linux build's screenshots-test/ with --test-workload) and
# program_name, and defines fail() and choose_program(); "both" runs the
# script once for each system instead.

test_workload=""
if [ "${1:-}" = "--test-workload" ]; then
  test_workload=yes
  shift
fi
os=${1:-both}
build=${BUILD_DIR:-build}
windows_build=${WINDOWS_BUILD_DIR:-build-windows}
if [ -n "$test_workload" ]; then
  out_dir=${OUT_DIR:-$build/screenshots-test}
else
  out_dir=${OUT_DIR:-docs}
fi

case "$os" in
both)
  "$0" ${test_workload:+--test-workload} linux
  exec "$0" ${test_workload:+--test-workload} windows
  ;;
linux | windows) ;;
*)
  echo "usage: $0 [--test-workload] [linux|windows|both]" >&2
  exit 2
  ;;
esac

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

program_name=tessaron
[ -n "$test_workload" ] && program_name=tessaron-test-workload

# The window's program for $os, as built (the sourcing script sets root):
# sets program, and run, the command that runs it (nothing, or wine in a
# prefix of its own); fails when it is not built.
choose_program() {
  if [ "$os" = linux ]; then
    program=$build/app/$program_name
    run=()
  else
    program=$windows_build/app/$program_name.exe
    run=(wine)
    export WINEPREFIX=$root/$windows_build/wine-prefix-screenshots WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  fi
  [ -f "$program" ] || fail "no $program: build it first (tools/test.sh, tools/test-windows.sh)"
}
