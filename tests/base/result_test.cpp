// The error report written into fixed storage: its text, and how it is cut short.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "base/fixed_text.h"
#include "base/result.h"

namespace {

TEST(FixedText, KeepsWhatFitsAndSaysSomethingWasCut) {
    char storage[8];
    base::FixedText text{storage};
    base::appendText(text, "abc");
    base::appendUnsigned(text, 0);
    base::appendUnsigned(text, 42);
    EXPECT_EQ(base::textOf(text), "abc042");
    EXPECT_FALSE(text.truncated);
    // A number is written whole or not at all; text up to the last byte.
    base::appendUnsigned(text, 123);
    EXPECT_EQ(base::textOf(text), "abc042");
    EXPECT_TRUE(text.truncated);
    base::appendText(text, "xyz");
    EXPECT_EQ(base::textOf(text), "abc042xy");
}

TEST(FixedText, LargestNumber) {
    char storage[20];
    base::FixedText text{storage};
    base::appendUnsigned(text, UINT64_MAX);
    EXPECT_EQ(base::textOf(text), "18446744073709551615");
    EXPECT_FALSE(text.truncated);
}

// A failure raised here and passed on through two more places.
base::Status raise() { return base::outOfMemory(); }
base::Status passTwice() {
    TRY(raise());
    return {};
}
base::Status passOnce() {
    TRY(passTwice());
    return {};
}

TEST(ErrorReport, TheErrorLineThenOnePathLinePerPlace) {
    base::Status s = passOnce();
    ASSERT_FALSE(s);
    char storage[base::error_report_capacity];
    base::FixedText report{storage};
    base::appendErrorReport(report, s.error());
    std::string expected = "error: OutOfMemory\n";
    for (int i = 0; i < s.error().path.count; ++i) {
        const std::source_location& f = s.error().path.frames[i];
        expected += std::string("  at ") + f.function_name() + " (" + f.file_name() + ":" + std::to_string(f.line()) +
                    ")\n";
    }
    EXPECT_EQ(base::textOf(report), expected);
    EXPECT_EQ(s.error().path.count, 3);
    EXPECT_NE(expected.find("raise"), std::string::npos);
    EXPECT_NE(expected.find("passOnce"), std::string::npos);
}

// A place whose function name is far longer than a path line may be.
template <class T>
std::source_location placeWithALongName() {
    return std::source_location::current();
}

TEST(ErrorReport, AFullPathOfLongNamesFitsAndEveryLineEnds) {
    base::Error error;
    const std::source_location long_place = placeWithALongName<std::make_integer_sequence<int, 400>>();
    ASSERT_GT(std::string(long_place.function_name()).size(), base::call_path_line_capacity);
    for (int i = 0; i < base::CallPath::max_frames + 3; ++i) error = base::passOn(std::move(error), long_place);
    ASSERT_TRUE(error.path.truncated);
    char storage[base::error_report_capacity];
    base::FixedText report{storage};
    base::appendErrorReport(report, error);
    EXPECT_FALSE(report.truncated);
    const std::string text(base::textOf(report));
    // Each place is cut to one line that still ends; the lost places are marked.
    const std::string cut_line = std::string("  at ") + std::string(long_place.function_name())
                                     .substr(0, base::call_path_line_capacity - 9) + "...\n";
    std::string expected = "error: OutOfMemory\n";
    for (int i = 0; i < base::CallPath::max_frames; ++i) expected += cut_line;
    expected += "  ...\n";
    EXPECT_EQ(text, expected);
}

}  // namespace
