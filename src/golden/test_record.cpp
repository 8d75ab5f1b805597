#include "test_record.hpp"

#include "golden/golden_store.hpp"
#include "harness/run/failure.hpp"
#include "platform/fs/remove_tree.hpp"
#include "platform/text/text.hpp"

namespace golden {

TestRecord::TestRecord(std::string test_name, std::optional<KeptPlace> kept_in,
                       UpdateMode update)
    : test_name_(std::move(test_name)), kept_in_(std::move(kept_in)), update_(update) {}

TestRecord::~TestRecord() {
    // A passing test leaves no folder, not even one of an earlier run.
    if (kept_in_ && !failed_) platform::remove_tree_quietly(folder());
}

std::filesystem::path TestRecord::folder() const {
    return kept_in_ ? kept_in_->folder(test_name_) : std::filesystem::path();
}

void TestRecord::add_run(const platform::Command& command,
                         const platform::Result<platform::RunResult>& result) {
    if (result)
        notes_.push_back({command_text(command), result.value().status, result.value().stdout_bytes.size(),
                          result.value().stderr_bytes.size()});
    if (kept_in_) runs_.push_back({command, result});
}

std::optional<std::string> TestRecord::command_of(const platform::RunResult& result) const {
    for (auto note = notes_.rbegin(); note != notes_.rend(); ++note)
        if (note->status.code == result.status.code && note->status.signal == result.status.signal &&
            note->stdout_size == result.stdout_bytes.size() && note->stderr_size == result.stderr_bytes.size())
            return note->command;
    return std::nullopt;
}

void TestRecord::keep_home(KeptHome home) { homes_.push_back(std::move(home)); }

void TestRecord::add_write(GoldenWrite write) { writes_.push_back(std::move(write)); }

std::string TestRecord::keep_sides(std::string file, std::string_view actual, std::string expected) {
    std::string actual_at;
    for (std::size_t i = runs_.size(); i-- > 0 && actual_at.empty();)
        if (runs_[i].result && runs_[i].result.value().stdout_bytes == actual)
            actual_at = "run-" + std::to_string(i + 1) + "/stdout";
    if (actual_at.empty()) {
        actual_at = "actual/" + file;
        files_.push_back({actual_at, std::string(actual)});
    }
    const std::string expected_at = "expected/" + file;
    files_.push_back({expected_at, std::move(expected)});
    return "both sides whole in the kept files: " + actual_at + " (actual), " + expected_at + " (expected)";
}

void TestRecord::commit(std::source_location where) {
    std::vector<GoldenWrite> writes = std::move(writes_);
    writes_.clear();
    for (const GoldenWrite& write : writes) {
        const std::filesystem::path path = golden_dir() / platform::path_from_utf8(write.file);
        if (update_ == UpdateMode::check) {
            if (would_change(path, write)) note_updated(write.file);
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

std::string TestRecord::failed(std::string_view report) {
    failed_ = true;
    // A test that failed while writing has its own message; its report says which.
    if (updating() && !wrote_) note_not_updated(test_name_);
    if (!kept_in_) return {};
    std::vector<std::filesystem::path> homes;
    for (const KeptHome& home : homes_) homes.push_back(home.path());
    return write_kept_files(*kept_in_, test_name_, runs_, homes, files_, report);
}

TestRecord* current_record() {
    harness::TestContext* context = harness::current_test();
    if (context == nullptr || !context->listener) return nullptr;
    return dynamic_cast<TestRecord*>(context->listener.get());
}

void begin_record() {
    harness::TestContext* context = harness::current_test();
    if (context == nullptr || context->listener) return;
    context->listener =
        std::make_unique<TestRecord>(std::string(context->name), kept_place(), update_mode());
}

void commit_updates(std::source_location where) {
    if (TestRecord* record = current_record()) record->commit(where);
}

}  // namespace golden
