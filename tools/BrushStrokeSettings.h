// The options of one engine tool as the paint engine reads them: brush
// extent, shape, strength, spacing, kernel, fade, opacity, the option and
// stroke flags, the paint colour and the brush's mask and pattern. The
// engine keeps one record per engine tool code in its option tables; the
// brush tools fill one before a stroke and the engine copies it.
//
// The record is 58 bytes in its stored form, fields in the order below
// (16-bit signed unless noted). Here the mask and pattern are native
// pointers, so sizeof is larger; nothing writes the record to a file.
// The comments give the names the tool tables use for the same fields.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

struct BrushStrokeSettings {
    // The constructor clears the two trailing words only; the option tables
    // are static storage, so everything else starts at 0 there.
    BrushStrokeSettings() : PatternOffsetX(0), PatternOffsetY(0) {}

    int16_t Width;          // sizeX: brush extent across
    int16_t Height;         // sizeY: brush extent down
    int16_t ShapeKind;      // brushParam: set by the brush palette
    int16_t ShapeRecordId;  // shape: the shape or variant code (a preset row)
    int16_t Strength;       // amount: percent
    int16_t Spacing;        // mode
    int16_t PatternSpacing;
    int16_t TimerInterval;  // extra: airbrush repeat interval
    int16_t PaintMode;      // kernelMode: chooses the kernel set
    int16_t Fade;           // level
    int16_t Opacity;        // limit: 255 = none
    int16_t Tip;
    int16_t Scatter;
    int16_t ColorPickup;
    int16_t ColorFloor;
    int16_t PickupBias;
    int16_t LutContrast;
    uint16_t OptionFlags;   // flags: 0x2 scatter kernel of code 11, 0x4, 0x8 effective code 25, 0x8000 CMYK
    uint16_t StrokeFlags;
    uint8_t Color[4];       // red, green, blue and a byte that carries nothing
    const uint8_t* MaskPointer; // the stamp mask the kernels use
    HGLOBAL PatternImage;   // the pattern pixels of the pattern brush
    int16_t PatternWidth;
    int16_t PatternHeight;
    int16_t PatternOffsetX; // reserved1
    int16_t PatternOffsetY; // reserved2
};

// The tables' name for the same record.
using ToolOptionRecord = BrushStrokeSettings;

// Bytes of the stored form.
constexpr int kBrushStrokeSettingsBytes = 58;

// Flag bits of OptionFlags the engine tool state reads.
constexpr uint16_t kOptionScatterKernel = 0x0002;
constexpr uint16_t kOptionLuminanceKernel = 0x0004;
constexpr uint16_t kOptionEffectiveCode25 = 0x0008;
constexpr uint16_t kOptionFourBytePixels = 0x8000;

// The engine's option tables: 30 records each.
constexpr int kToolOptionRecords = 30;
