// The display server's own time of a mouse button event. SDL stamps its
// events when the program reads them, so a program busy between the two
// presses of a double click would see them far apart; the server stamped
// them when the user pressed.
#pragma once

#include <cstdint>

union SDL_Event;

namespace vl::platform {

struct ServerButtonTime {
    int button = 0; // SDL's numbering: 1 left, 2 middle, 3 right
    bool down = false;
    uint32_t time = 0; // milliseconds of the server's clock
};

// The button, press or release and server time of the window system's event
// that SDL hands over (as an SDL_SYSWMEVENT, once enabled) just before its
// own button event; false for any other event.
bool ServerTimeOfButtonEvent(const SDL_Event& e, ServerButtonTime* out);

} // namespace vl::platform
