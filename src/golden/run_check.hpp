#pragma once
// The suite's checks of a run's settings, made before any test runs: an
// update's (golden_update.hpp), and that the sandbox homes are not made in
// a failed test's kept folder. A test that runs removes its kept folder from
// an earlier run, or replaces it, and would take with it the homes of the
// tests running beside it.

#include <optional>
#include <span>

#include "golden/kept_place.hpp"
#include "golden/sandbox.hpp"
#include "harness/base/test_entry.hpp"
#include "harness/settings.hpp"
#include "platform/base/error.hpp"

namespace golden {

// Refused when `homes` is the kept folder of a test of `registry`, or lies in one.
[[nodiscard]] platform::Status check_homes_outside_kept(const std::optional<KeptPlace>& place,
                                                        const HomesFolder& homes,
                                                        std::span<const harness::TestEntry> registry);

// Both checks, with this run's places.
harness::RunCheck suite_run_check(std::span<const harness::TestEntry> registry);

}  // namespace golden
