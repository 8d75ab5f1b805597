#include "time_budget.hpp"

#include "platform/text/parse_int.hpp"

#include "formatter.hpp"
#include "variables.hpp"

namespace harness {

std::string_view kind_name(TestKind kind) {
    switch (kind) {
        case TestKind::unit: return "unit";
        case TestKind::integration: break;
        case TestKind::doc: return "doc";
    }
    return "integration";
}

const char* time_budget_var(TestKind kind) {
    return time_budget_vars[static_cast<std::size_t>(kind)];
}

TimeBudget default_time_budget(TestKind kind) {
    using std::chrono::milliseconds;
    // A unit test calls code in-process; the others start programs.
    if (kind == TestKind::unit) return {milliseconds(50), milliseconds(100)};
    return {milliseconds(500), milliseconds(1000)};
}

namespace {

std::optional<TimeBudget> parse_budget(std::string_view text) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto warn = platform::parse_int<std::size_t>(text.substr(0, comma));
    auto critical = platform::parse_int<std::size_t>(text.substr(comma + 1));
    if (!warn || !critical || warn.value() == 0 || warn.value() > critical.value())
        return std::nullopt;
    return TimeBudget{std::chrono::milliseconds(warn.value()),
                      std::chrono::milliseconds(critical.value())};
}

}  // namespace

platform::Result<TimeBudgets> resolve_time_budgets(
    const std::function<std::optional<std::string>(const char*)>& env) {
    TimeBudgets table{};
    for (TestKind kind : test_kinds) {
        table.of(kind) = default_time_budget(kind);
        const auto value = env(time_budget_var(kind));
        if (!value) continue;
        auto budget = parse_budget(*value);
        if (!budget) return refused_variable(time_budget_var(kind), *value);
        table.of(kind) = *budget;
    }
    return table;
}

std::optional<OverBudget> judge_time(const TimeBudget& budget, std::chrono::duration<double> took) {
    if (took > budget.critical) return OverBudget{BudgetLimit::critical, budget.critical};
    if (took > budget.warn) return OverBudget{BudgetLimit::warn, budget.warn};
    return std::nullopt;
}

std::string over_budget_sentence(const TestEntry& entry, std::chrono::duration<double> took,
                                 const OverBudget& over) {
    return "test " + std::string(entry.name) + " took " + fixed_decimal(took.count(), 3) +
           "s, over the " + (over.kind == BudgetLimit::warn ? "warning" : "critical") +
           " limit of " + fixed_decimal(over.limit.count(), 3) + "s for " +
           std::string(kind_name(entry.kind)) + " tests";
}

}  // namespace harness
