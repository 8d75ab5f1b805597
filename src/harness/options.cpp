#include "options.hpp"

#include <array>

#include "formats/junit.hpp"
#include "platform/parse_int.hpp"
#include "sharding.hpp"
#include "time_limits.hpp"

namespace harness {
namespace {

enum class Opt {
    exact, skip, list, test_threads, no_capture, nocapture, show_output, quiet, format,
    color, ignored, include_ignored, test, bench, logfile, help,
    unstable, fail_fast, shuffle, shuffle_seed, report_time, ensure_time,
    force_run_in_process, exclude_should_fail,
};

enum Flags : unsigned {
    plain = 0,
    repeatable = 1,    // may be given more than once
    experimental = 2,  // refused unless experimental options are enabled
    hidden = 4,        // not shown in the usage text
};

struct OptionInfo {
    Opt id;
    std::string_view long_name;  // empty: short only
    char short_name;             // 0: long only
    std::string_view value;      // the value's name in the usage text; empty: takes none
    unsigned flags;
    std::string_view help;       // the usage text's lines for it, already wrapped
};

// The usage text lists the options in this order.
constexpr std::array<OptionInfo, 24> option_table{{
    {Opt::exact, "exact", 0, "", plain,
     "Filters, and --skip filters, must equal the whole test\nname instead of occurring in it"},
    {Opt::skip, "skip", 0, "FILTER", repeatable,
     "Leave out tests whose name the filter matches; may be\ngiven several times"},
    {Opt::list, "list", 0, "", plain, "List the selected tests instead of running them"},
    {Opt::test_threads, "test-threads", 0, "n_threads", plain,
     "Number of tests run at the same time (a positive\ninteger)"},
    {Opt::no_capture, "no-capture", 0, "", plain,
     "Let tests write straight to the console instead of\ncapturing their output"},
    {Opt::nocapture, "nocapture", 0, "", hidden, "Deprecated, use `--no-capture`"},
    {Opt::show_output, "show-output", 0, "", plain, "Also show the captured output of passed tests"},
    {Opt::quiet, "quiet", 'q', "", plain, "Show one character per test instead of one line"},
    {Opt::format, "format", 0, "pretty|terse|json|junit", plain,
     "Report format; pretty is the default, json and junit\nare experimental"},
    {Opt::color, "color", 0, "auto|always|never", plain,
     "Colour the verdicts and the summary; auto (the\ndefault) colours only when output is "
     "captured and\nstandard output is a console"},
    {Opt::ignored, "ignored", 0, "", plain, "Run only the tests marked as ignored"},
    {Opt::include_ignored, "include-ignored", 0, "", plain,
     "Run the tests marked as ignored as well as the others"},
    {Opt::test, "test", 0, "", plain, "Run tests and not benchmarks (the default)"},
    {Opt::bench, "bench", 0, "", plain, "Run benchmarks instead of tests"},
    {Opt::logfile, "logfile", 0, "PATH", plain, "Deprecated: also write one line per result to PATH"},
    {Opt::help, "help", 'h', "", plain, "Print this text and exit"},
    {Opt::unstable, "", 'Z', "unstable-options", repeatable | experimental, "Accepted and ignored"},
    {Opt::fail_fast, "fail-fast", 0, "", experimental,
     "Start no further test after the first failure"},
    {Opt::shuffle, "shuffle", 0, "", experimental, "Run the tests in a random order"},
    {Opt::shuffle_seed, "shuffle-seed", 0, "SEED", experimental,
     "Run the tests in the random order given by SEED"},
    {Opt::report_time, "report-time", 0, "", experimental, "Show how long each test took"},
    {Opt::ensure_time, "ensure-time", 0, "", experimental,
     "Report a test that passes its warning time limit and\nfail one that passes its critical "
     "limit (see Time\nlimits)"},
    {Opt::force_run_in_process, "force-run-in-process", 0, "", experimental,
     "Run tests inside the runner's process; they always\nare, so this changes nothing"},
    {Opt::exclude_should_fail, "exclude-should-fail", 0, "", experimental,
     "Leave out tests that are expected to fail"},
}};

bool has(const OptionInfo& info, Flags flag) { return (info.flags & flag) != 0; }
bool takes_value(const OptionInfo& info) { return !info.value.empty(); }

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

platform::Error refusal(std::string message) {
    return platform::custom_error(platform::ErrorKind::invalid_input, std::move(message));
}

std::string quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

std::string display_name(const OptionInfo& info) {
    if (!info.long_name.empty()) return "--" + std::string(info.long_name);
    return std::string("-") + info.short_name;
}

std::string experimental_refusal(std::string_view what) {
    return std::string(what) + " is experimental; set " + experimental_var +
           "=1 to enable experimental options";
}

struct Occurrence {
    const OptionInfo* info;
    std::optional<std::string> value;
};

// The command line split into options (with their values) and free arguments.
struct Tokens {
    std::vector<Occurrence> options;
    std::vector<std::string> free_args;

