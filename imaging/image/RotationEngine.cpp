#include "imaging/image/RotationEngine.h"

namespace {

int NoEngineBegin(ShortRect*, const ShortRect&, int, int, int, int, int, RotationSourceRows) { return -1; }
int NoEngineRotate(uint8_t*, const ShortRect&) { return -2; }
void NoEngineEnd() {}

RotationEngineCalls g_tiled{NoEngineBegin, NoEngineRotate, NoEngineEnd};
int32_t g_selected = 0;

const RotationEngineCalls* Selected()
{
    return g_selected == kTiledRotationEngine ? &g_tiled : nullptr;
}

} // namespace

void SetTiledRotationEngine(const RotationEngineCalls& calls)
{
    // Each call is replaced on its own, so a partly filled set is accepted.
    g_tiled.begin = calls.begin ? calls.begin : NoEngineBegin;
    g_tiled.rotate = calls.rotate ? calls.rotate : NoEngineRotate;
    g_tiled.end = calls.end ? calls.end : NoEngineEnd;
}

int StartRotationEngine(ShortRect* outputRect, const ShortRect& sourceRect, int xScale, int yScale, int angle,
                        int channels, int interpolation, RotationSourceRows sourceRows)
{
    // Recorded before begin runs, so it holds even when begin fails.
    g_selected = kTiledRotationEngine;
    return g_tiled.begin(outputRect, sourceRect, xScale, yScale, angle, channels, interpolation, sourceRows);
}

int RunRotationEngine(uint8_t* destination, const ShortRect& rect)
{
    const RotationEngineCalls* engine = Selected();
    return engine ? engine->rotate(destination, rect) : -2;
}

void StopRotationEngine()
{
    // The selection is kept, so a second stop calls end again.
    if (const RotationEngineCalls* engine = Selected())
        engine->end();
}

int32_t SelectedRotationEngine() { return g_selected; }
