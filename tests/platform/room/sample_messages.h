#pragma once

// Sample bodies for every message of the room protocol, made through the messages' own Fields,
// so that a new message (or a new field) gets samples without a line of test code.

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/room/protocol/room_protocol.h"

namespace tessellon::testing {

// A third visitor beside the writer and the reader: it fills every field it is handed with a
// value that changes from field to field. The variant picks which enum values, flags and list
// lengths go in, and variant 0 sets every integer to zero; so some variants break a rule that
// ties fields together (a scene model with a slot). The filler sees the same Check calls as
// the reader and keeps the first that its own values break in `broken`: a sample the reader
// must refuse with that very reason.
class SampleFiller {
public:
    explicit SampleFiller(int variant) : _variant(variant) {}

    WireLimits limits;
    const char* broken = nullptr;

    template <WireScalar T>
    void operator()(T& value) {
        if constexpr (std::is_integral_v<T>) {
            value = static_cast<T>(_variant == 0 ? 0 : _counter++);
        } else if constexpr (std::is_floating_point_v<T>) {
            value = static_cast<T>(Next() * 0.5 + 0.25);
        } else if constexpr (std::same_as<T, glm::vec3>) {
            value = {Small(), Small(), Small()};
        } else {
            value = glm::quat(Small(), Small(), Small(), Small());
        }
    }
    template <WireRecord<SampleFiller> T>
    void operator()(T& record) {
        record.Fields(*this);
    }
    void Flag(bool& value, const char*) { value = (_variant + _picks++) % 2 == 1; }
    template <class E>
    void Enum(E& value, bool (*valid)(std::uint8_t), const char*) {
        std::vector<std::uint8_t> choices;
        for (int raw = 0; raw < 256; ++raw) {
            if (valid(static_cast<std::uint8_t>(raw)))
                choices.push_back(static_cast<std::uint8_t>(raw));
        }
        value =
            static_cast<E>(choices[static_cast<std::size_t>(_variant + _picks++) % choices.size()]);
    }
    void Bits(std::uint8_t& bits, std::uint8_t known, const char*) {
        bits = static_cast<std::uint8_t>(known & (0x5A >> (_variant % 4)));
    }
    void Text(std::string& text, std::size_t maxBytes) {
        text = "sample-\xC3\xA9-" + std::to_string(Next());
        if (text.size() > maxBytes) text.resize(maxBytes);
    }
    void Bytes(std::vector<std::uint8_t>& bytes, std::size_t maxBytes) {
        bytes.clear();
        for (int i = 0; i < 5 && bytes.size() < maxBytes; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(Next() * 37));
        }
    }
    template <class T>
    void List(std::vector<T>& items, std::size_t max, const char* why) {
        List(items, max, why, [this](T& item) { (*this)(item); });
    }
    template <class T, class Each>
    void List(std::vector<T>& items, std::size_t max, const char*, Each&& each) {
        items.assign(std::min<std::size_t>(max, 1 + static_cast<std::size_t>(_variant % 2)), T{});
        for (T& item : items) each(item);
    }
    void Value(PropertyValue& value, PropertyType type) {
        switch (type) {
            case PropertyType::Bool:
                value = Next() % 2 == 1;
                break;
            case PropertyType::Int:
                value = static_cast<std::int32_t>(-1000 * Next());
                break;
            case PropertyType::Float:
                value = Small();
                break;
            case PropertyType::Text:
                value = "value \xE2\x9C\x93 " + std::to_string(Next());
                break;
            case PropertyType::Vector:
                value = glm::vec3(Small(), -Small(), Small());
                break;
            case PropertyType::Quaternion:
                value = glm::quat(Small(), Small(), -Small(), Small());
                break;
        }
    }
    void Check(bool ok, const char* why) {
        if (!ok && broken == nullptr) broken = why;
    }

private:
    int Next() { return ++_counter; }
    float Small() { return 0.125f * static_cast<float>(Next() % 16 + 1); }

    int _variant;
    int _counter = 0;
    int _picks = 0;
};

inline constexpr int SampleVariants = 4;

template <class Body>
struct Sample {
    Body body;
    // The reason the reader must refuse it, or null when it must decode it as it is.
    const char* broken = nullptr;
};

template <class Body>
Sample<Body> MakeSample(int variant) {
    SampleFiller filler(variant);
    Sample<Body> sample;
    sample.body.Fields(filler);
    sample.broken = filler.broken;
    return sample;
}

// Calls f(row) for every row of a message table; row.Kind and the row's Body are compile-time.
template <class Table, class F>
void ForEachMessage(const Table& table, F&& f) {
    std::apply([&](const auto&... rows) { (f(rows), ...); }, table);
}

template <class F>
void ForEveryMessage(F&& f) {
    ForEachMessage(ClientMessages, f);
    ForEachMessage(ServerMessages, f);
}

// The first sample of the row's kind that breaks no rule, encoded with its kind byte.
template <class Row>
std::vector<std::uint8_t> EncodedSample(const Row&) {
    for (int variant = 0; variant < SampleVariants; ++variant) {
        const auto sample = MakeSample<typename Row::Body>(variant);
        if (sample.broken == nullptr) return Encode<Row::Kind>(sample.body);
    }
    return {};
}

}  // namespace tessellon::testing
