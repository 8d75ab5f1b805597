/*
 * Turns a list of argument strings into an Options value or a single refusal. The tokenizer splits
 * the arguments into occurrences of table entries and free arguments; apply then writes plain
 * switches straight into Options and parks in RawValues whatever must be parsed or weighed against
 * another option; check_values settles the parked values last. A malformed command line is
 * therefore refused before any value is looked at, and the first refusal ends the work. The one
 * constant table drives name lookup, whether a value is taken, repetition, the experimental gate
 * and the words that --color and --format accept.
 */
#include "harness/cli/options.hpp"

#include <array>
#include <vector>

#include "harness/cli/variables.hpp"
#include "platform/text/parse_int.hpp"

namespace harness {
namespace {

using Opt = OptionId;
using namespace option_flag;

// The usage text lists the options in this order.
constexpr std::array<OptionInfo, 24> options_in_order{{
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
     "limit (see Time\nbudgets)"},
    {Opt::force_run_in_process, "force-run-in-process", 0, "", experimental,
     "Run tests inside the runner's process; they always\nare, so this changes nothing"},
    {Opt::exclude_should_fail, "exclude-should-fail", 0, "", experimental,
     "Leave out tests that are expected to fail"},
}};


// The -Z entry has an empty long name, so an empty name is turned away before the search: `--=x`
// is split into an empty name and the value "x", and would otherwise be taken for -Z. The pointer
// returned leads into the constant table and stays valid for the whole program.
const OptionInfo* find_long(std::string_view name) {
    if (name.empty()) return nullptr;
    for (const auto& info : options_in_order)
        if (info.long_name == name) return &info;
    return nullptr;
}

const OptionInfo* find_short(char name) {
    for (const auto& info : options_in_order)
        if (info.short_name == name) return &info;
    return nullptr;
}

// Every refusal made here passes through this function, so callers meet one error kind and can
// print the message as it is.
platform::Error refusal(std::string message) {
    return platform::custom_error(platform::ErrorKind::invalid_input, std::move(message));
}

std::string quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

// The entry of -Z is the one without a long name, so it is shown by its short one.
std::string display_name(const OptionInfo& info) {
    if (!info.long_name.empty()) return "--" + std::string(info.long_name);
    return std::string("-") + info.short_name;
}

// `what` opens the sentence and has to be a noun phrase: "the json format" gives "the json format
// is experimental; set ...".
std::string experimental_refusal(std::string_view what) {
    return std::string(what) + " is experimental; set " + experimental_var.name +
           "=1 to enable experimental options";
}

// One option met on the command line. `info` points into the constant table, and `value` is set
// exactly when that entry takes a value; apply relies on this when it dereferences the value
// without a test.
struct Occurrence {
    const OptionInfo* info;
    std::optional<std::string> value;
};

// The command line split into options (with their values) and free arguments.
struct Tokens {
    // Kept in command-line order, which is also the order in which apply handles them and the
    // --skip filters are collected.
    std::vector<Occurrence> options;
    std::vector<std::string> free_args;

