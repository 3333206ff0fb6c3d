/* Shape lists: growth, walking, appending, clearing and contour holders. */
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "mat/contour/mat_cont.h"
#include "mat/shape/mat_list.h"
#include "support/log_recorder.h"
#include "tov/tov_mem.h"

namespace {

// Drives the growable shape list through creating, adding, walking, appending and clearing, and
// compares its fields, its slots and the holder counts of its contours after each step. A contour
// shape in the list owns one holder of its contour block, so holder counts show whether adding,
// failing and clearing stay in balance. The fixture notes the number of live blocks before a test
// and demands the same number afterwards, so a test has to give back each buffer and contour it
// made. Refused calls are judged by status code and, in places, by the check text caught by the
// log recorder.
class ShapeList : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
        blocks_ = live_blocks();
    }
    void TearDown() override { EXPECT_EQ(live_blocks(), blocks_) << "leaked blocks"; }
    int blocks_ = 0;
};

// The x passed in serves as the shape's identity, which tests read back from ps.x after a walk.
// The record is zeroed first so that unused union bytes and padding compare equal under memcmp.
shape seg_shape(int x)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_SEG;
    s.s.seg.ps = {x, 0};
    s.s.seg.pe = {x, 100};
    return s;
}

// Only the pointer is stored and no holder is added here; the list adds its own when the shape
// goes in. The caller therefore still has to free the contour it created.
shape cont_shape(mat_cont_struc *c)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_CONT;
    s.s.cont = c;
    return s;
}

int holders(void *block)
{
    // Starts at -1, a count no test expects, so a lookup that leaves n alone cannot pass for a
    // real result.
    int n = -1;
    EXPECT_EQ(tov__mem_link_get(block, &n), 0);
    return n;
}

// Takes the shape by value so that a freshly built one can be passed, and hands the list the
// address of this copy.
int add(mat_list *list, shape s) { return mat__list_add_shape(list, &s); }

/* Every live shape in slot order. */
std::vector<shape> walk(mat_list *list)
{
    std::vector<shape> out;
    int serial = 0;
    // The serial is both cursor and end mark: it goes in as the slot to look from and comes back
    // as the next one, or as -1 when no live slot is left. On that last call the shape is not
    // used, hence the second test inside the loop.
    while (serial != -1) {
        shape s;
        EXPECT_EQ(mat__list_get_shape(list, &serial, &s), 0);
        if (serial != -1)
            out.push_back(s);
    }
    return out;
}

/* Empties the list and gives its buffer back. */
void dispose(mat_list *list)
{
    // Creating an already valid list clears it but keeps its buffer, so the buffer is freed
    // separately. Clearing must come first, because the slots hold the contour pointers whose
    // holders are given back.
    EXPECT_EQ(mat__list_create(list), 0);
    if (list->buffer != nullptr)
        tov__mem_free(list->buffer, 1, __FILE__, __LINE__);
    list->buffer = nullptr;
    list->capacity = 0;
}

TEST_F(ShapeList, CreateAndGrow)
{
    mat_list list;
    // Filled with junk so that creation has to recognise the missing magic and set each field
    // itself; following the junk buffer pointer as if it were an old list would crash.
    memset(&list, 0x5a, sizeof list);
    ASSERT_EQ(mat__list_create(&list), 0);
    EXPECT_EQ(list.magic, MAT_LIST_MAGIC);
    EXPECT_EQ(list.magic, 0x11fade11);
    EXPECT_EQ(list.capacity, 0);
    EXPECT_EQ(list.list_size, 0);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.ncont, 0);
    EXPECT_EQ(list.buffer, nullptr);
    EXPECT_EQ(walk(&list).size(), 0u);

    /* the capacity after the n-th shape */
    const std::vector<std::pair<int, int>> steps = {{1, 20}, {20, 20}, {21, 60}, {60, 60}, {61, 180}, {181, 540}};
    int added = 0;
    // Capacity starts at 20 and triples when a shape finds no free slot: the 21st shape makes it
    // 60, the 61st 180 and the 181st 540. The counter runs on across the steps, so each step adds
    // just the missing shapes and numbers them without gaps.
    for (auto [n, cap] : steps) {
        while (added < n)
            ASSERT_EQ(add(&list, seg_shape(added++)), 0);
        EXPECT_EQ(list.capacity, cap) << n;
        EXPECT_EQ(list.list_size, n);
        EXPECT_EQ(list.count, n);
    }
    std::vector<shape> all = walk(&list);
    ASSERT_EQ(all.size(), 181u);
    for (int i = 0; i < 181; i++)
        EXPECT_EQ(all[i].s.seg.ps.x, i);

    /* a slot is a shape and its mark, laid out by the compiler */
    EXPECT_EQ(sizeof(mat_list_slot), 48u);
    EXPECT_EQ(list.buffer[3].deleted, 0);
    dispose(&list);
}

