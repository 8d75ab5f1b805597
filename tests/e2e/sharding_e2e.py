#!/usr/bin/env python3
"""The built suite split into shards through the environment, as a build
system that spreads test shards over machines runs it, and its JUnit report
in the file that XML_OUTPUT_FILE names.

Usage: sharding_e2e.py SUITE_PROGRAM FIXTURE_ROOT

For each total of shards, every shard is run against the scriptable fake
drel: the shards' tests together are the selection, each test in exactly one
shard, and the fake's runs over all shards are those of one unsharded run.
Exits 1 when a check fails, listing every failed check.
"""

import collections
import os
import re
import subprocess
import sys
import tempfile

import fixture_runs
from fixture_runs import Failure, JUnitXml, check

SUITE = sys.argv[1]
FIXTURE_ROOT = sys.argv[2]
TESTS = fixture_runs.listed_tests(SUITE)

VERDICT = re.compile(r"^test (\S+) \.\.\. (ok|FAILED|ignored)$", re.M)
SUMMARY = re.compile(r"test result: (ok|FAILED)\. (\d+) passed; (\d+) failed; (\d+) ignored; "
                     r"(\d+) measured; (\d+) filtered out; finished in [0-9.]+s")

# The selections split into shards: arguments and the tests they select.
SELECTIONS = [
    ([], TESTS),
    (["--skip", "deliver"], [t for t in TESTS if "deliver" not in t]),
    (["stop", "list"], [t for t in TESTS if "stop" in t or "list" in t]),
]
# 1 to 4, and more shards than tests.
TOTALS = [1, 2, 3, 4, len(TESTS) + 3]

# Values that are refused, each with the variable that the message names.
BAD_VALUES = [
    ({"TEST_TOTAL_SHARDS": "0", "TEST_SHARD_INDEX": "0"}, "TEST_TOTAL_SHARDS", "0"),
    ({"TEST_TOTAL_SHARDS": "three", "TEST_SHARD_INDEX": "0"}, "TEST_TOTAL_SHARDS", "three"),
    ({"TEST_TOTAL_SHARDS": "3", "TEST_SHARD_INDEX": "x"}, "TEST_SHARD_INDEX", "x"),
    ({"TEST_TOTAL_SHARDS": "3", "TEST_SHARD_INDEX": "-1"}, "TEST_SHARD_INDEX", "-1"),
    ({"TEST_TOTAL_SHARDS": "3", "TEST_SHARD_INDEX": "3"}, "TEST_SHARD_INDEX", "3"),
    ({"TEST_SHARD_INDEX": "1"}, "TEST_SHARD_INDEX", "1"),
    ({"TEST_TOTAL_SHARDS": "2"}, "TEST_TOTAL_SHARDS", "2"),
]


def verdicts(out):
    return VERDICT.findall(out.decode("utf-8", errors="replace"))


def summary(label, out):
    found = SUMMARY.search(out.decode("utf-8", errors="replace"))
    check(found is not None, f"{label}: no summary in {out[-300:]!r}")
    return [int(n) for n in found.groups()[1:]] if found else None


def junit_cases(label, path):
    """The test cases of the JUnit file, after xmllint and junitparser read it."""
    if not check(os.path.isfile(path), f"{label}: {path} was not written"):
        return []
    lint = subprocess.run(["xmllint", "--noout", path], capture_output=True)
    check(lint.returncode == 0, f"{label}: xmllint: {lint.stderr.decode(errors='replace')}")
    try:
        return [case for suite in JUnitXml.fromfile(path) for case in suite]
    except Exception as e:  # any parser refusal is the finding
        check(False, f"{label}: junitparser cannot read it: {e}")
        return []


def check_shards(args, selection, total, scratch):
    _, _, _, unsharded_calls = fixture_runs.run_suite(SUITE, args, {}, "")
    seen = collections.Counter()
    calls = collections.Counter()
    for index in range(total):
        label = f"{args} shard {index} of {total}"
        status_file = os.path.join(scratch, f"status-{total}-{index}")
        xml_file = os.path.join(scratch, f"report-{total}-{index}.xml")
        env = {"TEST_TOTAL_SHARDS": str(total), "TEST_SHARD_INDEX": str(index),
               "TEST_SHARD_STATUS_FILE": status_file, "XML_OUTPUT_FILE": xml_file}
        status, out, err, shard_calls = fixture_runs.run_suite(SUITE, args, env, "")
        check(status == 0 and err == b"", f"{label}: status {status}, stderr {err!r}")
        check(os.path.isfile(status_file), f"{label}: the status file was not touched")
        ran = [name for name, verdict in verdicts(out) if verdict == "ok"]
        check(len(ran) == len(verdicts(out)), f"{label}: verdicts {verdicts(out)}")
        # Round robin over the selection: shards differ by at most one test.
        expected = selection[index::total]
        check(sorted(ran) == sorted(expected), f"{label}: ran {ran}, not {expected}")
        counts = summary(label, out)
        check(counts == [len(ran), 0, 0, 0, len(TESTS) - len(ran)], f"{label}: counts {counts}")
        cases = junit_cases(label, xml_file)
        check(sorted(c.name for c in cases) == sorted(ran),
              f"{label}: the JUnit file holds {[c.name for c in cases]}, the run {ran}")
        seen.update(ran)
        calls.update(shard_calls)
    label = f"{args} in {total} shards"
    check(sorted(seen) == sorted(selection), f"{label}: together they ran {sorted(seen)}")
    twice = [name for name, n in seen.items() if n > 1]
    check(not twice, f"{label}: ran more than once: {twice}")
    check(calls == collections.Counter(unsharded_calls),
          f"{label}: drel runs differ from one unsharded run: {calls - collections.Counter(unsharded_calls)}"
          f" more, {collections.Counter(unsharded_calls) - calls} fewer")


