#pragma once
// Whole runs compared with approved text files. A run becomes one text: its
// status line, then each section under a "--- name ---" header. What changes
// from run to run is taken out by the normalisers a test picks. With
// GOLDEN_UPDATE_BASELINES=1 the approved files are rewritten from the runs
// instead; review the diff before committing it.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct Section {
    std::string name;  // "stdout", "log results.log"
    std::string text;  // follows the header line as it is
};

std::string transcript(int status, const std::vector<Section>& sections);

using Normaliser = std::function<std::string(std::string)>;

// "finished in 1.23s" -> "finished in <time>s"
Normaliser elapsed_time();
// "test thread NAME (1234)" -> "test thread NAME (<tid>)"
Normaliser thread_ids();
// Each occurrence of a path of this machine (checkout, build folder) -> `shown_as`.
Normaliser path_as(std::string path, std::string shown_as);
// ESC -> "<ESC>", so that colour codes read as text.
Normaliser visible_escapes();

std::string normalise(std::string text, const std::vector<Normaliser>& normalisers);

// Whether GOLDEN_UPDATE_BASELINES=1.
bool updating_baselines();

// Fails the current test unless `actual` is the content of `approved`; when
// updating, writes `actual` there instead.
void expect_approved(const std::filesystem::path& approved, const std::string& actual);

}  // namespace test_support
