// The JPEG decoder's colour step: interleaved Y, Cb, Cr samples become R, G,
// B in place, in fixed point (1024 = 1.0), each result limited to 0..255:
//   R = (1024 Y + 512 + 1436 Cr - 183808) / 1024
//   G = (1024 Y + 512 - 731 Cr - 352 Cb + 138624) / 1024
//   B = (1024 Y + 512 + 1815 Cb - 232320) / 1024
#pragma once

#include <cstdint>

// The whole row, thirty-two pixels at a time where the processor has AVX2,
// sixteen where it has SSSE3; the same bytes as the plain loop below.
void YccToRgbInPlace(uint8_t* row, int width);

// The same from three planes of samples (as the JPEG library holds them
// before it interleaves them) into interleaved R, G, B: one pass instead of
// the library's interleaving and a conversion in place.
void YccPlanesToRgb(const uint8_t* ys, const uint8_t* cbs, const uint8_t* crs, uint8_t* rgb, int width);

// The paths the processor may take, each giving the same bytes: so that
// every one can be checked on a machine that has it.
enum class YccToRgbPath { Plain, Ssse3, Avx2 };
bool YccToRgbPathAvailable(YccToRgbPath path);
void YccToRgbInPlaceBy(YccToRgbPath path, uint8_t* row, int width);
void YccPlanesToRgbBy(YccToRgbPath path, const uint8_t* ys, const uint8_t* cbs, const uint8_t* crs, uint8_t* rgb,
                      int width);

// One pixel at a time: the reference the fast path is checked against, and
// the path for the few pixels at the end of a row.
void YccToRgbInPlaceScalar(uint8_t* row, int width);
