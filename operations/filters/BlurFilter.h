// The Blur command: one of nine box kernels (averages over 1 x 1 to 5 x 5
// samples) by number, run through the kernel filter.
#pragma once

#include <cstdint>

#include "operations/filters/KernelFilterOperation.h"

constexpr int16_t kBlurKernelCount = 9;

// The kernel of a blur number 0..8 (side 5, offset 0, weights 1 over the
// box, divisor the box's area): 0 copy, 1 and 2 vertical averages of 3 and
// 5, 3 and 6 horizontal averages of 3 and 5, 4 a 3 x 3 box, 5 a box 3 wide
// and 5 high, 7 one 5 wide and 3 high, 8 a 5 x 5 box. False for another
// number.
bool BlurKernel(int number, ConvolutionKernelRecord* record);

class BlurFilter : public KernelFilterOperation {
public:
    // Progress text 5228; colour images one channel at a time; kernel 0.
    BlurFilter();

    // One 16-bit kernel number; null asks for the options dialog.
    void SetParameters(const void* block) override;
    // The placeholder box "Blur Dialog Goes Here"; 1.
    int16_t OptionsDialog() override;
    // 1 before anything is opened for a number outside 0..8; otherwise the
    // number's kernel through the kernel filter's preparation (which makes
    // the kernels with an empty border 3 x 3).
    int16_t Prepare() override;

    int16_t kernelNumber = 0;
};
