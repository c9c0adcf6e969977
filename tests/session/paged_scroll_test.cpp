/*
 * Checks how a list is split into pages and how a brick count is turned into text. The paging
 * tests work on a real list object with twelve rows and read the result from which rows are active
 * and which buttons can be pressed. The brick text is a static function, tested from a table
 * without a scene.
 */
#include "session/paged_scroll.h"
#include "session/recent_rooms_manager.h"

#include <gtest/gtest.h>

#include "platform/engine/scene.h"
#include "platform/ui/widgets.h"

namespace tessellon {
namespace {

class PagedScrollTest : public ::testing::Test {
protected:
    // Twelve rows are more than the ten the first test counts, so the last page has surplus rows
    // that must stay hidden.
    PagedScrollTest() {
        list = scene.CreateGameObject("List");
        for (int i = 0; i < 12; ++i)
            scene.CreateGameObject("Row" + std::to_string(i), &list->transform());
        scroll = list->AddComponent<PagedScroll>();
        scroll->list = list;
        scroll->itemsPerPage = 4;
        scroll->upButton = scene.CreateGameObject("Up")->AddComponent<Button>();
        scroll->downButton = scene.CreateGameObject("Down")->AddComponent<Button>();
    }
    // One character a row, row 0 first: "000011110000" is the second page of four.
    std::string Shown() const {
        std::string shown;
        for (Transform* row : list->transform().children())
            shown += row->gameObject().activeSelf() ? "1" : "0";
        return shown;
    }
    bool Up() const { return scroll->upButton->interactable; }
    bool Down() const { return scroll->downButton->interactable; }

    Scene scene;
    GameObject* list = nullptr;
    PagedScroll* scroll = nullptr;
};

TEST_F(PagedScrollTest, TenRowsOfFourMakeThreePages) {
    scroll->SetFixedElementCount(10);
    // Pages count from 0: ten rows at four a page need three pages, so the last is 2.
    EXPECT_EQ(scroll->lastPage(), 2);
    EXPECT_EQ(Shown(), "111100000000");
    EXPECT_FALSE(Up());
    EXPECT_TRUE(Down());
    scroll->PageDown();
    EXPECT_EQ(Shown(), "000011110000");
    EXPECT_TRUE(Up());
    EXPECT_TRUE(Down());
    scroll->PageDown();
    EXPECT_EQ(Shown(), "000000001100") << "rows 8 and 9; rows past the count stay hidden";
    EXPECT_FALSE(Down());
    scroll->PageDown();
    EXPECT_EQ(scroll->page(), 2) << "no page past the last";
    scroll->PageUp();
    scroll->PageUp();
    // The third call comes when page 0 is already showing and must change nothing.
    scroll->PageUp();
    EXPECT_EQ(scroll->page(), 0);
    EXPECT_EQ(Shown(), "111100000000");
    scroll->DisableButtons();
    EXPECT_FALSE(Up());
    EXPECT_FALSE(Down());
}

TEST_F(PagedScrollTest, CountsEveryChildWithoutAFixedCountAndNoneWhenEmpty) {
    scene.Frame(1.0f / 72);  // Start
    EXPECT_EQ(scroll->elementCount(), 12);
    EXPECT_EQ(scroll->lastPage(), 2);
    EXPECT_TRUE(Down());
    // A fixed count of zero means no rows, not a return to counting the children, and the last
    // page stays 0 instead of going to -1.
    scroll->SetFixedElementCount(0);
    EXPECT_EQ(scroll->lastPage(), 0);
    EXPECT_EQ(Shown(), "000000000000");
    EXPECT_FALSE(Up());
    EXPECT_FALSE(Down());
    // A page size of zero cannot be divided by, so it needs a case of its own.
    scroll->itemsPerPage = 0;
    scroll->SetFixedElementCount(5);
    EXPECT_EQ(scroll->lastPage(), 0) << "no page size, one page";
}

TEST(BrickStringTest, CountsReadAsWholeNumbers) {
    // big is one more than a signed 32-bit number can hold and reads as 0. half is not cut to 12
    // but rejected whole, while a negative count keeps its sign.
    const std::string one = "1", many = "1234", million = "1000000", zero = "0", empty,
                      letters = "abc", big = "2147483648", half = "12.5", negative = "-4";
    struct Case {
        const std::string* count;
        const char* text;
    };
    const Case cases[] = {{nullptr, "0 bricks"},   {&empty, "0 bricks"},
                          {&zero, "0 bricks"},     {&one, "1 brick"},
                          {&many, "1,234 bricks"}, {&million, "1,000,000 bricks"},
                          {&letters, "0 bricks"},  {&big, "0 bricks"},
                          {&half, "0 bricks"},     {&negative, "-4 bricks"}};
    for (const Case& c : cases)
        EXPECT_EQ(RecentRoomsManager::BrickString(c.count), c.text)
            << (c.count ? *c.count : "none");
}

}  // namespace
}  // namespace tessellon
