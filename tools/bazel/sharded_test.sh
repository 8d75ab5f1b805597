#!/usr/bin/env bash
# Runs the built suite under Bazel as an sh_test split into three shards,
# offline, and checks what Bazel kept of each shard: its log and the JUnit
# file the suite wrote to XML_OUTPUT_FILE. Together the shards must have run
# every registered test exactly once.
#
#   tools/bazel/sharded_test.sh [SUITE]   (default: build/tests/golden_drel)
#
# Needs Debian's bazel-bootstrap and bazel-rules-java; only the system bazelrc,
# which points at the installed Bazel, is read. Everything Bazel
# writes stays in one temporary folder, removed at the end, and its server
# is shut down, so nothing outlives the script.
set -euo pipefail
cd "$(dirname "$0")/../.."

suite=$(realpath "${1:-build/tests/golden_drel}")
shards=3
[ -x "$suite" ] || { echo "error: no suite program at $suite (build it first)" >&2; exit 2; }
command -v bazel >/dev/null || { echo "error: bazel not found (Debian: bazel-bootstrap)" >&2; exit 2; }
rules_java=/usr/share/bazel/rules/java
platforms=
for dir in /usr/share/bazel/tools/platforms /usr/share/bazel/platforms; do
  [ -f "$dir/WORKSPACE" ] && { platforms=$dir; break; }
done
[ -f "$rules_java/WORKSPACE" ] && [ -n "$platforms" ] ||
  { echo "error: rules_java or platforms missing (Debian: bazel-rules-java)" >&2; exit 2; }

# A short path: the server's socket lives under the output root.
scratch=$(mktemp -d /tmp/golden-bazel.XXXXXX)
ws=$scratch/ws
root=$scratch/root
bazel_cmd() { (cd "$ws" && bazel --nohome_rc --noworkspace_rc --output_user_root="$root" "$@"); }
finish() {
  [ -d "$root" ] && bazel_cmd shutdown >/dev/null 2>&1 || true
  chmod -R u+w "$scratch" 2>/dev/null || true  # Bazel leaves read-only files
  rm -rf "$scratch"
}
trap finish EXIT

# The workspace: the suite as the test, and local stand-ins for the two
# repositories this Bazel would otherwise download.
mkdir -p "$ws/coverage_tools" "$ws/rules_cc/cc"
cat >"$ws/WORKSPACE" <<WORKSPACE
workspace(name = "golden_drel_sharded")
local_repository(name = "rules_java", path = "$rules_java")
local_repository(name = "platforms", path = "$platforms")
local_repository(name = "remote_coverage_tools", path = "coverage_tools")
local_repository(name = "rules_cc", path = "rules_cc")
WORKSPACE
cp "$suite" "$ws/golden_drel"
cat >"$ws/BUILD" <<BUILD
sh_test(name = "golden_drel_test", srcs = ["golden_drel"], shard_count = $shards)
BUILD

echo 'workspace(name = "remote_coverage_tools")' >"$ws/coverage_tools/WORKSPACE"
printf '#!/bin/sh\nexit 0\n' >"$ws/coverage_tools/succeed.sh"
chmod +x "$ws/coverage_tools/succeed.sh"
cat >"$ws/coverage_tools/BUILD" <<'BUILD'
package(default_visibility = ["//visibility:public"])
sh_binary(name = "coverage_report_generator", srcs = ["succeed.sh"])
sh_binary(name = "Main", srcs = ["succeed.sh"])
BUILD

echo 'workspace(name = "rules_cc")' >"$ws/rules_cc/WORKSPACE"
: >"$ws/rules_cc/BUILD"
: >"$ws/rules_cc/cc/BUILD"
{
  for rule in cc_binary cc_import cc_library cc_proto_library cc_test cc_toolchain \
              cc_toolchain_suite objc_import objc_library; do
    printf 'def %s(**kwargs):\n    native.%s(**kwargs)\n\n' "$rule" "$rule"
  done
} >"$ws/rules_cc/cc/defs.bzl"

echo "== bazel test with shard_count = $shards (output root $root)"
started=$SECONDS
bazel_cmd test //:golden_drel_test --nosandbox_debug --test_output=errors --noshow_progress
echo "== bazel took $((SECONDS - started))s"

# What Bazel kept of each shard, against the suite's own list.
logs=$(bazel_cmd info bazel-testlogs 2>/dev/null)/golden_drel_test
"$suite" --list | sed -n 's/: test$//p' >"$scratch/registered"
python3 - "$logs" "$shards" "$scratch/registered" <<'PY'
import collections, os, sys
import xml.etree.ElementTree as ET

logs, shards, registered = sys.argv[1], int(sys.argv[2]), sys.argv[3]
names = open(registered).read().split()
seen = collections.Counter()
problems = []
for i in range(1, shards + 1):
    folder = os.path.join(logs, f"shard_{i}_of_{shards}")
    log = open(os.path.join(folder, "test.log"), errors="replace").read()
    running = next((l for l in log.splitlines() if l.startswith("running ")), "?")
    result = next((l for l in log.splitlines() if l.startswith("test result: ")), "?")
    # Bazel writes a document of its own (one case named after the target)
    # only when the test left none; the suite's names its cases by test.
    doc = ET.parse(os.path.join(folder, "test.xml")).getroot()
    suites = doc.findall("testsuite")
    cases = [c.get("name") for s in suites for c in s.findall("testcase")]
    print(f"shard {i} of {shards}: log says '{running}' / '{result}'")
    print(f"  test.xml: testsuite name={suites[0].get('name') if suites else None!r} "
          f"tests={suites[0].get('tests') if suites else None}, cases {cases}")
    if not set(cases) <= set(names) or not cases and shards <= len(names):
        problems.append(f"shard {i}: test.xml is not the suite's report: {cases}")
    seen.update(cases)
twice = sorted(n for n, k in seen.items() if k > 1)
missing = sorted(set(names) - set(seen))
print(f"union of the shards: {len(seen)} distinct of {len(names)} registered; "
      f"twice: {twice or 'none'}; missing: {missing or 'none'}")
if twice or missing:
    problems.append("the shards do not cover the registry exactly once")
for p in problems:
    print("FAILED:", p)
sys.exit(1 if problems else 0)
PY
