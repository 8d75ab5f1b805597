// Interrupts that come before the watch: a hold keeps them, and the watch
// acts on them before its start returns, or the hold's end ends the process
// by them. Each case runs in a child process of its own: an interrupt, once
// seen, stays the process's first.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>

#include "platform/interrupt/interrupt.hpp"

namespace {

// The child's exit status, or -1 when it ended otherwise.
int in_child(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(InterruptHold, KeepsAnInterruptForTheWatchThatStartsLater) {
    EXPECT_EQ(in_child([] {
                  auto hold = platform::InterruptHold::start();
                  if (!hold) return 2;
                  ::raise(SIGTERM);
                  std::atomic<bool> told{false};
                  platform::InterruptActions actions;
                  actions.first = [&](const platform::Interruption& what) {
                      told = what.name == "SIGTERM" && what.exit_status == 128 + SIGTERM;
                  };
                  auto watch = platform::InterruptWatch::start(std::move(actions));
                  if (!watch) return 3;
                  // Told before start returned.
                  return told.load() ? 0 : 4;
              }),
              0);
}

TEST(InterruptHold, EndsTheProcessByAKeptInterruptThatNoWatchTook) {
    EXPECT_EQ(in_child([] {
                  {
                      auto hold = platform::InterruptHold::start();
                      if (!hold) return 2;
                      ::raise(SIGTERM);
                  }
                  return 0;
              }),
              128 + SIGTERM);
}

}  // namespace
