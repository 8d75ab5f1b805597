#!/usr/bin/env bash
# Runs the built suite under Bazel with the project's own WORKSPACE and
# BUILD.bazel (the checkout is the workspace), offline, and checks:
#   1. the three shards' JUnit files (the suite writes XML_OUTPUT_FILE)
#      together name every registered test exactly once;
#   2. the result is cached, and a changed golden file turns the cached pass
#      into a failure (the file is put back afterwards), whose files are in
#      the outputs.zip its failure names;
#   3. `--test_filter=golden_setup` (TESTBRIDGE_TEST_ONLY) runs golden_setup
#      and nothing else.
#
#   tools/bazel/sharded_test.sh   (after `cmake --build --preset linux`)
#
# Needs Debian's bazel-bootstrap and bazel-rules-java; only the system
# bazelrc, which points at the installed Bazel, is read. Everything Bazel
# writes stays in one temporary folder (no convenience links in the
# checkout), removed at the end, and its server is shut down, so nothing
# outlives the script.
set -euo pipefail
cd "$(dirname "$0")/../.."

suite=build/tests/golden_drel
golden=tests/golden/drel/setup.exitcode
target=//:golden_drel_test
shards=3
for file in "$suite" target/debug/drel.exe; do
  [ -x "$file" ] || { echo "error: no $file (cmake --preset linux && cmake --build --preset linux)" >&2; exit 2; }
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
finish() {
  cmp -s "$scratch/golden" "$golden" || cp -p "$scratch/golden" "$golden"
  [ -d "$root" ] && bazel --nohome_rc --noworkspace_rc --output_user_root="$root" shutdown >/dev/null 2>&1 || true
  chmod -R u+w "$scratch" 2>/dev/null || true  # Bazel leaves read-only files
  rm -rf "$scratch"
}
trap finish EXIT

run_test() {
  bazel_cmd test "$target" --nosandbox_debug --noshow_progress "$@"
}
logs=$(bazel_cmd info bazel-testlogs 2>/dev/null)/golden_drel_test

echo "== bazel test with shard_count = $shards (output root $root)"
started=$SECONDS
run_test --test_output=errors
echo "== bazel took $((SECONDS - started))s"
# The shards against the suite's own list.
mapfile -t registered < <("$suite" --list | sed -n 's/: test$//p')
python3 tools/bazel/shard_report.py "$logs" "$shards" "${registered[@]}"

echo "== nothing changed: the result comes from Bazel's cache"
run_test --test_output=summary 2>&1 | tee "$scratch/cached.log"
grep -qE "^$target +\(cached\) PASSED" "$scratch/cached.log" ||
  { echo "FAILED: the second run was not taken from the cache" >&2; exit 1; }

echo "== $golden changed from $(tr -d '[:space:]' <"$golden") to 5: the test runs again and fails"
printf '5\n' >"$golden"
status=0
run_test --test_output=summary || status=$?
cp -p "$scratch/golden" "$golden"
# Bazel's status 3: built, but a test failed.
[ "$status" -eq 3 ] || { echo "FAILED: bazel test ended with $status, not 3 (a test failed)" >&2; exit 1; }
grep -qs "exit code mismatch for setup" "$logs"/shard_*_of_"$shards"/test.log ||
  { echo "FAILED: no shard's log has golden_setup failing on the changed file" >&2; exit 1; }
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

echo "== bazel test --test_filter=golden_setup"
run_test --test_output=errors --test_filter=golden_setup
python3 tools/bazel/shard_report.py "$logs" "$shards" golden_setup
