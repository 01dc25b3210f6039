#pragma once
// The one growable list of the game: trivially copyable elements over an
// explicit allocator. A failed append leaves the list as it was. The list
// frees its memory when it goes out of scope.

#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include "base/allocator.h"
#include "base/invariant.h"
#include "base/result.h"

namespace base {

template <class T>
struct List {
    static_assert(std::is_trivially_copyable_v<T>, "List holds plain values only");

    T* items = nullptr;      // capacity elements, the first len in use
    size_t len = 0;          // elements in use
    size_t capacity = 0;     // elements allocated
    Allocator allocator{};   // where items lives

    List() = default;
    explicit List(Allocator a) : allocator(a) {}
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    List(List&& o) noexcept : items(o.items), len(o.len), capacity(o.capacity), allocator(o.allocator) {
        o.items = nullptr;
        o.len = o.capacity = 0;
    }
    List& operator=(List&& o) noexcept {
        if (this != &o) {
            release();
            items = std::exchange(o.items, nullptr);
            len = std::exchange(o.len, 0);
            capacity = std::exchange(o.capacity, 0);
            allocator = o.allocator;
        }
        return *this;
    }
    ~List() { release(); }

    // A list with room for exactly n elements.
    static Result<List> initCapacity(Allocator a, size_t n) {
        List list(a);
        if (n > 0) {
            void* p = allocBytes(a, n * sizeof(T), alignof(T));
            if (p == nullptr) return outOfMemory();
            list.items = static_cast<T*>(p);
            list.capacity = n;
        }
        return list;
    }

    // Frees the memory; the list is then empty with no capacity.
    void release() {
        if (items != nullptr) freeBytes(allocator, items, capacity * sizeof(T));
        items = nullptr;
        len = capacity = 0;
    }

    // Makes room for at least n elements in all.
    Status ensureCapacity(size_t n) {
        if (n <= capacity) return {};
        size_t new_cap = capacity < 8 ? 8 : capacity * 2;
        if (new_cap < n) new_cap = n;
        if (items != nullptr && resizeBytes(allocator, items, capacity * sizeof(T), new_cap * sizeof(T))) {
            capacity = new_cap;
            return {};
        }
        void* p = allocBytes(allocator, new_cap * sizeof(T), alignof(T));
        if (p == nullptr) return outOfMemory();
        if (len > 0) std::memcpy(p, items, len * sizeof(T));
        if (items != nullptr) freeBytes(allocator, items, capacity * sizeof(T));
        items = static_cast<T*>(p);
        capacity = new_cap;
        return {};
    }

    // Adds one element at the end. The common case, with room left, stays
    // small enough to be inlined where lists are filled in loops.
    Status append(const T& value) {
        if (len < capacity) [[likely]] {
            items[len++] = value;
            return {};
        }
        return appendGrowing(value);
    }

    // Grows the list, then adds one element at the end.
    [[gnu::noinline]] Status appendGrowing(const T& value) {
        T copy = value;  // value may live inside items
        TRY(ensureCapacity(len + 1));
        items[len++] = copy;
        return {};
    }

    // Drops every element, keeping the capacity.
    void clear() { len = 0; }

    // Removes element i, moving the last element into its place.
    T swapRemove(size_t i) {
        invariant(i < len, "list index out of range");
        T removed = items[i];
        items[i] = items[len - 1];
        len -= 1;
        return removed;
    }

    // Removes element i, keeping the order of the rest.
    T orderedRemove(size_t i) {
        invariant(i < len, "list index out of range");
        T removed = items[i];
        std::memmove(items + i, items + i + 1, (len - i - 1) * sizeof(T));
        len -= 1;
        return removed;
    }

    T& operator[](size_t i) {
        invariant(i < len, "list index out of range");
        return items[i];
    }
    const T& operator[](size_t i) const {
        invariant(i < len, "list index out of range");
        return items[i];
    }
    T& last() {
        invariant(len > 0, "last() of an empty list");
        return items[len - 1];
    }
    const T& last() const {
        invariant(len > 0, "last() of an empty list");
        return items[len - 1];
    }
    size_t size() const { return len; }
    bool empty() const { return len == 0; }
    T* begin() { return items; }
    T* end() { return items + len; }
    const T* begin() const { return items; }
    const T* end() const { return items + len; }
    std::span<T> span() { return {items, len}; }
    std::span<const T> span() const { return {items, len}; }
};

}  // namespace base
