#!/usr/bin/env bash
# Rewrites tests/golden/drel/ from the package's own drel: a thin wrapper over
# the golden suite, which writes what its runs gave when GOLDEN_UPDATE is set
# (docs/golden-files.md). Options and filters go to the suite.
#
#   tools/drel/make_golden.sh [suite options and filters]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
suite="$root/build/tests/golden_drel"

if [[ ! -x "$suite" ]]; then
  echo "make_golden.sh: no golden suite at $suite (build it first: ./build.sh suite)" >&2
  exit 1
fi
GOLDEN_UPDATE=1 exec "$suite" "$@"
