"""Runs of the fixture suite against the scriptable fake drel, shared by the
end-to-end scripts: the tests the suite lists, golden files that describe the
fake, one run with a rules file of its own, and the JUnit reader."""

import json
import os
import shutil
import subprocess
import sys
import tempfile

try:
    from junitparser import Failure, JUnitXml, Skipped  # noqa: F401 (for the scripts)
except ImportError:
    sys.exit("python3-junitparser is missing (Debian package python3-junitparser; "
             "./build.sh installs it)")

# Variables of the runner and of build systems that a run must not inherit.
INHERITED_SETTINGS = (
    "GOLDEN_NOCAPTURE", "GOLDEN_BACKTRACE", "GOLDEN_TEST_THREADS", "DREL_BINARY",
    "TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX", "TEST_SHARD_STATUS_FILE", "XML_OUTPUT_FILE",
    "GOLDEN_TEST_RETRIES", "GOLDEN_TEST_REPEAT", "GOLDEN_FLAKY_RESULT",
)


# What the checks of a script found wrong, in the order found.
problems = []


def check(condition, what):
    """Notes `what` as a problem unless `condition` holds; returns `condition`."""
    if not condition:
        problems.append(what)
    return condition


def finish(summary):
    """Prints every problem and the summary; the script's exit status."""
    for problem in problems:
        print("FAILED:", problem)
    print(f"{summary}; {len(problems)} failed checks")
    return 1 if problems else 0


def json_lines(label, out):
    """Each line of a JSON report, parsed; a line that is not JSON is a problem."""
    events = []
    for number, line in enumerate(out.decode("utf-8", errors="replace").splitlines(), 1):
        try:
            events.append(json.loads(line))
        except json.JSONDecodeError as e:
            check(False, f"{label}: line {number} is not JSON ({e}): {line[:200]!r}")
    return events


def listed_tests(suite):
    """The names `suite --list` gives, in registry order."""
    env = {k: v for k, v in os.environ.items() if k not in INHERITED_SETTINGS}
    listing = subprocess.run([suite, "--list"], env=env, stdin=subprocess.DEVNULL,
                             capture_output=True, check=True, timeout=60)
    return [line[:-len(": test")] for line in listing.stdout.decode("utf-8").splitlines()
            if line.endswith(": test")]


def write_golden(suite, fixture_root):
    """Golden files that describe the fake drel where no rule says otherwise,
    for every scenario: written by the suite itself, in update mode, into an
    empty golden folder. A scenario the fake does not pass gets none, and is
    named."""
    folder = os.path.join(fixture_root, "tests", "golden", "drel")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    status, out, err, _ = run_suite(suite, [], {"GOLDEN_UPDATE": "1"}, "")
    check(status == 0, "the fake drel does not pass every scenario, so some have no golden files: "
          + (out + err).decode("utf-8", errors="replace"))


def recorded_calls(scratch):
    """The arguments line of each run the fake drel recorded under `scratch`;
    a run ended while writing its record leaves only a `.part` file."""
    calls = []
    calls_dir = os.path.join(scratch, "calls")
    if os.path.isdir(calls_dir):
        for name in os.listdir(calls_dir):
            if name.endswith(".txt"):
                with open(os.path.join(calls_dir, name), encoding="utf-8", errors="replace") as f:
                    calls.append(f.readline().rstrip("\n"))
    return calls


def run_suite(suite, args, env_extra, rules, while_running=None, stdout_path=None):
    """Returns the status, standard output and standard error of the run, and
    the argument line of every run of the fake drel it made.
    `while_running(process, scratch)`, when given, acts on the run before it ends.
    `stdout_path`, when given, is where standard output goes (then none comes back)."""
    with tempfile.TemporaryDirectory() as scratch:
        with open(os.path.join(scratch, "rules"), "w", encoding="utf-8", newline="") as f:
            f.write(rules)
        os.mkdir(os.path.join(scratch, "tmp"))
        env = dict(os.environ)
        for name in INHERITED_SETTINGS:
            env.pop(name, None)
        env.update({"GOLDEN_EXPERIMENTAL": "1", "FAKE_DREL_DIR": scratch,
                    "TMPDIR": os.path.join(scratch, "tmp")})
        env.update(env_extra)
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            target = open(stdout_path, "wb") if stdout_path is not None else out
            try:
                process = subprocess.Popen([suite] + args, env=env, stdin=subprocess.DEVNULL,
                                           stdout=target, stderr=err)
            finally:
                if target is not out:
                    target.close()
            try:
                if while_running is not None:
                    while_running(process, scratch)
                status = process.wait(timeout=300)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
            out.seek(0)
            err.seek(0)
            stdout, stderr = out.read(), err.read()
        return status, stdout, stderr, recorded_calls(scratch)
