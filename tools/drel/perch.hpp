#pragma once
// The state drel keeps under its home folder (VUSK_HOME):
//
//   qorm/ID/            the perch of ID
//   qorm/ID/ready       present while the listener is online
//   qorm/ID/session     present while the perch belongs to the current session
//   qorm/ID/inbox/      delivered messages, one *.msg file each; a message is
//                       written to a *.part file first and renamed into place
//
// Every path is formed from a checked id, so nothing reaches outside the home.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace drel {

inline constexpr std::size_t max_id_length = 64;

// 1 to max_id_length ASCII letters, digits, '-' or '_', starting with a letter
// or digit, and not a Windows device name (CON, NUL, COM1, ...).
bool is_valid_id(std::string_view id);

struct Listener {
    std::string id;
    bool online = false;
    std::size_t pending = 0;  // messages waiting in the inbox
};

// Whether the *.part file at `path` was last written more than max_age
// before `now`. A younger one may belong to a delivery still writing it; one
// that has disappeared, or cannot be examined, is not stale.
bool is_stale_part(const std::filesystem::path& path, std::filesystem::file_time_type now,
                   std::chrono::seconds max_age);

class Store {
public:
    explicit Store(std::filesystem::path home);

    // Makes the perch (or finds it) and marks it ready and part of the session.
    void setup(const std::string& id);
    // Stores the message in the target's inbox; false when there is no perch.
    bool deliver(const std::string& target, const std::string& sender, std::string_view message);
    // Takes the perch offline and out of the session; its inbox stays.
    void stop(const std::string& id);
    // Stops every perch; gives their ids.
    std::vector<std::string> stop_all();
    // Every perch, sorted by id.
    std::vector<Listener> listeners() const;
    // Marks ready again the session's perches that are offline; gives their ids.
    std::vector<std::string> resume_session();
    // Takes the session's online perches offline (they stay in the session, so
    // that session-resume brings them back); gives their ids.
    std::vector<std::string> suspend_session();
    // Removes *.part files older than max_age, left by interrupted deliveries.
    std::size_t remove_stale_parts(std::chrono::seconds max_age);

private:
    std::filesystem::path perch(const std::string& id) const;
    std::vector<std::string> perch_ids() const;

    std::filesystem::path qorm_;
};

}  // namespace drel
