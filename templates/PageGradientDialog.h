// The page's background dialog: plain colour or a vertical or horizontal
// gradient between the page's two colours, each colour picked on its
// swatch.
#pragma once

#include <cstdint>

class TemplateDatabase;

constexpr int16_t kGradientDialogTemplate = 338;
constexpr int16_t kGradientColour1Swatch = 1555;
constexpr int16_t kGradientColour2Swatch = 1556;
constexpr int16_t kGradientPlainButton = 1557;
constexpr int16_t kGradientHorizontalButton = 1558;
constexpr int16_t kGradientVerticalButton = 1559;
constexpr int16_t kGradientOptionBox = 1178;

// The radio button that shows a gradient kind, and the kind a button gives.
int16_t GradientButtonForKind(int32_t kind);
int32_t GradientKindForButton(int16_t button);

// Runs the dialog on the page: 1 when OK stored the choices into the
// page, 0 when cancelled (the page untouched).
int RunPageGradientDialog(TemplateDatabase* page);
