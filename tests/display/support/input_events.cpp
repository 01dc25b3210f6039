/*
 * Packs one input event into raylib's AutomationEvent and plays it at once.
 */
#include "display/support/input_events.h"

void playEvent(InputEvent type, int p0, int p1) {
    AutomationEvent event{};
    event.type = static_cast<unsigned int>(type);
    event.params[0] = p0;
    event.params[1] = p1;
    PlayAutomationEvent(event);
}
