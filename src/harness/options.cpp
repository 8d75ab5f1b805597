#include "options.hpp"

#include "platform/parse_int.hpp"

#include <array>
#include <limits>

namespace harness {
namespace {

enum class Opt {
    exact, skip, list, test_threads, no_capture, nocapture, show_output, quiet, format,
    color, ignored, include_ignored, test, bench, logfile, help,
    unstable, fail_fast, shuffle, shuffle_seed, report_time, ensure_time,
    force_run_in_process, exclude_should_fail,
};

struct OptionInfo {
    Opt id;
    std::string_view long_name;  // empty: short only
    char short_name;             // 0: long only
    bool takes_value;
    bool repeatable;
    bool experimental;
};

constexpr std::array<OptionInfo, 24> option_table{{
    {Opt::exact, "exact", 0, false, false, false},
    {Opt::skip, "skip", 0, true, true, false},
    {Opt::list, "list", 0, false, false, false},
    {Opt::test_threads, "test-threads", 0, true, false, false},
    {Opt::no_capture, "no-capture", 0, false, false, false},
    {Opt::nocapture, "nocapture", 0, false, false, false},
    {Opt::show_output, "show-output", 0, false, false, false},
    {Opt::quiet, "quiet", 'q', false, false, false},
    {Opt::format, "format", 0, true, false, false},
    {Opt::color, "color", 0, true, false, false},
    {Opt::ignored, "ignored", 0, false, false, false},
    {Opt::include_ignored, "include-ignored", 0, false, false, false},
    {Opt::test, "test", 0, false, false, false},
    {Opt::bench, "bench", 0, false, false, false},
    {Opt::logfile, "logfile", 0, true, false, false},
    {Opt::help, "help", 'h', false, false, false},
    {Opt::unstable, "", 'Z', true, true, true},
    {Opt::fail_fast, "fail-fast", 0, false, false, true},
    {Opt::shuffle, "shuffle", 0, false, false, true},
    {Opt::shuffle_seed, "shuffle-seed", 0, true, false, true},
    {Opt::report_time, "report-time", 0, false, false, true},
    {Opt::ensure_time, "ensure-time", 0, false, false, true},
    {Opt::force_run_in_process, "force-run-in-process", 0, false, false, true},
    {Opt::exclude_should_fail, "exclude-should-fail", 0, false, false, true},
}};

const OptionInfo* find_long(std::string_view name) {
    if (name.empty()) return nullptr;
    for (const auto& info : option_table)
        if (info.long_name == name) return &info;
    return nullptr;
}

const OptionInfo* find_short(char name) {
    for (const auto& info : option_table)
        if (info.short_name == name) return &info;
    return nullptr;
}

std::string quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

std::string display_name(const OptionInfo& info) {
    if (!info.long_name.empty()) return "--" + std::string(info.long_name);
    return std::string("-") + info.short_name;
}

struct Occurrence {
    const OptionInfo* info;
    std::optional<std::string> value;
};

std::string experimental_refusal(std::string_view what) {
    return std::string(what) + " is experimental; set " + experimental_var +
           "=1 to enable experimental options";
}

}  // namespace

bool experimental_enabled(const std::optional<std::string>& env_value) {
    return env_value.has_value() && !env_value->empty() && *env_value != "0";
}

std::optional<std::string> parse_count(std::string_view text, std::size_t& value) {
    const auto parsed = platform::parse_int<std::size_t>(text);
    if (!parsed) return parsed.error().display();
    value = parsed.value();
    return std::nullopt;
}

ParseOutcome parse_options(std::span<const std::string> args, bool experimental) {
    std::vector<Occurrence> seen;
    std::vector<std::string> free_args;

    auto note = [&](const OptionInfo& info, std::string_view written,
                    std::optional<std::string> value) -> std::optional<ParseError> {
        if (!info.repeatable) {
            for (const auto& o : seen)
                if (o.info->id == info.id)
                    return ParseError{"Option " + quoted(written) + " given more than once"};
        }
        seen.push_back({&info, std::move(value)});
        return std::nullopt;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            free_args.insert(free_args.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                             args.end());
            break;
        }
        if (arg.size() > 2 && arg.starts_with("--")) {
            const std::string_view body = std::string_view(arg).substr(2);
            const auto eq = body.find('=');
            const std::string_view name = body.substr(0, eq);
            const OptionInfo* info = find_long(name);
            if (info == nullptr) return ParseError{"Unrecognized option: " + quoted(name)};
            std::optional<std::string> value;
            if (info->takes_value) {
                if (eq != std::string_view::npos) {
                    value = std::string(body.substr(eq + 1));
                } else if (i + 1 < args.size()) {
                    value = args[++i];
                } else {
                    return ParseError{"Argument to option " + quoted(name) + " missing"};
                }
            } else if (eq != std::string_view::npos) {
                return ParseError{"Option " + quoted(name) + " does not take an argument"};
            }
            if (auto error = note(*info, name, std::move(value))) return *error;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
            // A group of short options, such as -qh; one that takes a value
            // takes the rest of the group or the next argument.
            for (std::size_t j = 1; j < arg.size(); ++j) {
                const std::string_view name(&arg[j], 1);
                const OptionInfo* info = find_short(arg[j]);
                if (info == nullptr) return ParseError{"Unrecognized option: " + quoted(name)};
                std::optional<std::string> value;
                bool rest_taken = false;
                if (info->takes_value) {
                    if (j + 1 < arg.size()) {
                        value = arg.substr(j + 1);
                    } else if (i + 1 < args.size()) {
                        value = args[++i];
                    } else {
                        return ParseError{"Argument to option " + quoted(name) + " missing"};
                    }
                    rest_taken = true;
                }
                if (auto error = note(*info, name, std::move(value))) return *error;
                if (rest_taken) break;
            }
        } else {
            free_args.push_back(arg);
        }
    }

