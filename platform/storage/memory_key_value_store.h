#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "platform/storage/key_value_store.h"

namespace tessellon {

// A key-value store that lives in memory only: for tests, and as the stand-in when the store
// on disk cannot be opened. Save does nothing and succeeds. It is also the read cache of the
// store on disk.
class MemoryKeyValueStore final : public KeyValueStore {
public:
    using Value = std::variant<int, float, std::string>;

    int GetInt(std::string_view key, int defaultValue = 0) const override;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const override;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const override;
    void SetInt(std::string_view key, int value) override;
    void SetFloat(std::string_view key, float value) override;
    void SetString(std::string_view key, std::string_view value) override;
    bool HasKey(std::string_view key) const override;
    void DeleteKey(std::string_view key) override;
    void DeleteAll() override;
    bool Save() override { return true; }

    // The value under key, or null; valid until the key is next changed.
    const Value* Find(std::string_view key) const;
    void Set(std::string_view key, Value value);
    std::size_t Size() const { return _values.size(); }

private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };
    template <class T>
    T Get(std::string_view key, T defaultValue) const;

    std::unordered_map<std::string, Value, KeyHash, std::equal_to<>> _values;
};

}  // namespace tessellon
