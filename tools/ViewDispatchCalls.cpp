#include "tools/ViewDispatchCalls.h"

#include "services/CursorShape.h"
#include "tools/ColorReadoutWindow.h"
#include "tools/CurrentEngineTool.h"
#include "tools/FloatingLayer.h"

namespace {

int ScrollsNothing(ImageWindowRecord*, int16_t, int16_t) { return 0; }
int ZoomsNothing(ImageWindowRecord*, int, int, int) { return 0; }
int NeverOutOfRange(const ImageWindowRecord*, int, int) { return 0; }

// A tool that is not built yet takes the event and shows its cursor.
int16_t TakeWithPaletteCursor()
{
    SetCursorShape(GetToolPaletteCursor());
    return 1;
}
int16_t SelectionTakes(ImageWindowRecord*, uint16_t, uint16_t, int16_t, int16_t) { return TakeWithPaletteCursor(); }
void ShapeTakes(ImageWindowRecord*, int16_t, int16_t cursor, uint16_t, uint16_t, int16_t, int16_t)
{
    SetCursorShape(cursor);
}
int16_t ModeTakes(ImageWindowRecord*, uint16_t, int16_t, int16_t) { return TakeWithPaletteCursor(); }
int16_t FillTakes(ImageWindowRecord*, uint16_t, int16_t, int16_t, int16_t, int16_t, int16_t)
{
    return TakeWithPaletteCursor();
}
// The colour read-out follows the pointer (nothing while it is hidden).
void FollowReadout(ImageWindowRecord* window, ShortPoint point) { UpdateColorReadout(window, point.x, point.y); }
int NoBrushOutline() { return 0; }
void HideNoOutline() {}
// The layer goes down where it lies; the argument is the view's channel code.
int16_t PlaceLayer(ImageDescriptorRecord* image, int32_t channelCode)
{
    return PlaceFloatLayer(image, static_cast<uint16_t>(channelCode));
}

constexpr ViewDispatchCalls kDefaults{
    nullptr,      ScrollsNothing, ZoomsNothing, NeverOutOfRange, SelectionTakes, ShapeTakes, ModeTakes,
    ModeTakes,    FillTakes,      FollowReadout,    NoBrushOutline,  HideNoOutline,  PlaceLayer,
};

const ViewDispatchCalls* g_calls = &kDefaults;

} // namespace

void SetViewDispatchCalls(const ViewDispatchCalls* calls) { g_calls = calls != nullptr ? calls : &kDefaults; }

const ViewDispatchCalls& GetViewDispatchCalls() { return *g_calls; }

const ViewDispatchCalls& DefaultViewDispatchCalls() { return kDefaults; }
