#pragma once
// Names for the cases of parameterised tests, so that every test id is
// readable and the same from build to build.

#include <gtest/gtest.h>

#include <string>

#include "support/text.hpp"

namespace test_support {

// The name generator for INSTANTIATE_TEST_SUITE_P over a table whose rows
// have a `name` field.
struct CaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return identifier(info.param.name);
    }
};

}  // namespace test_support
