/* The control blocks of the sample modules: a test holds a module open
 * (dlopen), finds its block by name (dlsym) and sets what the module does
 * and reads what it saw. */
#ifndef VELLUNA_ACQUIRE_TESTS_SAMPLE_CONTROLS_H
#define VELLUNA_ACQUIRE_TESTS_SAMPLE_CONTROLS_H

#include <stdint.h>

#include "acquire/PluginInterface.h"

/* "vl_probe_control" of Invert.8bf, for its "Probe" filter. */
typedef struct ProbeControl {
    /* What to do. */
    int16_t failSelector;  /* answer failResult at this selector (0: never) */
    int16_t failResult;
    int16_t callHost;      /* call hostProc during start */
    int16_t emptyStart;    /* leave every rectangle empty at start */
    PluginRect rect;       /* the rectangle asked for (empty: the filter rectangle) */
    int16_t loPlane;
    int16_t hiPlane;
    int16_t fillValue;     /* written into outData; -1 copies inData */
    /* What was seen. */
    int16_t log[32];
    int32_t logCount;
    int32_t maxSpace;
    int32_t bufferSpace;
    int32_t inRowBytes;
    int32_t outRowBytes;
    int16_t planes;
    int16_t imageMode;
    uint32_t hostSig;
    uint8_t inBytes[16];
    PluginRect inRect;
    int16_t sawInData;
} ProbeControl;

/* "vl_gradient_control" of Gradient.8ba. */
typedef struct GradientControl {
    int16_t images;       /* 0 counts as 2 */
    int16_t mode;         /* 0 counts as RGB; -1 bitmap */
    int32_t resolution;   /* whole dpi; -1 counts as 0 */
    int16_t width;        /* 0 counts as 40 */
    int16_t height;       /* 0 counts as 30 */
    int16_t raiseMaxData;
    int16_t wantFinalize;
    int16_t log[64];
    int32_t logCount;
    int32_t offeredMaxData;
    int16_t hostModes;
    int16_t splitPlanes;  /* send plane 0, then planes 1 and 2, in blocks of their own */
} GradientControl;

#endif
