// What a tool that floods its streams costs the suite: memory bounded far
// below what it wrote, while every byte reaches the check and the kept files.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <string>

#include "suite_fixture.hpp"
#include "support/scratch.hpp"

namespace {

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

TEST(BoundedMemory, AFloodingToolCostsTheSuiteABoundedAmountAndEveryByteIsKept) {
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
    EXPECT_LT(peak_mb, 64.0) << "the tool wrote " << 2 * flood / 1000000 << " MB";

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

}  // namespace