TEST_F(ShapeList, WalkSkipsDeletedSlots)
{
    mat_list list = {};
    ASSERT_EQ(mat__list_create(&list), 0);
    for (int i = 0; i < 5; i++)
        ASSERT_EQ(add(&list, seg_shape(i)), 0);
    list.buffer[0].deleted = 1;
    list.buffer[3].deleted = 1;
    // Deletion is done by hand here, so the live count has to follow the marks: 5 slots less 2
    // marked leaves 3. The list size stays 5 because it counts slots, deleted ones included.
    list.count = 3;

    int serial = 0;
    shape s;
    ASSERT_EQ(mat__list_get_shape(&list, &serial, &s), 0);
    // The serial comes back one past the slot that was read: slot 0 is passed over, slot 1 is
    // read, so 2 is returned. Later slot 3 is passed over and reading slot 4 gives 5.
    EXPECT_EQ(serial, 2);
    EXPECT_EQ(s.s.seg.ps.x, 1);
    ASSERT_EQ(mat__list_get_shape(&list, &serial, &s), 0);
    EXPECT_EQ(serial, 3);
    EXPECT_EQ(s.s.seg.ps.x, 2);
    ASSERT_EQ(mat__list_get_shape(&list, &serial, &s), 0);
    EXPECT_EQ(serial, 5);
    EXPECT_EQ(s.s.seg.ps.x, 4);
    ASSERT_EQ(mat__list_get_shape(&list, &serial, &s), 0);
    EXPECT_EQ(serial, -1);

    serial = 5; /* list_size */
    ASSERT_EQ(mat__list_get_shape(&list, &serial, &s), 0);
    EXPECT_EQ(serial, -1);
    // A serial at or past the list size simply ends the walk, but a negative one is refused. The
    // -1 that ends a walk can thus not be passed in again; a new walk starts from 0.
    serial = 1000;
    ASSERT_EQ(mat__list_get_shape(&list, &serial, &s), 0);
    EXPECT_EQ(serial, -1);
    serial = -1;
    EXPECT_EQ(mat__list_get_shape(&list, &serial, &s), 271001);
    EXPECT_EQ(log_recorder::count_check("*serial_p >= 0"), 1);
    dispose(&list);
}

TEST_F(ShapeList, AppendGrowsToExactlyWhatIsNeeded)
{
    /* list1: 5 slots used of 6; list2: 5 slots, 2 of them deleted */
    mat_list l1 = {}, l2 = {};
    ASSERT_EQ(mat__list_create(&l1), 0);
    ASSERT_EQ(mat__list_create(&l2), 0);
    // The buffer is made by hand because a first add would already give 20 slots. The zeroed
    // memory leaves each slot's deleted mark at 0, so the filled ones count as live.
    l1.buffer = (mat_list_slot *)tov__mem_calloc(6, sizeof(mat_list_slot), 1, __FILE__, __LINE__);
    l1.capacity = 6;
    for (int i = 0; i < 5; i++)
        l1.buffer[i].shp = seg_shape(i);
    l1.list_size = l1.count = 5;
    for (int i = 0; i < 5; i++)
        ASSERT_EQ(add(&l2, seg_shape(10 + i)), 0);
    l2.buffer[1].deleted = 1;
    l2.buffer[3].deleted = 1;
    l2.count = 3;

    ASSERT_EQ(mat__list_append(&l1, &l2), 0);
    // Room is needed for 5 used slots plus the 3 live shapes of the second list, and 8 exceeds 6.
    // The new capacity is that sum, neither the tripled 18 nor the 10 that counting deleted slots
    // would give.
    EXPECT_EQ(l1.capacity, 8);
    EXPECT_EQ(l1.list_size, 8);
    EXPECT_EQ(l1.count, 8);
    EXPECT_EQ(l1.ncont, 0);
    std::vector<shape> got = walk(&l1);
    const int want[] = {0, 1, 2, 3, 4, 10, 12, 14};
    ASSERT_EQ(got.size(), 8u);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(got[i].s.seg.ps.x, want[i]);
    /* list2 is untouched */
    EXPECT_EQ(l2.list_size, 5);
    EXPECT_EQ(l2.count, 3);

    /* room enough: no resize */
    mat_list_slot *before = l2.buffer;
    mat_list empty = {};
    ASSERT_EQ(mat__list_create(&empty), 0);
    ASSERT_EQ(mat__list_append(&l2, &empty), 0);
    ASSERT_EQ(mat__list_append(&l2, &l1), 0);
    EXPECT_EQ(l2.buffer, before);
    EXPECT_EQ(l2.capacity, 20);
    // Appended shapes go behind the last used slot and deleted slots are not reused: 5 + 8 gives
    // 13 slots, while the live count goes from 3 to 11.
    EXPECT_EQ(l2.list_size, 13);
    EXPECT_EQ(l2.count, 11);
    dispose(&l1);
    dispose(&l2);
}

