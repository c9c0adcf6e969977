// Behaviour every key-value store shares, run against each implementation.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/storage/memory_key_value_store.h"
#include "platform/storage/sqlite_key_value_store.h"
#include "temp_folder.h"

namespace tessellon {
namespace {

// Floats are compared by bit pattern because == calls -0.0f and 0.0f equal, though their bits are
// 0x80000000 and 0. memcpy reads the bits without breaking the aliasing rules.
std::uint32_t Bits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

class MemoryStoreMaker {
public:
    std::unique_ptr<KeyValueStore> Make() { return std::make_unique<MemoryKeyValueStore>(); }
    // A memory store has nothing to reopen: the same object stands for it.
    static constexpr bool Persists = false;
};

// Each Make opens the same file in the maker's own folder, so a second call sees what the first
// store saved.
class SqliteStoreMaker {
public:
    std::unique_ptr<KeyValueStore> Make() {
        auto opened = SqliteKeyValueStore::Open(_folder.Path() / "store.sqlite");
        // A failed open is recorded with its error text, and the null store is still returned to
        // the caller.
        EXPECT_NE(opened.store, nullptr) << opened.error;
        return std::move(opened.store);
    }
    static constexpr bool Persists = true;

private:
    TempFolder _folder;
};

// googletest builds a new fixture for each test, so each starts with its own maker and store.
template <class Maker>
class KeyValueStoreTest : public ::testing::Test {
protected:
    void SetUp() override { store = maker.Make(); }

    // Saves and, for a store on disk, opens the file again, so that every check below also
    // covers what was written.
    void SaveAndReopen() {
        ASSERT_TRUE(store->Save());
        if constexpr (Maker::Persists) {
            // The old store must go before Make runs: plain assignment would open the file a
            // second time while the first store still held it.
            store.reset();
            store = maker.Make();
            ASSERT_NE(store, nullptr);
        }
    }

