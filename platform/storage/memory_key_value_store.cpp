/*
 * Keeps typed values in a hash map and answers reads from it. The typed getters go through Get,
 * which looks the key up with Find and then checks the type; the typed setters go through Set,
 * which replaces the whole variant, so the type changes with the value.
 */
#include "platform/storage/memory_key_value_store.h"

namespace tessellon {

template <class T>
T MemoryKeyValueStore::Get(std::string_view key, T defaultValue) const {
    const Value* value = Find(key);
    if (value == nullptr) {
        return defaultValue;
    }
    // get_if matches the exact type and converts nothing: after SetInt("a", 3), GetFloat("a",
    // 1.0f) gives 1.0f.
    const T* typed = std::get_if<T>(value);
    return typed != nullptr ? *typed : defaultValue;
}

int MemoryKeyValueStore::GetInt(std::string_view key, int defaultValue) const {
    return Get<int>(key, defaultValue);
}

float MemoryKeyValueStore::GetFloat(std::string_view key, float defaultValue) const {
    return Get<float>(key, defaultValue);
}

std::string MemoryKeyValueStore::GetString(std::string_view key,
                                           std::string_view defaultValue) const {
    return Get<std::string>(key, std::string(defaultValue));
}

void MemoryKeyValueStore::SetInt(std::string_view key, int value) {
    Set(key, value);
}

void MemoryKeyValueStore::SetFloat(std::string_view key, float value) {
    Set(key, value);
}

void MemoryKeyValueStore::SetString(std::string_view key, std::string_view value) {
    // The string is made explicitly because a string_view does not convert to one implicitly.
    Set(key, std::string(value));
}

bool MemoryKeyValueStore::HasKey(std::string_view key) const {
    return Find(key) != nullptr;
}

void MemoryKeyValueStore::DeleteKey(std::string_view key) {
    // Finding first lets the string_view be used as it is, without building a std::string for the
    // lookup; a missing key is left alone.
    if (auto it = _values.find(key); it != _values.end()) {
        _values.erase(it);
    }
}

void MemoryKeyValueStore::DeleteAll() {
    _values.clear();
}

const MemoryKeyValueStore::Value* MemoryKeyValueStore::Find(std::string_view key) const {
    const auto it = _values.find(key);
    // The address stays good while other keys are added, since unordered_map does not move its
    // elements when it rehashes.
    return it == _values.end() ? nullptr : &it->second;
}

void MemoryKeyValueStore::Set(std::string_view key, Value value) {
    if (auto it = _values.find(key); it != _values.end()) {
        it->second = std::move(value);
    } else {
        // The key is copied into a std::string here alone, when it is new to the map.
        _values.emplace(std::string(key), std::move(value));
    }
}

}  // namespace tessellon
