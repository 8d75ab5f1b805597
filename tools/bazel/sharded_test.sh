#!/usr/bin/env bash
# Runs the built suite under Bazel in a workspace with the project's WORKSPACE
# and BUILD.bazel (the checkout, or a package they were copied into as
# docs/many-machines.md tells), offline, and checks:
#   0. a case file, tests/golden/drel/setup_under_bazel.case (_2 and on
#      when that name is taken), is added to the package, its golden files
#      written by the suite's update, so that it runs in every step below
#      (and golden_setup's filter takes it too);
#   1. with runfiles off (--noenable_runfiles, outside the sandbox, which
#      lays a tree of its own), in Bazel's Linux sandbox, and on Bazel's own
#      remote worker started on loopback: the three shards' JUnit files (the
#      suite writes XML_OUTPUT_FILE) together name every registered test
#      exactly once, and each shard's log says that the suite took its
#      package from the runfiles manifest, from the tree, or from the tree in
#      the worker's folder;
#   2. the result is cached;
#   3. in the sandbox and on the worker: a changed golden file turns the pass
#      into a failure (the file is put back afterwards), whose files are in
#      the outputs.zip its failure names;
#   4. in the sandbox and on the worker: `--test_filter=golden_setup`
#      (TESTBRIDGE_TEST_ONLY) runs what the suite's `--list golden_setup`
#      lists, and nothing else.
#
#   tools/bazel/sharded_test.sh [WORKSPACE]
#
# WORKSPACE defaults to the checkout (after `cmake --build --preset linux`);
# its suite program is build/tests/golden_drel there and tests/golden_drel in
# an installed package. Bazel refuses a workspace whose path holds a blank.
# Needs Debian's bazel-bootstrap, bazel-rules-java and, for the worker,
# bazel-bootstrap-source and a JDK; the worker's classes are compiled once
# into the checkout's build/bazel-remote-worker/. Only the system bazelrc,
# which points at the installed Bazel, is read. Everything Bazel and the
# worker write stays in one temporary folder (no convenience links in the
# workspace), removed at the end, as are the case file and its golden files;
# Bazel's server is shut down and the worker ended, so nothing outlives the
# script, however it ends. Nothing listens beyond loopback.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "${1:-$here/../..}"

suite=build/tests/golden_drel
[ -x "$suite" ] || suite=tests/golden_drel
golden=tests/golden/drel/setup.exitcode
target=//:golden_drel_test
shards=3
for file in "$suite" target/debug/drel.exe WORKSPACE BUILD.bazel; do
  [ -e "$file" ] || { echo "error: no $file in $PWD (the checkout after cmake --build --preset linux, or a package with the Bazel files copied in)" >&2; exit 2; }
done
command -v bazel >/dev/null || { echo "error: bazel not found (Debian: bazel-bootstrap)" >&2; exit 2; }
# The paths WORKSPACE gives for the two repositories Debian installs.
for repo in /usr/share/bazel/rules/java /usr/share/bazel/platforms; do
  [ -f "$repo/WORKSPACE" ] || { echo "error: $repo missing (Debian: bazel-rules-java)" >&2; exit 2; }
done