TEST_F(ShapeList, ContourHoldersAndClearing)
{
    mat_cont_struc *c1 = nullptr, *c2 = nullptr;
    ASSERT_EQ(mat__cont_create(4, &c1), 0);
    ASSERT_EQ(mat__cont_create(4, &c2), 0);
    mat_list list = {};
    ASSERT_EQ(mat__list_create(&list), 0);
    ASSERT_EQ(add(&list, cont_shape(c1)), 0);
    ASSERT_EQ(add(&list, seg_shape(1)), 0);
    ASSERT_EQ(add(&list, cont_shape(c2)), 0);
    ASSERT_EQ(add(&list, cont_shape(c1)), 0);
    EXPECT_EQ(list.count, 4);
    EXPECT_EQ(list.ncont, 3);
    // Creation gives a contour one holder and each add gives one more: 1 + 2 for c1 and 1 + 1 for
    // c2.
    EXPECT_EQ(holders(c1), 3);
    EXPECT_EQ(holders(c2), 2);

    /* the walk hands out the contour without a holder of its own */
    std::vector<shape> got = walk(&list);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].s.cont, c1);
    EXPECT_EQ(holders(c1), 3);

    /* appending a list to itself copies each live shape once */
    ASSERT_EQ(mat__list_append(&list, &list), 0);
    EXPECT_EQ(list.list_size, 8);
    EXPECT_EQ(list.count, 8);
    EXPECT_EQ(list.ncont, 6);
    EXPECT_EQ(list.capacity, 20);
    // The copies take holders of their own: c1 sits in two of the four original slots, so 3
    // becomes 5, and c2 in one, so 2 becomes 3.
    EXPECT_EQ(holders(c1), 5);
    EXPECT_EQ(holders(c2), 3);
    got = walk(&list);
    ASSERT_EQ(got.size(), 8u);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(memcmp(&got[i], &got[i + 4], sizeof(shape)), 0) << i;

    /* clearing drops one holder per live contour shape and keeps the room;
     * a slot marked deleted (its holder given back by whoever deleted it)
     * is passed over */
    mat_list_slot *buffer = list.buffer;
    // Deleting by hand takes four matching steps: mark the slot, lower both counts and give back
    // the contour's holder. Slot 3 holds c1, whose holders drop from 5 to 4.
    list.buffer[3].deleted = 1;
    list.count--;
    list.ncont--;
    tov__mem_free(c1, 0, __FILE__, __LINE__);
    EXPECT_EQ(holders(c1), 4);
    ASSERT_EQ(mat__list_create(&list), 0);
    // Slots 0, 4 and 7 still hold c1 live, so clearing takes 4 down to 1, the test's own holder.
    // Dropping one for slot 3 as well would free the block too early.
    EXPECT_EQ(holders(c1), 1);
    EXPECT_EQ(holders(c2), 1);
    EXPECT_EQ(list.list_size, 0);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.ncont, 0);
    EXPECT_EQ(list.buffer, buffer);
    EXPECT_EQ(list.capacity, 20);
    EXPECT_EQ(list.magic, MAT_LIST_MAGIC);
    EXPECT_EQ(walk(&list).size(), 0u);

    /* the emptied list is filled again from slot 0 */
    ASSERT_EQ(add(&list, seg_shape(7)), 0);
    EXPECT_EQ(list.list_size, 1);
    dispose(&list);
    mat__cont_free(c1);
    mat__cont_free(c2);
}

