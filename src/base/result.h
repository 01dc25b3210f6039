#pragma once
// Fallible operations return Result<T>; the one error is OutOfMemory, which
// collects the call path it is passed back through.

#include <cstdint>
#include <expected>
#include <source_location>

#include "base/fixed_text.h"

namespace base {

enum class ErrorCode : uint8_t { OutOfMemory };

// Fixed-size so that reporting an allocation failure never allocates.
struct CallPath {
    static constexpr int max_frames = 32;
    std::source_location frames[max_frames];  // innermost first
    uint8_t count = 0;                        // frames recorded
    bool truncated = false;                   // more frames passed than recorded
};

struct Error {
    ErrorCode code = ErrorCode::OutOfMemory;
    CallPath path;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = Result<void>;

// Records one more place on the error's path.
inline Error passOn(Error error, std::source_location where = std::source_location::current()) {
    if (error.path.count < CallPath::max_frames) {
        error.path.frames[error.path.count++] = where;
    } else {
        error.path.truncated = true;
    }
    return error;
}

// A fresh OutOfMemory raised at `where`.
inline std::unexpected<Error> outOfMemory(std::source_location where = std::source_location::current()) {
    return std::unexpected(passOn(Error{}, where));
}

// The error's name as the start-up line prints it.
const char* errorName(ErrorCode code);

// Room for the whole report of any error: its line and a path line per frame.
inline constexpr size_t call_path_line_capacity = 1024;  // a line longer than this is cut with "..."
inline constexpr size_t error_report_capacity = 64 + CallPath::max_frames * call_path_line_capacity;

// The call path, one "  at function (file:line)" line per frame, and "  ..." when
// frames were lost; written without allocating.
void appendCallPath(FixedText& out, const CallPath& path);
// "error: OutOfMemory\n" and the call path, as the start-up code prints them.
void appendErrorReport(FixedText& out, const Error& error);

}  // namespace base

// Returns the error of a failed Status or Result from the enclosing function,
// adding this place to its path.
#define TRY(expr)                                                              \
    do {                                                                       \
        if (auto try_result_ = (expr); !try_result_) [[unlikely]]              \
            return std::unexpected(::base::passOn(std::move(try_result_.error()))); \
    } while (0)

// Like TRY, and moves the value of a successful Result into `lhs`.
#define TRY_ASSIGN(lhs, expr)                                                  \
    auto TRY_CONCAT_(try_value_, __LINE__) = (expr);                           \
    if (!TRY_CONCAT_(try_value_, __LINE__)) [[unlikely]]                       \
        return std::unexpected(::base::passOn(std::move(TRY_CONCAT_(try_value_, __LINE__).error()))); \
    lhs = std::move(*TRY_CONCAT_(try_value_, __LINE__))

#define TRY_CONCAT_(a, b) TRY_CONCAT2_(a, b)
#define TRY_CONCAT2_(a, b) a##b
