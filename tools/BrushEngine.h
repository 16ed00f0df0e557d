// The brush engine's set-up: before a stroke the engine needs the brush as
// an 8-bit mask, sixteen weaker copies of it for pressure, a clamp table
// for the kernels' arithmetic, and the kernel set that fits the engine tool
// code, the paint mode and the bit depth of the plane. PrepareBrush builds
// all of this into the engine's state. The mask textures (speckle, rough
// edge, paper) that the stamping applies live here too.
#pragma once

#include <cstdint>

#include "tools/BrushKernels.h"
#include "tools/BrushShapes.h"

// The state the paint engine and its kernels share.
struct PaintEngineState {
    BrushStrokeSettings settings;  // the stroke's settings; MaskPointer is the working mask
    int16_t engineToolCode = 0;
    PaintKernelSet kernelSet;      // the installed set
    uint16_t kernelFlags = 0;      // what the set's Prepare wrote
    bool kernelSetInstalled = false; // a set was installed and not yet torn down
};
PaintEngineState& GetPaintEngineState();

// Status of PrepareBrush when its buffers cannot be had.
constexpr int16_t kBrushEngineNoMemory = -7001;

// Flag bits of StrokeFlags the textures read.
constexpr uint16_t kStrokePaperTexture = 0x0001;
constexpr uint16_t kStrokeRoughEdge = 0x0002;
constexpr uint16_t kStrokeSpeckle = 0x0004;
constexpr uint16_t kStrokeLookupContrast = 0x1000;

// Engine tool codes the set-up treats specially.
constexpr int16_t kEngineEyedropper = 12;
constexpr int16_t kEngineRedEye = 41;

// Copies the settings into the engine's record and prepares the brush.
int16_t SetUpBrushEngine(const BrushStrokeSettings* settings, int16_t engineToolCode, int16_t bitDepth, int32_t unused);
// Builds mask, levels and kernel set: 0, or kBrushEngineNoMemory. The
// settings may be the engine's own record.
int16_t PrepareBrush(const BrushStrokeSettings* settings, int16_t engineToolCode, int16_t bitDepth);
// The same for a plane whose bytes are palette entries when
// `paletteEntries` is set: there the kernels that work out a byte from
// other bytes' values (lighten, darken, soften, sharpen, despeckle, the
// effect modes, the look-up smudge) would make entry numbers that belong to
// unrelated colours, so such a stroke installs an empty set and changes
// nothing.
int16_t PrepareBrush(const BrushStrokeSettings* settings, int16_t engineToolCode, int16_t bitDepth,
                     bool paletteEntries);
// Whether the kernel set of a code keeps every byte of a palette plane an
// entry it already held or the paint's (Color[0]) under a mask of 0 or 255.
bool KernelKeepsPaletteEntries(int16_t engineToolCode, const BrushStrokeSettings& settings);
// Hardens a mask for a palette plane: bytes of 128 or more become 255, the
// others 0, so that a kernel either leaves a pixel or gives it its target.
void HardenBrushMask(uint8_t* out, const uint8_t* mask, int count);

// Chooses the kernel set for a code, a depth and the settings' paint mode
// and option flags; may change PaintMode and Spacing of the settings as the
// choice requires. False when the code has no row (the previous set stays).
bool SelectPaintKernelSet(int16_t engineToolCode, int16_t bitDepth, BrushStrokeSettings* settings,
                          PaintKernelSet* out);

// The working mask (64 x 64 bytes) and pressure level k (0..15); null
// before the first set-up.
uint8_t* BrushWorkingMask();
const uint8_t* BrushPressureLevel(int level);
// The level for a pressure percent (0..100): (1550 - 15 x percent) / 100.
const uint8_t* GetPressureLevelMask(int percent);
int PressureLevelForPercent(int percent);
// Copies level 0 into the working mask.
void ResetWorkingMask();
// Rebuilds the working mask from source (a level or the working mask) for
// the texture bits of the stroke flags, at plane position x, y.
void TextureWorkingMask(const uint8_t* source, int16_t x, int16_t y);

// The clamp table, addressed from -256 to 511: 0 below 0, 255 above 255.
const uint8_t* BrushClampTable();
inline uint8_t ClampByte(int v) { return BrushClampTable()[v]; }

// Frees the working mask, the levels and what the kernels keep; the next
// set-up makes them again. Harmless when nothing was made.
void FreeBrushEngine();
