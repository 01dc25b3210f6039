/*
 * Keeps two snapshots of the keys and buttons: the current one, which a test edits, and the
 * previous one, which nextFrame() copies from it. source() wraps both in callbacks that compare
 * them to tell a fresh press from a hold. The callbacks reach this object through a raw pointer,
 * so it must outlive each source.
 */
#pragma once
// A scripted keyboard and mouse with raylib's frame semantics: a key counts as
// pressed on the first frame it is down; nextFrame() is the input poll.

#include <bitset>

#include "game/key_repeat.h"

struct FakeInput {
    std::bitset<512> keys_now, keys_before;
    std::bitset<8> buttons_now, buttons_before;

    void hold(int key) { keys_now.set(static_cast<size_t>(key)); }
    void release(int key) { keys_now.reset(static_cast<size_t>(key)); }
    void holdButton(int button) { buttons_now.set(static_cast<size_t>(button)); }
    void releaseButton(int button) { buttons_now.reset(static_cast<size_t>(button)); }
    void releaseAll() {
        keys_now.reset();
        buttons_now.reset();
    }
    // Copies without clearing, so a held key stays down and only stops counting as pressed until
    // it has been up across one call.
    void nextFrame() {
        keys_before = keys_now;
        buttons_before = buttons_now;
    }

    InputSource source() {
        return InputSource{
            this,
            [](void* c, int32_t k) -> bool {
                auto* f = static_cast<FakeInput*>(c);
                return f->keys_now[static_cast<size_t>(k)] && !f->keys_before[static_cast<size_t>(k)];
            },
            [](void* c, int32_t k) -> bool { return static_cast<FakeInput*>(c)->keys_now[static_cast<size_t>(k)]; },
            [](void* c, int32_t b) -> bool {
                auto* f = static_cast<FakeInput*>(c);
                return f->buttons_now[static_cast<size_t>(b)] && !f->buttons_before[static_cast<size_t>(b)];
            },
            [](void* c, int32_t b) -> bool { return static_cast<FakeInput*>(c)->buttons_now[static_cast<size_t>(b)]; },
        };
    }
};
