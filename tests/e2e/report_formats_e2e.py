#!/usr/bin/env python3
"""The built suite's JSON and JUnit reports, read by consumers that know
nothing of it: Python's json module for every JSON line, python3-junitparser
and `xmllint --noout` for the JUnit document.

Usage: report_formats_e2e.py SUITE_PROGRAM FIXTURE_ROOT

Each run of the table drives the fixture suite against the scriptable fake
drel (rules file named by FAKE_DREL_DIR) and checks the report against what
the run did: which tests failed and with which message, which were not run,
and that every count adds up to the tests selected. Exits 1 when a check
fails, listing every failed check.
"""

import datetime
import json
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

import fixture_runs
from fixture_runs import Failure, JUnitXml, Skipped, check

SUITE = sys.argv[1]
FIXTURE_ROOT = sys.argv[2]
TESTS = fixture_runs.listed_tests(SUITE)
SUITE_NAME = os.path.splitext(os.path.basename(SUITE))[0]

# Standard error of `drel stop nosuchid` that no report may pass on raw: C0
# controls, an escape sequence, U+FFFE and U+FFFF (valid UTF-8, not XML),
# invalid UTF-8, a carriage return.
HOSTILE_ERR = r"\x01\x07\x1b[31m red \xef\xbf\xbe \xef\xbf\xbf bad\xff\xc3( cr\r\nnext line"
HOSTILE_PREFIX = "stop_nonexistent stderr should contain 'STOPPED:nosuchid', got: "

SETUP_FAILS = "setup testid\texit=5\n"
SETUP_MESSAGE = "exit code mismatch for setup"
FIRST_FAILS = "cleanup-session\texit=3\n"
FIRST_MESSAGE = "exit code mismatch for cleanup_session_empty"

SERIAL = ["--test-threads", "1"]

# Each run: its name, arguments, extra environment, the fake's rules, the
# tests expected to fail with the first line of their message (None: the
# hostile message, checked apart), the tests selected when not all nine,
# whether --fail-fast leaves tests unrun, the shuffle seed, and where test
# output goes when capture is off ("stderr").
RUNS = [
    dict(name="all pass", args=[], rules="", failed={}),
    dict(name="a failed exit code", args=[], rules=SETUP_FAILS,
         failed={"golden_setup": SETUP_MESSAGE}),
    dict(name="two failures in one run", args=SERIAL,
         rules=SETUP_FAILS + "foobar\terr=no usage here\n",
         failed={"golden_setup": SETUP_MESSAGE,
                 "golden_unknown_cmd": "unknown_cmd stderr should mention 'foobar', got: no usage here"}),
    dict(name="a tool killed by a signal", args=[], rules="stop --all\tabort=1\n",
         failed={"golden_stop_all": "exit code mismatch for stop_all"}),
    dict(name="hostile output", args=[], rules="stop nosuchid\terr=" + HOSTILE_ERR + "\n",
         failed={"golden_stop_nonexistent": None}),
    dict(name="hostile output, capture off", args=["--no-capture"],
         rules="stop nosuchid\terr=" + HOSTILE_ERR + "\n",
         failed={"golden_stop_nonexistent": None}, output="stderr"),
    dict(name="--no-capture", args=["--no-capture"], rules=SETUP_FAILS,
         failed={"golden_setup": SETUP_MESSAGE}, output="stderr"),
    dict(name="capture-off variable", args=[], env={"GOLDEN_NOCAPTURE": "1"}, rules=SETUP_FAILS,
         failed={"golden_setup": SETUP_MESSAGE}, output="stderr"),
    dict(name="--fail-fast, serial", args=["--fail-fast"] + SERIAL, rules=FIRST_FAILS,
         failed={"golden_cleanup_session_empty": FIRST_MESSAGE}, fail_fast=True),
    dict(name="--fail-fast, parallel", args=["--fail-fast", "--test-threads", "2"],
         rules=FIRST_FAILS, failed={"golden_cleanup_session_empty": FIRST_MESSAGE},
         fail_fast=True),
    dict(name="--shuffle-seed", args=["--shuffle-seed", "7"] + SERIAL, rules=SETUP_FAILS,
         failed={"golden_setup": SETUP_MESSAGE}, seed=7),
    dict(name="filtered", args=["stop"], rules="", failed={},
         selected=[t for t in TESTS if "stop" in t]),
]