    // `written` is the name as the user wrote it, for the message.
    std::optional<platform::Error> add(const OptionInfo& info, std::string_view written,
                                       std::optional<std::string> value) {
        if (!has(info, repeatable)) {
            for (const auto& o : options)
                if (o.info->id == info.id)
                    return refusal("Option " + quoted(written) + " given more than once");
        }
        options.push_back({&info, std::move(value)});
        return std::nullopt;
    }
};

platform::Result<Tokens> tokenize(std::span<const std::string> args) {
    Tokens tokens;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The option's value: what follows '=' (or the rest of a short group), else the next argument.
        const auto next_value = [&](std::string_view name) -> platform::Result<std::string> {
            if (i + 1 < args.size()) return args[++i];
            return refusal("Argument to option " + quoted(name) + " missing");
        };
        if (arg == "--") {
            tokens.free_args.insert(tokens.free_args.end(),
                                    args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (arg.size() > 2 && arg.starts_with("--")) {
            const std::string_view body = std::string_view(arg).substr(2);
            const auto eq = body.find('=');
            const std::string_view name = body.substr(0, eq);
            const OptionInfo* info = find_long(name);
            if (info == nullptr) return refusal("Unrecognized option: " + quoted(name));
            std::optional<std::string> value;
            if (takes_value(*info)) {
                if (eq != std::string_view::npos) {
                    value = std::string(body.substr(eq + 1));
                } else {
                    auto next = next_value(name);
                    if (!next) return next.error();
                    value = std::move(next).value();
                }
            } else if (eq != std::string_view::npos) {
                return refusal("Option " + quoted(name) + " does not take an argument");
            }
            if (auto error = tokens.add(*info, name, std::move(value))) return *error;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A group of short options, such as -qh; one that takes a value
            // takes the rest of the group or the next argument.
            for (std::size_t j = 1; j < arg.size(); ++j) {
                const std::string_view name(&arg[j], 1);
                const OptionInfo* info = find_short(arg[j]);
                if (info == nullptr) return refusal("Unrecognized option: " + quoted(name));
                std::optional<std::string> value;
                if (takes_value(*info)) {
                    if (j + 1 < arg.size()) {
                        value = arg.substr(j + 1);
                    } else {
                        auto next = next_value(name);
                        if (!next) return next.error();
                        value = std::move(next).value();
                    }
                }
                if (auto error = tokens.add(*info, name, std::move(value))) return *error;
                if (takes_value(*info)) break;
            }
        } else {
            tokens.free_args.push_back(arg);
        }
    }
    return tokens;
}

// The options' values as given, before they are checked.
struct RawValues {
    bool quiet = false, test = false, bench = false, ignored = false, include_ignored = false;
    std::optional<std::string> threads, color, format, seed;
    std::vector<std::string> unstable;
};

std::optional<platform::Error> apply(const Occurrence& o, bool experimental_on, Options& options,
                                     RawValues& raw) {
    if (has(*o.info, experimental) && !experimental_on)
        return refusal(experimental_refusal("the option `" + display_name(*o.info) + "`"));
    switch (o.info->id) {
        case Opt::help: options.help = true; break;
        case Opt::exact: options.exact = true; break;
        case Opt::skip: options.skip.push_back(*o.value); break;
        case Opt::list: options.list = true; break;
        case Opt::test_threads: raw.threads = o.value; break;
        case Opt::no_capture:
        case Opt::nocapture: options.no_capture = true; break;
        case Opt::show_output: options.show_output = true; break;
        case Opt::quiet: raw.quiet = true; break;
        case Opt::format: raw.format = o.value; break;
        case Opt::color: raw.color = o.value; break;
        case Opt::ignored: raw.ignored = true; break;
        case Opt::include_ignored: raw.include_ignored = true; break;
        case Opt::test: raw.test = true; break;
        case Opt::bench: raw.bench = true; break;
        case Opt::logfile: options.logfile = o.value; break;
        case Opt::unstable: raw.unstable.push_back(*o.value); break;
        case Opt::fail_fast: options.fail_fast = true; break;
        case Opt::shuffle: options.shuffle = true; break;
        case Opt::shuffle_seed: raw.seed = o.value; break;
        case Opt::report_time: options.report_time = true; break;
        case Opt::ensure_time: options.ensure_time = true; break;
        case Opt::force_run_in_process: options.force_run_in_process = true; break;
        case Opt::exclude_should_fail: options.exclude_should_fail = true; break;
    }
    return std::nullopt;
}

std::optional<platform::Error> check_values(const RawValues& raw, bool experimental_on,
                                            Options& options) {
    if (raw.ignored && raw.include_ignored)
        return refusal("the options --include-ignored and --ignored are mutually exclusive");
    if (raw.ignored) options.run_ignored = RunIgnored::only;
    if (raw.include_ignored) options.run_ignored = RunIgnored::yes;

    for (const auto& flag : raw.unstable)
        if (flag != "unstable-options")
            return refusal("unknown -Z flag: " + flag + " (the only one is unstable-options)");

    if (raw.threads) {
        auto n = platform::parse_int<std::size_t>(*raw.threads);
        if (!n)
            return refusal("argument for --test-threads must be a number > 0 (error: " +
                           n.error().message + ")");
        if (n.value() == 0) return refusal("argument for --test-threads must not be 0");
        options.test_threads = n.value();
    }

    if (raw.color) {
        if (*raw.color == "auto") options.color = ColorChoice::auto_detect;
        else if (*raw.color == "always") options.color = ColorChoice::always;
        else if (*raw.color == "never") options.color = ColorChoice::never;
        else
            return refusal("argument for --color must be auto, always, or never (was " +
                           *raw.color + ")");
    }

    if (raw.format) {
        const std::string& f = *raw.format;
        if (f == "pretty") options.format = ReportFormat::pretty;
        else if (f == "terse") options.format = ReportFormat::terse;
        else if (f == "json" || f == "junit") {
            if (!experimental_on) return refusal(experimental_refusal("the " + f + " format"));
            options.format = f == "json" ? ReportFormat::json : ReportFormat::junit;
        } else {
            return refusal("argument for --format must be pretty, terse, json or junit (was " + f +
                           ")");
        }
    } else if (raw.quiet) {
        options.format = ReportFormat::terse;
    }

    if (raw.seed) {
        auto seed = platform::parse_int<std::size_t>(*raw.seed);
        if (!seed)
            return refusal("argument for --shuffle-seed must be a number (error: " +
                           seed.error().message + ")");
        options.shuffle_seed = static_cast<std::uint64_t>(seed.value());
        options.shuffle = true;
    }

    // Neither given: tests only. --bench alone: benchmarks only.
    options.run_tests = raw.test || !raw.bench;
    options.run_benches = raw.bench;
    return std::nullopt;
}

// One option's lines of the usage text: its names from column 4, its help
// from column 24 (on the next line when the names reach that far).
std::string usage_entry(const OptionInfo& info) {
    constexpr std::size_t help_column = 24;
    std::string names = "    ";
    if (info.short_name != 0) {
        names += '-';
        names += info.short_name;
        if (!info.long_name.empty()) names += ", ";
    } else {
        names += "    ";
    }
    if (!info.long_name.empty()) names += "--" + std::string(info.long_name);
    if (takes_value(info)) names += " " + std::string(info.value);
    const std::string indent(help_column, ' ');
    std::string text = names;
    if (names.size() < help_column) text += std::string(help_column - names.size(), ' ');
    else text += "\n" + indent;
    std::string_view help = info.help;
    for (auto end = help.find('\n'); end != std::string_view::npos; end = help.find('\n')) {
        text += std::string(help.substr(0, end)) + "\n" + indent;
        help.remove_prefix(end + 1);
    }
    return text + std::string(help) + "\n";
}

std::string usage_entries(bool experimental_ones) {
    std::string text;
    for (const auto& info : option_table)
        if (!has(info, hidden) && has(info, experimental) == experimental_ones)
            text += usage_entry(info);
    return text;
}

// Words filled into lines of at most 77 columns, each line starting with `indent`.
std::string paragraph(std::string_view words, std::string_view indent = "    ") {
    constexpr std::size_t width = 77;
    std::string text, line(indent);
    while (!words.empty()) {
        const auto end = words.find(' ');
        const std::string_view word = words.substr(0, end);
        words = end == std::string_view::npos ? std::string_view() : words.substr(end + 1);
        if (word.empty()) continue;
        if (line.size() > indent.size() && line.size() + 1 + word.size() > width) {
            text += line + "\n";
            line = indent;
        }
        if (line.size() > indent.size()) line += ' ';
        line += word;
    }
    return text + line + "\n";
}

std::string time_limit_defaults() {
    std::string text;
    for (TestKind kind : test_kinds) {
        const TimeLimits limits = default_time_limits(kind);
        text += std::string(text.empty() ? "" : ", ") + time_limit_var(kind) + " (default " +
                std::to_string(limits.warn.count()) + "," +
                std::to_string(limits.critical.count()) + ")";
    }
    return text;
}

// `name` at the usual indent and its help filled from `column`, on the same
// line when the name leaves room, else on the next.
std::string hanging(std::string_view name, std::string_view help, std::size_t column) {
    const std::string head = "    " + std::string(name);
    const std::string body = paragraph(help, std::string(column, ' '));
    if (head.size() + 2 <= column) return head + body.substr(head.size());
    return head + "\n" + body;
}

// What a script or a CI job that calls the suite needs: how to read its exit
// status and every variable it reads.
std::string usage_epilogue() {
    const std::string when_on = std::string(" when ") + std::string(switch_rule);
    std::string time_limit_names;
    for (TestKind kind : test_kinds)
        time_limit_names += std::string(time_limit_names.empty() ? "" : ", ") + time_limit_var(kind);

    std::string text = "\nExit status:\n";
    text += hanging("0", "no selected test failed (also when none was selected), or only the "
                         "list or this text was printed", 9);
    text += hanging("101", "a test failed, the command line or a variable was refused, or the "
                           "runner met an error of its own", 9);
    text += paragraph("An interrupted run ends with 128 + the signal's number (POSIX) or "
                      "0xC000013A (Windows).");
    constexpr std::size_t column = 28;
    text += "\nEnvironment:\n";
    text += hanging("DREL_BINARY", "the drel that tests run directly; by default, and always in "
                                   "the two pipeline tests, the package's target/debug/drel.exe",
                    column);
    text += hanging(thread_count_var,
                    "how many tests run at once without --test-threads (a positive integer)",
                    column);
    text += hanging(timeout_var, "a time limit per test, in whole seconds (see Time limit)", column);
    text += hanging(nocapture_var, "output capture off" + when_on, column);
    text += hanging(backtrace_var, "a call trace in failure reports" + when_on, column);
    text += hanging(experimental_var, "the experimental options allowed" + when_on, column);
    text += hanging(time_limit_names,
                    "the limits of --ensure-time for each kind of test (see Time limits)", column);
    text += hanging(std::string(total_shards_var) + ", " + shard_index_var,
                    "run only one shard of the selection: test i of it belongs to shard i "
                    "modulo the total, and shards are counted from 0; both are set or neither",
                    column);
    text += hanging(shard_status_var, "a file touched to say that sharding is understood", column);
    text += hanging(xml_output_var,
                    "a file that also receives the JUnit report, whatever --format says", column);
    return text;
}

}  // namespace

bool switch_on(const std::optional<std::string>& env_value) {
    return env_value.has_value() && *env_value != "0";
}

platform::Result<Options> parse_options(std::span<const std::string> args, bool experimental_on) {
    auto tokens = tokenize(args);
    if (!tokens) return tokens.error();
    for (const auto& o : tokens.value().options)
        if (o.info->id == Opt::help) {
            Options help;
            help.help = true;
            return help;
        }

    Options options;
    options.filters = std::move(tokens.value().free_args);
    RawValues raw;
    for (const auto& o : tokens.value().options)
        if (auto error = apply(o, experimental_on, options, raw)) return *error;
    if (auto error = check_values(raw, experimental_on, options)) return *error;
    return options;
}

platform::Result<std::size_t> resolve_thread_count(std::optional<std::size_t> from_option,
                                                   const std::optional<std::string>& env_value,
                                                   unsigned available) {
    if (from_option) return *from_option;
    if (env_value) {
        auto n = platform::parse_int<std::size_t>(*env_value);
        if (!n || n.value() == 0)
            return refusal(std::string(thread_count_var) + " is set to \"" + *env_value +
                           "\", but it should be a positive integer");
        return n;
    }
    if (available > 0) return static_cast<std::size_t>(available);
    return std::size_t{1};
}

bool capture_enabled(bool no_capture_flag, const std::optional<std::string>& env_value) {
    return !no_capture_flag && !switch_on(env_value);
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
    const std::string rule(switch_rule);
    std::string text = "Usage: " + std::string(program) + " [OPTIONS] [FILTERS...]\n\nOptions:\n";
    text += usage_entries(false);
    text += "\n" + paragraph("Experimental options (--format json and junit count among them), "
                             "refused unless " + std::string(experimental_var) + " is " + rule + ":",
                             "");
    text += usage_entries(true);
    text += "\nFilters:\n" +
            paragraph("Every argument that is not an option is a filter. Without filters every "
                      "test is selected; with filters, a test is selected when at least one of "
                      "them occurs in its name (with --exact: equals its name). Matching is "
                      "case-sensitive.");
    text += "\nParallel running:\n" +
            paragraph("Tests run on threads of their own, each named after its test, as many at "
                      "a time as the thread count allows: --test-threads, else the variable " +
                      std::string(thread_count_var) +
                      ", else the number of processors. With a count of 1 tests run one after "
                      "the other. A test still running after 60 seconds is reported once; it "
                      "goes on running.");
    text += "\nTime limit:\n" +
            paragraph("Without a limit a test runs as long as it takes. With " +
                      std::string(timeout_var) +
                      " set to a number of seconds, a tool run still going when its test has run "
                      "that long is stopped with every process it started, and the test fails.");
    text += "\nOrdering:\n" +
            paragraph("Tests start in the order in which they are registered; in parallel runs "
                      "their verdicts appear in the order in which they end.");
    text += "\nOutput capture:\n" +
            paragraph("What a test prints, its failure report included, is kept and shown only "
                      "when the test fails (or with --show-output). --no-capture, or the "
                      "variable " + std::string(nocapture_var) + " " + rule +
                      ", turns capture off; with --format json or junit the test's output then "
                      "goes to standard error, so that standard output holds the report alone.");
    text += paragraph("The variable " + std::string(backtrace_var) + " " + rule +
                      " adds a call trace to failure reports.");
    text += "\nTime limits:\n" +
            paragraph("With --ensure-time each test's time is judged against the limits of its "
                      "kind, given in milliseconds as WARN,CRITICAL by a variable: " +
                      time_limit_defaults() +
                      ". A test that takes longer than its warning limit is reported; one that "
                      "takes longer than its critical limit fails.");
    text += "\nMarking tests:\n" +
            paragraph("A test passes by returning and fails when one of its checks fails. A test "
                      "registered as ignored is not run unless --ignored or --include-ignored "
                      "asks for it; a test registered as expected to fail passes only by "
                      "failing.");
    text += usage_epilogue();
    return text;
}

}  // namespace harness
