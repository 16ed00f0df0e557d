/* The plug-in module interface of this program: what a filter or acquire
 * module built as a Linux shared object sees of its host. Plain C, so that
 * modules can be written in C; every layout is the natural LP64 layout of
 * these declarations (64-bit pointers, no packing).
 *
 * A module exports its entry point under the name its description gives
 * ('wx86' in a PiPL description, "ENTRYPOINT<id>" with the older PiMI
 * descriptions) and its descriptions in its resource directory. The host
 * calls the entry as
 *
 *     entry(selector, record, &data, &result)
 *
 * with the record of its kind (PluginFilterRecord or PluginAcquireRecord);
 * `data` is a word the module keeps between the calls of one run and
 * between runs, `result` is 0 for success or an error status.
 */
#ifndef VELLUNA_ACQUIRE_PLUGIN_INTERFACE_H
#define VELLUNA_ACQUIRE_PLUGIN_INTERFACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Filter selectors. */
enum {
    kPluginFilterAbout = 0,
    kPluginFilterParameters = 1,
    kPluginFilterPrepare = 2,
    kPluginFilterStart = 3,
    kPluginFilterContinue = 4,
    kPluginFilterFinish = 5
};

/* Acquire selectors. */
enum {
    kPluginAcquireAbout = 0,
    kPluginAcquireStart = 1,
    kPluginAcquireContinue = 2,
    kPluginAcquireFinish = 3,
    kPluginAcquirePrepare = 4,
    kPluginAcquireFinalize = 5
};

/* Image modes of the records. */
enum {
    kPluginModeBitmap = 0,
    kPluginModeGrey = 1,
    kPluginModeIndexed = 2,
    kPluginModeRgb = 3,
    kPluginModeCmyk = 4,
    kPluginModeDuotone = 8,
    kPluginModeLab = 9
};

/* The host's signature in hostSig: the bytes "CrA." in memory order. */
#define VL_PLUGIN_HOST_SIGNATURE 0x2E417243u

/* Rectangles are {top, left, bottom, right}, bottom and right exclusive;
 * points and sizes are {vertical, horizontal}. */
typedef struct PluginRect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
} PluginRect;

typedef struct PluginPoint {
    int16_t v;
    int16_t h;
} PluginPoint;

/* 16-bit components: byte b is stored as b x 257. */
typedef struct PluginColor {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
} PluginColor;

typedef struct PluginHandleBlock* PluginHandle;

typedef uint8_t (*PluginAbortProc)(void);
typedef void (*PluginProgressProc)(int32_t done, int32_t total);
typedef void (*PluginHostProc)(int16_t selector, int32_t* data);
typedef int16_t (*PluginAdvanceStateProc)(void);

typedef struct PluginBufferProcs {
    int16_t version; /* 2 */
    int16_t count;   /* 5 */
    int16_t (*allocate)(int32_t size, void** buffer); /* 0, or -108 without memory */
    void* (*lock)(void* buffer, uint8_t moveHigh);
    void (*unlock)(void* buffer);
    void (*free)(void* buffer);
    int32_t (*space)(void);
} PluginBufferProcs;

typedef struct PluginHandleProcs {
    int16_t version; /* 1 */
    int16_t count;   /* 7; the seventh procedure is empty */
    PluginHandle (*newHandle)(int32_t size);
    void (*dispose)(PluginHandle handle);
    int32_t (*getSize)(PluginHandle handle);
    int16_t (*setSize)(PluginHandle handle, int32_t size);
    void* (*lock)(PluginHandle handle, uint8_t moveHigh);
    void (*unlock)(PluginHandle handle);
    void (*reserved)(void);
} PluginHandleProcs;

typedef struct PluginPropertyProcs {
    int16_t version; /* 1 */
    int16_t count;   /* 2 */
    int16_t (*getProperty)(uint32_t signature, uint32_t key, int32_t index, intptr_t* simple, PluginHandle* complex);
    int16_t (*setProperty)(uint32_t signature, uint32_t key, int32_t index, intptr_t simple, PluginHandle complex);
} PluginPropertyProcs;

typedef struct PluginFilterRecord {
    int32_t serialNumber;
    PluginAbortProc abortProc;
    PluginProgressProc progressProc;
    PluginHandle parameters;
    PluginPoint imageSize;
    int16_t planes;
    PluginRect filterRect;
    PluginColor background;
    PluginColor foreground;
    int32_t maxSpace;
    int32_t bufferSpace;
    PluginRect inRect;
    int16_t inLoPlane;
    int16_t inHiPlane;
    PluginRect outRect;
    int16_t outLoPlane;
    int16_t outHiPlane;
    void* inData;
    int32_t inRowBytes;
    void* outData;
    int32_t outRowBytes;
    uint8_t isFloating;
    uint8_t haveMask;
    uint8_t autoMask;
    PluginRect maskRect;
    void* maskData;
    int32_t maskRowBytes;
    uint8_t backColor[4];
    uint8_t foreColor[4];
    uint32_t hostSig;
    PluginHostProc hostProc;
    int16_t imageMode;
    int32_t imageHRes; /* 16.16 fixed point */
    int32_t imageVRes;
    PluginPoint floatCoord;
    PluginPoint wholeSize;
    void* platformData; /* points at a 32-bit value: the image window */
    PluginBufferProcs* bufferProcs;
    PluginHandleProcs* handleProcs;
    PluginPropertyProcs* propertyProcs;
} PluginFilterRecord;

typedef struct PluginAcquireRecord {
    int32_t serialNumber;
    PluginAbortProc abortProc;
    PluginProgressProc progressProc;
    int32_t maxData;
    int16_t imageMode;
    PluginPoint imageSize;
    int16_t depth;
    int16_t planes;
    int32_t imageHRes; /* 16.16 fixed point; whole dots per inch below 65536 */
    int32_t imageVRes;
    uint8_t redLUT[256];
    uint8_t greenLUT[256];
    uint8_t blueLUT[256];
    void* data; /* the block to store; null when the image is complete */
    PluginRect theRect;
    int16_t loPlane;
    int16_t hiPlane;
    int32_t rowBytes;
    uint8_t acquireAgain;
    uint8_t canTranspose;
    uint8_t needTranspose;
    uint8_t canFinalize;
    uint8_t wantFinalize;
    uint32_t hostSig;
    PluginHostProc hostProc;
    int16_t hostModes;
    uint8_t planeMap[16];
    int16_t vRefNum;
    char fileName[256];
    int32_t diskSpace;
    PluginAdvanceStateProc advanceState;
    void* platformData; /* points at a 32-bit value: the main window */
    PluginBufferProcs* bufferProcs;
    PluginHandleProcs* handleProcs;
} PluginAcquireRecord;

typedef void (*PluginEntryProc)(int16_t selector, void* record, int32_t* data, int16_t* result);

#ifdef __cplusplus
}
#endif

#endif /* VELLUNA_ACQUIRE_PLUGIN_INTERFACE_H */
