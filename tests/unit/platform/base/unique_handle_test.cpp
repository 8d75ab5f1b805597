// The one owner of operating-system handles, on handles of its own: which
// handles get closed, and how often.

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/unique_handle.hpp"

namespace {

// Handles are small numbers, 0 owns nothing; closing 13 fails.
std::vector<int> closed;

struct CountedTraits {
    using type = int;
    static int invalid() { return 0; }
    static bool valid(int h) { return h != 0; }
    static bool close(int h) {
        closed.push_back(h);
        return h != 13;
    }
};
using Counted = platform::UniqueHandle<CountedTraits>;

class UniqueHandle : public ::testing::Test {
protected:
    void SetUp() override { closed.clear(); }
};

TEST_F(UniqueHandle, EachHandleIsClosedOnceWhateverWayItLeaves) {
    {
        Counted a(1);
        Counted b(2);
        b = std::move(a);          // 2 closed; b owns 1
        Counted c(std::move(b));   // c owns 1
        Counted& same = c;
        c = std::move(same);       // no change
        Counted d(3);
        d.reset(4);                // 3 closed
        Counted e(5);
        EXPECT_EQ(e.release(), 5);  // given up, never closed here
        Counted empty;
        EXPECT_FALSE(empty);
        EXPECT_TRUE(c);
        EXPECT_EQ(closed, (std::vector<int>{2, 3}));
    }
    // At the end of the scope: d's 4, then c's 1, in reverse order of making.
    EXPECT_EQ(closed, (std::vector<int>{2, 3, 4, 1}));
}

TEST_F(UniqueHandle, CloseReportsAFailedCloseAndLeavesNothingToCloseAgain) {
    {
        Counted fails(13);
        EXPECT_FALSE(fails.close().ok());
        EXPECT_FALSE(fails);
        Counted works(7);
        EXPECT_TRUE(works.close().ok());
        EXPECT_TRUE(works.close().ok()) << "closing an empty owner is no error";
    }
    EXPECT_EQ(closed, (std::vector<int>{13, 7}));
}

}  // namespace
