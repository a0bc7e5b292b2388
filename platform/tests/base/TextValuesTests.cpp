#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "base/TextValues.h"

namespace {

TEST(TextValues, TruthValuesFollowTheFirstSignificantCharacter) {
    const std::pair<const char*, bool> cases[] = {
        {"YES", true}, {"yes", true}, {"True", true}, {"t", true}, {"1", true}, {"9", true}, {" \t+0012", true},
        {"-1", true}, {"NO", false}, {"false", false}, {"0", false}, {"000", false}, {"", false}, {"  ", false},
        {"+", false}, {"x", false}, {"0x1", false}, {"--1", false},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(base::textBoolValue(text), value) << "'" << text << "'";
}

TEST(TextValues, IntegersAreTheLeadingDigitsAndNeverClipped) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"7", 7}, {" 42", 42}, {"\n-5", -5}, {"+3", 3}, {"12abc", 12}, {"1.9", 1}, {"abc", 0}, {"", 0}, {"-", 0},
        {"- 4", 0}, {"00012", 12},
        {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt}, {"-9223372036854775809", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(base::textIntegerValue(text), value) << "'" << text << "'";
}

}  // namespace
