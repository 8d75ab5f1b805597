#!/usr/bin/env bash
# Proves README's "Adding a scenario" on an installed package, with no build:
# in a copy of PACKAGE, runs the section's one sh block as it stands (only
# the suite's path differs: tests/golden_drel in a package for a checkout's
# build/tests/golden_drel), under a case name that no test or golden file
# has yet, then checks that the suite lists the new case, that the update
# wrote its golden files with placeholders for the run's paths, that the
# next run of it and of the whole suite passes, and that nothing else in the
# copy changed. It then adds the recipe's case a second time, where its
# name is taken, and checks the same of that one.
#
#   tools/check_new_scenario.sh PACKAGE   (an installed package, moved or not)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
exec </dev/null
[ $# -eq 1 ] || { echo "usage: tools/check_new_scenario.sh PACKAGE" >&2; exit 2; }
package=$(realpath -- "$1")
[ -x "$package/tests/golden_drel" ] || { echo "error: no tests/golden_drel in $package (an installed package)" >&2; exit 2; }
started=$SECONDS

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A folder name with a blank and a quote, as packages get moved to.
copy="$scratch/package it's"
echo "== a copy of $package in $copy"
cp -R -- "$package" "$copy"
cd "$copy"
suite=tests/golden_drel
golden=tests/golden/drel

# The variables a run of the suite reads are the recipe's to set, not ours.
unset DREL_BINARY GOLDEN_UPDATE GOLDEN_ARTIFACTS GOLDEN_TEST_THREADS GOLDEN_NOCAPTURE GOLDEN_TEST_TIMEOUT \
  TEST_TOTAL_SHARDS TEST_SHARD_INDEX TEST_SHARD_STATUS_FILE XML_OUTPUT_FILE TESTBRIDGE_TEST_ONLY

# Every file of the copy with its checksum, to see what the recipe changed.
snapshot() { find . -type f -print0 | sort -z | xargs -0 sha256sum; }

add_by_recipe() {
  local commands=$scratch/commands.sh
  "$suite" --list 2>/dev/null | sed -n 's/: test$//p' >"$scratch/listed"
  # The recipe's block, its case renamed when that name is taken; prints
  # the case's name.
  name=$(python3 - "$here/README.md" "$scratch/listed" "$golden" "$commands" <<'EOF'
import os
import re
import sys

readme, listed, golden, out = sys.argv[1:]
section = re.search(r"^## Adding a scenario\n(.*?)^## ", open(readme, encoding="utf-8").read(), re.S | re.M)
if not section:
    sys.exit("README.md has no section '## Adding a scenario'")
# Each fenced block of the section, without the indent of its list item.
blocks = []
for m in re.finditer(r"^( *)```(\w+)\n(.*?)^\1```", section.group(1), re.S | re.M):
    indent, lang, code = m.groups()
    blocks.append((lang, "".join(l[len(indent):] if l.startswith(indent) else l
                                 for l in code.splitlines(True))))
sh = [code for lang, code in blocks if lang == "sh"]
if len(sh) != 1:
    sys.exit(f"README's recipe: expected one sh block, found {len(sh)}")
script = sh[0]
found = re.search(r"tests/golden/drel/(\w+)\.case\b", script)
if not found:
    sys.exit("README's recipe writes no tests/golden/drel/<case>.case")
name = found.group(1)
# The name stands alone or after golden_, never inside another word.
word = lambda n: re.compile(r"(?<![A-Za-z0-9])" + re.escape(n) + r"(?![A-Za-z0-9_])")
tests = set(open(listed).read().split())
files = os.listdir(golden)
def taken(n):
    return f"golden_{n}" in tests or any(f == n or f.startswith(n + ".") for f in files)
free, count = name, 1
while taken(free):
    count += 1
    free = f"{name}_{count}"
if free != name:
    print(f"note: the recipe's name {name} is taken; the case is added as {free}", file=sys.stderr)
    script = word(name).sub(free, script)
# In a package the suite is tests/golden_drel.
script = script.replace("build/tests/golden_drel", "tests/golden_drel")
open(out, "w", encoding="utf-8").write(script)
print(free)
EOF
  )
  local test=golden_$name before after
  before=$(wc -l <"$scratch/listed")
  snapshot >"$scratch/before"
  echo "== the recipe, read from README.md, for $test:"
  cat "$commands"
  bash -eux "$commands"

  echo "== what the recipe changed"
  snapshot >"$scratch/after"
  # Lines only in the snapshot after: files added or changed; only before: removed or changed.
  local changed
  changed=$({ diff "$scratch/before" "$scratch/after" || true; } | sed -n 's/^[<>] [0-9a-f]*  //p' | sort -u)
  echo "$changed"
  unexpected=$(grep -vE "^\./$golden/$name\.[^/]+\$" <<<"$changed" || true)
  [ -z "$unexpected" ] || { echo "FAILED: the recipe changed more than the case's own files:" >&2; echo "$unexpected" >&2; exit 1; }
  ! { diff "$scratch/before" "$scratch/after" || true; } | grep -q '^< ' ||
    { echo "FAILED: the recipe changed or removed a file that was there" >&2; exit 1; }
  [ -f "$golden/$name.case" ] || { echo "FAILED: the recipe wrote no $golden/$name.case" >&2; exit 1; }
  local written
  written=$(grep -vE "/$name\.case\$" <<<"$changed" || true)
  [ -n "$written" ] || { echo "FAILED: the update wrote no golden file" >&2; exit 1; }
  # The paths of a run are written as placeholders, never as this machine's.
  # shellcheck disable=SC2086
  grep -lE '\[(HOME|VUSK_HOME|DREL|ROOT|TMP)\]' $written >/dev/null ||
    { echo "FAILED: no golden file the update wrote holds a placeholder:" >&2; head -n 20 $written >&2; exit 1; }
  # shellcheck disable=SC2086
  ! grep -lF -e "$copy" -e "${TMPDIR:-/tmp}/" $written ||
    { echo "FAILED: a golden file names a path of this run instead of its placeholder" >&2; exit 1; }

  echo "== $test is listed, and passes"
  grep -qx "$test: test" < <("$suite" --list 2>/dev/null) || { echo "FAILED: the suite does not list $test" >&2; exit 1; }
  after=$("$suite" --list 2>/dev/null | grep -c ': test$')
  [ "$after" -eq $((before + 1)) ] || { echo "FAILED: the suite lists $after tests, not $before + 1" >&2; exit 1; }
  "$suite" --exact "$test" | tee "$scratch/report"
  grep -q "^test result: ok\\. 1 passed;" "$scratch/report" || { echo "FAILED: $test did not pass" >&2; exit 1; }
  "$suite" >"$scratch/report"
  grep -q "^test result: ok\\. $after passed;" "$scratch/report" ||
    { cat "$scratch/report"; echo "FAILED: the suite with $test did not pass" >&2; exit 1; }
  echo "the suite passes with $after tests"
}

add_by_recipe
first=$name
echo "== the recipe once more, now that $first is taken"
add_by_recipe
[ "$name" != "$first" ] || { echo "FAILED: the second case took the name $first again" >&2; exit 1; }
echo "== a new scenario by README's recipe passes, also when its name was taken ($((SECONDS - started))s)"