def run_suite(args, env_extra, rules):
    status, out, err, _ = fixture_runs.run_suite(SUITE, args, env_extra, rules)
    return status, out, err


def selected(run):
    return run.get("selected", TESTS)


def expected_status(run):
    return 101 if run["failed"] else 0


def check_stderr(run, label, err):
    """With capture off the failure reports go to standard error; else it is empty."""
    if run.get("output") == "stderr":
        for name in run["failed"]:
            check(("test thread " + name).encode() in err,
                  f"{label}: the failure report of {name} is not on standard error")
    else:
        check(err == b"", f"{label}: standard error is not empty: {err[:200]!r}")


def check_message(label, name, expected_first_line, message):
    if expected_first_line is not None:
        check(message == expected_first_line,
              f"{label}: {name}'s message is {message!r}, not {expected_first_line!r}")
        return
    # The hostile run: the message keeps its words, with every character
    # that cannot stand in the report replaced.
    check(message is not None and message.startswith(HOSTILE_PREFIX),
          f"{label}: {name}'s message is {message!r}")


def check_json(run):
    label = run["name"] + " [json]"
    status, out, err = run_suite(run["args"] + ["--format", "json"], run.get("env", {}), run["rules"])
    check(status == expected_status(run), f"{label}: status {status}")
    check_stderr(run, label, err)
    try:
        text = out.decode("utf-8")
    except UnicodeDecodeError as e:
        check(False, f"{label}: standard output is not UTF-8: {e}")
        return
    check(text.endswith("\n"), f"{label}: the last line is not ended")
    events = []
    for number, line in enumerate(text.splitlines(), 1):
        try:
            event = json.loads(line)
        except json.JSONDecodeError as e:
            check(False, f"{label}: line {number} is not JSON ({e}): {line[:200]!r}")
            continue
        if check(isinstance(event, dict), f"{label}: line {number} is not an object"):
            events.append(event)
    if not check(len(events) >= 2, f"{label}: {len(events)} events"):
        return
    names = selected(run)
    first, last = events[0], events[-1]
    check(first.get("type") == "suite" and first.get("event") == "started",
          f"{label}: first event {first}")
    check(first.get("test_count") == len(names), f"{label}: test_count {first.get('test_count')}")
    if "seed" in run:
        check(first.get("shuffle_seed") == run["seed"], f"{label}: shuffle_seed {first}")
    results = {}
    for e in events[1:-1]:
        check(e.get("type") == "test" and isinstance(e.get("name"), str), f"{label}: event {e}")
        if e.get("event") in ("ok", "failed", "ignored", "not_run"):
            check(e["name"] not in results, f"{label}: {e['name']} has two results")
            results[e["name"]] = e
    check(sorted(results) == sorted(names), f"{label}: results for {sorted(results)}")
    failed = {n for n, e in results.items() if e["event"] == "failed"}
    not_run = {n for n, e in results.items() if e["event"] == "not_run"}
    check(failed == set(run["failed"]), f"{label}: failed {sorted(failed)}")
    if run.get("fail_fast"):
        check(len(not_run) > 0, f"{label}: --fail-fast left no test unrun")
    else:
        check(not not_run, f"{label}: not run {sorted(not_run)}")
    for name, e in results.items():
        if e["event"] in ("ok", "failed"):
            check(isinstance(e.get("exec_time"), float), f"{label}: {name} has no exec_time")
        if e["event"] == "failed":
            message = e.get("message")
            check_message(label, name, run["failed"][name],
                          message.split("\n")[0].rstrip("\r") if isinstance(message, str) else None)
            captured = e.get("stdout", "")
            if run.get("output") == "stderr":
                check(captured == "", f"{label}: {name} has captured output with capture off")
            else:
                check("test thread " + name in captured, f"{label}: {name}'s stdout lacks its report")
    check(last.get("type") == "suite" and last.get("event") == ("failed" if failed else "ok"),
          f"{label}: last event {last}")
    counts = {k: last.get(k) for k in ("passed", "failed", "ignored", "not_run", "filtered_out")}
    check(counts["failed"] == len(failed) and counts["not_run"] == len(not_run)
          and counts["passed"] + counts["failed"] + counts["ignored"] + counts["not_run"]
          == len(names) and counts["filtered_out"] == len(TESTS) - len(names),
          f"{label}: counts {counts} for {len(names)} selected")
    if run["name"].startswith("hostile"):
        report = results["golden_stop_nonexistent"]
        where = report.get("message", "")
        check("\r\n" in where and "\x01" in where and "\ufffe" in where and "\ufffd" in where,
              f"{label}: the message lost characters it can carry: {where!r}")
    return [e["name"] for e in events if e.get("type") == "test" and e.get("event") == "started"]


