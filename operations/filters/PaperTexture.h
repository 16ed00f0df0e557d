// The paper texture: a 128 x 128 grey picture ("paper.bmp" beside the
// program) that the brushes lay their paint through and the embossed-texture
// panel embosses. Loaded once into its 16 KB buffer, whose release is then
// listed with the engine's shut-down.
#pragma once

#include <cstdint>

constexpr int kPaperTextureSide = 128;

// Loads the picture when the buffer is empty: 0 when the buffer holds it,
// -1 when the file is missing or unreadable (the buffer stays empty).
int16_t InitPaperTexture();
// The buffer, 128 rows of 128 grey bytes, or null while none is loaded.
const uint8_t* GetPaperTexture();
// Frees the buffer (nothing when none is loaded).
void FreePaperTexture();