TEST_F(ShapeList, OtherPayloadsAreNotTouched)
{
    mat_list list = {};
    ASSERT_EQ(mat__list_create(&list), 0);
    shape poly;
    memset(&poly, 0, sizeof poly);
    poly.type = MAT_SHAPE_POLY;
    poly.s.poly.p = (point *)0x1234; /* not a block: touching it would fail */
    poly.s.poly.num_p = 3;
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(mat__list_add_shape(&list, &poly), 0);
    // Only contour shapes are counted in ncont, so three polygon shapes leave it at 0.
    EXPECT_EQ(list.ncont, 0);
    ASSERT_EQ(mat__list_create(&list), 0);
    EXPECT_EQ(log_recorder::records().size(), 0u);
    EXPECT_EQ(list.count, 0);
    dispose(&list);
}

TEST_F(ShapeList, FailedHolderLeavesTheListAsItWas)
{
    mat_cont_struc *c1 = nullptr;
    ASSERT_EQ(mat__cont_create(4, &c1), 0);
    /* a "contour" that is no block of the memory service: no holder can
     * be added to it */
    alignas(16) static unsigned char fake[256];
    mat_cont_struc *bogus = (mat_cont_struc *)(fake + 64);

    mat_list l1 = {}, l2 = {};
    ASSERT_EQ(mat__list_create(&l1), 0);
    ASSERT_EQ(mat__list_create(&l2), 0);
    ASSERT_EQ(add(&l1, seg_shape(0)), 0);
    ASSERT_EQ(add(&l2, cont_shape(c1)), 0);
    ASSERT_EQ(add(&l2, seg_shape(1)), 0);
    ASSERT_EQ(add(&l2, cont_shape(c1)), 0);
    EXPECT_EQ(holders(c1), 3);

    /* adding one shape: nothing counted (the memory service refuses a
     * pointer it never handed out as unknown, 1003, reading nothing) */
    EXPECT_EQ(add(&l2, cont_shape(bogus)), TOV_MEM_ERR_TABLE);
    // The holder is obtained before the slot counts, so a refusal leaves the size and both counts
    // at their old values.
    EXPECT_EQ(l2.list_size, 3);
    EXPECT_EQ(l2.count, 3);
    EXPECT_EQ(l2.ncont, 2);

    /* appending: the shapes copied before the failure are taken out */
    l2.buffer[1].shp = cont_shape(bogus);
    // The slot was overwritten in place, so ncont is raised to match: two slots with c1 and one
    // with the bogus contour.
    l2.ncont = 3;
    EXPECT_EQ(mat__list_append(&l1, &l2), TOV_MEM_ERR_TABLE);
    EXPECT_EQ(l1.list_size, 1);
    EXPECT_EQ(l1.count, 1);
    EXPECT_EQ(l1.ncont, 0);
    // The first shape is copied and takes a fourth holder of c1 before the second one fails;
    // undoing the copy brings the count back to 3.
    EXPECT_EQ(holders(c1), 3);
    EXPECT_EQ(walk(&l1).size(), 1u);

    // The real segment goes back in before the retry and the disposal, since both would otherwise
    // meet the bogus contour again.
    l2.buffer[1].shp = seg_shape(1);
    l2.ncont = 2;
    ASSERT_EQ(mat__list_append(&l1, &l2), 0);
    EXPECT_EQ(l1.count, 4);
    EXPECT_EQ(l1.ncont, 2);
    EXPECT_EQ(holders(c1), 5);
    dispose(&l1);
    dispose(&l2);
    EXPECT_EQ(holders(c1), 1);
    mat__cont_free(c1);
}

TEST_F(ShapeList, FailedClearingKeepsCountsTrue)
{
    mat_cont_struc *good = nullptr, *bad = nullptr;
    ASSERT_EQ(mat__cont_create(4, &good), 0);
    ASSERT_EQ(mat__cont_create(4, &bad), 0);
    mat_list list = {};
    ASSERT_EQ(mat__list_create(&list), 0);
    ASSERT_EQ(add(&list, cont_shape(good)), 0);
    ASSERT_EQ(add(&list, cont_shape(bad)), 0);
    /* the list holds the last holder of `bad`, whose hole index cannot be
     * deleted: giving it back fails and the block is kept */
    mat__cont_free(bad);
    // Freeing above dropped the test's holder, leaving the list's as the last one, so clearing has
    // to destroy the contour itself and runs into this index.
    bad->e.hdr.h_ind_id = 10999;
    EXPECT_EQ(mat__list_create(&list), 11001);
    EXPECT_EQ(holders(good), 1);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.ncont, 1);
    EXPECT_EQ(list.list_size, 2);
    // The slot whose holder was already given back is marked deleted and leaves the counts, while
    // the size stays 2. A second clearing then passes over it and does not take another holder
    // from the good contour.
    EXPECT_EQ(list.buffer[0].deleted, 1);

    /* once the contour is mended the clearing finishes */
    bad->e.hdr.h_ind_id = -1;
    ASSERT_EQ(mat__list_create(&list), 0);
    EXPECT_EQ(holders(good), 1);
    dispose(&list);
    mat__cont_free(good);
}

