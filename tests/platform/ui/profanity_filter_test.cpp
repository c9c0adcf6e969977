/*
 * Checks that the filter refuses text holding a listed word as a whole word, and lets through
 * longer words that merely contain one. Lists come from a string, from a file or from the built-in
 * data; a load that succeeds replaces the words in use, and one that fails leaves them alone.
 */
#include "platform/ui/profanity_filter.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace tessellon {
namespace {

TEST(ProfanityFilterTest, MatchesWholeListedWordsInAnyCase) {
    ProfanityFilter filter;
    // The comment and the blank line are skipped and the spaces round crap are trimmed, which
    // leaves three words.
    ASSERT_EQ(filter.LoadWords("# a test list\nass\n\n  crap \nhell0\n"), std::nullopt);
    EXPECT_EQ(filter.wordCount(), 3u);
    struct Case {
        const char* text;
        bool refused;
    };
    // Spaces, punctuation and even the underscore end a word, while digits belong to it. The last
    // literal is split in two because a hex escape would otherwise swallow the a of ass as another
    // digit.
    const Case cases[] = {
        {"ass", true},
        {"ASS", true},
        {"my Ass!", true},
        {"crap-world", true},
        {"big_crap", true},
        {"hell0 there", true},
        {"  ass  ", true},
        {"class", false},  // contains a listed word, is not one
        {"Passage", false},
        {"assess", false},
        {"scrapbook", false},
        {"crappy", false},
        {"hello", false},
        {"", false},
        {"   ", false},
        {"caf\xc3\xa9 ass", true},
        {"\xc3\xa9"
         "ass",
         false},  // a letter of another script joins the word
    };
    for (const Case& c : cases) EXPECT_EQ(filter.ContainsProfanity(c.text), c.refused) << c.text;
}

TEST(ProfanityFilterTest, TheBuiltInListIsTheRepositorysDataFile) {
    ProfanityFilter filter;
    EXPECT_GT(filter.wordCount(), 10u);
    EXPECT_TRUE(filter.ContainsProfanity("Shit happens"));
    EXPECT_FALSE(filter.ContainsProfanity("Shitake"));
    EXPECT_FALSE(filter.ContainsProfanity("Scunthorpe"));
    EXPECT_FALSE(filter.ContainsProfanity("My World"));
    EXPECT_NE(ProfanityFilter::BuiltInList().find("\nfuck\n"), std::string_view::npos);
}

TEST(ProfanityFilterTest, ABadListIsRefusedWholeAndTheOldListStays) {
    ProfanityFilter filter;
    ASSERT_EQ(filter.LoadWords("ass\n"), std::nullopt);
    // Loading returns the error text, or nullopt on success, so a true result here means the list
    // was refused.
    for (const char* bad : {"ass\ntwo words\n", "ass\nno-hyphens\n", "a\tb\n"}) {
        const auto error = filter.LoadWords(bad);
        ASSERT_TRUE(error) << bad;
        EXPECT_NE(error->find("line"), std::string::npos) << *error;
        EXPECT_EQ(filter.wordCount(), 1u);
        EXPECT_TRUE(filter.ContainsProfanity("ass"));
    }
    EXPECT_TRUE(filter.LoadFile("/nonexistent/words.txt"));
    EXPECT_TRUE(filter.ContainsProfanity("ass"));

    const auto path = std::filesystem::temp_directory_path() / "tessellon-words-test.txt";
    // The unnamed stream is closed at the end of the statement, so the file is complete before it
    // is loaded.
    std::ofstream(path) << "Flarn\r\nzib\r\n";
    EXPECT_EQ(filter.LoadFile(path.string()), std::nullopt) << "CRLF lines and capitals are fine";
    EXPECT_TRUE(filter.ContainsProfanity("FLARN"));
    EXPECT_FALSE(filter.ContainsProfanity("ass"));
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace tessellon
