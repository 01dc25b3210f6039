/*
 * Checks the list's contract on growth, capacity reuse, removal and bounds, plus the overflow
 * check on integer addition. The ListTest cases share a fixture that sets up an allocator before
 * each body and checks for leaks after it, once the body's lists are destroyed. The death tests
 * manage an allocator themselves or need none.
 */
#include <gtest/gtest.h>

#include "base/allocator.h"
#include "base/list.h"

namespace {

struct Fixture : testing::Test {
    base::GeneralPurposeAllocator gpa;
    void SetUp() override { base::initGpa(gpa); }
    void TearDown() override { EXPECT_EQ(base::deinitGpa(gpa), base::LeakCheck::ok); }
};

using ListTest = Fixture;

TEST_F(ListTest, FailedAppendLeavesTheListAsItWas) {
    base::List<int> list(base::gpaAllocator(gpa));
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(list.append(i));
    ASSERT_EQ(list.capacity, 8u);
    // Eight elements fill the capacity of 8, so the next append must allocate; failing exactly
    // that request tests the growth path.
    gpa.fail_at = gpa.allocations + 1;  // the growth is refused
    EXPECT_FALSE(list.append(8));
    EXPECT_EQ(list.size(), 8u);
    EXPECT_EQ(list.capacity, 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(list[i], i);
    gpa.fail_at = 0;
    EXPECT_TRUE(list.append(8));
    EXPECT_EQ(list[8], 8);
}

TEST_F(ListTest, InitCapacityIsExactAndClearKeepsIt) {
    auto made = base::List<int>::initCapacity(base::gpaAllocator(gpa), 22);
    ASSERT_TRUE(made);
    base::List<int> list = std::move(*made);
    EXPECT_EQ(list.capacity, 22u);
    for (int i = 0; i < 22; ++i) ASSERT_TRUE(list.append(i));
    // Counted after the first fill, so a clear that gave up the storage would show as a further
    // allocation during the refill.
    uint64_t allocations = gpa.allocations;
    list.clear();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.capacity, 22u);
    for (int i = 0; i < 22; ++i) ASSERT_TRUE(list.append(i));
    EXPECT_EQ(gpa.allocations, allocations);
}

TEST_F(ListTest, SwapRemoveMovesTheLastIntoTheSlot) {
    base::List<int> list(base::gpaAllocator(gpa));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(list.append(i * 10));
    EXPECT_EQ(list.swapRemove(1), 10);
    ASSERT_EQ(list.size(), 4u);
    // 0 10 20 30 40 has become 0 40 20 30: order is not kept.
    EXPECT_EQ(list[1], 40);
    EXPECT_EQ(list.swapRemove(3), 30);  // the last element itself
    EXPECT_EQ(list.size(), 3u);
}

TEST_F(ListTest, AppendOfAnOwnElementDuringGrowth) {
    base::List<int> list(base::gpaAllocator(gpa));
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(list.append(i + 100));
    // The list is full at 8, so the value must be read before the old storage goes.
    ASSERT_TRUE(list.append(list[0]));  // the reference dies in the growth
    EXPECT_EQ(list[8], 100);
}

TEST(ListDeathTest, IndexOutsideTheListStopsTheProgram) {
    base::GeneralPurposeAllocator gpa;
    base::initGpa(gpa);
    base::List<int> list(base::gpaAllocator(gpa));
    ASSERT_TRUE(list.append(1));
    EXPECT_DEATH((void)list[1], "list index out of range");
    EXPECT_DEATH((void)list.swapRemove(5), "list index out of range");
    // The list is still in scope here, so its storage must go back before the allocator is shut
    // down.
    list.release();
    base::deinitGpa(gpa);
}

TEST(InvariantDeathTest, OverflowStopsTheProgram) {
    EXPECT_DEATH((void)base::checkedAdd(INT32_MAX, 1), "integer overflow");
    EXPECT_EQ(base::checkedAdd(-5, 3), -2);
}

}  // namespace
