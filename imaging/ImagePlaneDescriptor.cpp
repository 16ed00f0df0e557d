/*
 * Hands out 16-bit image serials from one process-wide counter, the first being 2.
 */
#include "imaging/ImagePlaneDescriptor.h"

namespace {

uint16_t g_serial = 1;

} // namespace

uint16_t NextImageSerial()
{
    g_serial = static_cast<uint16_t>(g_serial + 1);
    // 65535 wraps to 0, which is stepped over, so 1 follows and 0 is never returned.
    if (g_serial <= 1)
        g_serial = static_cast<uint16_t>(g_serial + 1);
    return g_serial;
}
