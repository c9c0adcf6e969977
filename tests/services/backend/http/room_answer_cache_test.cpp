// The kept room answers: a room followed through its committed changes answers exactly what
// a fresh build from its records would, as text and gunzipped.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "services/backend/http/gzip_body.h"
#include "services/backend/http/room_answer_cache.h"
#include "services/backend/storage/brick_json.h"
#include "tests/services/backend/http/backend_http_fixture.h"

namespace tessellon {
namespace {

using testing::Gunzip;

const std::string Room = "123456";
const std::string Owner = "01234567";

std::string Uuid(int n) {
    char text[37];
    std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", n * 2654435761u, n);
    return text;
}

// A brick record whose length varies with `version`, so that replacing it moves the text.
std::string Record(const std::string& uuid, int version) {
    BrickValues brick;
    brick.uuid = uuid;
    brick.type = version % 3 == 0 ? "2x2" : "1x1_round_plate";
    brick.posX = static_cast<float>(version) * 0.1f;
    brick.posY = -0.0f;
    brick.color = version * 7919;
    std::string record;
    AppendBrickRecordJson(record, brick);
    return record;
}

// What a fresh build of the room gives: every record in uuid order.
std::string FreshAnswer(const std::map<std::string, std::string>& room) {
    FetchAnswerWriter writer;
    for (const auto& [uuid, record] : room) {
        writer.AddRecord(record);
    }
    return writer.Finish(Owner);
}

RoomAnswerCache::RecordSource SourceOf(const std::map<std::string, std::string>& room) {
    return [&room](const std::function<void(std::string_view)>& add) {
        for (const auto& [uuid, record] : room) {
            add(record);
        }
    };
}

TEST(RoomAnswerCacheTest, FollowedRoomAnswersWhatAFreshBuildWouldAfterAnySequenceOfChanges) {
    std::mt19937 random(20261225);
    std::map<std::string, std::string> room;
    for (int i = 0; i < 3000; ++i) {  // several blocks
        room[Uuid(i)] = Record(Uuid(i), i);
    }
    RoomAnswerCache cache;
    std::int64_t revision = 7;
    ASSERT_EQ(cache.Build(Room, revision, Owner, SourceOf(room))->Json(), FreshAnswer(room));
    ASSERT_TRUE(cache.Follows(Room));

    // Answers held (as by a download still being sent) while later changes come in; their
    // compressed forms are only asked for at the end.
    std::vector<std::pair<std::shared_ptr<const RoomAnswer>, std::string>> held;
    int next = 3000;
    // Rounds of mixed changes, then rounds that empty most of the room (blocks shrink, join
    // and vanish), then rounds that fill its end again (blocks grow and split).
    for (int round = 0; round < 60; ++round) {
        std::vector<std::string> texts;
        std::vector<std::pair<std::string, std::string>> edits;  // uuid, record ("" removes)
        const int count = (round < 40 ? 1 : 60) + static_cast<int>(random() % 60);
        for (int k = 0; k < count; ++k) {
            const int kind = round < 20   ? static_cast<int>(random() % 4)
                             : round < 40 ? (random() % 10 < 9 ? 2 : 0)
                                          : 0;
            std::string uuid;
            if (round >= 40) {
                uuid = "ffff" + Uuid(next++).substr(4);  // new bricks after all: blocks split
            } else if (kind == 0 || room.empty()) {
                uuid = Uuid(next++);  // a new brick, anywhere in the order
            } else {
                auto it = room.begin();
                std::advance(it, static_cast<long>(random() % room.size()));
                uuid = it->first;
            }
            if (kind == 3) {
                edits.emplace_back(Uuid(next++), "");  // the removal of a brick never stored
            } else if (kind == 2 && room.contains(uuid)) {
                edits.emplace_back(uuid, "");
                room.erase(uuid);
            } else {
                const int version = static_cast<int>(random() % 1000);
                edits.emplace_back(uuid, Record(uuid, version));
                room[uuid] = edits.back().second;
            }
        }
        if (round >= 20 && round < 40) {
            // Most of the room goes, in runs, so whole blocks empty.
            for (int k = 0; k < 150 && !room.empty(); ++k) {
                edits.emplace_back(room.begin()->first, "");
                room.erase(room.begin());
            }
        }
        std::vector<RoomRecordEdit> view;
        for (const auto& [uuid, record] : edits) {
            view.push_back({uuid, record});
        }
        cache.Follow(Room, ++revision, view);
        const auto answer = cache.Find(Room, revision);
        ASSERT_TRUE(answer) << "round " << round;
        const std::string fresh = FreshAnswer(room);
        ASSERT_EQ(answer->Size(), fresh.size()) << "round " << round;
        if (round % 3 == 0) {
            held.emplace_back(answer, fresh);
            continue;
        }
        std::string joined;
        for (std::string_view piece : answer->Pieces()) joined += piece;
        ASSERT_EQ(joined, fresh) << "round " << round;
        ASSERT_EQ(answer->Json(), fresh) << "round " << round;
        ASSERT_EQ(Gunzip(answer->Gzip()), fresh) << "round " << round;
    }
    for (const auto& [answer, fresh] : held) {
        EXPECT_EQ(answer->Json(), fresh);
        EXPECT_EQ(Gunzip(answer->Gzip()), fresh);
    }
}

TEST(RoomAnswerCacheTest, FollowsOnlyTheNextRevisionAndDropsARoomThatMissedOne) {
    const std::map<std::string, std::string> room = {{Uuid(1), Record(Uuid(1), 1)},
                                                     {Uuid(2), Record(Uuid(2), 2)}};
    const std::string added = Record(Uuid(3), 3);
    const std::vector<RoomRecordEdit> edits = {{Uuid(3), added}};
    struct Case {
        const char* what;
        std::int64_t followAt;
        bool kept;        // an answer is still found at the room's revision afterwards
        bool holdsAdded;  // and it holds the new brick
    };
    const Case cases[] = {
        {"the next revision is taken on", 11, true, true},
        {"a revision already held is left alone", 10, true, false},
        {"an older revision is left alone", 9, true, false},
        {"a gap means a change made elsewhere", 12, false, false},
    };
    for (const Case& c : cases) {
        RoomAnswerCache cache;
        cache.Build(Room, 10, Owner, SourceOf(room));
        cache.Follow(Room, c.followAt, edits);
        const std::int64_t now = std::max<std::int64_t>(10, c.followAt);
        const auto answer = cache.Find(Room, now);
        ASSERT_EQ(answer != nullptr, c.kept) << c.what;
        EXPECT_EQ(cache.Follows(Room), c.kept) << c.what;
        if (answer) {
            EXPECT_EQ(answer->Json().find(added) != std::string::npos, c.holdsAdded) << c.what;
        }
    }

    // A lock change moves the revision without touching the bricks: the same answer serves.
    RoomAnswerCache cache;
    const auto built = cache.Build(Room, 10, Owner, SourceOf(room));
    cache.Follow(Room, 11, {});
    EXPECT_EQ(cache.Find(Room, 11), built);

    // A room kept as one text, or not kept at all, is not followed.
    cache.Store("222222", 4, std::make_shared<const RoomAnswer>(FreshAnswer(room)));
    EXPECT_FALSE(cache.Follows("222222"));
    cache.Follow("222222", 5, edits);
    EXPECT_FALSE(cache.Find("222222", 4));
    EXPECT_FALSE(cache.Find("222222", 5));
    EXPECT_FALSE(cache.Follows("333333"));
}

TEST(RoomAnswerCacheTest, RecordsThatCannotBeFollowedAreAnsweredAsRead) {
    // Out of uuid order, or not starting with the uuid: answered as the text read, in the
    // order read, and not followed.
    const std::vector<std::vector<std::string>> rooms = {
        {Record(Uuid(5), 1), Record(Uuid(6), 2), Record("00000000-0000-4000-8000-000000000000", 3)},
        {Record(Uuid(5), 1), "{\"type\":\"2x2\",\"uuid\":\"x\"}", Record(Uuid(7), 2)},
        {"{}"},
    };
    for (const auto& records : rooms) {
        FetchAnswerWriter writer;
        for (const std::string& record : records) {
            writer.AddRecord(record);
        }
        const std::string expected = writer.Finish(Owner);
        RoomAnswerCache cache;
        const auto answer =
            cache.Build(Room, 3, Owner, [&](const std::function<void(std::string_view)>& add) {
                for (const std::string& record : records) {
                    add(record);
                }
            });
        EXPECT_EQ(answer->Json(), expected);
        EXPECT_EQ(Gunzip(answer->Gzip()), expected);
        EXPECT_EQ(cache.Find(Room, 3), answer);
        EXPECT_FALSE(cache.Follows(Room));
    }
}

TEST(GzipTest, PiecesCompressedApartJoinIntoOneStream) {
    const std::vector<std::string> texts = {"{\"bricks\":[", std::string(100000, 'x'), ",", "",
                                            "tail\x01\xff"};
    std::vector<GzipPiece> pieces;
    std::string whole;
    for (const std::string& text : texts) {
        pieces.push_back(CompressPiece(text, 1));
        whole += text;
    }
    std::vector<const GzipPiece*> order;
    for (const GzipPiece& piece : pieces) {
        order.push_back(&piece);
    }
    EXPECT_EQ(Gunzip(JoinGzipPieces(order)), whole);
    EXPECT_EQ(Gunzip(JoinGzipPieces({})), "");
}

}  // namespace
}  // namespace tessellon
