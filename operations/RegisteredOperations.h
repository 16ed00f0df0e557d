// The operations that start-up registers as command objects, each with its
// engine command number.
#pragma once

#include "operations/ImageOperation.h"
#include "operations/adjustments/AutoContrastOperation.h"
#include "operations/adjustments/HistogramCommand.h"
#include "operations/adjustments/HistogramRemapOperation.h"
#include "operations/adjustments/LevelsOperation.h"
#include "operations/filters/BlurFilter.h"
#include "operations/filters/EmbossCommand.h"
#include "operations/filters/SharpenSoftenFilter.h"
#include "operations/filters/SobelFilter.h"

class MosaicFilter : public TiledOperation {
public:
    MosaicFilter() { progressTextId = 5223; }
};
class CellShuffleFilter : public MosaicFilter {
public:
    CellShuffleFilter() { progressTextId = 5324; }
};
class CellRotateFilter : public MosaicFilter {
public:
    CellRotateFilter() { progressTextId = 5325; }
};

class BrownToneOperation : public TiledOperation {
public:
    BrownToneOperation() { progressTextId = 5227; }
};

class ModeFilter : public WindowFilterOperation {
public:
    ModeFilter() { progressTextId = 5316; }
};

class ZigzagFilter : public AreaFilterOperation {
public:
    ZigzagFilter() { progressTextId = 5226; }
};
class MotionBlurFilter : public AreaFilterOperation {
public:
    MotionBlurFilter() { progressTextId = 5321; }
};
class TexturizeFilter : public AreaFilterOperation {
public:
    TexturizeFilter() { progressTextId = 5315; }
};

class SquishDistortion : public RadialDistortionOperation {
public:
    SquishDistortion() { progressTextId = 5323; }
};
class StretchDistortion : public RadialDistortionOperation {
public:
    StretchDistortion() { progressTextId = 5322; }
};
