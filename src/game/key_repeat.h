#pragma once
// Where the editor reads its keys and buttons, and the repeat test of its
// repeating keys.

#include <cstdint>
#include <optional>

// A source of key and button state: raylib's for the game, a script for tests.
struct InputSource {
    void* ctx = nullptr;
    bool (*key_pressed)(void* ctx, int32_t key) = nullptr;        // went down this frame
    bool (*key_down)(void* ctx, int32_t key) = nullptr;           // held
    bool (*button_pressed)(void* ctx, int32_t button) = nullptr;  // went down this frame
    bool (*button_down)(void* ctx, int32_t button) = nullptr;     // held
};

// raylib's IsKeyPressed, IsKeyDown, IsMouseButtonPressed and IsMouseButtonDown.
InputSource raylibInput();

inline bool keyPressed(const InputSource& input, int32_t key) { return input.key_pressed(input.ctx, key); }
inline bool keyDown(const InputSource& input, int32_t key) { return input.key_down(input.ctx, key); }
inline bool buttonPressed(const InputSource& input, int32_t button) { return input.button_pressed(input.ctx, button); }
inline bool buttonDown(const InputSource& input, int32_t button) { return input.button_down(input.ctx, button); }

// Frames a key must stay held after its first action before it repeats.
inline constexpr uint64_t key_repeat_delay = 40;

// One step of the shared repeat state for a key whose pressed and held state is given.
bool keyRepeatStep(int32_t key, bool pressed, bool down, std::optional<int32_t>& repeat_key,
                   uint64_t& repeat_frames);
// True when a repeating key acts this frame, reading the key from the given source.
bool keyRepeatPressed(const InputSource& input, int32_t key, std::optional<int32_t>& repeat_key,
                      uint64_t& repeat_frames);
// True when a repeating key acts this frame, reading the key from raylib.
bool keyRepeatPressed(int32_t key, std::optional<int32_t>& repeat_key, uint64_t& repeat_frames);
