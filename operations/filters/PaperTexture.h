// The paper texture: one grey grain of at most 16384 pixels that the
// brushes lay their paint through and the embossed-texture panel embosses.
// It is kept in memory for the whole run: made on first use from
// "paper.bmp" beside the program, replaced by the paper texture dialog with
// a bitmap of the papers folder at a strength, orientation and inversion,
// and freed at the engine's shut-down.
//
// The grain is read from an uncompressed 8-bit Windows bitmap: each pixel
// becomes the red byte of its colour table entry scaled by the strength in
// percent (0 = no grain). Any fault in the file leaves a flat texture of
// 128 x 128 zeros.
#pragma once

#include <cstdint>

constexpr int kPaperTextureSide = 128;
constexpr int kPaperTextureBytes = 16384;

// What GetPaperTexture hands out: rows of `width` bytes without padding.
struct PaperTextureDescriptor {
    int16_t width = 0;
    int16_t height = 0;
    const uint8_t* pixels = nullptr;
};

// Makes the texture when there is none, from "paper.bmp" beside the program
// at strength 25: 1 when the texture exists (flat when the file could not
// be read), 0 when its memory could not be had.
int16_t InitPaperTexture();
// Replaces the texture with the bitmap at path: 1 when it was read, 0 when
// not (no texture, or a missing, truncated or unsupported file: the
// texture is then flat). A null path makes it flat and answers 1. With
// transpose the sizes swap and the first file row becomes the last column.
int16_t LoadPaperTexture(const char* path, int strength, bool invert, bool transpose);
// The texture's sizes and pixels (all 0 and null while there is none).
void GetPaperTexture(PaperTextureDescriptor* out);
// Frees the texture (nothing when there is none).
void FreePaperTexture();
// Grows by one whenever the texture's pixels change, so that a reader that
// keeps a copy knows when to make it again.
uint32_t PaperTextureChangeCount();
