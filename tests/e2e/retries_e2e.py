#!/usr/bin/env python3
"""Retries and repeated runs of the built suite against a fake drel that
fails on chosen calls (`calls=` in its rules, counted in a folder of the
run's own, outside every sandbox home): the console, the exit status, the
JUnit document read by python3-junitparser and checked by xmllint against
junit_reruns.xsd (Surefire's form of each try), the JSON events, the kept
files of each try, --fail-fast, and an interrupt during a retry.

Usage: retries_e2e.py SUITE_PROGRAM FIXTURE_ROOT
"""

import os
import signal
import subprocess
import sys
import tempfile
import time

import fixture_runs
from fixture_runs import Failure, JUnitXml, check

SUITE = sys.argv[1]
FIXTURE_ROOT = sys.argv[2]
SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "junit_reruns.xsd")

SETUP = ["--exact", "golden_setup"]
LIST = ["--exact", "golden_list_empty"]
SETUP_FAILS_ONCE = "setup testid\texit=5\tcalls=1\n"
SETUP_ALWAYS_FAILS = "setup testid\texit=5\n"


def run(args, env, rules, while_running=None):
    return fixture_runs.run_suite(SUITE, args, env, rules, while_running)


def calls_of(calls, args):
    return sum(1 for c in calls if c == "args=" + args)


def junit_of(label, path):
    """The document at `path`, valid against the schema, read by junitparser."""
    lint = subprocess.run(["xmllint", "--noout", "--schema", SCHEMA, path],
                          capture_output=True, text=True, timeout=60)
    check(lint.returncode == 0, f"{label}: xmllint --schema: {lint.stderr.strip()}")
    return JUnitXml.fromfile(path)


def only_case(label, xml):
    cases = [case for suite in xml for case in suite]
    check(len(cases) == 1, f"{label}: {len(cases)} test cases")
    return cases[0]


def children(case, tag):
    return case._elem.findall(tag)


events_of = fixture_runs.json_lines


def entries(folder):
    """The names in a folder, sorted; none when it is not there."""
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def check_passes_on_second_try():
    label = "passes on try 2"
    with tempfile.TemporaryDirectory() as folder:
        xml_path = os.path.join(folder, "report.xml")
        status, out, err, calls = run(SETUP, {"GOLDEN_TEST_RETRIES": "2", "XML_OUTPUT_FILE": xml_path},
                                      SETUP_FAILS_ONCE)
        text = out.decode("utf-8", errors="replace")
        check(status == 0, f"{label}: status {status}, stderr {err[-300:]!r}")
        check("\ntest golden_setup ... ok\ntest golden_setup passed on try 2 of 3 (flaky)\n" in text,
              f"{label}: no flaky line after the verdict:\n{text}")
        check("\ntest result: ok. 1 passed; 0 failed;" in text and "\n1 test flaky: passed on a retry\n" in text,
              f"{label}: summary:\n{text}")
        check(calls_of(calls, "setup testid") == 2, f"{label}: {calls_of(calls, 'setup testid')} setup runs")
        case = only_case(label, junit_of(label, xml_path))
        flaky = children(case, "flakyFailure")
        check(case.is_passed and len(flaky) == 1, f"{label}: passed {case.is_passed}, {len(flaky)} flakyFailure")
        if flaky:
            check(flaky[0].get("message") == "exit code mismatch for setup" and flaky[0].get("type") == "assertion",
                  f"{label}: flakyFailure {flaky[0].attrib}")
            trace = flaky[0].findtext("stackTrace") or ""
            check("actual: 5" in trace, f"{label}: stackTrace {trace[:300]!r}")


def check_flaky_result_fail():
    label = "GOLDEN_FLAKY_RESULT=fail"
    with tempfile.TemporaryDirectory() as folder:
        xml_path = os.path.join(folder, "report.xml")
        status, out, err, _ = run(SETUP, {"GOLDEN_TEST_RETRIES": "2", "GOLDEN_FLAKY_RESULT": "fail",
                                          "XML_OUTPUT_FILE": xml_path}, SETUP_FAILS_ONCE)
        text = out.decode("utf-8", errors="replace")
        check(status == 101, f"{label}: status {status}")
        check("test golden_setup passed on try 2 of 3 (flaky, counted as failed)\n" in text and
              "\ntest result: FAILED. 0 passed; 1 failed;" in text, f"{label}:\n{text}")
        case = only_case(label, junit_of(label, xml_path))
        failures = [r for r in case.result if isinstance(r, Failure)]
        check(len(failures) == 1 and failures[0].type == "flaky", f"{label}: failures {failures}")
        check(len(children(case, "flakyFailure")) == 1, f"{label}: flakyFailure missing")


