// The colour modes a saved file can receive. Each mode is one bit, so the
// modes a file type can hold form a mask; a save converts the image to one
// of them with the mode's conversion command.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;
struct ImageWindowRecord;

constexpr uint16_t kColorModeRgb = 1;
constexpr uint16_t kColorModeRgbSecond = 2;     // never offered
constexpr uint16_t kColorModeIndexed = 4;       // 256 colours, palette method 1
constexpr uint16_t kColorModeIndexedSecond = 8; // 256 colours, palette method 2; never offered
constexpr uint16_t kColorModeGrey = 16;
constexpr uint16_t kColorModeGreySecond = 32;   // never offered
constexpr uint16_t kColorModeBitmap = 64;

// What a mode turns the image into and how.
struct SaveColorModeInfo {
    uint16_t mode;
    int16_t command;       // the conversion command
    int16_t paletteMethod; // for the indexed modes (palette size 256), else 0
    int16_t imageType;
    int16_t depth;
    uint16_t stringId;     // its text in the Save dialog, 0 when never offered
};
// The row of a mode, null for a value that is no single mode.
const SaveColorModeInfo* GetSaveColorModeInfo(uint16_t mode);

// The image's mode from the depth of its base plane (or its own depth when
// the plane has none), its type and its palette tag.
uint16_t GetImageColorMode(const ImageDescriptorRecord* image);
// Whether the pixels already are what a file of `mode` receives (a
// four-ink picture never is: it is converted to RGB).
bool IsInSaveColorMode(const ImageDescriptorRecord* image, uint16_t mode);
uint16_t ColorModeForDepth(int16_t depth, int16_t imageType, uint16_t paletteTag);

// The modes a file type can hold; the screen depth matters for the BMP
// wallpaper (25). 0 for a type without modes.
uint16_t GetAllowedSaveModes(int16_t fileType, int screenBits);
// The mode a save of an image in `imageMode` as `fileType` starts on, and
// in `offered` the modes the Save dialog lists; 0 (nothing offered) for a
// type without modes.
uint16_t ChooseSaveColorMode(int16_t fileType, uint16_t imageMode, int screenBits, uint16_t* offered);

// Converts the image to the mode with the mode's command (the indexed modes
// set the palette size and method first). ConvertImageMode's answer.
int16_t ConvertToSaveColorMode(ImageWindowRecord* window, ImageDescriptorRecord* image, uint16_t mode);
