#include "platform/engine/hook_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessellon {
namespace {

// Stand-ins for three component types: the list only compares these functions, never calls them
// here (the scene tests call them).
void RunA(HookList&, size_t&, size_t) {}
void RunB(HookList&, size_t&, size_t) {}
void RunC(HookList&, size_t&, size_t) {}
const HookList::Hook Kinds[] = {{&RunA, nullptr}, {&RunB, nullptr}, {&RunC, nullptr}};

// The runs must cover every slot in order; a run of one type holds only that type and is long;
// no stretch of one type as long as a run of its own is left among the mixed ones.
void CheckRuns(const HookList& list, const std::vector<int>& kinds, const std::string& what) {
    size_t next = 0;
    for (const HookList::Run& run : list.runs()) {
        ASSERT_EQ(run.begin, next) << what;
        ASSERT_LT(run.begin, run.end) << what;
        next = run.end;
        if (run.run) {
            ASSERT_GE(run.end - run.begin, HookList::LongRun) << what;
            for (size_t s = run.begin; s < run.end; ++s)
                ASSERT_EQ(Kinds[kinds[s]].run, run.run) << what << " slot " << s;
        } else {
            uint32_t same = 0;
            for (size_t s = run.begin; s < run.end; ++s) {
                same = s > run.begin && kinds[s] == kinds[s - 1] ? same + 1 : 1;
                ASSERT_LT(same, HookList::LongRun) << what << " slot " << s;
            }
        }
    }
    ASSERT_EQ(next, list.size()) << what;
}

TEST(HookListTest, RunsCoverTheSlotsAndGiveLongStretchesOfOneTypeTheirOwnRun) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> stretches;  // kind, count
    } cases[] = {
        {"one type", {{0, 30}}},
        {"alternating", {{0, 1}, {1, 1}, {0, 1}, {1, 1}, {2, 1}, {0, 1}}},
        {"just short", {{0, 7}, {1, 7}, {0, 7}}},
        {"just long", {{1, 2}, {0, 8}, {1, 8}, {2, 1}}},
        {"long between short", {{2, 3}, {0, 20}, {1, 3}, {0, 9}, {2, 1}, {1, 12}}},
    };
    Component* fake = reinterpret_cast<Component*>(alignof(std::max_align_t));
    for (const Case& c : cases) {
        HookList list;
        std::vector<int> kinds;
        for (const auto& [kind, count] : c.stretches) {
            for (int i = 0; i < count; ++i) {
                EXPECT_EQ(list.Add(fake, Kinds[kind]), kinds.size());
                kinds.push_back(kind);
                CheckRuns(list, kinds, c.name);
            }
        }
        // Thinned out (every third slot and the middle of every long stretch), then compacted.
        std::vector<int> survivors;
        std::vector<size_t> moves;
        for (size_t s = 0; s < kinds.size(); ++s) {
            if (s % 3 == 1 || (s > 10 && s < 14)) {
                list.Remove(s);
                EXPECT_FALSE(list.due(s));
            } else {
                list.SetDue(s, s % 2 == 0);
                survivors.push_back(kinds[s]);
            }
        }
        list.Compact([&](Component&, size_t slot) { moves.push_back(slot); });
        EXPECT_EQ(list.size(), survivors.size()) << c.name;
        EXPECT_EQ(list.freeSlots(), 0u);
        CheckRuns(list, survivors, std::string(c.name) + " compacted");
        for (size_t i = 1; i < moves.size(); ++i) EXPECT_LT(moves[i - 1], moves[i]);
    }
}

}  // namespace
}  // namespace tessellon
