#include <gtest/gtest.h>

#include "app/options.h"

namespace tessellon {
namespace {

TEST(OptionsTest, ParsesTheFlags) {
    auto parsed = ParseOptions({"--headless", "--frames", "250"});
    ASSERT_TRUE(parsed.options);
    EXPECT_TRUE(parsed.options->headless);
    EXPECT_EQ(parsed.options->frames, 250);
    EXPECT_FALSE(parsed.options->version);
}

TEST(OptionsTest, RejectsMalformedInputWithAReason) {
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    const Case cases[] = {
        {{"--frames"}, "needs a number"},        {{"--frames", "12x"}, "whole number"},
        {{"--frames", "-3"}, "whole number"},    {{"--frames", "99999999999"}, "whole number"},
        {{"--fly"}, "unknown option"},           {{"--audio"}, "openal or none"},
        {{"--audio", "alsa"}, "openal or none"},
    };
    for (const auto& c : cases) {
        auto parsed = ParseOptions(c.args);
        EXPECT_FALSE(parsed.options) << c.args.back();
        EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << parsed.error;
    }
}

TEST(OptionsTest, OpenALPlaysWithAWindowAndOnlyWhenAskedHeadless) {
    struct Case {
        std::vector<std::string> args;
        bool openAL;
    };
    const Case cases[] = {
        {{}, true},
        {{"--headless"}, false},
        {{"--headless", "--console"}, false},
        {{"--console", "--audio", "openal"}, true},
        {{"--audio", "none"}, false},
    };
    for (const auto& c : cases) {
        auto parsed = ParseOptions(c.args);
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->UsesOpenAL(), c.openAL) << c.args.size();
    }
}

}  // namespace
}  // namespace tessellon
