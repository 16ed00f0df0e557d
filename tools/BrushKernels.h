// Brush kernels: the routines that change the pixels of one brush stamp.
// The stroke engine reads the area under a stamp into a region buffer,
// hands it to the installed kernel set and writes it back. Every kernel
// walks the stamp row by row (Height rows of Width pixels, pixels and
// source advanced by the row stride, the mask by Width) and leaves a pixel
// whose mask byte is 0 alone; such a pixel draws no noise byte.
//
// Most kernels round with MaskedStep, which draws from the program's one
// noise table (imaging/convert/NoiseTable.h), so a kernel's result depends
// on every earlier draw anywhere in the program.
#pragma once

#include <cstdint>

#include "tools/BrushStrokeSettings.h"

// ---- The kernel set -----------------------------------------------------------

// What a kernel's Prepare tells the stroke engine about the buffers it needs.
constexpr uint16_t kKernelPickOnPress = 0x0001;  // Pick at the source point
constexpr uint16_t kKernelClone = 0x0002;
constexpr uint16_t kKernelSourceRegion = 0x0004; // a copy of the area before the stroke
constexpr uint16_t kKernelMargin1 = 0x0008;      // one pixel of border around the stamp
constexpr uint16_t kKernelHsvPixels = 0x0010;    // hue (0..251), saturation, value
constexpr uint16_t kKernelLumaChromaPixels = 0x0020;

// Prepare: once when the engine sets the kernel up; writes the flags and
// answers false when the set-up fails.
using KernelPrepareEntry = bool (*)(BrushStrokeSettings* settings, uint16_t* kernelFlags);
// Pick: the pixels of the brush-sized area at the source point.
using KernelPickEntry = void (*)(BrushStrokeSettings* settings, const uint8_t* pixels, int16_t x, int16_t y);
// FirstStamp and Stamp: pixels and source address the stamp's top-left pixel
// in the working and the source buffer; the stride is the same for both.
using KernelStampEntry = void (*)(BrushStrokeSettings* settings, uint8_t* pixels, const uint8_t* source,
                                  int rowStride, int16_t x, int16_t y);
using KernelPlainEntry = void (*)();

// Six entries; an empty one does nothing. Teardown may run any number of
// times.
struct PaintKernelSet {
    KernelPrepareEntry Prepare = nullptr;
    KernelPickEntry Pick = nullptr;
    KernelStampEntry FirstStamp = nullptr;
    KernelStampEntry Stamp = nullptr;
    KernelPlainEntry EndStroke = nullptr;
    KernelPlainEntry Teardown = nullptr;
};

// ---- Shared arithmetic --------------------------------------------------------

// Moves v toward t under mask byte m (1..255): the step is (m + 1) x |t - v|
// / 256, and one noise byte at or below the fraction's low byte adds 1.
// No byte is drawn when the step is already whole (m = 255, or v = t).
uint8_t MaskedStep(uint8_t v, uint8_t t, uint8_t m);
// The lighten and darken amount for mask byte m: 0 to 8, dithered below 8.
int StrengthAmount(uint8_t m);

// ---- Kernel sets --------------------------------------------------------------

// Each channel (three, or four with kOptionFourBytePixels) steps toward the source.
extern const PaintKernelSet kBlendTowardSourceKernel;
// One byte per pixel: toward Color[0].
extern const PaintKernelSet kPaintTowardColorKernel;
// One byte per pixel: raised toward Color[0], never past it.
extern const PaintKernelSet kLightenKernel;
// One byte per pixel: lowered toward Color[0], never past it.
extern const PaintKernelSet kDarkenKernel;
// Hue, saturation, value pixels: value up, then saturation down to 25.
extern const PaintKernelSet kBrightenDesaturateKernel;
// Hue, saturation, value pixels: saturation up, or value down when the
// saturation is 255 or at most 64.
extern const PaintKernelSet kSaturateDarkenKernel;
// One byte per pixel: toward 2 s - (neighbours / 8) of the source; armed by
// Prepare, disarmed by Teardown.
extern const PaintKernelSet kSharpenKernel;
// One byte per pixel: toward a byte drawn from the sample Pick took.
extern const PaintKernelSet kScatterKernel;
// The effect brush: the per-mode routines of the current effect mode, for
// one-byte pixels and for colour pixels.
extern const PaintKernelSet kEffectApplyModeKernel;
extern const PaintKernelSet kEffectColourModeKernel;
// Colour pixels in luminance and two chroma bytes: recoloured through a
// ramp of the paint colour's chroma (Color[1], Color[2]).
extern const PaintKernelSet kTintBrushKernel;
// One byte per pixel: toward Color[0].
extern const PaintKernelSet kStepTowardColorKernel;
// Colour pixels: a pixel standing out from its four neighbours by more than
// the threshold (Fade = level 0..100) becomes their average.
extern const PaintKernelSet kDespeckleBrushKernel;

// The despeckle threshold of a level (0..100): 0, 101, 127, 254 for 0, 40,
// 50, 100.
int DespeckleThresholdForLevel(int level);

// The query flags of the effect modes 0..10.
uint16_t EffectModeFlags(int mode);

// ---- The effect brush's per-mode routines --------------------------------------

// The routines of one effect mode; the effect brush supplies them. A
// missing set-up succeeds, a missing apply leaves the stamp alone.
struct EffectModeRoutines {
    bool (*Setup)(BrushStrokeSettings* settings) = nullptr;
    KernelStampEntry Apply = nullptr;
    KernelPickEntry Begin = nullptr; // mode 8 only
    KernelPlainEntry Release = nullptr;
};
// Installs the routines of mode (0..10) for one-byte pixels (colour false)
// or colour pixels (colour true); null routines clear them.
void SetEffectModeRoutines(int mode, bool colour, const EffectModeRoutines& routines);
// Where the effect kernels read the current effect mode; until the effect
// brush installs its reader the mode is 0.
void SetEffectModeReader(int (*reader)());

// ---- State --------------------------------------------------------------------

// The scatter seed (0 at start).
uint16_t ScatterSeed();
void SetScatterSeed(uint16_t seed);
// Whether the tint ramp is held, and the chroma it was built for (-1, -1
// when none).
bool TintRampHeld();
int TintRampChroma(int which);
// Frees what the kernels keep between strokes (the scatter sample, the tint
// ramp, the effect mode's tables); called at the brush engine's shut-down.
void FreeBrushKernelState();
