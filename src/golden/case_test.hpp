#pragma once
// The case files of the golden folder as tests of the suite: each
// `<case>.case` is the test `golden_<case>`, found when the suite starts and
// judged through the same fixtures as a test written in C++ (sandbox home,
// tool runs, golden store and its checks, kept files, updates).

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "golden/redaction.hpp"
#include "harness/base/test_entry.hpp"

namespace golden {

inline constexpr std::string_view case_extension = ".case";

// The registry and the golden folder's cases together, in byte order of
// their names. The cases live until the process ends. A case whose name a
// test of the registry has already is left out, with a line for `notes`.
std::vector<harness::TestEntry> with_case_files(std::span<const harness::TestEntry> registry,
                                                const std::filesystem::path& golden_folder,
                                                std::vector<std::string>& notes);

// The placeholders of a case run in this home: [HOME], [VUSK_HOME], [DREL]
// (the tool that direct runs start), [ROOT] (the package root) and [TMP]
// (the folder the homes are made in).
Redactions case_redactions(const std::filesystem::path& home);

}  // namespace golden