def check_fails_every_try():
    label = "fails every try"
    with tempfile.TemporaryDirectory() as folder:
        xml_path = os.path.join(folder, "report.xml")
        kept = os.path.join(folder, "kept")
        env = {"GOLDEN_TEST_RETRIES": "2", "XML_OUTPUT_FILE": xml_path, "GOLDEN_ARTIFACTS": kept}
        status, out, err, calls = run(SETUP, env, SETUP_ALWAYS_FAILS)
        text = out.decode("utf-8", errors="replace")
        check(status == 101, f"{label}: status {status}")
        check("test golden_setup failed on all 3 tries\n" in text, f"{label}: no line for the tries:\n{text}")
        for n in (1, 2, 3):
            check(f"---- golden_setup (try {n} of 3) stdout ----\n" in text, f"{label}: no report of try {n}")
        check(calls_of(calls, "setup testid") == 3, f"{label}: {calls_of(calls, 'setup testid')} setup runs")
        case = only_case(label, junit_of(label, xml_path))
        failures = [r for r in case.result if isinstance(r, Failure)]
        reruns = children(case, "rerunFailure")
        check(len(failures) == 1 and len(reruns) == 2, f"{label}: {len(failures)} failure, {len(reruns)} rerunFailure")
        check(all(r.get("type") == "assertion" and "actual: 5" in (r.findtext("stackTrace") or "") for r in reruns),
              f"{label}: rerunFailure {[r.attrib for r in reruns]}")
        # Each try keeps its own folder, and its replay makes that try's runs again.
        for n in (1, 2, 3):
            tried = os.path.join(kept, "golden_setup", f"try-{n}")
            check(os.path.isfile(os.path.join(tried, "report.txt")), f"{label}: no {tried}/report.txt")
            check(os.path.isfile(os.path.join(tried, "run-1", "command.txt")), f"{label}: no runs in {tried}")
        check_replay(label, os.path.join(kept, "golden_setup", "try-2"))

        status, out, err, events_calls = run(SETUP + ["--format", "json"], {"GOLDEN_TEST_RETRIES": "2"},
                                             SETUP_ALWAYS_FAILS)
        events = [e for e in events_of(label + " [json]", out) if e.get("name") == "golden_setup"]
        kinds = [(e["event"], e.get("try")) for e in events]
        check(kinds == [("started", None), ("try_failed", 1), ("try_failed", 2), ("failed", 3)],
              f"{label} [json]: events {kinds}")


def check_replay(label, folder):
    script = os.path.join(folder, "replay.sh")
    if not check(os.path.isfile(script), f"{label}: no replay.sh in {folder}"):
        return
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, TMPDIR=tmp)
        env.pop("FAKE_DREL_DIR", None)
        replay = subprocess.run(["bash", script], env=env, capture_output=True, text=True, timeout=120)
        # Without the fake's rules the tool passes where the try failed: the
        # replay says so, and ends 1.
        check(replay.returncode == 1 and "run 1: exit code 0, kept 5: differs" in replay.stdout,
              f"{label}: the replay of {folder}: {replay.returncode} {replay.stdout!r} {replay.stderr!r}")


# Each run: what an earlier run of the suite left in the test's folder, and
# the folders of failed tries or runs it holds afterwards, each with its report.
KEPT_RUNS = [
    dict(label="kept files of a retried test that passed at once", test="golden_setup", args=SETUP,
         env={"GOLDEN_TEST_RETRIES": "2"}, rules="", stale="try-2", status=0, kept=[]),
    dict(label="kept files of a flaky test", test="golden_setup", args=SETUP,
         env={"GOLDEN_TEST_RETRIES": "2"}, rules=SETUP_FAILS_ONCE, stale="try-3", status=0, kept=["try-1"]),
    dict(label="kept files of a repeated test", test="golden_list_empty", args=LIST + ["--test-threads", "2"],
         env={"GOLDEN_TEST_REPEAT": "5"}, rules="list\texit=4\tcalls=3,5\n", stale="run-1", status=101,
         kept=2),
]


def check_kept_folders():
    for case in KEPT_RUNS:
        label = case["label"]
        with tempfile.TemporaryDirectory() as folder:
            kept = os.path.join(folder, "kept")
            test_folder = os.path.join(kept, case["test"])
            os.makedirs(os.path.join(test_folder, case["stale"]))
            status, _, err, _ = run(case["args"], dict(case["env"], GOLDEN_ARTIFACTS=kept), case["rules"])
            check(status == case["status"], f"{label}: status {status}, stderr {err[-300:]!r}")
            left = entries(test_folder)
            with_report = [n for n in left if os.path.isfile(os.path.join(test_folder, n, "report.txt"))]
            wanted = case["kept"]
            check(left == with_report and (left == wanted if isinstance(wanted, list) else len(left) == wanted),
                  f"{label}: the test's folder holds {left}, of which {with_report} with a report")


