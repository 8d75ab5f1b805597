"""What Bazel kept of each shard of //:golden_drel_test, against the tests
that were to run: together the shards' JUnit files (test.xml, which the suite
writes to XML_OUTPUT_FILE) must name each of them exactly once, and no other.

    shard_report.py TESTLOGS SHARDS NAME...
"""
import collections
import os
import sys
import xml.etree.ElementTree as ET


def main():
    logs, shards, names = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    seen = collections.Counter()
    problems = []
    for i in range(1, shards + 1):
        folder = os.path.join(logs, f"shard_{i}_of_{shards}")
        with open(os.path.join(folder, "test.log"), errors="replace") as f:
            lines = f.read().splitlines()
        running = next((l for l in lines if l.startswith("running ")), "?")
        result = next((l for l in lines if l.startswith("test result: ")), "?")
        # Bazel writes a document of its own (one case named after the
        # target) only when the test left none; the suite names its cases by test.
        doc = ET.parse(os.path.join(folder, "test.xml")).getroot()
        suites = doc.findall("testsuite")
        cases = [c.get("name") for s in suites for c in s.findall("testcase")]
        print(f"shard {i} of {shards}: log says '{running}' / '{result}'")
        print(f"  test.xml: testsuite name={suites[0].get('name') if suites else None!r} "
              f"tests={suites[0].get('tests') if suites else None}, cases {cases}")
        if not suites:
            problems.append(f"shard {i}: test.xml holds no test suite")
        elif not cases and shards <= len(names):
            problems.append(f"shard {i}: ran no test, though every shard has one to run")
        seen.update(cases)
    twice = sorted(n for n, k in seen.items() if k > 1)
    missing = sorted(set(names) - set(seen))
    extra = sorted(set(seen) - set(names))
    print(f"union of the shards: {len(seen)} distinct, {len(names)} expected; "
          f"twice: {twice or 'none'}; missing: {missing or 'none'}; "
          f"not expected: {extra or 'none'}")
    if twice or missing or extra:
        problems.append("the shards do not run the expected tests exactly once each")
    for p in problems:
        print("FAILED:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
