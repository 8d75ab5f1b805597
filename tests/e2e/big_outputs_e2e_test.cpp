// What a tool's big outputs cost the suite: memory bounded far below what
// it wrote, while every byte reaches the check and the kept files; and where
// the kept files do not fit, a report that says which are missing.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <string>

#include "suite_fixture.hpp"
#include "support/scratch.hpp"

namespace {

using suite_fixture::prepare_run;
using suite_fixture::run_prepared;
using suite_fixture::run_suite;
using suite_fixture::SuiteOptions;
using suite_fixture::SuiteRun;
namespace fs = std::filesystem;

// Whether the file holds `head` and then `count` times `fill`, read a piece at a time.
bool holds(const fs::path& path, const std::string& head, std::size_t count, char fill) {
    std::ifstream in(path, std::ios::binary);
    std::string piece(head.size(), '\0');
    if (!in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || piece != head) return false;
    const std::string want(1 << 20, fill);
    for (std::size_t left = count; left > 0;) {
        piece.resize(std::min(left, want.size()));
        if (!in.read(piece.data(), static_cast<std::streamsize>(piece.size()))) return false;
        if (piece != std::string_view(want).substr(0, piece.size())) return false;
        left -= piece.size();
    }
    return in.peek() == std::char_traits<char>::eof();
}

// The bound of the suite's peak memory. A sanitizer's runtime, in the suite
// and in the fake tool alike, adds its own shadow and held memory; held whole,
// the two streams alone would still pass either bound twice over.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double peak_bound_mb = 192.0;
#else
constexpr double peak_bound_mb = 64.0;
#endif

TEST(BigOutputs, AFloodingToolCostsTheSuiteABoundedAmountAndEveryByteIsKept) {
    const std::size_t flood = 100'000'000;  // on each stream
    const platform::TempDir kept = test_support::scratch_dir();
    const SuiteRun run = run_suite({.rules = "list\tflood=" + std::to_string(flood) + "\n",
                                    .args = {"--exact", "golden_list_empty"},
                                    .env = {{"GOLDEN_ARTIFACTS", kept.path().string()}}});
    // The largest of the processes this one has waited for: the suite.
    rusage children{};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
    const double peak_mb = static_cast<double>(children.ru_maxrss) / 1024;
    RecordProperty("suite_peak_mb", std::to_string(peak_mb));
    EXPECT_EQ(run.status, 101) << run.out.substr(0, 2000);
    EXPECT_LT(peak_mb, peak_bound_mb) << "the tool wrote " << 2 * flood / 1000000 << " MB";

    const std::string output = "no listeners\n";
    EXPECT_NE(run.out.find("the actual side is " + std::to_string(output.size() + flood) + " bytes"),
              std::string::npos)
        << run.out.substr(0, 2000);
    EXPECT_NE(run.out.find("\nboth sides whole in the kept files: run-1/stdout (actual), "), std::string::npos);
    const fs::path folder = kept.path() / "golden_list_empty" / "run-1";
    EXPECT_TRUE(holds(folder / "stdout", output, flood, 'f'));
    EXPECT_GE(fs::file_size(folder / "stderr"), flood);
    EXPECT_EQ(run.left_in_temp, std::vector<std::string>{}) << "the streams' folder is gone with the test";
}

// The fixture suite failing golden_list_empty on 3 MB of output, keeping its
// files in `kept`, where no file may pass `limit_kb` (a write past it fails
// with EFBIG, as one on a full disk fails with ENOSPC).
SuiteRun run_with_file_limit(const fs::path& kept, int limit_kb) {
    suite_fixture::PreparedRun prepared = prepare_run({.rules = "list\tflood=3000000\n",
                                                       .args = {"--exact", "golden_list_empty"},
                                                       .env = {{"GOLDEN_ARTIFACTS", kept.string()}}});
    platform::Command limited("bash");
    limited.arg("-c").arg("trap '' XFSZ; ulimit -f " + std::to_string(limit_kb) + "; exec \"$0\" \"$@\"");
    limited.arg(prepared.command.program.string());
    for (const std::string& arg : prepared.command.args) limited.arg(arg);
    limited.env_overrides = prepared.command.env_overrides;
    limited.env_removed = prepared.command.env_removed;
    prepared.command = limited;
    return run_prepared(prepared);
}

// Files up to 1 MiB: the run's files are missing, not cut short, and every
// line that names them, in the console's report and in report.txt, says so.
TEST(FullDisk, TheKeptFilesThatDoNotFitAreNamedWhereverTheFilesAre) {
    const platform::TempDir kept = test_support::scratch_dir();
    const SuiteRun run = run_with_file_limit(kept.path(), 1024);
    EXPECT_EQ(run.status, 101) << run.err;

    const fs::path folder = kept.path() / "golden_list_empty";
    const std::string not_whole = "\nthe kept files do not hold both sides whole: run-1/stdout (actual): not kept: ";
    const std::string kept_line = "files of this test partly kept in " + folder.string() + ": run-1/stdout: ";
    const std::string report = test_support::content(folder / "report.txt");
    for (const auto& [where, text] : {std::pair{"console", run.out}, std::pair{"report.txt", report}}) {
        SCOPED_TRACE(where);
        EXPECT_EQ(text.find("both sides whole in the kept files"), std::string::npos);
        EXPECT_NE(text.find(not_whole), std::string::npos)
            << text.substr(text.size() - std::min<std::size_t>(text.size(), 3000));
        EXPECT_NE(text.find("; expected/list_empty.stdout (expected)\n"), std::string::npos);
        EXPECT_NE(text.find(kept_line), std::string::npos);
        EXPECT_NE(text.find("left out, see left_out.txt\n"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(folder / "run-1" / "stdout")) << "a file cut short would pass for the output";
    EXPECT_FALSE(fs::exists(folder / "run-1" / "stderr"));
    const std::string left_out = test_support::content(folder / "left_out.txt");
    EXPECT_NE(left_out.find("\nrun-1/stdout: "), std::string::npos) << left_out;
    EXPECT_NE(left_out.find("\nrun-1/stderr: "), std::string::npos) << left_out;
    EXPECT_EQ(test_support::content(folder / "expected" / "list_empty.stdout"), "no listeners\n");
    EXPECT_GT(fs::file_size(folder / "seed" / ".claude" / "settings.json"), 0u);
}

}  // namespace
