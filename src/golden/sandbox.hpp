#pragma once
// The test's own home folder: fresh, unique, seeded with the host agent's
// settings file, and deleted with everything in it when dropped.

#include <filesystem>
#include <optional>
#include <source_location>
#include <string>

#include "golden/home_folder.hpp"
#include "golden/home_seed.hpp"
#include "platform/base/error.hpp"

namespace golden {

class SandboxHome {
public:
    explicit SandboxHome(HomeFolder folder) : folder_(std::move(folder)) {}
    SandboxHome(SandboxHome&&) noexcept = default;
    SandboxHome& operator=(SandboxHome&&) = delete;
    // First ends every process that the test's runs left running, which
    // could go on writing into the home; then removes the folder, or, while
    // the running test keeps its files, hands it to the test's record, which
    // removes it once they are kept.
    ~SandboxHome();
    const std::filesystem::path& path() const { return folder_.path(); }

private:
    HomeFolder folder_;
};

// When no sandbox home can be made in the temporary folder, a note for the
// user naming that folder, the variable it comes from and why.
std::optional<std::string> temp_folder_note();

// A new sandbox home, or a failure of the calling test.
SandboxHome make_sandbox_home(std::source_location where = std::source_location::current());

}  // namespace golden
