#pragma once
// What running one test came to.

#include <string>

namespace harness {

enum class Verdict { passed, failed, ignored };

struct TestOutcome {
    Verdict verdict = Verdict::passed;
    std::string captured;  // raw bytes, as the test wrote them
};

}  // namespace harness
