#!/usr/bin/env bash
# Regenerates tests/golden/drel/ by running a built drel through the same runs
# the golden suite makes, each case in a fresh home of its own.
#
#   tools/drel/make_golden.sh [path/to/drel.exe]
#
# The default tool is target/debug/drel.exe under the package root.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
drel="${1:-$root/target/debug/drel.exe}"
out="$root/tests/golden/drel"

if [[ ! -x "$drel" ]]; then
  echo "make_golden.sh: no executable drel at $drel (build the drel target first)" >&2
  exit 1
fi
drel="$(cd "$(dirname "$drel")" && pwd)/$(basename "$drel")"
mkdir -p "$out"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Points every per-user location of the tool into a new home, as the suite does.
new_home() {
  local home="$work/$1"
  mkdir -p "$home"
  export HOME="$home" USERPROFILE="$home" VUSK_HOME="$home/.vusk"
  export DREL="$drel" LIVE="$drel live"
}

# Runs the tool with empty standard input; the status goes to $status,
# standard output to $work/stdout, standard error to $work/stderr.
run_tool() {
  status=0
  "$drel" "$@" </dev/null >"$work/stdout" 2>"$work/stderr" || status=$?
}

run_pipeline() {
  status=0
  bash -c "$1" </dev/null >"$work/stdout" 2>"$work/stderr" || status=$?
}

# Golden files from a tool that breaks the contract would only hide the break.
expect_token() {
  grep -qF -- "$1" "$work/stderr" || {
    echo "make_golden.sh: standard error lacks '$1': $(cat "$work/stderr")" >&2
    exit 1
  }
}

record() {
  printf '%d\n' "$status" >"$out/$1.exitcode"
  printf '%-22s %3d  stderr: %s\n' "$1" "$status" "$(head -c 200 "$work/stderr" | tr '\n' ' ')"
}

quoted_drel="'${drel//\'/\'\\\'\'}'"

new_home setup
run_tool setup testid
expect_token "READY:testid"
[[ -e "$HOME/.vusk/qorm/testid/ready" ]] || { echo "make_golden.sh: setup left no ready marker" >&2; exit 1; }
record setup

new_home deliver
run_tool setup recvr
run_pipeline "echo 'hello world' | $quoted_drel deliver recvr senderid"
expect_token "SENT:recvr"
record deliver
run_tool stop recvr

new_home stop_all
run_tool stop --all
record stop_all

new_home list_empty
run_tool list
expect_token "No online listeners. Pass --all to include offline."
record list_empty
cp "$work/stdout" "$out/list_empty.stdout"

new_home unknown_cmd
run_tool foobar
expect_token "foobar"
expect_token "Usage:"
record unknown_cmd

new_home stop_nonexistent
run_tool stop nosuchid
expect_token "STOPPED:nosuchid"
record stop_nonexistent

new_home deliver_no_target
run_pipeline "echo 'msg' | $quoted_drel deliver nosuchid fromid"
expect_token "NO_PERCH:nosuchid"
record deliver_no_target

new_home session_resume_empty
run_tool session-resume
record session_resume_empty

new_home cleanup_session_empty
run_tool cleanup-session
record cleanup_session_empty

echo "wrote $out"
