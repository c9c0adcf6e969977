#pragma once

#include <string>
#include <string_view>

#include "services/backend/storage/storage_types.h"

namespace tessellon {

// Writes the fetch-bricks answer, {"bricks":[...],"ownerShortIdPrefix":"..."}, with every
// record in the client's field order and its floats in their shortest round-trip form.
// Stored bricks always come back with usingNewColor and usingHeadStuff true.
class FetchAnswerWriter {
public:
    // expectedBytes: room to reserve up front (a room's previous answer size is a good guess).
    explicit FetchAnswerWriter(std::size_t expectedBytes = 0);
    void Add(const BrickValues& brick);
    // Adds a record already in its JSON text (see AppendBrickRecordJson).
    void AddRecord(std::string_view recordJson);
    // Closes the array and returns the whole JSON text.
    std::string Finish(std::string_view ownerShortId);

private:
    std::string _out;
    bool _first = true;
};

// One brick record as the client reads it, in the engine writer's field order.
void AppendBrickRecordJson(std::string& out, const BrickValues& brick);

// A JSON string literal with quotes, escaping what JSON requires.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace tessellon
