#include "samples.hpp"

#include <chrono>
#include <cstdint>
#include <stdexcept>

#include "harness/run/failure.hpp"
#include "harness/run/output.hpp"

namespace harness_test::samples {

void fails_equal_ints() {
    harness::assert_eq<std::int32_t>(3, 4, "exit code mismatch for sample");
}

void fails_equal_bytes() {
    harness::assert_eq(std::vector<std::uint8_t>{104, 105}, std::vector<std::uint8_t>{104, 111});
}

void fails_assert() {
    HARNESS_ASSERT(1 + 1 == 3);
}

void prints_then_fails() {
    harness::test_print("about to fail\n");
    harness::fail("plain failure\nwith a second line");
}

void throws_other() { throw std::runtime_error("disk on fire"); }

void passes() {}

void prints_and_passes() { harness::test_print("line one\nline two"); }

void waits_for_partner() { host->wait_for_output("test partner ... ok\n"); }

namespace {
std::mutex sightings_mutex;
std::vector<Sighting> seen;
}  // namespace

std::vector<Sighting> sightings() {
    std::lock_guard lock(sightings_mutex);
    return seen;
}

void clear_sightings() {
    std::lock_guard lock(sightings_mutex);
    seen.clear();
}

void records() {
    std::optional<std::chrono::seconds> test_timeout;
    if (const auto current = harness::current_test_timeout()) test_timeout = current->after;
    Sighting sighting{host->own_thread_name(), std::this_thread::get_id(), host->out(), test_timeout};
    std::lock_guard lock(sightings_mutex);
    seen.push_back(std::move(sighting));
}

void waits_long() {
    // The warning as the pretty and the JSON report write it.
    host->wait_for_output(std::vector<std::string>{"has been running for over", "\"event\":\"long_running\""});
    // Several more deadlines pass; a repeated warning would show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

void prints_hostile_then_fails() {
    harness::test_print("bell\x07 soh\x01 esc\x1b nonchar \xEF\xBF\xBE \xEF\xBF\xBF surrogate \xED\xA0\x80 "
                        "bad\xC3( cr\r\n tab\t markup <&>\"' ]]> astral \xF0\x9F\x98\x80\n");
    harness::fail("first \x02line <x>\r\nsecond line\x7f");
}

void takes_300ms() { host->advance(std::chrono::milliseconds(300)); }
void interrupts() { host->interrupt({"SIGINT", 130}); }

void waits_for_interrupt() { host->wait_until_interrupted(); }

namespace {
// As a layer above the runner that is still busy with a failure (keeping its
// files) when the interrupt comes.
class InterruptsWhileFailing final : public harness::TestListener {
public:
    std::string failed(std::string_view) override {
        host->interrupt({"SIGINT", 130});
        return {};
    }
};
}  // namespace

void fails_then_interrupted() {
    harness::current_test()->listener = std::make_unique<InterruptsWhileFailing>();
    harness::fail("failed before the interrupt");
}

void fails_on_first_try() {
    if (harness::current_test()->attempt.try_number == 1) harness::fail("lost the race for the store lock");
    harness::test_print("passed on try " + std::to_string(harness::current_test()->attempt.try_number) + "\n");
}

void fails_on_second_run() {
    if (harness::current_test()->attempt.run == 2) harness::fail("lost the race for the store lock");
}

void fails_then_interrupts() {
    if (harness::current_test()->attempt.try_number == 1) harness::fail("lost the race for the store lock");
    interrupts();
}

const char* source_file() { return std::source_location::current().file_name(); }

}  // namespace harness_test::samples