def check_junit(run, json_order):
    label = run["name"] + " [junit]"
    status, out, err = run_suite(run["args"] + ["--format", "junit"], run.get("env", {}), run["rules"])
    check(status == expected_status(run), f"{label}: status {status}")
    check_stderr(run, label, err)
    lint = subprocess.run(["xmllint", "--noout", "-"], input=out, capture_output=True)
    check(lint.returncode == 0, f"{label}: xmllint: {lint.stderr.decode(errors='replace')}")
    try:
        xml = JUnitXml.fromstring(out)
    except Exception as e:  # any parser refusal is the finding
        check(False, f"{label}: junitparser cannot read it: {e}")
        return
    suites = list(xml)
    if not check(len(suites) == 1, f"{label}: {len(suites)} test suites"):
        return
    suite = suites[0]
    names = selected(run)
    cases = list(suite)
    check(suite.name == SUITE_NAME, f"{label}: suite named {suite.name}")
    check(suite.hostname not in (None, ""), f"{label}: no hostname")
    check(has_offset(suite.timestamp), f"{label}: timestamp {suite.timestamp!r}")
    check(sorted(c.name for c in cases) == sorted(names),
          f"{label}: cases {sorted(c.name for c in cases)}")
    failed = {c.name for c in cases if any(isinstance(r, Failure) for r in c.result)}
    skipped = {c.name for c in cases if any(isinstance(r, Skipped) for r in c.result)}
    check(failed == set(run["failed"]), f"{label}: failed {sorted(failed)}")
    check(suite.tests == len(names) and suite.failures == len(failed)
          and suite.skipped == len(skipped) and suite.errors == 0,
          f"{label}: tests={suite.tests} failures={suite.failures} skipped={suite.skipped} "
          f"errors={suite.errors} for {len(names)} selected")
    check(bool(skipped) == bool(run.get("fail_fast")), f"{label}: skipped {sorted(skipped)}")
    for case in cases:
        check(case.classname == SUITE_NAME, f"{label}: {case.name} has classname {case.classname}")
        check(case.time is not None and case.time >= 0, f"{label}: {case.name} has no time")
        for result in case.result:
            if isinstance(result, Failure):
                check_message(label, case.name, run["failed"][case.name], result.message)
                check(result.text is not None and ("test thread " + case.name) in result.text,
                      f"{label}: {case.name}'s failure body is not its report: {result.text!r}")
            if isinstance(result, Skipped):
                check(result.message not in (None, ""), f"{label}: {case.name} skipped without a message")
        if run.get("output") == "stderr":
            check(not case.system_out, f"{label}: {case.name} has system-out with capture off")
    properties = {p.name: p.value for p in suite.properties()}
    if "seed" in run:
        check(properties.get("shuffle_seed") == str(run["seed"]), f"{label}: properties {properties}")
        # The same seed names the same order in both reports.
        check(json_order is None or [c.name for c in cases] == json_order,
              f"{label}: order {[c.name for c in cases]} differs from the JSON run's {json_order}")
    else:
        check("shuffle_seed" not in properties, f"{label}: properties {properties}")
    if run["name"].startswith("hostile"):
        report = next(c for c in cases if c.name == "golden_stop_nonexistent")
        failure = next(r for r in report.result if isinstance(r, Failure))
        body = failure.text or ""
        check("cr\r\nnext line" in body, f"{label}: the carriage return was not kept: {body!r}")
        check("\ufffe" not in body and "\uffff" not in body and "\x01" not in body
              and "\x1b" not in body and "\ufffd" in body,
              f"{label}: characters XML cannot hold were not replaced: {body!r}")


