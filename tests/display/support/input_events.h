#pragma once
// Writes raylib's real input state through its automation events, so code that
// calls IsKeyPressed, IsKeyDown or IsMouseButtonPressed sees them on the next frame.

#include "raylib.h"

// raylib's automation event types (its header does not export the enum).
enum class InputEvent : unsigned int {
    key_up = 1,
    key_down = 2,
    mouse_button_up = 5,
    mouse_button_down = 6,
    mouse_position = 7,
    mouse_wheel_motion = 8,
    window_close = 18,
};

void playEvent(InputEvent type, int p0 = 0, int p1 = 0);
inline void pressKey(int key) { playEvent(InputEvent::key_down, key); }
inline void releaseKey(int key) { playEvent(InputEvent::key_up, key); }
inline void pressButton(int button) { playEvent(InputEvent::mouse_button_down, button); }
inline void releaseButton(int button) { playEvent(InputEvent::mouse_button_up, button); }
inline void moveMouseTo(int x, int y) { playEvent(InputEvent::mouse_position, x, y); }
inline void turnWheel(int dy) { playEvent(InputEvent::mouse_wheel_motion, 0, dy); }
inline void requestClose() { playEvent(InputEvent::window_close); }