    // `written` is the name as the user wrote it, for the message.
    [[nodiscard]] platform::Status add(const OptionInfo& info, std::string_view written,
                                       std::optional<std::string> value) {
        // Occurrences are compared by id and not by spelling, so `-q --quiet` is refused, naming
        // 'quiet', the spelling met second. The two spellings --no-capture and --nocapture have
        // ids of their own and may stand together.
        if (!info.has(repeatable)) {
            for (const auto& o : options)
                if (o.info->id == info.id)
                    return refusal("Option " + quoted(written) + " given more than once");
        }
        options.push_back({&info, std::move(value)});
        return platform::ok_status();
    }
};

// The value of an option that takes one: the text `attached` to it (after
// '=', or the rest of a group of short options), else the next argument,
// which it then uses up. Nothing for an option that takes none.
platform::Result<std::optional<std::string>> option_value(const OptionInfo& info,
                                                          std::string_view name,
                                                          std::optional<std::string_view> attached,
                                                          std::span<const std::string> args,
                                                          std::size_t& i) {
    if (!info.takes_value()) {
        // An attached value is refused even when it is empty, so `--list=` is an error and not the
        // same as `--list`.
        if (attached) return refusal("Option " + quoted(name) + " does not take an argument");
        return std::optional<std::string>();
    }
    // An attached empty text counts as the value: `--logfile=` yields an empty string and leaves
    // the next argument alone.
    if (attached) return std::optional<std::string>(*attached);
    // The next argument is taken whatever it looks like, so `--skip --list` skips tests by the
    // filter "--list", and even a "--" is used up this way. Advancing `i`, the caller's loop
    // index, keeps that argument from being read a second time.
    if (i + 1 < args.size()) return std::optional<std::string>(args[++i]);
    return refusal("Argument to option " + quoted(name) + " missing");
}

// Options and free arguments may be mixed: `foo --list bar` gives two free arguments and one
// option. The scan stops at the first refusal, so of several mistakes the leftmost is reported.
platform::Result<Tokens> tokenize(std::span<const std::string> args) {
    Tokens tokens;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // One option as written, `name` without its dashes, with its value.
        const auto take = [&](const OptionInfo* info, std::string_view name,
                              std::optional<std::string_view> attached) -> platform::Status {
            // Callers pass the result of the lookup unchecked; a null one has to be refused here,
            // before the entry is dereferenced below.
            if (info == nullptr) return refusal("Unrecognized option: " + quoted(name));
            auto value = option_value(*info, name, attached, args, i);
            if (!value) return value.error();
            return tokens.add(*info, name, std::move(value).value());
        };
        // After a bare "--" nothing is read as an option, so `-- --list` filters by the text
        // "--list". The + 1 leaves the "--" itself out. A "--" used up as an option's value never
        // gets here.
        if (arg == "--") {
            tokens.free_args.insert(tokens.free_args.end(),
                                    args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (arg.size() > 2 && arg.starts_with("--")) {
            const std::string_view body = std::string_view(arg).substr(2);
            // Only the first '=' separates, so `--skip=a=b` has the value "a=b". Without one, `eq`
            // is npos and the substr below takes the whole body as the name.
            const auto eq = body.find('=');
            const std::string_view name = body.substr(0, eq);
            // Unset means that no '=' was written, which lets option_value look at the next
            // argument; an empty text after '=' does not.
            std::optional<std::string_view> attached;
            if (eq != std::string_view::npos) attached = body.substr(eq + 1);
            if (platform::Status taken = take(find_long(name), name, attached); !taken)
                return taken.error();
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A group of short options, such as -qh; one that takes a value
            // takes the rest of the group or the next argument.
            for (std::size_t j = 1; j < arg.size(); ++j) {
                // An unknown letter gives null here, which makes `takes_rest` false and leaves the
                // refusal to `take`.
                const OptionInfo* info = find_short(arg[j]);
                const bool takes_rest = info != nullptr && info->takes_value();
                std::optional<std::string_view> attached;
                // `-Zunstable-options` attaches "unstable-options", while in `-qZ` nothing follows
                // the Z and the value comes from the next argument. A '=' is not special here:
                // `-Z=x` has the value "=x".
                if (takes_rest && j + 1 < arg.size()) attached = std::string_view(arg).substr(j + 1);
                if (platform::Status taken = take(info, std::string_view(&arg[j], 1), attached); !taken)
                    return taken.error();
                // The remaining letters were the value; going on would read them as options as
                // well.
                if (takes_rest) break;
            }
        } else {
            // Besides ordinary words, a lone "-" and an empty argument end up here.
            tokens.free_args.push_back(arg);
        }
    }
    return tokens;
}

// The options' values as given, before they are checked.
struct RawValues {
    // None of these can be settled alone: quiet gives way to an explicit --format, test and bench
    // decide together what runs, and the two ignored switches exclude each other.
    bool quiet = false, test = false, bench = false, ignored = false, include_ignored = false;
    // Unset means the option was not given, so its check is skipped and the default in Options
    // stands.
    std::optional<std::string> threads, color, format, seed;
    // A list, since -Z may be repeated and each of its values has to be checked.
    std::vector<std::string> unstable;
};

// Carries out one occurrence. The experimental gate sits here and not in the value checks, so
// without experimental options `--color=bad --shuffle` is refused for --shuffle, although the bad
// colour comes first.
platform::Status apply(const Occurrence& o, bool experimental_on, Options& options,
                       RawValues& raw) {
    if (o.info->has(experimental) && !experimental_on)
        return refusal(experimental_refusal("the option `" + display_name(*o.info) + "`"));
    // There is no default case, so that a compiler can warn when an id is added without a case.
    // The values dereferenced below belong to entries that take one, for which option_value has
    // either supplied a value or refused.
    switch (o.info->id) {
        case Opt::help: options.help = true; break;
        case Opt::exact: options.exact = true; break;
        case Opt::skip: options.skip.push_back(*o.value); break;
        case Opt::list: options.list = true; break;
        case Opt::test_threads: raw.threads = o.value; break;
        // Both spellings set the same field, so nothing later can tell which was used.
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
    return platform::ok_status();
}

// The table's entry of an option.
const OptionInfo& option(OptionId id) {
    for (const auto& info : options_in_order)
        if (info.id == id) return info;
    return options_in_order.front();  // every id has its entry
}

// The choices of an option that takes one of a list of words, as the table
// names them for the usage text: "auto|always|never".
std::vector<std::string_view> choices(const OptionInfo& info) {
    // The views point into the constant table and outlive the call. Each round cuts off the word
    // before the first bar: "auto|always|never" gives "auto", then "always", and leaves "never"
    // without a bar.
    std::vector<std::string_view> words;
    std::string_view rest = info.value;
    for (auto bar = rest.find('|'); bar != std::string_view::npos; bar = rest.find('|')) {
        words.push_back(rest.substr(0, bar));
        rest.remove_prefix(bar + 1);
    }
    // The word after the last bar, or the whole text when it has none, so the result is never
    // empty.
    words.push_back(rest);
    return words;
}

// The place of `value` among the option's choices; the enumeration it sets
// lists its values in that order.
template <class Choice>
std::optional<Choice> choice(const OptionInfo& info, std::string_view value) {
    // The position becomes the enumerator's number: "json" is third in "pretty|terse|json|junit"
    // and so gives the ReportFormat numbered 2. Reordering the words without the enumeration would
    // silently select another value. The comparison is exact, so "JSON" matches nothing.
    const auto words = choices(info);
    for (std::size_t i = 0; i < words.size(); ++i)
        if (words[i] == value) return static_cast<Choice>(i);
    return std::nullopt;
}

// "argument for --color must be auto, always, or never (was VALUE)": the
// choices joined by commas, `last` before the last of them.
platform::Error refused_choice(const OptionInfo& info, std::string_view last, std::string_view value) {
    const auto words = choices(info);
    std::string listed;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // With `last` as ", or " the colours become "auto, always, or never"; with " or " the
        // formats become "pretty, terse, json or junit".
        if (i > 0) listed += i + 1 == words.size() ? last : ", ";
        listed += words[i];
    }
    return refusal("argument for " + display_name(info) + " must be " + listed + " (was " +
                   std::string(value) + ")");
}

// With neither switch given, run_ignored keeps its default, RunIgnored::no.
platform::Status check_ignored(const RawValues& raw, Options& options) {
    if (raw.ignored && raw.include_ignored)
        return refusal("the options --include-ignored and --ignored are mutually exclusive");
    if (raw.ignored) options.run_ignored = RunIgnored::only;
    if (raw.include_ignored) options.run_ignored = RunIgnored::yes;
    return platform::ok_status();
}

// The accepted flag changes nothing. Since -Z is itself experimental, apply has already refused it
// when experimental options are off, so its value is examined only when they are on.
platform::Status check_unstable(const RawValues& raw) {
    for (const auto& flag : raw.unstable)
        if (flag != "unstable-options")
            return refusal("unknown -Z flag: " + flag + " (the only one is unstable-options)");
    return platform::ok_status();
}

// Zero parses as a number and would pass the first test, so it gets a check and a message of its
// own.
platform::Status check_threads(const std::string& value, Options& options) {
    auto n = platform::parse_int<std::size_t>(value);
    if (!n)
        return refusal("argument for --test-threads must be a number > 0 (error: " +
                       n.error().message() + ")");
    if (n.value() == 0) return refusal("argument for --test-threads must not be 0");
    options.test_threads = n.value();
    return platform::ok_status();
}

platform::Status check_color(const std::string& value, Options& options) {
    const OptionInfo& info = option(Opt::color);
    const auto color = choice<ColorChoice>(info, value);
    if (!color) return refused_choice(info, ", or ", value);
    options.color = *color;
    return platform::ok_status();
}

// The word is checked before the gate: an unknown format is answered with the list of choices even
// when experimental options are off, and only a real json or junit gets the experimental refusal.
// The option itself is not marked experimental, so apply lets it through.
platform::Status check_format(const std::string& value, bool experimental_on, Options& options) {
    const OptionInfo& info = option(Opt::format);
    const auto format = choice<ReportFormat>(info, value);
    if (!format) return refused_choice(info, " or ", value);
    if ((*format == ReportFormat::json || *format == ReportFormat::junit) && !experimental_on)
        return refusal(experimental_refusal("the " + value + " format"));
    options.format = *format;
    return platform::ok_status();
}

// Accepts 0 to 9007199254740991; one more is refused. The value is parsed as size_t, then widened
// for the comparison, so it is compared as 64 bits whatever the width of size_t.
platform::Status check_seed(const std::string& value, Options& options) {
    auto seed = platform::parse_int<std::size_t>(value);
    if (!seed)
        return refusal("argument for --shuffle-seed must be a number (error: " +
                       seed.error().message() + ")");
    // A larger one would be printed as a JSON number that jq or JavaScript round.
    if (static_cast<std::uint64_t>(seed.value()) > max_exact_seed)
        return refusal("argument for --shuffle-seed must be at most " +
                       std::to_string(max_exact_seed) +
                       " (2^53 - 1), the largest whole number every JSON reader keeps exactly");
    // A seed alone is enough to turn shuffling on, whereas --shuffle alone leaves the seed unset.
    options.shuffle_seed = static_cast<std::uint64_t>(seed.value());
    options.shuffle = true;
    return platform::ok_status();
}

// The values checked in the order their refusals take precedence.
platform::Status check_values(const RawValues& raw, bool experimental_on, Options& options) {
    // The first refusal wins: `--ignored --include-ignored --test-threads 0` is refused for the
    // pair of switches and not for the zero. Options may be partly filled by then, but
    // parse_options drops it on an error.
    if (platform::Status checked = check_ignored(raw, options); !checked) return checked;
    if (platform::Status checked = check_unstable(raw); !checked) return checked;
    if (raw.threads)
        if (platform::Status checked = check_threads(*raw.threads, options); !checked) return checked;
    if (raw.color)
        if (platform::Status checked = check_color(*raw.color, options); !checked) return checked;
    // An explicit format beats --quiet in either order, so `-q --format pretty` stays pretty.
    if (raw.format) {
        if (platform::Status checked = check_format(*raw.format, experimental_on, options); !checked)
            return checked;
    } else if (raw.quiet) {
        options.format = ReportFormat::terse;
    }
    if (raw.seed)
        if (platform::Status checked = check_seed(*raw.seed, options); !checked) return checked;

    // Neither given: tests only. --bench alone: benchmarks only.
    options.run_tests = raw.test || !raw.bench;
    // With both --test and --bench, both fields are true; no combination leaves both false.
    options.run_benches = raw.bench;
    return platform::ok_status();
}

}  // namespace

// The stages have to run in this order: the value checks need RawValues complete, since some weigh
// several options against each other.
platform::Result<Options> parse_options(std::span<const std::string> args, bool experimental_on) {
    auto tokens = tokenize(args);
    if (!tokens) return tokens.error();
    for (const auto& o : tokens.value().options)
        if (o.info->id == Opt::help) {
            // Help is looked for before anything is applied, so `--shuffle -h` gives help even
            // when experimental options are off. An unknown option beside it is still refused,
            // because splitting came first. The result is a fresh Options, without the filters and
            // other options given.
            Options help;
            help.help = true;
            return help;
        }

    Options options;
    // Only the free arguments are moved out; the loop below still reads the options of the same
    // tokens.
    options.filters = std::move(tokens.value().free_args);
    RawValues raw;
    for (const auto& o : tokens.value().options)
        if (platform::Status applied = apply(o, experimental_on, options, raw); !applied)
            return applied.error();
    if (platform::Status checked = check_values(raw, experimental_on, options); !checked)
        return checked.error();
    return options;
}

// The table has static storage, so the span may be kept.
std::span<const OptionInfo> option_table() { return options_in_order; }

}  // namespace harness