TEST_F(ShapeList, NoMemoryLeavesTheListUnchanged)
{
    mat_list list = {}, other = {};
    ASSERT_EQ(mat__list_create(&list), 0);
    ASSERT_EQ(mat__list_create(&other), 0);
    // Twenty shapes fill the first buffer exactly, so the next add or append has to ask for
    // memory.
    for (int i = 0; i < 20; i++)
        ASSERT_EQ(add(&list, seg_shape(i)), 0);
    ASSERT_EQ(add(&other, seg_shape(99)), 0);
    mat_list_slot *buffer = list.buffer;

    tov__mem_test_fail_heap(2); /* the request and its retry */
    EXPECT_EQ(add(&list, seg_shape(20)), 271002);
    EXPECT_EQ(list.buffer, buffer);
    EXPECT_EQ(list.capacity, 20);
    EXPECT_EQ(list.list_size, 20);
    EXPECT_EQ(list.count, 20);

    tov__mem_test_fail_heap(2);
    EXPECT_EQ(mat__list_append(&list, &other), 271002);
    EXPECT_EQ(list.capacity, 20);
    EXPECT_EQ(list.list_size, 20);
    EXPECT_EQ(walk(&list).size(), 20u);
    dispose(&list);
    dispose(&other);
}

TEST_F(ShapeList, ArgumentChecks)
{
    mat_list list = {};
    shape s = seg_shape(0);
    int serial = 0;
    // Each refusal must log its check text exactly once. The recorder is cleared afterwards so
    // that the same text can be expected again by a later call.
    auto expect = [](int st, const char *check) {
        EXPECT_EQ(st, 271001) << check;
        EXPECT_EQ(log_recorder::count_check(check), 1) << check;
        log_recorder::clear();
    };
    expect(mat__list_create(nullptr), "((unsigned int)(list) > 1000)");
    expect(mat__list_add_shape(&list, &s), "list->magic == 0x11fade11");
    expect(mat__list_get_shape(&list, &serial, &s), "list->magic == 0x11fade11");
    ASSERT_EQ(mat__list_create(&list), 0);
    expect(mat__list_add_shape(nullptr, &s), "((unsigned int)(list) > 1000)");
    expect(mat__list_add_shape(&list, nullptr), "((unsigned int)(shp) > 1000)");
    expect(mat__list_get_shape(&list, nullptr, &s), "((unsigned int)(serial_p) > 1000)");
    expect(mat__list_get_shape(&list, &serial, nullptr), "((unsigned int)(shape_p) > 1000)");
    mat_list bare = {};
    expect(mat__list_append(&list, &bare), "list2->magic == 0x11fade11");
    expect(mat__list_append(&bare, &list), "list1->magic == 0x11fade11");
    expect(mat__list_append(nullptr, &list), "((unsigned int)(list1) > 1000)");

    /* counts that disagree with the room are refused, not followed */
    ASSERT_EQ(mat__list_add_shape(&list, &s), 0);
    // One more than the capacity of 20, so walking by this size would read past the buffer.
    list.list_size = 21;
    EXPECT_EQ(mat__list_get_shape(&list, &serial, &s), 271001);
    EXPECT_EQ(mat__list_append(&bare, &list), 271001);
    list.list_size = 1;
    list.count = 2;
    EXPECT_EQ(mat__list_add_shape(&list, &s), 271001);
    list.count = 1;
    list.ncont = -1;
    EXPECT_EQ(mat__list_create(&list), 271001);
    // True counts are put back because disposal goes through the same checks; a refused clearing
    // would fail the test there.
    list.ncont = 0;
    dispose(&list);
}

} // namespace
