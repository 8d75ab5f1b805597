#pragma once
// What the suite keeps of the running test: the commands of its runs, which
// its failures name; when a file is to come of it, its runs and sandbox
// homes, for the folder of a failed test (kept_files.hpp), and the golden
// files it is to write (golden_update.hpp). It hangs on the test's context,
// so it belongs to that test alone and ends with it.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "golden/golden_update.hpp"
#include "golden/home_folder.hpp"
#include "golden/kept_files.hpp"
#include "golden/kept_place.hpp"
#include "harness/run/test_context.hpp"
#include "platform/fs/copy_tree.hpp"

namespace golden {

// A sandbox home that outlives its test's function until the test's verdict
// is known; removed when the record goes.
using KeptHome = HomeFolder;

class TestRecord final : public harness::TestListener {
public:
    // `kept_in`: where the test's folder is made when it fails; nothing keeps no files.
    TestRecord(std::string test_name, std::optional<KeptPlace> kept_in, UpdateMode update);
    ~TestRecord() override;

    bool keeps_files() const { return kept_in_.has_value(); }
    // Whether the checks against golden files record what the runs gave.
    bool updating() const { return update_ != UpdateMode::off; }

    // Just before a run: while the test keeps files, a copy of the sandbox
    // home the run is given, for its replay to start from (within the keep
    // budget, and whole or not at all).
    void before_run(const platform::Command& command);
    void add_run(const platform::Command& command, const platform::Result<platform::RunResult>& result);
    // The command, as a bash command line, of the latest run that gave this
    // result; nothing when no run of the test did.
    std::optional<std::string> command_of(const platform::RunResult& result) const;
    // The same for the latest run whose standard output or error was these bytes.
    std::optional<std::string> command_of_output(std::string_view bytes) const;
    // The same for the run whose standard output or error this is.
    std::optional<std::string> command_of_output(const platform::CapturedStream& stream) const;
    // Where the test's runs keep what passes the threshold of a stream in
    // memory: a folder of the test's own beside its sandbox homes, made when
    // the first does. None when the temporary folder is unknown.
    std::shared_ptr<platform::SpillFolder> spill_folder();
    void keep_home(KeptHome home);
    void add_write(GoldenWrite write);
    // The test runs again: what it records from here is compared with what
    // it recorded before, and its golden files are written only when they agree.
    void begin_repeat();
    // Keeps both sides of a failed comparison whole, for a report that shows
    // only their start (`file`: the golden file's name); the line that says
    // where they are. The actual side of a recorded run is that run's file.
    std::string keep_sides(std::string file, std::string_view actual, std::string expected);
    std::string keep_sides(std::string file, const platform::CapturedStream& actual, std::string expected);
    // Writes the recorded golden files (when checking or reviewing, notes
    // those that would change); fails the test on the first that cannot be
    // written. When the test's runs gave different values, it notes them and
    // writes nothing.
    void commit(std::source_location where);

    // Keeps the test's files; the line that names their folder. Notes that
    // its golden files were not updated.
    std::string failed(std::string_view report) override;
    // The failure's lines that named sides of a comparison as kept whole,
    // where one of them could not be kept.
    void correct(std::string& report) override;

    std::filesystem::path folder() const;

private:
    // Keeps the expected side and gives the line that names both.
    std::string sides_kept(const std::string& actual_at, const std::string& file, std::string expected);
    // What the runs gave for each file where they differ, "file: 0, then 1".
    std::optional<std::string> unstable_repeats() const;

    std::string test_name_;
    std::optional<KeptPlace> kept_in_;
    UpdateMode update_ = UpdateMode::off;
    bool wrote_ = false;  // a golden file of the test was written
    bool failed_ = false;
    // What tells one run's result from another's without keeping its bytes.
    struct RunNote {
        std::string command;
        platform::ExitStatus status;
        // Each run's streams are captures of their own, which copies share.
        std::uint64_t stdout_id = 0;
        std::uint64_t stderr_id = 0;
        // Of a stream held in memory; one that went on in a file is told by its id alone.
        std::size_t stdout_size = 0;
        std::size_t stderr_size = 0;
        std::size_t stdout_hash = 0;
        std::size_t stderr_hash = 0;
    };
    std::vector<RunNote> notes_;
    std::vector<RecordedRun> runs_;
    // The copies of the homes before each run, and what they may spend.
    std::optional<HomeFolder> copies_;
    platform::CopyBudget copy_budget_{kept_home_bytes, kept_home_entries};
    std::optional<std::filesystem::path> home_before_;
    std::string home_before_left_out_;
    std::vector<KeptHome> homes_;
    std::vector<GoldenWrite> writes_;
    // What each earlier run of the test recorded, while it runs again.
    std::vector<std::vector<GoldenWrite>> repeats_;
    std::vector<KeptFile> files_;
    std::shared_ptr<platform::SpillFolder> spill_;
    // The sides kept for the failure's lines that name them.
    std::vector<KeptSides> sides_;
};

// The running test's record; none outside a test.
TestRecord* current_record();

// Gives the running test its record, which keeps files or updates golden
// files when the environment asks for it.
void begin_record();

// The end of a passing test: its golden files written (update mode).
void commit_updates(std::source_location where = std::source_location::current());

// The adapter each test is registered through: the record begun, the test
// (as many times as an update runs it), then the golden files written.
void run_recorded(const std::function<void()>& body);

template <void (*Body)()>
void recorded() {
    run_recorded(Body);
}

}  // namespace golden