def has_offset(timestamp):
    """Whether a reader gets the moment itself, not a local time it must guess the zone of."""
    try:
        return datetime.datetime.fromisoformat(timestamp).utcoffset() is not None
    except (TypeError, ValueError):
        return False


def xmllint_reads(document_or_path):
    """xmllint at its default limits (no --huge): an empty error text when it reads the document."""
    if isinstance(document_or_path, bytes):
        lint = subprocess.run(["xmllint", "--noout", "-"], input=document_or_path, capture_output=True)
    else:
        lint = subprocess.run(["xmllint", "--noout", document_or_path], capture_output=True)
    return "" if lint.returncode == 0 else lint.stderr.decode(errors="replace")[:500] or "failed"


def check_list_junit():
    """A listing in JUnit is a document every reader takes: each test skipped, not run."""
    label = "--list [junit]"
    status, out, err = run_suite(["--list", "--format", "junit", "deliver"], {}, "")
    check(status == 0 and err == b"", f"{label}: status {status}, stderr {err!r}")
    problem = xmllint_reads(out)
    check(problem == "", f"{label}: xmllint: {problem}")
    try:
        suite = next(iter(JUnitXml.fromstring(out)))
    except Exception as e:  # any parser refusal is the finding
        check(False, f"{label}: junitparser cannot read it: {e}; {out[:300]!r}")
        return
    cases = list(suite)
    delivering = [t for t in TESTS if "deliver" in t]
    check([c.name for c in cases] == delivering, f"{label}: cases {[c.name for c in cases]}")
    check(suite.tests == len(delivering) and suite.skipped == len(delivering)
          and suite.failures == 0 and suite.errors == 0,
          f"{label}: tests={suite.tests} skipped={suite.skipped}")
    for case in cases:
        results = list(case.result)
        check(len(results) == 1 and isinstance(results[0], Skipped)
              and results[0].message == "listed, not run",
              f"{label}: {case.name} has {[(type(r).__name__, r.message) for r in results]}")


# Past the reports' cut of one text, and still held whole in memory by the
# run (a longer stream goes on in a file, and a failure shows only its end).
FLOOD = 3_000_000


# The longest event line the JSON report may write: two long fields of at
# most 1,000,000 bytes each and the short ones (docs/report-formats.md).
JSON_LINE_LIMIT = 2_010_000


def json_events(label, out):
    """Every line parsed, each within the line bound."""
    events = []
    for number, line in enumerate(out.split(b"\n")[:-1], 1):
        check(len(line) <= JSON_LINE_LIMIT, f"{label}: line {number} holds {len(line)} bytes")
        events.append(json.loads(line.decode("utf-8")))
    return events


def junit_failure(label, xml_path):
    """The one failed case of the document, and its failure; None when unreadable."""
    problem = xmllint_reads(xml_path)
    check(problem == "", f"{label}: xmllint without --huge: {problem}")
    try:
        suite = next(iter(JUnitXml.fromfile(xml_path)))
        case = next(iter(suite))
        return case, next(r for r in case.result if isinstance(r, Failure))
    except Exception as e:  # a missing or unreadable document is the finding
        check(False, f"{label}: junitparser cannot read it: {e}")
        return None


