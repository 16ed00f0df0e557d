// The separation settings dialogs: black generation (270), the ink set
// (274) and the ink impurities (403). Each OK stores its values in
// OutputSettings and the preferences block and rebuilds the separation
// tables. RunPrintOptionsDialog3 and 4 (OutputServices.h) run the first two.
#pragma once

#include <cstdint>

constexpr int16_t kBlackGenerationTemplate = 270;
constexpr int16_t kInkSetTemplate = 274;
constexpr int16_t kInkImpurityTemplate = 403;

constexpr int16_t kBlackGenerationPopup = 12371;
constexpr int16_t kMaxBlackField = 12372;
constexpr int16_t kTotalInkField = 12373;
constexpr int16_t kInkSetPopup = 564;
constexpr int16_t kMidtoneField = 565;
constexpr int16_t kImpurityFirstField = 576; // p1..p6: 576..581

// The ink set entry that opens the impurity values.
constexpr int16_t kCustomInkSetEntry = 4;
// Shown when the impurities cannot be separated.
constexpr uint16_t kStringImpuritiesRefused = 21060;

// The ink impurity dialog on its own; 1 OK, 2 Cancel, or a negative status.
int RunInkImpurityDialog();
