#pragma once

#include <string>
#include <string_view>

namespace tessellon {

// The device's persistent key-value store: integers, 32-bit floats and texts under text keys,
// as a game engine offers it for player preferences.
//
// Each key holds one value of one type; setting a key replaces its value and its type. Reading
// a key that is missing, or that holds a value of another type, gives the default passed in.
// Writes are seen by reads at once; they are on disk only when Save has returned true, and then
// they survive the program being killed. Reads never touch the disk.
//
// Main thread only: the store is not safe to use from two threads.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    virtual int GetInt(std::string_view key, int defaultValue = 0) const = 0;
    virtual float GetFloat(std::string_view key, float defaultValue = 0.0f) const = 0;
    virtual std::string GetString(std::string_view key,
                                  std::string_view defaultValue = {}) const = 0;
    virtual void SetInt(std::string_view key, int value) = 0;
    virtual void SetFloat(std::string_view key, float value) = 0;
    virtual void SetString(std::string_view key, std::string_view value) = 0;

    // Whether the key holds a value of any type.
    virtual bool HasKey(std::string_view key) const = 0;
    virtual void DeleteKey(std::string_view key) = 0;
    virtual void DeleteAll() = 0;

    // Writes every change since the last successful Save to disk. False (and an error in the
    // log) when that failed; the changes are then kept and tried again by the next Save.
    virtual bool Save() = 0;
};

}  // namespace tessellon
