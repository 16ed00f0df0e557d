/* Sample filter module: "Invert" inverts every channel of the current
 * plane in bands of rows that fit the host's buffer space; "Probe" does
 * what its control block says and records what it was given, for tests
 * that hold the module open and read the block through dlsym. */
#include <stdint.h>
#include <string.h>

#include "acquire/PluginInterface.h"
#include "acquire/tests/plugins/SampleControls.h"

/* The two entry points here are called again and again with a selector and one shared
   PluginFilterRecord: a call asks for pixels by setting rectangles in the record, and the next
   Continue call works on what arrived. InvertEntry keeps no state between calls; outRect shows
   which band was just delivered, and AskBand picks the next one until the filter rectangle is used
   up. ProbeEntry takes its orders from vl_probe_control, so a test sets that block before the
   calls and reads the results after them. */
#define VL_EXPORT __attribute__((visibility("default")))

/* ---- Invert ---------------------------------------------------------------- */

static int16_t BandRows(const PluginFilterRecord* r)
{
    const int32_t width = r->filterRect.right - r->filterRect.left;
    /* Half of maxSpace is shared out among rows of width x planes bytes: 60000 bytes, 100 columns
       and 3 planes give 30000 / 300 = 100 rows. The divisor falls back to 1 so that an empty
       rectangle does not divide by zero. */
    int32_t rows = (r->maxSpace / 2) / (width * r->planes > 0 ? width * r->planes : 1);
    return (int16_t)(rows < 1 ? 1 : (rows > 32767 ? 32767 : rows));
}

static void AskBand(PluginFilterRecord* r, int16_t top)
{
    PluginRect band = r->filterRect;
    band.top = top;
    if (top >= r->filterRect.bottom) {
        /* An empty outRect is the end mark: no further band is wanted. */
        memset(&r->outRect, 0, sizeof r->outRect);
        return;
    }
    const int16_t rows = BandRows(r);
    /* The last band keeps the filter rectangle's own bottom. Rows 0 to 250 in bands of 100 end at
       100, 200 and 250. */
    if (r->filterRect.bottom - top > rows)
        band.bottom = (int16_t)(top + rows);
    r->outRect = band;
    r->outLoPlane = 0;
    r->outHiPlane = (int16_t)(r->planes - 1);
}

VL_EXPORT void InvertEntry(int16_t selector, void* record, int32_t* data, int16_t* result)
{
    PluginFilterRecord* r = (PluginFilterRecord*)record;
    (void)data;
    *result = 0;
    if (selector == kPluginFilterStart) {
        memset(&r->inRect, 0, sizeof r->inRect);
        AskBand(r, r->filterRect.top);
    } else if (selector == kPluginFilterContinue) {
        /* Counts bytes, not pixels: the planes of a pixel lie side by side, so 100 columns of 3
           planes make 300. */
        const int32_t width = (r->outRect.right - r->outRect.left) * (r->outHiPlane - r->outLoPlane + 1);
        uint8_t* row = (uint8_t*)r->outData;
        for (int y = r->outRect.top; y < r->outRect.bottom; ++y, row += r->outRowBytes) {
            for (int32_t x = 0; x < width; ++x)
                row[x] = (uint8_t)(255 - row[x]);
        }
        /* The band is already inverted when a cancel is noticed; outRect stays as it was. */
        if (r->abortProc != 0 && r->abortProc()) {
            *result = -128;
            return;
        }
        if (r->progressProc != 0)
            r->progressProc(r->outRect.bottom - r->filterRect.top, r->filterRect.bottom - r->filterRect.top);
        AskBand(r, r->outRect.bottom);
    }
}

/* ---- Probe ----------------------------------------------------------------- */



VL_EXPORT ProbeControl vl_probe_control;

VL_EXPORT void ProbeEntry(int16_t selector, void* record, int32_t* data, int16_t* result)
{
    PluginFilterRecord* r = (PluginFilterRecord*)record;
    ProbeControl* c = &vl_probe_control;
    (void)data;
    *result = 0;
    if (c->logCount < 32)
        c->log[c->logCount++] = selector;
    if (selector == kPluginFilterPrepare) {
        c->maxSpace = r->maxSpace;
        c->bufferSpace = r->bufferSpace;
        c->planes = r->planes;
        c->imageMode = r->imageMode;
        c->hostSig = r->hostSig;
    }
    if (selector == kPluginFilterStart) {
        if (c->callHost && r->hostProc != 0) {
            int32_t word = 0;
            r->hostProc(1, &word);
        }
        if (!c->emptyStart) {
            PluginRect rect = c->rect;
            /* A zeroed control block has an empty rect and so gets the whole filter rectangle. */
            if (rect.right <= rect.left || rect.bottom <= rect.top)
                rect = r->filterRect;
            r->inRect = rect;
            r->outRect = rect;
            r->inLoPlane = r->outLoPlane = c->loPlane;
            r->inHiPlane = r->outHiPlane = c->hiPlane;
        }
    }
    if (selector == kPluginFilterContinue) {
        c->inRowBytes = r->inRowBytes;
        c->outRowBytes = r->outRowBytes;
        c->inRect = r->inRect;
        c->sawInData = r->inData != 0;
        if (r->inData != 0)
            memcpy(c->inBytes, r->inData, r->inRowBytes < 16 ? (size_t)r->inRowBytes : 16);
        const int rows = r->outRect.bottom - r->outRect.top;
        for (int y = 0; y < rows && r->outData != 0; ++y) {
            uint8_t* out = (uint8_t*)r->outData + (int64_t)y * r->outRowBytes;
            if (c->fillValue >= 0)
                memset(out, c->fillValue, (size_t)r->outRowBytes);
            else if (r->inData != 0)
                memcpy(out, (uint8_t*)r->inData + (int64_t)y * r->inRowBytes, (size_t)r->outRowBytes);
        }
        memset(&r->inRect, 0, sizeof r->inRect);
        memset(&r->outRect, 0, sizeof r->outRect);
    }
    /* Set last, so that a call told to fail has still logged its selector and filled in the
       record. */
    if (selector == c->failSelector)
        *result = c->failResult;
}
