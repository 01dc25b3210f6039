/*
 * Exercises two allocators through the common Allocator handle and through base::List: a
 * general-purpose one that tracks live blocks and reports leaks, and an arena that is reset and
 * filled again. Failures are provoked by setting fields on the allocator after its init call, so
 * no real memory shortage is needed. Tests that create an allocator build their own and shut it
 * down at the end, so no counter carries over from one to the next.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <string>

#include "base/allocator.h"
#include "base/list.h"

namespace {

using base::Allocator;

TEST(GeneralPurposeAllocator, NothingLeakedIsOk) {
    base::GeneralPurposeAllocator gpa;
    base::initGpa(gpa);
    Allocator a = base::gpaAllocator(gpa);
    void* p = base::allocBytes(a, 100, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(gpa.live_count, 1u);
    base::freeBytes(a, p, 100);
    EXPECT_EQ(gpa.live_count, 0u);
    EXPECT_EQ(base::deinitGpa(gpa), base::LeakCheck::ok);
}

TEST(GeneralPurposeAllocator, LeakedBlockIsReportedWithItsTrace) {
    base::GeneralPurposeAllocator gpa;
    base::initGpa(gpa);
    Allocator a = base::gpaAllocator(gpa);
    void* kept = base::allocBytes(a, 24, 8);
    // A second block that is given back makes sure the leak verdict comes from the kept one alone.
    void* freed = base::allocBytes(a, 32, 8);
    base::freeBytes(a, freed, 32);
    // The leak report is written to stderr during deinitGpa, so the capture encloses just that
    // call.
    testing::internal::CaptureStderr();
    base::LeakCheck result = base::deinitGpa(gpa);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, base::LeakCheck::leak);
    char address[32];
    // The expected address is printed with %p, so the report has to write addresses in the same
    // form.
    std::snprintf(address, sizeof address, "%p", kept);
    EXPECT_NE(err.find(address), std::string::npos) << err;
    EXPECT_NE(err.find("24 bytes"), std::string::npos) << err;
    // The trace reaches up through the test runner that called the allocating code.
    EXPECT_NE(err.find("testing4Test3Run"), std::string::npos) << err;
}

TEST(GeneralPurposeAllocator, LeakCheckLine) {
    testing::internal::CaptureStderr();
    base::printLeakCheck(base::LeakCheck::ok);
    base::printLeakCheck(base::LeakCheck::leak);
    // The whole output is compared, so a change to the prefix, the enum's spelling or the line
    // ends fails here.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[GAME] GPA memory leak check: base.LeakCheck.ok\n"
              "[GAME] GPA memory leak check: base.LeakCheck.leak\n");
}

// A function two calls deep, so the failure's path has three places.
base::Status appendThree(base::List<int>& list) {
    // TRY returns at the first failure. When the list can't get its first block, the other two
    // appends don't run and the size stays 0.
    TRY(list.append(1));
    TRY(list.append(2));
    TRY(list.append(3));
    return {};
}
base::Status fillList(base::List<int>& list) {
    TRY(appendThree(list));
    return {};
}

TEST(GeneralPurposeAllocator, NthAllocationFailsAndTheCallerSeesThePath) {
    base::GeneralPurposeAllocator gpa;
    base::initGpa(gpa);
    // Counted from 1: the very first allocation is refused, which is the one the first append
    // needs.
    gpa.fail_at = 1;
    {
        // The inner scope ends the list's life before its allocator is shut down and checked for
        // leaks.
        base::List<int> list(base::gpaAllocator(gpa));
        base::Status s = fillList(list);
        // An ASSERT, because the error is read below and exists only on failure.
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().code, base::ErrorCode::OutOfMemory);
        EXPECT_STREQ(base::errorName(s.error().code), "OutOfMemory");
        char storage[base::error_report_capacity];
        base::FixedText text{storage};
        base::appendCallPath(text, s.error().path);
        std::string path(base::textOf(text));
        // The count is exact, so adding or removing a function that passes the error on changes
        // it.
        EXPECT_EQ(s.error().path.count, 4);  // ensureCapacity, append, appendThree, fillList
        EXPECT_NE(path.find("appendThree"), std::string::npos) << path;
        EXPECT_NE(path.find("fillList"), std::string::npos) << path;
        EXPECT_EQ(list.size(), 0u);
    }
    // The refused request must not be counted as a live block.
    EXPECT_EQ(base::deinitGpa(gpa), base::LeakCheck::ok);
}

TEST(FrameArena, ResetKeepsCapacityInOneBlock) {
    base::FrameArena arena;
    base::initArena(arena);
    Allocator a = base::arenaAllocator(arena);
    // Together 500,000 bytes, enough to need several page requests; with a single block the reset
    // would have nothing to merge.
    for (int i = 0; i < 50; ++i) ASSERT_NE(base::allocBytes(a, 10000, 16), nullptr);
    size_t before = base::arenaCapacity(arena);
    uint64_t requests = arena.page_requests;
    EXPECT_GT(requests, 1u);
    EXPECT_TRUE(base::resetArena(arena));
    EXPECT_GE(base::arenaCapacity(arena), before);
    // The same work again fits in the kept block: no more page requests.
    requests = arena.page_requests;
    for (int i = 0; i < 50; ++i) ASSERT_NE(base::allocBytes(a, 10000, 16), nullptr);
    EXPECT_EQ(arena.page_requests, requests);
    EXPECT_TRUE(base::resetArena(arena));
    // With everything already in one block, a further reset asks for nothing.
    EXPECT_EQ(arena.page_requests, requests);
    base::deinitArena(arena);
}

TEST(FrameArena, FailedRetentionReportsOnceAndStaysUsable) {
    base::FrameArena arena;
    base::initArena(arena);
    Allocator a = base::arenaAllocator(arena);
    for (int i = 0; i < 20; ++i) ASSERT_NE(base::allocBytes(a, 40000, 16), nullptr);
    // page_requests holds the requests made so far, so adding 1 picks the next one, which is the
    // reset's own. Later requests have higher numbers and succeed, which lets the second round
    // grow and merge.
    arena.fail_page_request_at = arena.page_requests + 1;  // the merged block is refused
    EXPECT_FALSE(base::resetArena(arena));
    EXPECT_GT(base::arenaCapacity(arena), 0u);
    // Still usable; it grows again as needed and the next reset merges.
    for (int i = 0; i < 20; ++i) ASSERT_NE(base::allocBytes(a, 40000, 16), nullptr);
    EXPECT_TRUE(base::resetArena(arena));
    base::deinitArena(arena);
}

TEST(FrameArena, TheKthAllocationFailsAloneAndIsCounted) {
    base::FrameArena arena;
    base::initArena(arena);
    arena.fail_alloc_at = 3;
    Allocator a = base::arenaAllocator(arena);
    // The third fails though the block has room; growing in place is no allocation.
    void* first = base::allocBytes(a, 16, 8);
    ASSERT_NE(first, nullptr);
    // If this growth counted as an allocation, the next allocBytes would be the third and would
    // fail.
    EXPECT_TRUE(base::resizeBytes(a, first, 16, 32));
    EXPECT_NE(base::allocBytes(a, 16, 8), nullptr);
    EXPECT_EQ(base::allocBytes(a, 16, 8), nullptr);
    EXPECT_NE(base::allocBytes(a, 16, 8), nullptr);
    // The refused allocation is counted too: two succeed, one fails, one succeeds.
    EXPECT_EQ(arena.allocations, 4u);
    // A single page request shows that the failure did not come from a full block.
    EXPECT_EQ(arena.page_requests, 1u);
    base::deinitArena(arena);
}

TEST(FrameArena, AllocationsAreAlignedAndDistinct) {
    base::FrameArena arena;
    base::initArena(arena);
    Allocator a = base::arenaAllocator(arena);
    char* p1 = static_cast<char*>(base::allocBytes(a, 3, 1));
    // After three bytes at alignment 1 the next free byte is generally not on a 16-byte boundary,
    // so the arena has to skip some padding here.
    char* p2 = static_cast<char*>(base::allocBytes(a, 8, 16));
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p2) % 16, 0u);
    // The second block must start beyond the three bytes of the first; the comparison expects
    // addresses to be handed out upwards.
    EXPECT_GE(p2, p1 + 3);
    base::deinitArena(arena);
}

TEST(FrameArena, RefusedPageRequestIsOutOfMemory) {
    base::FrameArena arena;
    base::initArena(arena);
    // Even the first request is refused, so the arena never gets a block, and append has to return
    // the failure with the list still empty.
    arena.fail_all_page_requests = true;
    base::List<int> list(base::arenaAllocator(arena));
    EXPECT_FALSE(list.append(1));
    EXPECT_EQ(list.size(), 0u);
    base::deinitArena(arena);
}

}  // namespace
