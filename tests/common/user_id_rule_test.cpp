#include "common/user_id_rule.h"

#include <string>

#include <gtest/gtest.h>

namespace tessellon {
namespace {

TEST(UserIdRuleTest, EightToSixtyFourOfTheBackendsCharacters) {
    struct Case {
        std::string id;
        bool allowed;
    };
    const Case cases[] = {
        {"0123abcd", true},             // the shortest: a whole short id
        {"a1b2c3d4-e5f6_7890", true},   // every kind of character
        {std::string(64, 'z'), true},   // the longest
        {"abcdefg", false},             // 7: no whole short id
        {"", false},                    //
        {std::string(65, 'a'), false},  //
        {"ABCDEFGH", false},            // upper case is the client's to fold, not the rule's
        {"abcd efgh", false},           //
        {"abcd&efgh", false},           //
        {"abcdefgh\n", false},          //
        {"abcd\xc3\xa9"
         "efgh",
         false},  // no letters beyond a-z
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UserIdRule::Allows(c.id), c.allowed) << "\"" << c.id << "\"";
    }
}

}  // namespace
}  // namespace tessellon
