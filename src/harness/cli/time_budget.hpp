#pragma once
// The time budgets of --ensure-time: a warning and a critical limit for each
// kind of test, read from one variable per kind, against which each test's
// time is judged once it has ended. (Not the opt-in timeout of
// test_timeout.hpp, which stops a run that goes on too long.)

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "harness/base/test_entry.hpp"
#include "harness/cli/variables.hpp"
#include "platform/base/error.hpp"

namespace harness {

using TimeBudget = WarnCritical;

// Holds the budget of each kind of test, indexed by TestKind.
struct TimeBudgets {
    std::array<TimeBudget, 3> budgets;

    TimeBudget& of(TestKind kind) { return budgets[static_cast<std::size_t>(kind)]; }
    const TimeBudget& of(TestKind kind) const { return budgets[static_cast<std::size_t>(kind)]; }

    bool operator==(const TimeBudgets&) const = default;
};

inline constexpr TestKind test_kinds[] = {TestKind::unit, TestKind::integration, TestKind::doc};

// "unit", "integration", "doc".
std::string_view test_kind_name(TestKind kind);
// The variable that sets the kind's budget.
const Variable<CheckedReader<WarnCritical>>& time_budget_var(TestKind kind);
TimeBudget default_time_budget(TestKind kind);

// The budget of every kind: each variable that is set, else the default. The
// error's message is the whole refusal, naming the variable and its value.
[[nodiscard]] platform::Result<TimeBudgets> resolve_time_budgets(const EnvLookup& env);

// Which limit of its budget a test's time went past.
enum class BudgetLimit { warn, critical };
struct OverBudget {
    BudgetLimit kind;
    std::chrono::duration<double> limit;
};
std::optional<OverBudget> judge_time(const TimeBudget& budget, std::chrono::duration<double> took);

// "test NAME took 0.612s, over the warning limit of 0.500s for integration tests"
std::string over_budget_sentence(const TestEntry& entry, std::chrono::duration<double> took,
                                 const OverBudget& over);

}  // namespace harness