def check_huge_output():
    """A tool's output of megabytes keeps the JUnit document readable at
    libxml2's default limits, and every JSON line within its bound; each
    cut says so, and names no place that this run did not write."""
    label = "huge output"
    rules = f"stop nosuchid\terr=nope\tflood={FLOOD}\n"
    args = ["--exact", "golden_stop_nonexistent"]
    with tempfile.TemporaryDirectory() as folder:
        xml_path = os.path.join(folder, "report.xml")
        status, out, err = run_suite(args + ["--format", "json"], {"XML_OUTPUT_FILE": xml_path}, rules)
        check(status == 101, f"{label}: status {status}, stderr {err[:300]!r}")
        found = junit_failure(label, xml_path)
        if found:
            case, failure = found
            check(len(failure.message or "") < 2_000 and "\n" not in (failure.message or ""),
                  f"{label}: message of {len(failure.message or '')} characters")
            for what, text in (("failure body", failure.text or ""), ("system-out", case.system_out or "")):
                check(len(text) < 2_000_000 and "bytes left out]" in text and "whole text is in" not in text,
                      f"{label}: {what} of {len(text)} characters, its note: {text[870_000:871_000]!r}")
        failed = [e for e in json_events(label + " [json]", out)
                  if e.get("type") == "test" and e.get("event") == "failed"]
        check(len(failed) == 1 and "bytes left out]" in failed[0].get("message", ""),
              f"{label} [json]: the message is not cut ({failed and len(failed[0].get('message', ''))})")
        # Beside the console report, which holds the whole text, the note says so.
        run_suite(args, {"XML_OUTPUT_FILE": xml_path}, rules)
        found = junit_failure(label + ", console beside", xml_path)
        if found:
            note = "bytes left out; the whole text is in the console report]\n"
            check(note in (found[1].text or ""), f"{label}, console beside: the note does not name it")


def check_big_changed_output():
    """An output too long to show whole in a byte comparison: its byte list
    is cut first, so the expected side, the text views and the diff reach
    the JUnit body and the JSON message; the `message` attribute stays one
    line."""
    label = "big changed output"
    rules = "list\tflood=300000\n"
    args = ["--exact", "golden_list_empty"]
    # The messages are a sentence; the body and the test's output the whole report.
    sentence = "standard output differs from tests/golden/drel/list_empty.stdout from line 2"
    parts = ["more bytes]\nexpected: [110, 111, 32, ", "\nactual as text:\n| no listeners\n",
             "\nexpected as text:\n| no listeners\n", "\ndiff (-expected +actual):\n@@ -1,1 +1,2 @@\n"]
    with tempfile.TemporaryDirectory() as folder:
        xml_path = os.path.join(folder, "report.xml")
        status, _, err = run_suite(args + ["--format", "junit"], {"XML_OUTPUT_FILE": xml_path}, rules)
        check(status == 101, f"{label}: status {status}, stderr {err[:300]!r}")
        found = junit_failure(label, xml_path)
        if found:
            _, failure = found
            body = failure.text or ""
            for part in parts:
                check(part in body, f"{label}: the failure body lacks {part!r}")
            check("cut here" not in body, f"{label}: the failure body was cut")
            message = failure.message or ""
            check(message == sentence, f"{label}: message {message[:200]!r}")
    status, out, _ = run_suite(args + ["--format", "json"], {}, rules)
    failed = [e for e in json_events(label + " [json]", out)
              if e.get("type") == "test" and e.get("event") == "failed"]
    if check(len(failed) == 1, f"{label} [json]: {len(failed)} failed events"):
        check(failed[0].get("message") == sentence,
              f"{label} [json]: message {failed[0].get('message', '')[:200]!r}")
        for part in parts:
            check(part in failed[0].get("stdout", ""), f"{label} [json]: the test's output lacks {part!r}")


