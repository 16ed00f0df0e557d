/*
 * Builds the product's image operations from a fixed table and enters them in the command registry
 * under their numeric ids. Each row holds up to two ids and a small factory function; a row
 * without a factory enters the object of the row before it again. The rows are worked through in
 * order, so such a row must directly follow the one it shares with. The walk ends at the first
 * entry the registry refuses, and the entries made until then stay.
 */
#include "app/ProductCommandObjects.h"

#include <new>

#include "acquire/AcquireDeviceOperation.h"
#include "model/CommandRegistry.h"
#include "operations/RegisteredOperations.h"
#include "operations/geometry/ImageTransforms.h"
#include "operations/geometry/OrientationOperation.h"

namespace {

// Gives every operation a factory of one plain function type for the table. Without memory it
// answers null instead of throwing.
template <typename Operation>
ImageOperation* Make()
{
    return new (std::nothrow) Operation();
}

// The orientation is a template argument because the table's function pointers take none.
template <int16_t Orientation>
ImageOperation* MakeOrientation()
{
    return new (std::nothrow) OrientationOperation(Orientation);
}

} // namespace

int RegisterProductCommandObjects(CommandRegistry& registry)
{
    struct Row {
        int32_t firstId;
        int32_t secondId;
        ImageOperation* (*make)();
    };
    // Row 2 enters the object of row 1 again (make is null there).
    static constexpr Row kRows[] = {
        {-1, 33351, Make<RemapOperation>},
        {-1, 33199, nullptr},
        {-1, 33204, Make<MosaicFilter>},
        {33340, -1, Make<AcquireDeviceOperation>},
        {32902, -1, Make<HistogramCommand>},
        {-1, 33224, Make<BrownToneOperation>},
        {-1, 33196, Make<SobelEdgesFilter>},
        {-1, 33226, Make<SharpenSoftenFilter>},
        {-1, 33179, Make<CellShuffleFilter>},
        {-1, 33195, Make<MotionBlurFilter>},
        {-1, 33197, Make<TexturizeFilter>},
        {33376, -1, Make<LevelsOperation>},
        {33052, 33187, Make<SquishDistortion>},
        {33055, 33193, Make<StretchDistortion>},
        {32817, 33178, Make<BlurFilter>},
        {33053, 33189, Make<ModeFilter>},
        {32811, 33191, Make<EmbossCommand>},
        {33061, 33198, Make<CellRotateFilter>},
        {32814, 33188, Make<ZigzagFilter>},
        {33037, -1, Make<AutoContrastOperation>},
        // The edit dialog's rotation and mirror panels look their
        // operations up by orientation code.
        {kOrientMirrorLeftRight, -1, MakeOrientation<kOrientMirrorLeftRight>},
        {kOrientMirrorTopBottom, -1, MakeOrientation<kOrientMirrorTopBottom>},
        {kOrientTurnClockwise, -1, MakeOrientation<kOrientTurnClockwise>},
        {kOrientHalfTurn, -1, MakeOrientation<kOrientHalfTurn>},
        {kOrientTurnAnticlockwise, -1, MakeOrientation<kOrientTurnAnticlockwise>},
    };

    int added = 0;
    ImageOperation* previous = nullptr;
    for (const Row& row : kRows) {
        // A shared object already stands in the registry under the earlier row, so it must not be
        // deleted when its second entry fails.
        const bool shared = row.make == nullptr;
        ImageOperation* object = shared ? previous : row.make();
        if (registry.Add(object, row.firstId, row.secondId) == 0) {
            // The registry holds no pointer to an object whose entry failed.
            if (!shared)
                delete object;
            break;
        }
        previous = object;
        ++added;
    }
    return added;
}
