#pragma once
// Scope guards: a release registered right after its acquisition runs on every
// way out of the scope, in reverse order of registration.

#include <utility>

namespace base {

template <class F>
struct ScopeExit {
    F release;
    bool armed = true;
    explicit ScopeExit(F f) : release(std::move(f)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() {
        if (armed) release();
    }
};

}  // namespace base

#define DEFER_CONCAT_(a, b) DEFER_CONCAT2_(a, b)
#define DEFER_CONCAT2_(a, b) a##b
// Runs the statement block when the enclosing scope ends.
#define DEFER(...) ::base::ScopeExit DEFER_CONCAT_(defer_, __LINE__)([&]() { __VA_ARGS__; })