    // Declared before the store so that it is destroyed after it: the store is gone before the
    // maker's folder is.
    Maker maker;
    std::unique_ptr<KeyValueStore> store;
};

using Makers = ::testing::Types<MemoryStoreMaker, SqliteStoreMaker>;
// Every TYPED_TEST below runs once per maker. The fixture is a dependent base there, hence the
// this-> before its members.
TYPED_TEST_SUITE(KeyValueStoreTest, Makers);

TYPED_TEST(KeyValueStoreTest, MissingKeysReadAsTheDefault) {
    KeyValueStore& kv = *this->store;
    EXPECT_FALSE(kv.HasKey("nickname"));
    EXPECT_EQ(kv.GetInt("render_distance"), 0);
    EXPECT_EQ(kv.GetInt("render_distance", 10), 10);
    EXPECT_EQ(kv.GetFloat("music_volume"), 0.0f);
    EXPECT_EQ(kv.GetFloat("music_volume", 0.05f), 0.05f);
    EXPECT_EQ(kv.GetString("nickname"), "");
    EXPECT_EQ(kv.GetString("nickname", "guest"), "guest");
}

TYPED_TEST(KeyValueStoreTest, ValuesReadBackExactlyAsWritten) {
    // Values that a careless round trip would change: 0.05f and 0.1f suffer in short decimal text,
    // -0.0f can lose its sign, and the others sit at the ends of the float range.
    const float floats[] = {0.05f,
                            0.1f,
                            -0.0f,
                            FLT_MAX,
                            -FLT_MAX,
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::infinity()};
    for (std::size_t i = 0; i < std::size(floats); ++i) {
        this->store->SetFloat("float" + std::to_string(i), floats[i]);
    }
    // Kept out of the array because only being NaN is checked, not its exact bits.
    this->store->SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
    this->store->SetInt("min", std::numeric_limits<int>::min());
    this->store->SetInt("max", std::numeric_limits<int>::max());
    this->store->SetInt("primary_avatar_color", -14902533);
    this->store->SetString("recent_rooms", "123456,654321");
    this->store->SetString("empty", "");
    // The length 4 is needed: without it the string would end at the zero byte and hold just "a".
    this->store->SetString("binary", std::string("a\0b\xFF", 4));
    this->store->SetString("caf\xC3\xA9", "\xF0\x9F\x98\x80");
    // A key with a quote and SQL in it must be stored as plain data. The empty key below is a key
    // like any other.
    this->store->SetString("'; DROP TABLE entries; --", "still a key");
    this->store->SetInt("", 7);
    this->SaveAndReopen();

    KeyValueStore& kv = *this->store;
    for (std::size_t i = 0; i < std::size(floats); ++i) {
        EXPECT_EQ(Bits(kv.GetFloat("float" + std::to_string(i))), Bits(floats[i])) << i;
    }
    EXPECT_TRUE(std::isnan(kv.GetFloat("nan")));
    EXPECT_EQ(kv.GetInt("min"), std::numeric_limits<int>::min());
    EXPECT_EQ(kv.GetInt("max"), std::numeric_limits<int>::max());
    EXPECT_EQ(kv.GetInt("primary_avatar_color"), -14902533);
    EXPECT_EQ(kv.GetString("recent_rooms"), "123456,654321");
    // A stored empty string is not a missing key: HasKey is true and the default is not returned.
    EXPECT_TRUE(kv.HasKey("empty"));
    EXPECT_EQ(kv.GetString("empty", "default"), "");
    EXPECT_EQ(kv.GetString("binary"), std::string("a\0b\xFF", 4));
    EXPECT_EQ(kv.GetString("caf\xC3\xA9"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(kv.GetString("'; DROP TABLE entries; --"), "still a key");
    EXPECT_EQ(kv.GetInt(""), 7);
}

// Getters do not convert: the int 2 is not read as 2.0f, nor the text "1" as 1. The defaults
// differ from the stored values, so a conversion would show.
TYPED_TEST(KeyValueStoreTest, AValueOfAnotherTypeReadsAsTheDefault) {
    this->store->SetInt("as_int", 2);
    this->store->SetFloat("as_float", 0.5f);
    this->store->SetString("as_text", "1");
    // Setting a key again replaces its type too.
    this->store->SetString("retyped", "x");
    this->store->SetInt("retyped", 5);
    this->SaveAndReopen();

    KeyValueStore& kv = *this->store;
    EXPECT_EQ(kv.GetFloat("as_int", -1.0f), -1.0f);
    EXPECT_EQ(kv.GetString("as_int", "d"), "d");
    EXPECT_EQ(kv.GetInt("as_float", -1), -1);
    EXPECT_EQ(kv.GetString("as_float", "d"), "d");
    EXPECT_EQ(kv.GetInt("as_text", -1), -1);
    EXPECT_EQ(kv.GetFloat("as_text", -1.0f), -1.0f);
    // A type mismatch hides the value from the getter, but the key still exists.
    EXPECT_TRUE(kv.HasKey("as_text"));
    EXPECT_EQ(kv.GetInt("retyped"), 5);
    EXPECT_EQ(kv.GetString("retyped", "d"), "d");
}

TYPED_TEST(KeyValueStoreTest, DeletingKeys) {
    this->store->SetInt("a", 1);
    this->store->SetInt("b", 2);
    this->SaveAndReopen();
    // "a" has already been saved, so the deletion must reach the file too, or reopening would
    // bring it back. Deleting an absent key changes nothing.
    this->store->DeleteKey("a");
    this->store->DeleteKey("never-there");
    this->SaveAndReopen();
    EXPECT_FALSE(this->store->HasKey("a"));
    EXPECT_EQ(this->store->GetInt("a", -1), -1);
    EXPECT_EQ(this->store->GetInt("b"), 2);

    // Deleted and set again before a save: the new value wins.
    this->store->DeleteKey("b");
    this->store->SetInt("b", 3);
    this->SaveAndReopen();
    EXPECT_EQ(this->store->GetInt("b"), 3);

    // "c" has not been saved while "b" has, so DeleteAll must drop both kinds. "after" is set
    // later and must survive the same save.
    this->store->SetInt("c", 4);
    this->store->DeleteAll();
    this->store->SetString("after", "kept");
    // Checked before the save as well as after it, since reads must reflect DeleteAll at once.
    EXPECT_FALSE(this->store->HasKey("b"));
    EXPECT_FALSE(this->store->HasKey("c"));
    this->SaveAndReopen();
    EXPECT_FALSE(this->store->HasKey("b"));
    EXPECT_FALSE(this->store->HasKey("c"));
    EXPECT_EQ(this->store->GetString("after"), "kept");
}

}  // namespace
}  // namespace tessellon
