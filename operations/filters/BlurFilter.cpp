/*
 * Turns a kernel number into a box average and leaves the filtering itself to the kernel filter.
 * SetParameters stores the number unchecked; Prepare refuses a bad one, and otherwise sets the
 * kernel before the base preparation runs.
 */
#include "operations/filters/BlurFilter.h"

#include <cstring>

#include "services/EngineServices.h"

bool BlurKernel(int number, ConvolutionKernelRecord* record)
{
    // The box of each number: first and last row, first and last column.
    struct Box {
        int top, bottom, left, right;
    };
    static constexpr Box kBoxes[kBlurKernelCount] = {
        {2, 2, 2, 2}, {1, 3, 2, 2}, {0, 4, 2, 2}, {2, 2, 1, 3}, {1, 3, 1, 3},
        {0, 4, 1, 3}, {2, 2, 0, 4}, {1, 3, 0, 4}, {0, 4, 0, 4},
    };
    // A refused number leaves the caller's record untouched.
    if (number < 0 || number >= kBlurKernelCount)
        return false;
    const Box& box = kBoxes[number];
    *record = ConvolutionKernelRecord{};
    record->side = 5;
    record->offset = 0;
    // Equals the sum of the weights, so a flat area keeps its value: number 5 covers rows 0 to 4
    // and columns 1 to 3, giving 5 x 3 = 15.
    record->divisor = static_cast<int16_t>((box.bottom - box.top + 1) * (box.right - box.left + 1));
    for (int r = box.top; r <= box.bottom; ++r)
        for (int c = box.left; c <= box.right; ++c)
            record->weights[r * 5 + c] = 1;
    return true;
}

BlurFilter::BlurFilter()
{
    progressTextId = 5228;
    flags = static_cast<uint16_t>(flags & ~kOperationAllChannelsAtOnce);
}

void BlurFilter::SetParameters(const void* block)
{
    if (block == nullptr) {
        flags |= kOperationShowDialogNow;
        return;
    }
    std::memcpy(&kernelNumber, block, sizeof kernelNumber);
    flags = static_cast<uint16_t>(flags & ~kOperationShowDialogNow);
}

int16_t BlurFilter::OptionsDialog()
{
    ShowEngineMessage("Blur Dialog Goes Here");
    return kOperationNotRun;
}

int16_t BlurFilter::Prepare()
{
    ConvolutionKernelRecord record;
    if (!BlurKernel(kernelNumber, &record))
        return kOperationNotRun;
    KernelFilterOperation::SetKernel(record);
    return KernelFilterOperation::Prepare();
}