    for (const auto& o : seen)
        if (o.info->id == Opt::help) return HelpRequested{};

    Options options;
    options.filters = std::move(free_args);
    bool quiet = false;
    bool test_flag = false;
    bool bench_flag = false;
    bool ignored_flag = false;
    bool include_flag = false;
    std::optional<std::string> threads_text, color_text, format_text, seed_text;
    std::vector<std::string> unstable_flags;
    for (const auto& o : seen) {
        if (o.info->experimental && !experimental)
            return ParseError{experimental_refusal("the option `" + display_name(*o.info) + "`")};
        switch (o.info->id) {
            case Opt::help: break;
            case Opt::exact: options.exact = true; break;
            case Opt::skip: options.skip.push_back(*o.value); break;
            case Opt::list: options.list = true; break;
            case Opt::test_threads: threads_text = o.value; break;
            case Opt::no_capture:
            case Opt::nocapture: options.no_capture = true; break;
            case Opt::show_output: options.show_output = true; break;
            case Opt::quiet: quiet = true; break;
            case Opt::format: format_text = o.value; break;
            case Opt::color: color_text = o.value; break;
            case Opt::ignored: ignored_flag = true; break;
            case Opt::include_ignored: include_flag = true; break;
            case Opt::test: test_flag = true; break;
            case Opt::bench: bench_flag = true; break;
            case Opt::logfile: options.logfile = o.value; break;
            case Opt::unstable: unstable_flags.push_back(*o.value); break;
            case Opt::fail_fast: options.fail_fast = true; break;
            case Opt::shuffle: options.shuffle = true; break;
            case Opt::shuffle_seed: seed_text = o.value; break;
            case Opt::report_time: options.report_time = true; break;
            case Opt::ensure_time:
                return ParseError{"the option `--ensure-time` is not supported by this runner"};
            case Opt::force_run_in_process: options.force_run_in_process = true; break;
            case Opt::exclude_should_fail: options.exclude_should_fail = true; break;
        }
    }

    if (ignored_flag && include_flag)
        return ParseError{"the options --include-ignored and --ignored are mutually exclusive"};
    if (ignored_flag) options.run_ignored = RunIgnored::only;
    if (include_flag) options.run_ignored = RunIgnored::yes;

    for (const auto& flag : unstable_flags)
        if (flag != "unstable-options")
            return ParseError{"unknown -Z flag: " + flag + " (the only one is unstable-options)"};

    if (threads_text) {
        std::size_t n = 0;
        if (auto reason = parse_count(*threads_text, n))
            return ParseError{"argument for --test-threads must be a number > 0 (error: " +
                              *reason + ")"};
        if (n == 0) return ParseError{"argument for --test-threads must not be 0"};
        options.test_threads = n;
    }

    if (color_text) {
        if (*color_text == "auto") options.color = ColorChoice::auto_detect;
        else if (*color_text == "always") options.color = ColorChoice::always;
        else if (*color_text == "never") options.color = ColorChoice::never;
        else
            return ParseError{"argument for --color must be auto, always, or never (was " +
                              *color_text + ")"};
    }

    if (format_text) {
        if (*format_text == "pretty") options.format = ReportFormat::pretty;
        else if (*format_text == "terse") options.format = ReportFormat::terse;
        else if (*format_text == "json" || *format_text == "junit") {
            if (!experimental)
                return ParseError{experimental_refusal("the " + *format_text + " format")};
            options.format = *format_text == "json" ? ReportFormat::json : ReportFormat::junit;
        } else {
            return ParseError{
                "argument for --format must be pretty, terse, json or junit (was " + *format_text +
                ")"};
        }
    } else if (quiet) {
        options.format = ReportFormat::terse;
    }

