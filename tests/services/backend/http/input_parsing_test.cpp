// Parsers of outside input: forms, field shapes, the version rule, the ping token; and the
// answers kept and gzipped for downloads.

#include <gtest/gtest.h>

#include <map>

#include "services/backend/http/form_fields.h"
#include "services/backend/http/gzip_body.h"
#include "services/backend/http/input_checks.h"
#include "services/backend/http/ping_token.h"
#include "services/backend/http/room_answer_cache.h"
#include "services/backend/http/version_rule.h"

namespace tessellon {
namespace {

TEST(FormFieldsTest, DecodesEscapesPlusAndEmptyValues) {
    std::string error;
    // One body covers the odd cases: '+' is a space while %2B is a plus, a name without '=' has an
    // empty value, and the empty part between "&&" is skipped.
    const auto form = FormFields::Parse("name=My+World%21&empty=&bare&utf=Zo%C3%AB&&x=%2B", &error);
    ASSERT_TRUE(form) << error;
    EXPECT_EQ(*form->Find("name"), "My World!");
    EXPECT_EQ(*form->Find("empty"), "");
    EXPECT_EQ(*form->Find("bare"), "");
    EXPECT_EQ(*form->Find("utf"), "Zo\xc3\xab");
    EXPECT_EQ(*form->Find("x"), "+");
    // A missing field is a null pointer, which keeps it apart from a field sent empty.
    EXPECT_EQ(form->Find("missing"), nullptr);
}

TEST(FormFieldsTest, RefusesMalformedForms) {
    // In order: an escape with no digits, with one digit, with letters that are not hex, a bad
    // escape in a name, and a name given twice.
    for (const std::string body : {"a=%", "a=%4", "a=%zz", "%G0=1", "a=1&a=2"}) {
        std::string error;
        EXPECT_FALSE(FormFields::Parse(body, &error)) << body;
        EXPECT_FALSE(error.empty()) << body;
    }
    std::string many;
    // The names k0 to k99 all differ and each field is well formed, so neither a repeated name nor
    // a bad escape can be the reason for the refusal.
    for (int i = 0; i < 100; ++i) {
        many.append("k").append(std::to_string(i)).append("=v&");
    }
    std::string error;
    EXPECT_FALSE(FormFields::Parse(many, &error));
}

TEST(InputChecksTest, NumbersMustBeWholeAndFinite) {
    // 1e39 is a fine double but lies above the largest float, about 3.4e38, so it is refused and
    // not turned into infinity. Spaces, a leading plus, hex and a trailing 'f' are refused because
    // the whole text must be the number.
    const std::map<std::string, bool> floats = {
        {"0", true},          {"-1.5", true},  {"2E-05", true}, {"1e+15", true},
        {"0.7071068", true},  {"", false},     {"NaN", false},  {"inf", false},
        {"-Infinity", false}, {"1e39", false}, {"1,5", false},  {" 1", false},
        {"1 ", false},        {"+1", false},   {"0x10", false}, {"1.5f", false}};
    for (const auto& [text, ok] : floats) {
        EXPECT_EQ(ParseFiniteFloat(text).has_value(), ok) << '"' << text << '"';
    }
    // The smallest value must pass, although its digits without the sign, 2147483648, are one too
    // many for an int32, as the next line checks.
    EXPECT_EQ(ParseInt32("-2147483648"), INT32_MIN);
    EXPECT_FALSE(ParseInt32("2147483648"));
    EXPECT_FALSE(ParseInt32("1.0"));
    // The largest double is about 1.8e308.
    EXPECT_FALSE(ParseFiniteDouble("1e309"));
    // Refused text gives no value, which is different from a parsed false: "False" compares equal
    // to false, while "yes" yields nothing.
    EXPECT_EQ(ParseBool("True"), true);
    EXPECT_EQ(ParseBool("False"), false);
    EXPECT_FALSE(ParseBool("yes"));
}

TEST(InputChecksTest, IdentifiersHaveTheirShapes) {
    EXPECT_TRUE(IsBrickUuid("1b4e28ba-2fa1-41d2-883f-0016d3cca427"));
    // In order: upper case, no dashes, one digit short, a letter that is not hex, and an
    // underscore where a dash belongs.
    for (const char* bad :
         {"1B4E28BA-2FA1-41D2-883F-0016D3CCA427", "1b4e28ba2fa141d2883f0016d3cca427",
          "1b4e28ba-2fa1-41d2-883f-0016d3cca42", "1b4e28ba-2fa1-41d2-883f-0016d3cca42g",
          "1b4e28ba_2fa1-41d2-883f-0016d3cca427"}) {
        EXPECT_FALSE(IsBrickUuid(bad)) << bad;
    }
    EXPECT_TRUE(IsUserId("0123abcd"));
    EXPECT_TRUE(IsUserId("a1b2c3d4-e5f6_7890"));
    // Seven characters are too few where eight pass above, and capitals, quotes and spaces are
    // refused. The check after the loop adds that 65 characters are too many.
    for (const char* bad : {"0123abc", "0123ABCD", "0123abcd'; --", "0123 abcd"}) {
        EXPECT_FALSE(IsUserId(bad)) << bad;
    }
    EXPECT_FALSE(IsUserId(std::string(65, 'a')));

    // The leading 'v' and the dash only separate the parts and appear in neither field.
    const auto name = ParseRoomServiceName("v0.2-12345678");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->minorVersion, "0.2");
    EXPECT_EQ(name->code, "12345678");
    // Each name breaks one part of the shape: the 'v', the dash, the two numbers of the version,
    // or the code. Seven digits are refused although the eight above are accepted.
    for (const char* bad : {"0.2-123456", "v0.2123456", "v0.2-1234567", "v.2-123456", "v0.2-12345a",
                            "v0.2-", "v-123456", "v0.2.1-123456"}) {
        EXPECT_FALSE(ParseRoomServiceName(bad)) << bad;
    }
}

TEST(InputChecksTest, CleanTextIsValidUtf8WithoutControls) {
    // Covers sequences of two, three and four bytes. The second argument decides whether line
    // breaks and tabs may pass.
    EXPECT_TRUE(IsCleanText("Zo\xc3\xab \xe2\x82\xac \xf0\x9f\xa7\xb1", false));
    EXPECT_TRUE(IsCleanText("line\n\tnext", true));
    EXPECT_FALSE(IsCleanText("line\nnext", false));
    // In order: a byte that UTF-8 never uses, a sequence cut short, an overlong slash, a
    // surrogate, a NUL and DEL. The NUL case gives its length, since a plain literal would end at
    // the NUL. All are refused even where line breaks are allowed.
    for (const std::string& bad :
         {std::string("\xff"), std::string("\xc3"), std::string("\xc0\xaf"),
          std::string("\xed\xa0\x80"), std::string("a\0b", 3), std::string("\x7f")}) {
        EXPECT_FALSE(IsCleanText(bad, true));
    }
}

TEST(VersionRuleTest, SeveralMinorsAndMalformedRules) {
    std::string error;
    const auto rule = VersionRule::Parse("0.2.40, 0.3.0", &error);
    ASSERT_TRUE(rule) << error;
    EXPECT_EQ(rule->Supports("0.3.0"), true);
    // The last number is compared as a number: 100 is above 40, though as text "100" sorts before
    // "40".
    EXPECT_EQ(rule->Supports("0.2.100"), true);
    // No listed version has the minor 0.1, so the answer is a plain no.
    EXPECT_EQ(rule->Supports("0.1.99"), false);
    // A version that is not three numbers gets no verdict at all, as opposed to the false above.
    EXPECT_FALSE(rule->Supports("0.2"));
    EXPECT_FALSE(rule->Supports("0.2.40.1"));
    EXPECT_FALSE(rule->Supports(""));
    // The trailing comma counts as an empty entry and spoils the whole rule.
    for (const char* bad : {"", "0.2", "0.2.x", "0.2.40,", "a.b.c"}) {
        EXPECT_FALSE(VersionRule::Parse(bad, &error)) << bad;
    }
}

TEST(PingTokenTest, IsSha1OfPrefixUserSeparatorAndRoomInLowerHex) {
    // Fixed digests pin the order of the joined parts and the lower-case hex, so a change to
    // either fails here even if the code still agrees with itself.
    EXPECT_EQ(PingToken("tessellon-ping-1", "abcdefgh12345678", "|room|", "123456"),
              "3ef5fe44e717395acd7ca225e341ef641788c93f");
    EXPECT_EQ(PingToken("ABCDEFGHIJKLMNOP", "user0001", "SEP123", "654321"),
              "4542c9455c9416da1de3fd16e155620405c1da6f");
    EXPECT_NE(PingToken("tessellon-ping-1", "abcdefgh12345678", "|room|", "123457"),
              PingToken("tessellon-ping-1", "abcdefgh12345678", "|room|", "123456"));
    EXPECT_TRUE(TokensEqual("abc", "abc"));
    EXPECT_FALSE(TokensEqual("abc", "abd"));
    EXPECT_FALSE(TokensEqual("abc", "ab"));
}

TEST(RoomAnswerCacheTest, HandsOutAnAnswerOnlyForItsRevisionAndKeepsToItsBudget) {
    // Three bodies of 1000 bytes make exactly 3000, yet the third Store below must push one out.
    // The cache therefore has to count more than the bodies or stop short of a full budget.
    RoomAnswerCache cache(3000);
    cache.Store("111111", 4, std::make_shared<const RoomAnswer>(std::string(1000, 'a')));
    EXPECT_TRUE(cache.Find("111111", 4));
    // The room is held, but a request for another revision must miss and not get the older answer.
    EXPECT_FALSE(cache.Find("111111", 5));
    EXPECT_FALSE(cache.Find("222222", 4));
    // An older answer never replaces a newer one.
    cache.Store("111111", 3, std::make_shared<const RoomAnswer>(std::string(10, 'o')));
    EXPECT_EQ(cache.Find("111111", 4)->Json().size(), 1000u);

    cache.Store("222222", 1, std::make_shared<const RoomAnswer>(std::string(1000, 'b')));
    cache.Find("111111", 4);  // the first room is now the more recently used one
    cache.Store("333333", 1, std::make_shared<const RoomAnswer>(std::string(1000, 'c')));
    EXPECT_TRUE(cache.Find("111111", 4));
    EXPECT_FALSE(cache.Find("222222", 1));
    EXPECT_TRUE(cache.Find("333333", 1));
    // The hint is asked for by room alone, with no revision.
    EXPECT_EQ(cache.SizeHint("333333"), 1000u);

    const auto answer = cache.Find("111111", 4);
    // These two bytes open every gzip stream.
    EXPECT_EQ(answer->Gzip().substr(0, 2), "\x1f\x8b");
}

TEST(GzipTest, AcceptEncodingIsReadWithItsWeights) {
    // A weight of zero refuses gzip however it is written, "*" stands for it, and a coding must
    // match as a whole word, so "xgzip" does not count. Spaces around the semicolon are allowed.
    const std::map<std::string, bool> cases = {
        {"gzip", true},      {"br, gzip, deflate", true},  {"gzip;q=0.5", true}, {"*", true},
        {"gzip;q=0", false}, {"gzip;q=0.0", false},        {"identity", false},  {"", false},
        {"xgzip", false},    {"deflate, gzip ; q=1", true}};
    for (const auto& [header, accepted] : cases) {
        EXPECT_EQ(AcceptsGzip(header), accepted) << header;
    }
}

}  // namespace
}  // namespace tessellon