# A short path: the server's socket lives under the output root.
scratch=$(mktemp -d /tmp/golden-bazel.XXXXXX)
root=$scratch/root
cp -p "$golden" "$scratch/golden"
bazel_cmd() {
  local command=$1
  shift
  bazel --nohome_rc --noworkspace_rc --output_user_root="$root" "$command" --symlink_prefix=/ "$@"
}
# shellcheck source=remote_worker.sh
. "$here/remote_worker.sh"
# The case file added to the package for these runs, and the golden files
# its update writes: removed at the end, with nothing else of the folder.
case_name=""
case_files=()
finish() {
  remote_worker_stop
  cmp -s "$scratch/golden" "$golden" || cp -p "$scratch/golden" "$golden"
  [ ${#case_files[@]} -eq 0 ] || rm -f -- "${case_files[@]}"
  [ -d "$root" ] && bazel --nohome_rc --noworkspace_rc --output_user_root="$root" shutdown >/dev/null 2>&1 || true
  chmod -R u+w "$scratch" 2>/dev/null || true  # Bazel leaves read-only files
  rm -rf "$scratch"
}
trap finish EXIT
# A signal ends the script through finish too.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# run_test MODE ARGS...: MODE is local, sandbox or remote (the worker, once
# started); the remote runs never take a result from a cache.
run_test() {
  local mode=$1
  shift
  local how=()
  case $mode in
    local) how=(--spawn_strategy=local) ;;
    sandbox) how=(--spawn_strategy=linux-sandbox) ;;
    remote) how=(--spawn_strategy=remote --remote_executor="grpc://127.0.0.1:$worker_port"
                 --nocache_test_results --noremote_accept_cached) ;;
  esac
  bazel_cmd test "$target" "${how[@]}" --nosandbox_debug --noshow_progress "$@" 2>&1 |
    tee "$scratch/bazel.log"
  local status=${PIPESTATUS[0]}
  # Bazel's count of the spawns each way: "N processes: 1 internal, 3 remote."
  if [ "$mode" = remote ] && ! grep -qE "processes: .*\b$shards remote\b" "$scratch/bazel.log"; then
    echo "FAILED: bazel ran fewer than $shards shards on the remote worker:" >&2
    grep -E "processes: " "$scratch/bazel.log" >&2 || true
    return 1
  fi
  return "$status"
}
logs=$(bazel_cmd info bazel-testlogs 2>/dev/null)/golden_drel_test

# roots_from WORDS [FOLDER]: every shard's log holds the suite's note that it
# used a root found that way (below FOLDER, when given). The suite names its
# root only when it is not the one it was built for, and a manifest leads to
# the real files: in the package the suite was built for, the manifest's root
# is that one, and unnamed.
direct_notes=$("$suite" --list 2>&1 >/dev/null | grep -c '^note: the package root' || true)
roots_from() {
  local log
  if [ "$1" = "Bazel's runfiles manifest" ] && [ "$direct_notes" -eq 0 ]; then
    echo "this workspace is the root the suite was built for: the manifest leads there, and no note names it"
    return
  fi
  for log in "$logs"/shard_*_of_"$shards"/test.log; do
    grep -q "^note: the package root is ${2:+$2/}.* ($1" "$log" ||
      { echo "FAILED: $log does not say that the package came from $1${2:+ in $2}:" >&2; grep '^note' "$log" >&2; exit 1; }
  done
  echo "each shard took its package from $1: $(grep -h '^note: the package root' "$logs"/shard_1_of_"$shards"/test.log)"
}

echo "== a case file added to the package"
# Its standard error names the sandbox home, which Bazel makes in its
# sandbox or in the worker's folder: the placeholder holds there too.
golden_dir=$(dirname "$golden")
# A name no test and no golden file has yet.
listed=$("$suite" --list 2>/dev/null)
for n in "" _2 _3 _4 _5 _6 _7 _8 _9; do
  if ! compgen -G "$golden_dir/setup_under_bazel$n.*" >/dev/null &&
    ! grep -qx "golden_setup_under_bazel$n: test" <<<"$listed"; then
    case_name=setup_under_bazel$n
    break
  fi
done
[ -n "$case_name" ] || { echo "error: setup_under_bazel and _2 to _9 are all taken in $golden_dir" >&2; exit 2; }
case_files=("$golden_dir/$case_name.case")
cat >"$golden_dir/$case_name.case" <<'EOF'
# Added by tools/bazel/sharded_test.sh for its runs, and removed after them.
file not-a-folder 'x'
env VUSK_HOME=[HOME]/not-a-folder
run setup alpha
exit
stderr
EOF
GOLDEN_UPDATE=1 "$suite" --exact "golden_$case_name" >/dev/null
mapfile -t -O 1 case_files < <(find "$golden_dir" -maxdepth 1 -name "$case_name.*" ! -name '*.case')
grep -q '\[HOME\]' "$golden_dir/$case_name.stderr" ||
  { echo "FAILED: the update wrote no [HOME] into $case_name.stderr" >&2; exit 1; }
echo "its files: ${case_files[*]#"$golden_dir"/}"

