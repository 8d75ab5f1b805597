#include "support/approval.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "platform/fs/files.hpp"
#include "platform/system/env.hpp"
#include "support/text.hpp"

namespace test_support {

std::string transcript(int status, const std::vector<Section>& sections) {
    std::string text = "status: " + std::to_string(status) + "\n";
    for (const auto& section : sections) text += "--- " + section.name + " ---\n" + section.text;
    return text;
}

namespace {

Normaliser regex_normaliser(const char* pattern, const char* replacement) {
    return [re = std::regex(pattern), replacement](std::string text) {
        return std::regex_replace(text, re, replacement);
    };
}

Normaliser literal_normaliser(std::string from, std::string to) {
    return [from = std::move(from), to = std::move(to)](std::string text) {
        return replace_all(std::move(text), from, to);
    };
}

}  // namespace

Normaliser elapsed_time() { return regex_normaliser("finished in [0-9]+\\.[0-9]{2}s", "finished in <time>s"); }

Normaliser thread_ids() { return regex_normaliser("test thread (\\w+) \\([0-9]+\\)", "test thread $1 (<tid>)"); }

Normaliser path_as(std::string path, std::string shown_as) {
    return literal_normaliser(std::move(path), std::move(shown_as));
}

Normaliser visible_escapes() { return literal_normaliser("\x1b", "<ESC>"); }

std::string normalise(std::string text, const std::vector<Normaliser>& normalisers) {
    for (const auto& normaliser : normalisers) text = normaliser(std::move(text));
    return text;
}

bool updating_baselines() { return platform::env_text("GOLDEN_UPDATE_BASELINES") == "1"; }

void expect_approved(const std::filesystem::path& approved, const std::string& actual) {
    const std::string shown = platform::path_to_utf8(approved);
    if (updating_baselines()) {
        const auto written = platform::write_file(approved, actual);
        EXPECT_TRUE(written.ok()) << "cannot write " << shown << ": " << written.error().display();
        return;
    }
    const auto expected = platform::read_file(approved);
    if (!expected) {
        ADD_FAILURE() << "no approved text in " << shown << ": " << expected.error().display()
                      << "\nGOLDEN_UPDATE_BASELINES=1 writes it from this run, which gave:\n"
                      << actual;
        return;
    }
    EXPECT_EQ(actual, expected.value()) << "approved text: " << shown
                                        << " (GOLDEN_UPDATE_BASELINES=1 rewrites it)";
}

}  // namespace test_support
