/*
 * Sets up a warning and a critical limit for each kind of test and judges a measured time against
 * them. The limits start from built-in defaults, which the environment may replace kind by kind;
 * an exceeded limit is handed on with its value, so that the sentence can quote it.
 */
#include "harness/cli/time_budget.hpp"

#include "platform/text/decimal.hpp"

namespace harness {

std::string_view test_kind_name(TestKind kind) {
    switch (kind) {
        case TestKind::unit: return "unit";
        case TestKind::integration: break;
        case TestKind::doc: return "doc";
    }
    return "integration";
}

const Variable<CheckedReader<WarnCritical>>& time_budget_var(TestKind kind) {
    // The kind's number is the index, so the array must keep the order of TestKind.
    return time_budget_vars[static_cast<std::size_t>(kind)];
}

TimeBudget default_time_budget(TestKind kind) {
    using std::chrono::milliseconds;
    // A unit test calls code in-process; the others start programs.
    if (kind == TestKind::unit) return {milliseconds(50), milliseconds(100)};
    return {milliseconds(500), milliseconds(1000)};
}

platform::Result<TimeBudgets> resolve_time_budgets(const EnvLookup& env) {
    TimeBudgets table{};
    for (TestKind kind : test_kinds) {
        table.of(kind) = default_time_budget(kind);
        // An unset variable leaves the default; a set one replaces both limits.
        auto budget = time_budget_var(kind).read(env);
        if (!budget) return budget.error();
        if (budget.value()) table.of(kind) = *budget.value();
    }
    return table;
}

std::optional<OverBudget> judge_time(const TimeBudget& budget, std::chrono::duration<double> took) {
    // Critical goes first, or the warning would hide it. A time equal to a limit is within it.
    if (took > budget.critical) return OverBudget{BudgetLimit::critical, budget.critical};
    if (took > budget.warn) return OverBudget{BudgetLimit::warn, budget.warn};
    return std::nullopt;
}

std::string over_budget_sentence(const TestEntry& entry, std::chrono::duration<double> took,
                                 const OverBudget& over) {
    return "test " + std::string(entry.name) + " took " + platform::fixed_decimal(took.count(), 3) +
           "s, over the " + (over.kind == BudgetLimit::warn ? "warning" : "critical") +
           " limit of " + platform::fixed_decimal(over.limit.count(), 3) + "s for " +
           std::string(test_kind_name(entry.kind)) + " tests";
}

}  // namespace harness
