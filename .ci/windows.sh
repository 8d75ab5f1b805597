#!/usr/bin/env bash
# The Windows x86-64 build: cross-built with mingw-w64, run under Wine.
#   1. configure and build the "windows" preset (build-win/)
#   2. the Windows unit tests, through CTest's cross-compiling emulator, but
#      for those whose labels say they cannot run under Wine
#   3. the console tests, on a pseudo-terminal so that Wine gives a console
#   4. the fixture suite interrupted with Ctrl-C (GenerateConsoleCtrlEvent,
#      which Wine delivers), also on a pseudo-terminal
#   5. the Windows golden_drel.exe against the Windows drel.exe, without the
#      two pipeline tests; then the same, installed and moved to a folder
#      whose name holds a blank, a quote, a $ and a letter beyond ASCII
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
wine_run=cmake/wine-run.sh
prefix=build-win/wineprefix

echo "== Windows: cross build (mingw-w64)"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

echo "== Windows: unit tests under Wine"
# Create the Wine prefix once, before tests start in parallel.
"$wine_run" "$prefix" cmd /c exit 0
# Tests left out here by CTest label, each label with its reason (shown in
# the CI output).
not_under_wine=(
  "pipeline :: they start bash (the fixture suite runs its two pipeline tests through it), and Wine neither waits for a Linux program started from a Windows one nor gives its exit code"
  "e2e :: the fixture's fake drel writes CRLF line ends under Windows, which the fixture's golden files and the baselines do not hold; the Windows suite run below is the end-to-end check here"
)
labels=""
for entry in "${not_under_wine[@]}"; do
  label=${entry%% :: *}
  count=$(ctest --preset windows -N -L "^$label\$" | sed -n 's/^Total Tests: //p')
  echo "not run under Wine: the ${count:-?} tests labelled '$label'"
  echo "  because ${entry#* :: }"
  labels+="${labels:+|}$label"
done
# A test that fails is run once more: a Wine launch now and then ends at once
# with no output at all (seen once in a fresh clone, not reproduced in 15
# runs). A test that fails twice fails the run.
ctest --preset windows -j "$jobs" -LE "^($labels)\$" --repeat until-pass:2

# Wine gives a program a console only when it starts on a terminal, so these
# run on a pseudo-terminal made by script(1); under CTest above they skipped.
# on_terminal NAME PROGRAM ARGS...: runs the Windows test program there.
on_terminal() {
  local name=$1 log="build-win/${1// /_}.log"
  shift
  local run
  run=$(printf '%q ' env GOLDEN_REQUIRE_CONSOLE=1 "$wine_run" "$prefix" "$@")
  if ! SHELL=/bin/bash script -qec "$run" /dev/null </dev/null >"$log" 2>&1; then
    sed -e 's/\x1b\[[0-9;?]*[a-zA-Z]//g' -e 's/\r//g' "$log"
    echo "$name failed"
    exit 1
  fi
  echo "$name passed"
}

echo "== Windows: the console as the suite leaves it"
on_terminal "console tests" build-win/tests/unit/platform_win32_hygiene_tests.exe \
  '--gtest_filter=Win32Console.*'

echo "== Windows: the fixture suite interrupted from its console"
# Labelled e2e, so CTest above left it out; the fake drel's CRLF line ends
# do not matter here, as the runs are cut short before any comparison.
on_terminal "console interrupt tests" build-win/tests/e2e/interrupt_win32_e2e_tests.exe

echo "== Windows: golden_drel.exe against drel.exe under Wine"
# The scenarios that label themselves pipeline, as CTest has them.
mapfile -t pipeline < <(ctest --preset windows -N -L '^pipeline$' | sed -n 's/^ *Test *#[0-9]*: golden_drel\.//p')
skips=()
for test in "${pipeline[@]}"; do skips+=(--skip "$test"); done
echo "skipped: ${pipeline[*]:-none} - they start bash by name, and"
echo "  under Wine the search path holds no bash.exe (the Linux /bin/bash is no .exe,"
echo "  and only .COM and .EXE files are looked for), so they would fail at once with"
echo "  \"program not found on the search path: bash\"."
"$wine_run" "$prefix" build-win/tests/golden_drel.exe --exact "${skips[@]}"

echo "== Windows: the installed package, moved, under Wine"
moved_from=$(mktemp -d)
trap 'rm -rf "$moved_from"' EXIT
cmake --install build-win --prefix "$moved_from/installed" >/dev/null
moved="$moved_from/moved it's \$HOME é"
mv "$moved_from/installed" "$moved"
"$wine_run" "$prefix" "$moved/tests/golden_drel.exe" --exact "${skips[@]}"

# Let this prefix's wineserver go, so that nothing outlives the script.
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo true)
WINEPREFIX="$PWD/$prefix" "$wineserver" -w 2>/dev/null || true
