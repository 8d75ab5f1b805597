#!/usr/bin/env bash
# Proves README's "Adding a scenario": in a scratch copy of the checkout, adds
# the scenario of that section by its recipe, taking the section's code blocks
# as they stand (the test function, the registry line, the commands), then
# builds the suite and the end-to-end tests and runs what covers the
# scenarios: the scenarios as CTest tests, the end-to-end tests and the suite
# itself. Fails when any of them fails, and when the copy needed a change
# that the recipe does not make.
#
#   tools/check_new_scenario.sh   (needs what `./build.sh test` needs on Linux)
set -euo pipefail
cd "$(dirname "$0")/.."
exec </dev/null
jobs=$(nproc 2>/dev/null || echo 2)
started=$SECONDS

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
copy=$scratch/checkout

echo "== a copy of the checkout in $copy"
mkdir "$copy"
# Tracked and untracked files as they are now; ignored ones (build folders) stay.
git ls-files -z --cached --others --exclude-standard |
  tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$copy"
cd "$copy"
# Its own history, so that what the recipe changes can be seen.
git init -q
git add -A
git -c user.name=check -c user.email=check@localhost commit -qm "the checkout as copied"

# The variables a run of the suite reads are the recipe's to set, not ours.
unset DREL_BINARY GOLDEN_UPDATE GOLDEN_ARTIFACTS GOLDEN_TEST_THREADS GOLDEN_NOCAPTURE \
  TEST_TOTAL_SHARDS TEST_SHARD_INDEX TEST_SHARD_STATUS_FILE XML_OUTPUT_FILE TESTBRIDGE_TEST_ONLY

echo "== configure (preset linux)"
cmake --preset linux >/dev/null
before=$(cmake --build --preset linux --target golden_drel >/dev/null && build/tests/golden_drel --list | grep -c ': test$')

echo "== the recipe, read from README.md"
python3 - "$scratch/commands.sh" <<'EOF'
import re
import sys

readme = open("README.md", encoding="utf-8").read()
section = re.search(r"^## Adding a scenario\n(.*?)^## ", readme, re.S | re.M)
if not section:
    sys.exit("README.md has no section '## Adding a scenario'")
# Each fenced block of the section, without the indent of its list item.
blocks = []
for m in re.finditer(r"^( *)```(\w+)\n(.*?)^\1```", section.group(1), re.S | re.M):
    indent, lang, code = m.groups()
    blocks.append((lang, "".join(l[len(indent):] if l.startswith(indent) else l
                                 for l in code.splitlines(True))))
cpp = [code for lang, code in blocks if lang == "cpp"]
sh = [code for lang, code in blocks if lang == "sh"]
if len(cpp) != 2 or len(sh) != 1:
    sys.exit(f"README's recipe: expected two cpp blocks and one sh block, found "
             f"{len(cpp)} and {len(sh)}")
function, entry = cpp[0], cpp[1]

path = "tests/golden_drel.cpp"
lines = open(path, encoding="utf-8").read().splitlines(True)
# Step 1: the function below the last one, above the comment over the registry.
at = next(i for i, l in enumerate(lines) if "test_registry[]" in l)
while at > 0 and lines[at - 1].lstrip().startswith("//"):
    at -= 1
lines[at:at] = [function, "\n"]
# Step 2: the registry line where its name falls in byte order.
name = re.search(r"GOLDEN_ENTRY\((\w+)\)", entry).group(1)
entries = [(i, re.search(r"GOLDEN_ENTRY\((\w+)\)", l).group(1))
           for i, l in enumerate(lines) if re.match(r"\s*GOLDEN_ENTRY\(\w+\),", l)]
after = [i for i, n in entries if n.encode() > name.encode()]
lines.insert(after[0] if after else entries[-1][0] + 1, entry)
open(path, "w", encoding="utf-8").writelines(lines)
print(f"added {name} to {path}")
# Step 3: the commands, as they stand.
open(sys.argv[1], "w", encoding="utf-8").write(sh[0])
EOF
echo "-- the recipe's commands:"
cat "$scratch/commands.sh"
bash -eux "$scratch/commands.sh"

echo "== what the recipe changed"
git add -A
git status --short | tee "$scratch/changed"
unexpected=$(grep -vE '^(M  tests/golden_drel\.cpp|A  tests/golden/drel/[^/]+)$' "$scratch/changed" || true)
[ -z "$unexpected" ] || { echo "FAILED: the recipe changed more than it says:" >&2; echo "$unexpected" >&2; exit 1; }
grep -qE '^A  tests/golden/drel/' "$scratch/changed" ||
  { echo "FAILED: the recipe wrote no golden file" >&2; exit 1; }
after=$(build/tests/golden_drel --list | grep -c ': test$')
[ "$after" -eq $((before + 1)) ] ||
  { echo "FAILED: the suite lists $after tests, not $before + 1" >&2; exit 1; }

echo "== build the end-to-end tests"
cmake --build --preset linux -j "$jobs" --target tests/e2e/all >/dev/null

echo "== the scenarios and the end-to-end tests"
ctest --preset linux -j "$jobs" -L '^(scenario|e2e)$' --output-on-failure | tail -n 8
scenarios=$(ctest --preset linux -N -L '^scenario$' | sed -n 's/^Total Tests: //p')
[ "$scenarios" -eq "$after" ] ||
  { echo "FAILED: CTest has $scenarios scenarios, the suite lists $after" >&2; exit 1; }

echo "== the suite against the reference drel"
build/tests/golden_drel | tee "$scratch/report"
grep -q "^test result: ok\. $after passed; 0 failed;" "$scratch/report"

echo "== a new scenario by README's recipe passes: $after tests ($((SECONDS - started))s)"
