#include "game/key_repeat.h"

#include <limits>

#include "raylib.h"

static bool raylibKeyPressed(void*, int32_t key) { return IsKeyPressed(key); }
static bool raylibKeyDown(void*, int32_t key) { return IsKeyDown(key); }
static bool raylibButtonPressed(void*, int32_t button) { return IsMouseButtonPressed(button); }
static bool raylibButtonDown(void*, int32_t button) { return IsMouseButtonDown(button); }

InputSource raylibInput() {
    return InputSource{nullptr, raylibKeyPressed, raylibKeyDown, raylibButtonPressed, raylibButtonDown};
}

bool keyRepeatStep(int32_t key, bool pressed, bool down, std::optional<int32_t>& repeat_key,
                   uint64_t& repeat_frames) {
    if (repeat_key.has_value() && *repeat_key == key) {
        if (!down) {
            repeat_key.reset();
            repeat_frames = 0;
            return false;
        }
        // Saturate: a key held for ever must not wrap back into its silent stretch.
        if (repeat_frames != std::numeric_limits<uint64_t>::max()) repeat_frames += 1;
        return pressed || repeat_frames > key_repeat_delay;
    }
    if (!down) return false;
    // A held key that does not own the state takes it over and acts at once.
    repeat_key = key;
    repeat_frames = 0;
    return true;
}

bool keyRepeatPressed(const InputSource& input, int32_t key, std::optional<int32_t>& repeat_key,
                      uint64_t& repeat_frames) {
    // Both are read on every call, whatever the state says.
    bool pressed = keyPressed(input, key);
    bool down = keyDown(input, key);
    return keyRepeatStep(key, pressed, down, repeat_key, repeat_frames);
}

bool keyRepeatPressed(int32_t key, std::optional<int32_t>& repeat_key, uint64_t& repeat_frames) {
    return keyRepeatPressed(raylibInput(), key, repeat_key, repeat_frames);
}