def check_repeat_finds_one_failed_run():
    label = "repeat 50, one failed run"
    status, out, err, calls = run(LIST, {"GOLDEN_TEST_REPEAT": "50"}, "list\texit=4\tcalls=17\n")
    text = out.decode("utf-8", errors="replace")
    check(status == 101, f"{label}: status {status}")
    check("\n    golden_list_empty: 1 of 50 runs failed\n" in text, f"{label}: no count:\n{text[-1500:]}")
    check("\ntest result: FAILED. 49 passed; 1 failed;" in text, f"{label}: summary:\n{text[-400:]}")
    check(calls_of(calls, "list") == 50, f"{label}: {calls_of(calls, 'list')} list runs")

    status, out, err, _ = run(LIST + ["--format", "json"], {"GOLDEN_TEST_REPEAT": "50"}, "list\texit=4\tcalls=17\n")
    results = [e for e in events_of(label + " [json]", out)
               if e.get("type") == "test" and e.get("event") in ("ok", "failed")]
    check(sorted(e.get("run") for e in results) == list(range(1, 51)), f"{label} [json]: runs {results[:3]}")
    failed = [e.get("run") for e in results if e["event"] == "failed"]
    check(len(failed) == 1, f"{label} [json]: failed runs {failed}")


def check_fail_fast():
    label = "--fail-fast with repeat"
    status, out, err, calls = run(LIST + ["--fail-fast", "--test-threads", "1"], {"GOLDEN_TEST_REPEAT": "50"},
                                  "list\texit=4\tcalls=3\n")
    text = out.decode("utf-8", errors="replace")
    check(status == 101, f"{label}: status {status}")
    check("\n    golden_list_empty: 1 of 3 runs failed, 47 not run\n" in text, f"{label}:\n{text[-800:]}")
    check(calls_of(calls, "list") == 3, f"{label}: {calls_of(calls, 'list')} list runs")

    label = "--fail-fast with retries"
    status, out, err, calls = run(["--exact", "golden_setup", "golden_stop_all", "--fail-fast", "--test-threads",
                                   "1"], {"GOLDEN_TEST_RETRIES": "2"}, SETUP_ALWAYS_FAILS)
    text = out.decode("utf-8", errors="replace")
    check(status == 101 and "test golden_setup failed on all 3 tries\n" in text, f"{label}: {status}\n{text}")
    check(calls_of(calls, "setup testid") == 3 and calls_of(calls, "stop --all") == 0,
          f"{label}: {calls_of(calls, 'setup testid')} setup runs, {calls_of(calls, 'stop --all')} stop runs")


def check_interrupt_during_retry():
    label = "an interrupt during a retry"
    rules = SETUP_FAILS_ONCE + "setup testid\tsleep=60000\tcalls=2\n"

    def interrupt_in_second_try(process, scratch):
        # The second run's record, not its call number: a run interrupted
        # between the two would go unrecorded.
        give_up = time.monotonic() + 60
        while fixture_runs.recorded_calls(scratch).count("args=setup testid") < 2:
            if time.monotonic() > give_up or process.poll() is not None:
                return
            time.sleep(0.02)
        process.send_signal(signal.SIGINT)

    for fmt in ("pretty", "json"):
        status, out, err, calls = run(SETUP + ["--format", fmt, "--test-threads", "1"],
                                      {"GOLDEN_TEST_RETRIES": "3"}, rules, interrupt_in_second_try)
        check(status == 130, f"{label} [{fmt}]: status {status}, stderr {err[-300:]!r}")
        check(err.endswith(b"test run interrupted by SIGINT: running tests stopped, no further test started\n"),
              f"{label} [{fmt}]: stderr {err[-300:]!r}")
        check(calls_of(calls, "setup testid") == 2, f"{label} [{fmt}]: {calls_of(calls, 'setup testid')} setup runs")
        if fmt == "pretty":
            check(out == b"\nrunning 1 test\ntest golden_setup ... ", f"{label}: stdout {out!r}")
        else:
            kinds = [e.get("event") for e in events_of(label, out)]
            check(kinds == ["started", "started", "try_failed", "interrupted", "interrupted"],
                  f"{label} [json]: events {kinds}")


def main():
    fixture_runs.write_golden(SUITE, FIXTURE_ROOT)
    check_passes_on_second_try()
    check_flaky_result_fail()
    check_fails_every_try()
    check_kept_folders()
    check_repeat_finds_one_failed_run()
    check_fail_fast()
    check_interrupt_during_retry()
    return fixture_runs.finish("retries and repeated runs")


if __name__ == "__main__":
    sys.exit(main())