def check_report_file_whole_or_absent():
    """XML_OUTPUT_FILE names a whole document or nothing: a run that cannot
    finish it (standard output on a full device, SIGKILL) leaves no file
    there, not even the one an earlier run left; a build system then writes
    its own."""
    def kill_when_three_sleep(process, scratch):
        wait_for_three_sleepers(process, scratch)
        process.send_signal(signal.SIGKILL)

    short = "\tsleep=5000\tlinger=5000\n"
    cases = [
        ("standard output on a full device", [], "", None, "/dev/full"),
        ("killed while tests run", ["--exact", "--test-threads", "3"] + INTERRUPTED_TESTS,
         "deliver nosuchid fromid" + short + "list" + short + "setup testid" + short,
         kill_when_three_sleep, None),
    ]
    for (label, args, rules, while_running, stdout_path), through_link in (
            (case, link) for case in cases for link in (False, True)):
        if through_link:
            label += ", the name a link to the file"
        with tempfile.TemporaryDirectory() as folder:
            xml_path = os.path.join(folder, "test.xml")
            file_path = xml_path
            if through_link:
                os.mkdir(os.path.join(folder, "real"))
                file_path = os.path.join(folder, "real", "test.xml")
                os.symlink(os.path.join("real", "test.xml"), xml_path)
            with open(file_path, "w", encoding="utf-8") as f:
                f.write("<testsuites/>\n")  # an earlier run's
            fixture_runs.run_suite(SUITE, args, {"XML_OUTPUT_FILE": xml_path}, rules,
                                   while_running, stdout_path)
            check(not os.path.exists(file_path),
                  f"{label}: {file_path} is there ({os.path.getsize(file_path) if os.path.exists(file_path) else 0} bytes)")
            left = sorted(os.path.relpath(os.path.join(top, name), folder)
                          for top, dirs, files in os.walk(folder) for name in dirs + files)
            expected = ["real", "test.xml"] if through_link else []
            check(left == expected, f"{label}: left behind {left}")
            if through_link:
                check(os.path.islink(xml_path), f"{label}: the link is gone")


def check_signal_while_the_report_is_written():
    """An interrupt while the JUnit document is being written lets it be
    finished, and the run still ends with the interrupt's line and status.
    The document goes to a pipe that is read only after the signal, so the
    write is held there."""
    rules = "stop nosuchid\terr=nope\tflood=3000000\n"
    for name, number in (("SIGTERM", signal.SIGTERM), ("SIGINT", signal.SIGINT)):
        label = f"{name} while the report is written"
        with tempfile.TemporaryDirectory() as folder:
            fifo = os.path.join(folder, "report.xml")
            os.mkfifo(fifo)
            reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
            received = []

            def signal_once_writing(process, scratch):
                give_up = time.monotonic() + 120
                while process.poll() is None and time.monotonic() < give_up:
                    if select.select([reader], [], [], 0.05)[0]:
                        try:
                            chunk = os.read(reader, 4096)
                        except BlockingIOError:
                            continue
                        if chunk:
                            received.append(chunk)
                            break
                        time.sleep(0.05)  # no writer yet
                time.sleep(0.2)  # the pipe fills, the write waits
                process.send_signal(number)
                time.sleep(0.2)
                os.set_blocking(reader, True)
                while True:
                    chunk = os.read(reader, 1 << 16)
                    if not chunk:
                        break
                    received.append(chunk)

            status, out, err, _ = fixture_runs.run_suite(
                SUITE, ["--exact", "golden_stop_nonexistent"], {"XML_OUTPUT_FILE": fifo}, rules,
                signal_once_writing)
            os.close(reader)
            document = b"".join(received)
            check(status == 128 + number, f"{label}: status {status}, stderr {err[-300:]!r}")
            check(err.endswith(f"test run interrupted by {name}: running tests stopped, "
                               "no further test started\n".encode()),
                  f"{label}: standard error ends {err[-200:]!r}")
            check(len(document) > 1_000_000 and xmllint_reads(document) == "",
                  f"{label}: the document ({len(document)} bytes) is not whole: {xmllint_reads(document)}")


