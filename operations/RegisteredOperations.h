// The operations that start-up registers as command objects, each with its
// engine command number.
#pragma once

#include "operations/ImageOperation.h"
#include "operations/adjustments/AutoContrastOperation.h"
#include "operations/adjustments/ColorFillOperation.h"
#include "operations/adjustments/HistogramCommand.h"
#include "operations/adjustments/HistogramRemapOperation.h"
#include "operations/adjustments/LevelsOperation.h"
#include "operations/filters/AreaFilterOperation.h"
#include "operations/filters/BlurFilter.h"
#include "operations/filters/CellFilters.h"
#include "operations/filters/EmbossCommand.h"
#include "operations/filters/RadialDistortion.h"
#include "operations/filters/SharpenSoftenFilter.h"
#include "operations/filters/SobelFilter.h"
#include "operations/filters/WindowFilterOperation.h"

