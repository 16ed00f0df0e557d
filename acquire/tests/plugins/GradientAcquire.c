/* Sample acquire module: delivers `images` gradient images (red across,
 * green down, blue the image's number x 100), each in one block, asking to
 * be called again after each one but the last. Its control block sets the
 * mode, resolution and the faults a test wants. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "acquire/PluginInterface.h"
#include "acquire/tests/plugins/SampleControls.h"

#define VL_EXPORT __attribute__((visibility("default")))



VL_EXPORT GradientControl vl_gradient_control;

static uint8_t* g_block;
static int g_delivered;
static int g_sent;

VL_EXPORT void GradientEntry(int16_t selector, void* record, int32_t* data, int16_t* result)
{
    PluginAcquireRecord* r = (PluginAcquireRecord*)record;
    GradientControl* c = &vl_gradient_control;
    const int images = c->images != 0 ? c->images : 2;
    const int width = c->width != 0 ? c->width : 40;
    const int height = c->height != 0 ? c->height : 30;
    (void)data;
    *result = 0;
    if (c->logCount < 64)
        c->log[c->logCount++] = selector;
    switch (selector) {
    case kPluginAcquirePrepare:
        c->offeredMaxData = r->maxData;
        c->hostModes = r->hostModes;
        g_delivered = 0;
        if (c->raiseMaxData)
            r->maxData += 1024;
        r->wantFinalize = (uint8_t)c->wantFinalize;
        break;
    case kPluginAcquireStart:
        r->imageMode = (int16_t)(c->mode == 0 ? kPluginModeRgb : (c->mode < 0 ? 0 : c->mode));
        r->imageSize.h = (int16_t)width;
        r->imageSize.v = (int16_t)height;
        r->imageHRes = r->imageVRes = c->resolution < 0 ? 0 : (c->resolution == 0 ? 300 : c->resolution);
        r->planes = 3;
        g_sent = 0;
        break;
    case kPluginAcquireContinue:
        free(g_block);
        g_block = 0;
        r->data = 0;
        if (g_sent >= (c->splitPlanes ? 2 : 1))
            break;
        g_block = (uint8_t*)malloc((size_t)width * height * 3);
        if (g_block == 0) {
            *result = -108;
            break;
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t* p = g_block + ((size_t)y * width + x) * 3;
                p[0] = (uint8_t)(x * 255 / (width > 1 ? width - 1 : 1));
                p[1] = (uint8_t)(y * 255 / (height > 1 ? height - 1 : 1));
                p[2] = (uint8_t)(g_delivered * 100);
            }
        }
        r->data = g_block;
        r->theRect.top = 0;
        r->theRect.left = 0;
        r->theRect.bottom = (int16_t)height;
        r->theRect.right = (int16_t)width;
        r->loPlane = 0;
        r->hiPlane = 2;
        r->rowBytes = width * 3;
        if (c->splitPlanes) {
            /* Plane 0 from the red bytes, then planes 1 and 2 from the
             * green and blue ones: the same pixels in two blocks. */
            const int second = g_sent == 1;
            const int n = second ? 2 : 1;
            for (int i = 0; i < width * height; ++i)
                for (int k = 0; k < n; ++k)
                    g_block[i * n + k] = g_block[i * 3 + (second ? 1 : 0) + k];
            r->loPlane = (int16_t)(second ? 1 : 0);
            r->hiPlane = (int16_t)(second ? 2 : 0);
            r->rowBytes = width * n;
        }
        ++g_sent;
        break;
    case kPluginAcquireFinish:
        free(g_block);
        g_block = 0;
        ++g_delivered;
        r->acquireAgain = (uint8_t)(g_delivered < images);
        break;
    default:
        break;
    }
}