    if (seed_text) {
        std::size_t seed = 0;
        if (auto reason = parse_count(*seed_text, seed))
            return ParseError{"argument for --shuffle-seed must be a number (error: " + *reason +
                              ")"};
        options.shuffle_seed = static_cast<std::uint64_t>(seed);
        options.shuffle = true;
    }

    // Neither given: tests only. --bench alone: benchmarks only.
    options.run_tests = test_flag || !bench_flag;
    options.run_benches = bench_flag;
    return options;
}

std::variant<std::size_t, ThreadCountError> resolve_thread_count(
    std::optional<std::size_t> from_option, const std::optional<std::string>& env_value,
    unsigned available) {
    if (from_option) return *from_option;
    if (env_value) {
        std::size_t n = 0;
        if (parse_count(*env_value, n) || n == 0)
            return ThreadCountError{std::string(thread_count_var) + " is set to \"" + *env_value +
                                    "\", but it should be a positive integer"};
        return n;
    }
    if (available > 0) return static_cast<std::size_t>(available);
    return std::size_t{1};
}

bool capture_enabled(bool no_capture_flag, const std::optional<std::string>& env_value) {
    if (no_capture_flag) return false;
    return !(env_value.has_value() && *env_value != "0");
}

bool colour_enabled(ColorChoice choice, bool capture, bool stdout_is_console) {
    switch (choice) {
        case ColorChoice::always: return true;
        case ColorChoice::never: return false;
        case ColorChoice::auto_detect: break;
    }
    return capture && stdout_is_console;
}

std::string usage_text(std::string_view program) {
    std::string text = "Usage: " + std::string(program) + " [OPTIONS] [FILTERS...]\n";
    text += R"(
Options:
        --exact         Filters, and --skip filters, must equal the whole test
                        name instead of occurring in it
        --skip FILTER   Leave out tests whose name the filter matches; may be
                        given several times
        --list          List the selected tests instead of running them
        --test-threads n_threads
                        Number of tests run at the same time (a positive
                        integer)
        --no-capture    Let tests write straight to the console instead of
                        capturing their output
        --show-output   Also show the captured output of passed tests
    -q, --quiet         Show one character per test instead of one line
        --format pretty|terse|json|junit
                        Report format; pretty is the default, json and junit
                        are experimental
        --color auto|always|never
                        Colour the verdicts and the summary; auto (the
                        default) colours only when output is captured and
                        standard output is a console
        --ignored       Run only the tests marked as ignored
        --include-ignored
                        Run the tests marked as ignored as well as the others
        --test          Run tests and not benchmarks (the default)
        --bench         Run benchmarks instead of tests
        --logfile PATH  Deprecated: also write one line per result to PATH
    -h, --help          Print this text and exit

Experimental options, refused unless )";
    text += experimental_var;
    text += R"( is set to a value
other than "0" (--format json and junit count among them):
    -Z unstable-options Accepted and ignored
        --fail-fast     Start no further test after the first failure
        --shuffle       Run the tests in a random order
        --shuffle-seed SEED
                        Run the tests in the random order given by SEED
        --report-time   Show how long each test took
        --force-run-in-process
                        Run tests inside the runner's process; they always
                        are, so this changes nothing
        --exclude-should-fail
                        Leave out tests that are expected to fail

Filters:
    Every argument that is not an option is a filter. Without filters every
    test is selected; with filters, a test is selected when at least one of
    them occurs in its name (with --exact: equals its name). Matching is
    case-sensitive.

Parallel running:
    Tests run on threads of their own, each named after its test, as many
    at a time as the thread count allows: --test-threads, else the variable
)";
    text += "    ";
    text += thread_count_var;
    text += R"(, else the number of processors. With a count of 1
    tests run one after the other. A test still running after 60 seconds
    is reported once; it goes on running.

Ordering:
    Tests start in the order in which they are registered; in parallel runs
    their verdicts appear in the order in which they end.

Output capture:
    What a test prints, its failure report included, is kept and shown only
    when the test fails (or with --show-output). --no-capture, or the
    variable )";
    text += nocapture_var;
    text += R"( set to any value other than "0", turns
    capture off.
    Set )";
    text += backtrace_var;
    text += R"(=1 to include a call trace in failure reports.

Marking tests:
    A test passes by returning and fails when one of its checks fails. A test
    registered as ignored is not run unless --ignored or --include-ignored
    asks for it; a test registered as expected to fail passes only by
    failing.
)";
    return text;
}

}  // namespace harness