def check_pipe_that_none_reads():
    """A file the run writes that is a named pipe no process reads is refused
    at once, before any test (and XML_OUTPUT_FILE by --help too): it is not
    waited for, a wait that no interrupt could end."""
    written = "but the file cannot be written: it is a named pipe that no process reads from"
    cases = [
        ("XML_OUTPUT_FILE, a run", "XML_OUTPUT_FILE", [], f'XML_OUTPUT_FILE is set to "{{}}", {written}'),
        ("XML_OUTPUT_FILE, --help", "XML_OUTPUT_FILE", ["--help"], f'XML_OUTPUT_FILE is set to "{{}}", {written}'),
        ("TEST_SHARD_STATUS_FILE", "TEST_SHARD_STATUS_FILE", [],
         f'TEST_SHARD_STATUS_FILE is set to "{{}}", {written}'),
        ("--logfile", None, ["--logfile"], "it is a named pipe that no process reads from"),
    ]
    for label, variable, args, refusal in cases:
        label = "a named pipe that none reads: " + label
        with tempfile.TemporaryDirectory() as folder:
            fifo = os.path.join(folder, "file")
            os.mkfifo(fifo)
            env = {variable: fifo} if variable else {}
            status, _, err, calls = fixture_runs.run_suite(SUITE, args + ([fifo] if not variable else []), env, "")
            check(status == 101, f"{label}: status {status}, stderr {err[-300:]!r}")
            check(("error: " if variable else "") + refusal.format(fifo) in err.decode(errors="replace"),
                  f"{label}: standard error {err[-300:]!r}")
            check(calls == [], f"{label}: drel ran: {calls}")


def check_list():
    label = "--list [json]"
    status, out, err = run_suite(["--list", "--format", "json", "deliver"], {}, "")
    check(status == 0 and err == b"", f"{label}: status {status}, stderr {err!r}")
    events = [json.loads(line) for line in out.decode("utf-8").splitlines()]
    delivering = [t for t in TESTS if "deliver" in t]
    check(events[0] == {"type": "suite", "event": "discovery_started", "test_count": len(delivering)},
          f"{label}: first event {events[0]}")
    check(events[-1] == {"type": "suite", "event": "discovery_completed", "tests": len(delivering),
                         "benchmarks": 0, "filtered_out": len(TESTS) - len(delivering)},
          f"{label}: last event {events[-1]}")
    listed = events[1:-1]
    check([e.get("name") for e in listed] == delivering, f"{label}: listed {listed}")
    for e in listed:
        check(e.get("event") == "discovered" and e.get("source_path", "").endswith("golden_drel.cpp")
              and e.get("start_line", 0) > 0 and e.get("end_col", 0) > e.get("start_col", 0),
              f"{label}: {e}")


# Three tests whose tool runs sleep, and two that would start if a thread
# were free, until SIGINT stops the run.
INTERRUPTED_TESTS = ["golden_deliver_no_target", "golden_list_empty", "golden_setup",
                     "golden_stop_all", "golden_unknown_cmd"]
SLEEPING = "\tsleep=60000\tlinger=60000\n"
SLEEPING_RULES = "deliver nosuchid fromid" + SLEEPING + "list" + SLEEPING + "setup testid" + SLEEPING


def wait_for_three_sleepers(process, scratch):
    def count(folder):
        path = os.path.join(scratch, folder)
        return len(os.listdir(path)) if os.path.isdir(path) else 0
    give_up = time.monotonic() + 60
    while count("calls") < 3 or count("lingerers") < 3:
        if time.monotonic() > give_up or process.poll() is not None:
            return False
        time.sleep(0.02)
    return True


def interrupt_when_three_sleep(process, scratch):
    if wait_for_three_sleepers(process, scratch):
        process.send_signal(signal.SIGINT)


