/*
 * Checks how ParseOptions turns a list of arguments into settings. The result carries either the
 * options or, when they are empty, an error text, and the tests look at one side or the other.
 * Refusals are run from tables of malformed argument lists, and the last test checks the choice of
 * audio that UsesOpenAL derives from several flags together.
 */
#include <gtest/gtest.h>

#include "app/options.h"

namespace tessellon {
namespace {

TEST(OptionsTest, ParsesTheFlags) {
    auto parsed = ParseOptions({"--headless", "--frames", "250"});
    // Must hold before going on, as the lines below dereference the optional.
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
    // The numbers fail in different ways: trailing letters, a minus sign, and a value beyond 32
    // bits.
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

TEST(OptionsTest, TheWindowOptions) {
    // "--screenshot-at" takes two values, a frame and a path. "--frames" is placed after it to
    // show that parsing resumes at the right argument.
    auto parsed = ParseOptions({"--window", "800x450", "--fullscreen", "--input-script", "s.txt",
                                "--screenshot-at", "30", "out.png", "--frames", "40"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->windowWidth, 800);
    EXPECT_EQ(parsed.options->windowHeight, 450);
    EXPECT_TRUE(parsed.options->fullscreen);
    EXPECT_EQ(parsed.options->inputScript, "s.txt");
    EXPECT_EQ(parsed.options->screenshotFrame, 30);
    EXPECT_EQ(parsed.options->screenshotPath, "out.png");
    EXPECT_EQ(parsed.options->frames, 40) << "the options after them still count";

    // Sizes are checked for range as well as form: "10x10" and "99999x450" are well formed, yet
    // refused.
    const std::vector<std::string> bad[] = {
        {"--window"},
        {"--window", "800"},
        {"--window", "800x"},
        {"--window", "x450"},
        {"--window", "10x10"},
        {"--window", "800x450x2"},
        {"--window", "-8x9"},
        {"--window", "99999x450"},
        {"--input-script"},
        {"--screenshot-at"},
        {"--screenshot-at", "30"},
        {"--screenshot-at", "x", "a.png"},
        {"--screenshot-at", "-1", "a.png"},
    };
    for (const auto& args : bad) {
        auto refused = ParseOptions(args);
        EXPECT_FALSE(refused.options) << args.back();
        // Searching backwards from position 0 can match only at the start, so this is a "begins
        // with" test.
        EXPECT_EQ(refused.error.rfind(args[0], 0), 0u)
            << "the error names the option: " << refused.error;
    }
}

TEST(OptionsTest, OpenALPlaysWithAWindowAndOnlyWhenAskedHeadless) {
    struct Case {
        std::vector<std::string> args;
        bool openAL;
    };
    // No arguments at all gives OpenAL, "--headless" alone turns it off, and "--audio none" does
    // so without "--headless".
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
        // Prints the number of arguments because the first case has none, and back() on an empty
        // vector is undefined.
        EXPECT_EQ(parsed.options->UsesOpenAL(), c.openAL) << c.args.size();
    }
}

}  // namespace
}  // namespace tessellon
