# Sourced by the test scripts. timed SUITE PHASE COMMAND... runs the command
# and, when tools/test.sh asks for it (TESSARON_TIMES names a file), notes
# there how many seconds it took: "SUITE PHASE SECONDS STATUS".
# The command runs in a subshell that stops at its first failure (a
# function called as "f || ..." would ignore set -e).
timed() {
  local suite=$1 phase=$2 start status
  shift 2
  start=$(date +%s)
  set +e
  (
    set -e
    "$@"
  )
  status=$?
  set -e
  if [ -n "${TESSARON_TIMES:-}" ]; then
    echo "$suite $phase $(($(date +%s) - start)) $status" >>"$TESSARON_TIMES"
  fi
  return "$status"
}