def check_interrupted():
    """An interrupted run still closes both reports: the JSON stream on
    standard output and the JUnit file a build system asks for."""
    label = "interrupted"
    with tempfile.TemporaryDirectory() as folder:
        xml_path = os.path.join(folder, "report.xml")
        status, out, err, _ = fixture_runs.run_suite(
            SUITE, ["--format", "json", "--exact", "--test-threads", "3"] + INTERRUPTED_TESTS,
            {"XML_OUTPUT_FILE": xml_path}, SLEEPING_RULES, interrupt_when_three_sleep)
        check(status == 130, f"{label}: status {status}, stderr {err!r}")
        check(err.endswith(b": running tests stopped, no further test started\n"),
              f"{label}: standard error {err!r}")
        events = fixture_runs.json_lines(label, out)
        by_event = {}
        for e in events:
            if e.get("type") == "test":
                by_event.setdefault(e.get("event"), []).append(e.get("name"))
        running, waiting = INTERRUPTED_TESTS[:3], INTERRUPTED_TESTS[3:]
        check(sorted(by_event.get("interrupted", [])) == running,
              f"{label} [json]: interrupted {by_event.get('interrupted')}")
        for e in events:
            if e.get("event") == "interrupted" and e.get("type") == "test":
                check(isinstance(e.get("exec_time"), float) and e["exec_time"] > 0,
                      f"{label} [json]: {e}")
        check(sorted(by_event.get("not_run", [])) == waiting,
              f"{label} [json]: not run {by_event.get('not_run')}")
        last = events[-1] if events else {}
        check(last.get("event") == "interrupted" and last.get("by") == "SIGINT"
              and last.get("interrupted") == 3 and last.get("not_run") == 2
              and last.get("passed", 0) + last.get("failed", 0) + last.get("ignored", 0) == 0,
              f"{label} [json]: last event {last}")

        lint = subprocess.run(["xmllint", "--noout", xml_path], capture_output=True)
        check(lint.returncode == 0, f"{label} [junit]: xmllint: {lint.stderr.decode(errors='replace')}")
        try:
            suite = next(iter(JUnitXml.fromfile(xml_path)))
        except Exception as e:  # a missing or unreadable file is the finding
            check(False, f"{label} [junit]: junitparser cannot read it: {e}")
            return
        cases = {c.name: c for c in suite}
        check(sorted(cases) == INTERRUPTED_TESTS, f"{label} [junit]: cases {sorted(cases)}")
        check(suite.tests == 5 and suite.errors == 3 and suite.skipped == 2 and suite.failures == 0,
              f"{label} [junit]: tests={suite.tests} errors={suite.errors} "
              f"skipped={suite.skipped} failures={suite.failures}")
        for name in running:
            kinds = [type(r).__name__ for r in cases[name].result] if name in cases else []
            check(kinds == ["Error"] and cases[name].time > 0,
                  f"{label} [junit]: {name} has {kinds}, time {cases.get(name) and cases[name].time}")
        for name in waiting:
            results = list(cases[name].result) if name in cases else []
            check(len(results) == 1 and isinstance(results[0], Skipped)
                  and "interrupt" in (results[0].message or ""),
                  f"{label} [junit]: {name} has {[(type(r).__name__, r.message) for r in results]}")
        properties = {p.name: p.value for p in suite.properties()}
        check(properties.get("interrupted_by") == "SIGINT", f"{label} [junit]: properties {properties}")


def main():
    fixture_runs.write_golden(SUITE, FIXTURE_ROOT)
    for run in RUNS:
        order = check_json(run)
        check_junit(run, order)
    check_list()
    check_list_junit()
    check_interrupted()
    check_huge_output()
    check_big_changed_output()
    check_report_file_whole_or_absent()
    check_signal_while_the_report_is_written()
    check_pipe_that_none_reads()
    return fixture_runs.finish(f"{len(RUNS)} runs in two formats, listings, interrupted and edge runs")


if __name__ == "__main__":
    sys.exit(main())