def check_status_file_touched(scratch):
    """An existing status file gets a new modification time."""
    path = os.path.join(scratch, "old-status")
    with open(path, "w"):
        pass
    os.utime(path, (946684800, 946684800))  # 2000-01-01
    env = {"TEST_TOTAL_SHARDS": "2", "TEST_SHARD_INDEX": "1", "TEST_SHARD_STATUS_FILE": path}
    status, _, _, _ = fixture_runs.run_suite(SUITE, ["--list"], env, "")
    check(status == 0, f"touching an old status file: status {status}")
    check(os.stat(path).st_mtime > 946684800, "an old status file was not touched")


def check_refusals(scratch):
    for env, variable, value in BAD_VALUES:
        label = f"refused {env}"
        status_file = os.path.join(scratch, "refused-status")
        env = dict(env, TEST_SHARD_STATUS_FILE=status_file)
        status, out, err, calls = fixture_runs.run_suite(SUITE, [], env, "")
        text = err.decode("utf-8", errors="replace")
        check(status == 101, f"{label}: status {status}")
        check(text.startswith("error: ") and f'{variable} is set to "{value}"' in text,
              f"{label}: stderr {text!r}")
        check(out == b"" and not calls, f"{label}: something ran: {out!r}, {calls}")
        check(not os.path.exists(status_file), f"{label}: the status file was touched")


def check_xml_beside_console(scratch):
    """A failing test: the console report is the one of a run without the
    file, and the file is a JUnit report of the same run."""
    rules = "setup testid\texit=5\n"
    serial = ["--test-threads", "1"]
    plain = fixture_runs.run_suite(SUITE, serial, {}, rules)
    path = os.path.join(scratch, "beside.xml")
    with_file = fixture_runs.run_suite(SUITE, serial, {"XML_OUTPUT_FILE": path}, rules)
    # What differs from run to run: times, thread ids, the sandbox homes.
    times = re.compile(rb"finished in [0-9.]+s|\(\d+\)|'[^'\n]*/\.tmp[A-Za-z0-9]{6}")
    check(with_file[0] == plain[0] == 101, f"XML beside the console: status {with_file[0]}")
    check(times.sub(b"", with_file[1]) == times.sub(b"", plain[1]),
          f"XML beside the console: the console report changed: {with_file[1]!r}")
    cases = junit_cases("XML beside the console", path)
    failed = [c.name for c in cases if any(isinstance(r, Failure) for r in c.result)]
    check(sorted(c.name for c in cases) == sorted(TESTS) and failed == ["golden_setup"],
          f"XML beside the console: cases {[c.name for c in cases]}, failed {failed}")
    # With --format json the console keeps its JSON and the file its XML.
    path = os.path.join(scratch, "beside-json.xml")
    status, out, _, _ = fixture_runs.run_suite(SUITE, ["--format", "json"],
                                               {"XML_OUTPUT_FILE": path}, rules)
    check(status == 101 and out.startswith(b'{"type":"suite"'),
          f"XML beside JSON: status {status}, stdout {out[:80]!r}")
    check(len(junit_cases("XML beside JSON", path)) == len(TESTS), "XML beside JSON: cases")


def main():
    fixture_runs.write_golden(SUITE, FIXTURE_ROOT)
    with tempfile.TemporaryDirectory() as scratch:
        for args, selection in SELECTIONS:
            for total in TOTALS:
                check_shards(args, selection, total, scratch)
        check_status_file_touched(scratch)
        check_refusals(scratch)
        check_xml_beside_console(scratch)
    return fixture_runs.finish(f"{len(SELECTIONS)} selections in {TOTALS} shards, "
                               f"{len(BAD_VALUES)} refusals, XML beside the console")


if __name__ == "__main__":
    sys.exit(main())