echo "== runfiles off, in $PWD (output root $root): --noenable_runfiles, outside the sandbox"
# First, while no earlier build has laid a runfiles tree that would be found.
started=$SECONDS
run_test local --test_output=errors --noenable_runfiles
echo "== bazel took $((SECONDS - started))s"
# The shards against the suite's own list.
mapfile -t registered < <("$suite" --list 2>/dev/null | sed -n 's/: test$//p')
python3 "$here/shard_report.py" "$logs" "$shards" "${registered[@]}"
roots_from "Bazel's runfiles manifest"

echo "== bazel test with shard_count = $shards, in the sandbox"
started=$SECONDS
run_test sandbox --test_output=errors
echo "== bazel took $((SECONDS - started))s"
python3 "$here/shard_report.py" "$logs" "$shards" "${registered[@]}"
roots_from "Bazel's runfiles tree"

echo "== nothing changed: the result comes from Bazel's cache"
run_test sandbox --test_output=summary
grep -qE "^$target +\(cached\) PASSED" "$scratch/bazel.log" ||
  { echo "FAILED: the second run was not taken from the cache" >&2; exit 1; }

echo "== Bazel's remote worker, on loopback"
started=$SECONDS
classpath=$(remote_worker_classes "$(cd "$here/../.." && pwd)/build/bazel-remote-worker")
remote_worker_start "$classpath" "$scratch/worker"
echo "the worker serves on 127.0.0.1:$worker_port, working in $worker_work ($((SECONDS - started))s to compile and start)"

echo "== bazel test with shard_count = $shards, on the remote worker"
started=$SECONDS
run_test remote --test_output=errors
echo "== bazel took $((SECONDS - started))s"
python3 "$here/shard_report.py" "$logs" "$shards" "${registered[@]}"
roots_from "Bazel's runfiles tree" "$worker_work"

# The suite's own selection for the filter, whatever scenarios there are.
filter=golden_setup
mapfile -t filtered < <("$suite" --list "$filter" 2>/dev/null | sed -n 's/: test$//p')
for mode in sandbox remote; do
  echo "== $mode: $golden changed from $(tr -d '[:space:]' <"$golden") to 5: the test runs again and fails"
  printf '5\n' >"$golden"
  status=0
  run_test "$mode" --test_output=summary || status=$?
  cp -p "$scratch/golden" "$golden"
  # Bazel's status 3: built, but a test failed.
  [ "$status" -eq 3 ] || { echo "FAILED: bazel test ended with $status, not 3 (a test failed)" >&2; exit 1; }
  grep -qs "exit code mismatch for setup" "$logs"/shard_*_of_"$shards"/test.log ||
    { echo "FAILED: no shard's log has golden_setup failing on the changed file" >&2; exit 1; }
  if [ "$mode" = remote ]; then
    grep -q "fails remotely" "$scratch/bazel.log" || { echo "FAILED: bazel does not say that the test failed remotely" >&2; exit 1; }
  fi
  echo "the test ran again and golden_setup failed on the changed file; $golden is put back"
  # Its files are in the zip its failure names, not in the sandbox's folder.
  kept=$(grep -hs -m1 "^files of this test kept in bazel-testlogs/golden_drel_test/" \
    "$logs"/shard_*_of_"$shards"/test.log) ||
    { echo "FAILED: no shard's log names the zip that holds golden_setup's files" >&2; exit 1; }
  zip=${kept#files of this test kept in bazel-testlogs/golden_drel_test/}
  zip=$logs/${zip%%,*}
  python3 -c 'import sys, zipfile; names = zipfile.ZipFile(sys.argv[1]).namelist();
sys.exit(0 if "golden_setup/report.txt" in names else f"FAILED: {sys.argv[1]} holds {names}")' "$zip"
  echo "its files are in ${zip#"$logs"/}, as its failure says"

  echo "== $mode: bazel test --test_filter=$filter, which the suite's --list takes to ${filtered[*]}"
  run_test "$mode" --test_output=errors --test_filter="$filter"
  python3 "$here/shard_report.py" "$logs" "$shards" "${filtered[@]}"
done
