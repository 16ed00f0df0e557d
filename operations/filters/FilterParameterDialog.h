// The parameter dialogs of the layer filter commands: a custom 5 x 5
// kernel, emboss, three one-amount filters and a three-way choice. The
// values are remembered from one opening to the next for as long as the
// program runs (never saved), and the result goes to a callback the caller
// gives, after the dialog has closed.
//
//   int16_t status = RunFilterParameterDialog(kFilterDialogEmboss, RunAndRecord);
#pragma once

#include <cstdint>

#include "operations/filters/ConvolutionKernelRecord.h"
#include "operations/filters/EmbossKernel.h"

// Dialog kinds, their templates, and the codes handed to the callback.
constexpr int16_t kFilterDialogKernel = 1;   // dialog 244, code 1, a ConvolutionKernelRecord
constexpr int16_t kFilterDialogEmboss = 2;   // dialog 245, code 3, EmbossParameters
constexpr int16_t kFilterDialogAmountA = 3;  // dialog 243, code 5, one 16-bit amount
constexpr int16_t kFilterDialogAmountB = 4;  // dialog 258, code 6
constexpr int16_t kFilterDialogAmountC = 5;  // dialog 257, code 7
constexpr int16_t kFilterDialogChoice = 6;   // dialog 246, code 10, 16, 32 or 64

constexpr int16_t kKernelDialog = 244;
constexpr int16_t kKernelFirstWeightItem = 8194; // 25 edits, row by row, to 8218
constexpr int16_t kKernelDivisorItem = 8219;
constexpr int16_t kKernelOffsetItem = 8220;
constexpr int16_t kKernelTextItem = 8223;
constexpr int16_t kAmountItem = 8196;
constexpr int16_t kAmountTextItem = 8197;
constexpr int16_t kChoiceDialog = 246;
constexpr int16_t kChoiceFirstItem = 8194; // three radio buttons to 8196
constexpr int16_t kChoiceTextItem = 8198;

// Called after the dialog has closed with the kind's code and its record;
// its status is handed back unchanged.
using FilterParameterCallback = int16_t (*)(int16_t code, void* record);

// The callback's status after OK; 1 after Cancel, and after OK with an
// amount of 0 or less; -1 when no dialog record is free; 0 for a kind
// outside 1..6 (nothing shown) and when the dialog could not be shown.
// Amounts above 100 are handed on as 100.
int16_t RunFilterParameterDialog(int16_t kind, FilterParameterCallback callback);

// What the dialogs remember.
struct FilterDialogValues {
    ConvolutionKernelRecord kernel;   // side 5, divisor 8, centre 12, its four direct neighbours -1
    int16_t embossSize = 3, embossGain = 100, embossLevel = 50, embossAngle = 135;
    EmbossParameters emboss;          // the record computed last
    int16_t amounts[3] = {50, 50, 50}; // kinds 3, 4 and 5
    int16_t choiceItem = kChoiceFirstItem;
    int16_t choiceValue = 16;
    FilterDialogValues();
};
FilterDialogValues& RememberedFilterDialogValues();
