#include "platform/present/SdlServerTime.h"

// Kept apart from the presenter: the window system's headers define names
// (None, Status, Window, ...) that the rest of the layer uses for its own.
#include <SDL.h>
#include <SDL_syswm.h>

namespace vl::platform {

bool ServerTimeOfButtonEvent(const SDL_Event& e, ServerButtonTime* out)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (e.type != SDL_SYSWMEVENT || e.syswm.msg == nullptr || e.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& x = e.syswm.msg->msg.x11.event;
    if (x.type != ButtonPress && x.type != ButtonRelease)
        return false;
    out->button = static_cast<int>(x.xbutton.button);
    out->down = x.type == ButtonPress;
    out->time = static_cast<uint32_t>(x.xbutton.time);
    return true;
#else
    (void)e;
    (void)out;
    return false;
#endif
}

} // namespace vl::platform
