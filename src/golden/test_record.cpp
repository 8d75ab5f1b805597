#include "test_record.hpp"

#include <algorithm>
#include <functional>
#include <set>

#include "golden/golden_store.hpp"
#include "golden/quoting.hpp"
#include "harness/run/failure.hpp"
#include "platform/fs/remove_tree.hpp"
#include "platform/text/text.hpp"

namespace golden {

TestRecord::TestRecord(std::string test_name, std::optional<KeptPlace> kept_in,
                       UpdateMode update)
    : test_name_(std::move(test_name)), kept_in_(std::move(kept_in)), update_(update) {}

TestRecord::~TestRecord() {
    // A passing test leaves no folder, not even one of an earlier run.
    if (!kept_in_ || failed_) return;
    platform::remove_tree_quietly(folder());
    // A retried test that passed at once leaves no folder either; one whose
    // earlier try failed keeps that try's folder in it. The folder of a
    // repeated test stays, as its other runs may be making theirs in it.
    if (kept_in_->attempt.starts_with("try-")) {
        std::error_code not_empty;
        std::filesystem::remove(folder().parent_path(), not_empty);
    }
}

std::filesystem::path TestRecord::folder() const {
    return kept_in_ ? kept_in_->folder(test_name_) : std::filesystem::path();
}

void TestRecord::before_run(const platform::Command& command) {
    home_before_.reset();
    home_before_left_out_.clear();
    if (!kept_in_) return;
    const auto home = std::find_if(command.env_overrides.rbegin(), command.env_overrides.rend(),
                                   [](const auto& e) { return e.first == "HOME"; });
    if (home == command.env_overrides.rend()) return;
    if (!copies_) {
        auto made = make_home_folder();
        if (!made) {
            home_before_left_out_ = "no folder for it: " + made.error().display();
            return;
        }
        copies_.emplace(std::move(made).value());
    }
    const std::filesystem::path copy = copies_->path() / std::to_string(runs_.size() + 1);
    const platform::CopyBudget before = copy_budget_;
    const auto left_out = platform::copy_tree(std::filesystem::path(home->second), copy, copy_budget_);
    if (left_out.empty()) {
        home_before_ = copy;
        return;
    }
    // A home in part would replay another state than the run met.
    platform::remove_tree_quietly(copy);
    copy_budget_ = before;
    const platform::LeftOut& first = left_out.front();
    home_before_left_out_ = (first.entry.empty() ? std::string() : forward_slash(first.entry) + ": ") + first.why;
}

void TestRecord::add_run(const platform::Command& command,
                         const platform::Result<platform::RunResult>& result) {
    if (result) {
        const platform::RunResult& run = result.value();
        const auto hash = [](const platform::CapturedStream& stream) {
            const auto held = stream.held();
            return held ? std::hash<std::string_view>{}(*held) : 0;
        };
        notes_.push_back({command_text(command), run.status, run.stdout_bytes.id(), run.stderr_bytes.id(),
                          run.stdout_bytes.size(), run.stderr_bytes.size(), hash(run.stdout_bytes),
                          hash(run.stderr_bytes)});
    }
    if (kept_in_) runs_.push_back({command, result, std::move(home_before_), std::move(home_before_left_out_)});
    home_before_.reset();
    home_before_left_out_.clear();
}

std::optional<std::string> TestRecord::command_of(const platform::RunResult& result) const {
    for (auto note = notes_.rbegin(); note != notes_.rend(); ++note)
        if (note->stdout_id == result.stdout_bytes.id()) return note->command;
    for (auto note = notes_.rbegin(); note != notes_.rend(); ++note)
        if (note->status.code == result.status.code && note->status.signal == result.status.signal &&
            note->stdout_size == result.stdout_bytes.size() && note->stderr_size == result.stderr_bytes.size())
            return note->command;
    return std::nullopt;
}

std::optional<std::string> TestRecord::command_of_output(std::string_view bytes) const {
    const std::size_t hash = std::hash<std::string_view>{}(bytes);
    for (auto note = notes_.rbegin(); note != notes_.rend(); ++note)
        if ((note->stdout_size == bytes.size() && note->stdout_hash == hash) ||
            (note->stderr_size == bytes.size() && note->stderr_hash == hash))
            return note->command;
    return std::nullopt;
}

std::optional<std::string> TestRecord::command_of_output(const platform::CapturedStream& stream) const {
    for (auto note = notes_.rbegin(); note != notes_.rend(); ++note)
        if (note->stdout_id == stream.id() || note->stderr_id == stream.id()) return note->command;
    if (const auto held = stream.held()) return command_of_output(*held);
    return std::nullopt;
}

std::shared_ptr<platform::SpillFolder> TestRecord::spill_folder() {
    if (!spill_) {
        auto homes = homes_folder();
        if (!homes) return nullptr;
        spill_ = std::make_shared<platform::SpillFolder>(std::move(homes).value().path);
    }
    return spill_;
}

void TestRecord::keep_home(KeptHome home) { homes_.push_back(std::move(home)); }

void TestRecord::add_write(GoldenWrite write) {
    note_used(write.file);
    writes_.push_back(std::move(write));
}

void TestRecord::begin_repeat() {
    repeats_.push_back(std::move(writes_));
    writes_.clear();
}

std::string TestRecord::keep_sides(std::string file, std::string_view actual, std::string expected) {
    std::string actual_at;
    for (std::size_t i = runs_.size(); i-- > 0 && actual_at.empty();)
        if (runs_[i].result && runs_[i].result.value().stdout_bytes == actual)
            actual_at = "run-" + std::to_string(i + 1) + "/stdout";
    if (actual_at.empty()) {
        actual_at = "actual/" + file;
        files_.push_back({actual_at, platform::CapturedStream(std::string(actual))});
    }
    return sides_kept(actual_at, file, std::move(expected));
}

std::string TestRecord::keep_sides(std::string file, const platform::CapturedStream& actual, std::string expected) {
    std::string actual_at;
    for (std::size_t i = runs_.size(); i-- > 0 && actual_at.empty();)
        if (runs_[i].result && runs_[i].result.value().stdout_bytes.id() == actual.id())
            actual_at = "run-" + std::to_string(i + 1) + "/stdout";
    if (actual_at.empty()) {
        actual_at = "actual/" + file;
        files_.push_back({actual_at, actual});
    }
    return sides_kept(actual_at, file, std::move(expected));
}

std::string TestRecord::sides_kept(const std::string& actual_at, const std::string& file, std::string expected) {
    const std::string expected_at = "expected/" + file;
    files_.push_back({expected_at, platform::CapturedStream(std::move(expected))});
    sides_.push_back({actual_at, expected_at});
    return sides_.back().line();
}

void TestRecord::commit(std::source_location where) {
    std::vector<GoldenWrite> writes = std::move(writes_);
    writes_.clear();
    if (!repeats_.empty()) {
        repeats_.push_back(std::move(writes));
        const auto values = unstable_repeats();
        writes = std::move(repeats_.back());
        repeats_.clear();
        if (values) {
            note_unstable(test_name_, *values);
            return;
        }
    }
    const auto only = update_files();
    for (const GoldenWrite& write : writes) {
        const std::filesystem::path path = golden_dir() / platform::path_from_utf8(write.file);
        if (update_ != UpdateMode::write || (only && !only->count(write.file))) {
            auto old = read_golden_bytes(path);
            if (!old || !says_the_same(old.value(), write))
                note_change(write, old ? std::optional<std::string>(std::move(old).value()) : std::nullopt,
                            test_name_);
            continue;
        }
        auto written = write_golden_file(path, write);
        if (!written)
            harness::fail("Failed to write " + platform::path_to_utf8(path) + ": " +
                              written.error().display(),
                          where);
        if (written.value()) {
            wrote_ = true;
            note_updated(write.file);
        }
    }
}

std::optional<std::string> TestRecord::unstable_repeats() const {
    std::set<std::string> files;
    for (const auto& run : repeats_)
        for (const GoldenWrite& write : run) files.insert(write.file);
    std::string all;
    for (const std::string& file : files) {
        std::vector<std::optional<GoldenWrite>> values;
        for (const auto& run : repeats_) {
            // A file checked more than once in a run counts with its last value.
            const auto last =
                std::find_if(run.rbegin(), run.rend(), [&](const GoldenWrite& w) { return w.file == file; });
            values.push_back(last == run.rend() ? std::nullopt : std::optional<GoldenWrite>(*last));
        }
        if (const auto shown = unstable_values(values)) all += (all.empty() ? "" : "; ") + file + ": " + *shown;
    }
    if (all.empty()) return std::nullopt;
    return all;
}

std::string TestRecord::failed(std::string_view report) {
    failed_ = true;
    // A test that failed while writing has its own message; its report says which.
    if (updating() && !wrote_) note_not_updated(test_name_);
    if (!kept_in_) return {};
    std::vector<std::filesystem::path> homes;
    for (const KeptHome& home : homes_) homes.push_back(home.path());
    return write_kept_files(*kept_in_, test_name_, runs_, homes, files_, report, sides_);
}

void TestRecord::correct(std::string& report) { correct_sides(report, sides_); }

TestRecord* current_record() {
    harness::TestContext* context = harness::current_test();
    if (context == nullptr || !context->listener) return nullptr;
    return dynamic_cast<TestRecord*>(context->listener.get());
}

void begin_record() {
    harness::TestContext* context = harness::current_test();
    if (context == nullptr || context->listener) return;
    const UpdateMode update = update_mode();
    if (update != UpdateMode::off) note_test_ran(std::string(context->name));
    std::optional<KeptPlace> place = kept_place();
    if (place) {
        place = attempt_place(std::move(*place), context->attempt);
        clear_before_attempt(*place, context->name, context->attempt);
    }
    context->listener = std::make_unique<TestRecord>(std::string(context->name), std::move(place), update);
}

void run_recorded(const std::function<void()>& body) {
    begin_record();
    TestRecord* record = current_record();
    const std::size_t runs = record != nullptr && record->updating() ? update_runs() : 1;
    for (std::size_t run = 0; run < runs; ++run) {
        if (run > 0) record->begin_repeat();
        body();
    }
    commit_updates();
}

void commit_updates(std::source_location where) {
    if (TestRecord* record = current_record()) record->commit(where);
}

}  // namespace golden
