/*
 * Connects the brush tools to the paint engine: a tool's options become an engine settings record,
 * and mouse events on a view become engine messages in image coordinates. ApplyOptionsToSettings
 * selects the engine tool and hands over the settings. OnButtonDown takes an undo version where
 * one is needed and marks the stroke active once the engine accepts the press; moves, timer ticks
 * and the release are ignored without that mark. Each tool owns its pattern image and custom
 * brush. The tools at the end mostly set defaults, while the clone brush also replaces how a
 * pattern is taken in.
 */
#include "tools/BrushTools.h"

#include <cstring>
#include <new>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/image/TypedImage.h"
#include "model/ImageModeConversion.h"
#include "model/ImageRecordClone.h"
#include "model/ImageViewCoreWindow.h"
#include "model/SelectionMaskCommands.h"
#include "model/ToolRepaint.h"
#include "model/UndoStore.h"
#include "prefs/PreferencesBlock.h"
#include "services/CursorShape.h"
#include "tools/BrushEngine.h"
#include "tools/BrushShapes.h"
#include "tools/CurrentEngineTool.h"
#include "tools/PaintEngine.h"
#include "tools/ViewMouseDispatch.h"

namespace {

// The viewed-plane code that shows the selection mask alone.
constexpr uint8_t kMaskAlonePlanes = 0x80;

// Deletes a brush the engine may still read for tip 0: the engine lets go
// of it first.
void DeleteBrushObject(TypedImageAccessor* brush)
{
    if (brush == nullptr)
        return;
    // The engine may be holding another tool's brush, which must stay set.
    if (GetPaintCustomBrush() == brush)
        SetPaintCustomBrush(nullptr);
    delete brush;
}

} // namespace

uint8_t BrushUndoPlaneCode(uint16_t viewMask)
{
    const auto planes = static_cast<uint8_t>(viewMask & 0xFF);
    // Bit 0x80 survives only when it stands alone: 0x80 stays 0x80, while 0x87 becomes 0x07.
    return planes == kMaskAlonePlanes ? planes : static_cast<uint8_t>(planes & 0x7F);
}

int16_t MapBrushTip(int32_t tip, bool hasCustomBrush)
{
    // Without a custom brush there is nothing to read for tip 0, so it becomes 10, whose profile
    // is 255 throughout.
    if (tip == 0)
        return hasCustomBrush ? 0 : 10;
    if (tip >= 1 && tip <= 9 && tip != 3)
        return static_cast<int16_t>(tip);
    return 10;
}

BrushStrokeSettings BuildBrushStrokeSettings(const BrushToolOptions& o, int32_t)
{
    // Every field not filled below is 0 (the record's constructor only
    // clears its last two words).
    BrushStrokeSettings s;
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    s.Width = o.Size;
    s.Height = o.Size;
    // Values outside 0 to 5 become 6, the diamond.
    s.ShapeKind = static_cast<int16_t>(o.ShapeKind >= 0 && o.ShapeKind <= 5 ? o.ShapeKind : 6);
    s.ShapeRecordId = 0;
    s.Strength = o.Strength;
    s.Spacing = o.Spacing;
    s.PatternSpacing = 0;
    s.TimerInterval = o.TimerInterval;
    s.PaintMode = static_cast<int16_t>(o.PaintMode >= 0 && o.PaintMode <= 6 ? o.PaintMode : 16);
    s.Fade = o.Fade;
    // Percent to 0..255, truncated: 90 gives 22950 / 100 = 229, and 50 gives 127. The clamp below
    // catches percentages under 0 or over 100.
    int opacity = o.Opacity * 255 / 100;
    opacity = opacity < 0 ? 0 : (opacity > 255 ? 255 : opacity);
    s.Opacity = static_cast<int16_t>(opacity);
    s.Tip = MapBrushTip(o.Tip, o.CustomBrush != nullptr);
    s.Scatter = o.Scatter;
    s.ColorPickup = o.ColorPickup;
    s.ColorFloor = o.ColorFloor;
    s.PickupBias = o.PickupBias;
    s.LutContrast = 0;
    s.OptionFlags = o.OptionFlags;
    s.StrokeFlags = o.StrokeFlags;
    s.Color[0] = o.ForegroundColour[0];
    s.Color[1] = o.ForegroundColour[1];
    s.Color[2] = o.ForegroundColour[2];
    s.Color[3] = 0;
    // The tool's pattern object and custom brush are not carried in this record; the brush reaches
    // the engine through SetPaintCustomBrush.
    s.MaskPointer = nullptr;
    s.PatternImage = 0;
    return s;
}

// ---- BrushToolBase -----------------------------------------------------------------

BrushToolBase::BrushToolBase() { toolId_ = 0x1101; }

BrushToolBase::~BrushToolBase()
{
    delete options_.PatternImage;
    // Goes through the helper and not a plain delete, since the engine may still point at this
    // brush.
    DeleteBrushObject(options_.CustomBrush);
    options_.PatternImage = nullptr;
    options_.CustomBrush = nullptr;
}

int16_t BrushToolBase::GetOptionRecordSize() { return static_cast<int16_t>(sizeof(BrushToolOptions)); }

int16_t BrushToolBase::CopyOptionsOut(void* destination)
{
    // A null destination only asks for the size. The copied bytes include the pattern and brush
    // pointers, which still belong to this tool, so the receiver must not delete them.
    if (destination != nullptr)
        std::memcpy(destination, &options_, sizeof options_);
    return GetOptionRecordSize();
}

int16_t BrushToolBase::CopyOptionsIn(const void* source)
{
    if (source == nullptr)
        return 1;
    // The two owned pointers are kept across the copy. Taking them from the source would leak the
    // objects held now and could leave two owners deleting the same one. The source must hold a
    // full BrushToolOptions.
    TypedImageAccessor* const pattern = options_.PatternImage;
    TypedImageAccessor* const brush = options_.CustomBrush;
    std::memcpy(&options_, source, sizeof options_);
    options_.PatternImage = pattern;
    options_.CustomBrush = brush;
    return 1;
}

int BrushToolBase::SetForegroundColor(const uint8_t*)
{
    // The argument is ignored: the colour comes from the program's current foreground. The leading
    // :: is needed because the member of the same name hides the global function.
    std::memcpy(options_.ForegroundColour, ::GetForegroundColor(), 4);
    return 1;
}

int BrushToolBase::SetBackgroundColor(const uint8_t*)
{
    std::memcpy(options_.BackgroundColour, ::GetBackgroundColor(), 4);
    return 1;
}

uint8_t* BrushToolBase::GetForegroundColor(uint8_t out[4])
{
    // Refreshes the stored colour first, so asking for it also updates the options. The caller's
    // buffer must hold four bytes.
    std::memcpy(options_.ForegroundColour, ::GetForegroundColor(), 4);
    std::memcpy(out, options_.ForegroundColour, 4);
    return out;
}

uint8_t* BrushToolBase::GetBackgroundColor(uint8_t out[4])
{
    std::memcpy(options_.BackgroundColour, ::GetBackgroundColor(), 4);
    std::memcpy(out, options_.BackgroundColour, 4);
    return out;
}

int32_t BrushToolBase::UpdateCursor(ImageViewCore*, uint16_t) { return SetCursorShape(cursorShape_); }

void BrushToolBase::ApplyOptionsToSettings(int32_t unused)
{
    const BrushStrokeSettings settings = BuildBrushStrokeSettings(options_, GetToolId());
    SelectTool(engineToolCode_);
    // Set before the engine is set up, so the brush is in place if a mask is generated for tip 0.
    // The condition matches MapBrushTip's, and in other cases the null clears a brush left by
    // another tool.
    SetPaintCustomBrush(options_.Tip == 0 && options_.CustomBrush != nullptr ? options_.CustomBrush : nullptr);
    SetUpBrushEngine(&settings, engineToolCode_, kBrushSetUpDepth, 3);
    EditingTool::ApplyOptionsToSettings(unused);
}

int16_t BrushToolBase::Forward(ImageViewCore* view, uint16_t message, ShortPoint point, uint16_t keys, bool painting)
{
    ImageWindowRecord* window = GetViewCoreImageWindow(view);
    if (window == nullptr)
        return 0;
    const ShortPoint at = WindowToImagePoint(window, point.x, point.y);
    // The flag is raised only around the engine call and lowered whatever the result, so it does
    // not stay set between events.
    if (painting)
        SetToolPaintingFlag(1);
    const int16_t result = PaintEngineHandleMessage(window, message, keys, at.x, at.y);
    if (painting)
        SetToolPaintingFlag(0);
    return result;
}

int BrushToolBase::OnButtonDown(ImageViewCore* view, ShortPoint point, uint16_t keys)
{
    RefreshColors();
    ImageWindowRecord* window = GetViewCoreImageWindow(view);
    if (window == nullptr || window->image == nullptr)
        return 0;
    ImageDescriptorRecord* image = window->image;
    // The eyedropper only reads pixels, and a Ctrl press of any brush only
    // picks a colour or sets the clone or pattern source: no undo version is
    // taken for them and the picture is not marked changed.
    const bool picks = engineToolCode_ == kEngineEyedropper || (keys & kToolKeyControl) != 0;
    if (!picks) {
        // A non-zero result ends the press before anything is painted, so no stroke goes ahead
        // without its undo version.
        if (SaveUndoRegion(image, 1, BrushUndoPlaneCode(window->viewMask), 1) != 0)
            return 0;
    }
    const uint16_t message = (keys & kToolKeyControl) != 0 ? kPaintRightDown : kPaintLeftDown;
    if (Forward(view, message, point, keys, true) == 0) {
        // A refused press (no clone source, no pattern) painted nothing: the
        // version taken for it goes again, so that Undo takes back the last
        // real change.
        if (!picks) {
            ShortRect area;
            // The order matters: stepping back to the older version first is what makes the
            // refused one newer, so that the next call can drop it.
            SwitchUndoVersion(image, &area, kUndoToOlder);
            DiscardNewerVersions(&image->planes[0]);
        }
        return 0;
    }
    if (!picks)
        image->changed = 1;
    // Set only after the engine has accepted the press, so the moves, ticks and release that
    // follow a refused one do nothing. Ctrl presses that are accepted count as strokes too.
    strokeActive_ = 1;
    return 1;
}

void BrushToolBase::OnButtonUp(ImageViewCore* view, ShortPoint point, uint16_t keys)
{
    if (strokeActive_ == 0)
        return;
    // Cleared before the engine sees the release, so a move or tick arriving during that call is
    // ignored.
    strokeActive_ = 0;
    Forward(view, (keys & kToolKeyControl) != 0 ? kPaintRightUp : kPaintLeftUp, point, keys, false);
    // A stroke on the selection mask shown alone changes the selection:
    // its bounds and outline follow the mask as painted.
    ImageWindowRecord* window = GetViewCoreImageWindow(view);
    // All three conditions are needed: an image is still there, the mask is the only plane shown,
    // and plane 1 is the one being painted. Other strokes leave the selection as it was.
    if (window != nullptr && window->image != nullptr && (window->viewMask & 0xFF) == kMaskAlonePlanes &&
        window->image->currentPlane == 1)
        ApplySelectionMaskCommand(window->image, window->viewMask, kRecomputeSelectionBoundsCommand);
}

void BrushToolBase::OnDoubleClick(ImageViewCore* view, ShortPoint point, uint16_t keys)
{
    // A full press and release at one point, with its own undo version. If the press is refused,
    // the release finds no active stroke and returns.
    OnButtonDown(view, point, keys);
    OnButtonUp(view, point, keys);
}

void BrushToolBase::OnMouseMove(ImageViewCore* view, ShortPoint point, uint16_t keys)
{
    if (strokeActive_ == 0)
        return;
    Forward(view, kPaintMouseMove, point, keys, true);
}

void BrushToolBase::OnTimerTick(ImageViewCore* view, ShortPoint point, uint16_t keys)
{
    // Ticks paint only for tools whose stroke flags ask for repeating, and only while a stroke is
    // active.
    if (strokeActive_ == 0 || (options_.StrokeFlags & kStrokeRepeatWhileHeld) == 0)
        return;
    Forward(view, kPaintRepeatTick, point, keys, true);
}

int BrushToolBase::SetPatternImage(TypedImageAccessor* image)
{
    // The tool takes ownership. Giving it the object it already holds must not delete that object,
    // hence the comparison.
    if (options_.PatternImage != image)
        delete options_.PatternImage;
    options_.PatternImage = image;
    return 1;
}

int BrushToolBase::SetCustomBrush(TypedImageAccessor* brush)
{
    if (options_.CustomBrush != brush)
        DeleteBrushObject(options_.CustomBrush);
    options_.CustomBrush = brush;
    if (brush != nullptr) {
        // Tip 0 is what makes the mask come from the custom brush; with another tip it would be
        // held but not used. The size follows the brush's width alone. Passing null leaves the tip
        // as it is, and MapBrushTip then turns a remaining 0 into 10.
        SetBrushTip(0);
        SetBrushSize(brush->Width());
    }
    return 1;
}

// ---- The registered tools ------------------------------------------------------------

BrushToolDefaults::BrushToolDefaults()
{
    options_.Spacing = 15;
    options_.Opacity = 90;
    options_.Strength = 60;
    // Tip 5 is full strength out to 3/8 of the radius and then falls off.
    options_.Tip = 5;
    options_.StrokeFlags = 1;
}

PaintBrushTool::PaintBrushTool() { toolId_ = 0x1101; }

AirbrushTool::AirbrushTool()
{
    toolId_ = 0x1201;
    options_.Size = 25;
    options_.Spacing = 20;
    options_.Opacity = 90;
    options_.Strength = 50;
    // A softer edge than tip 5: full strength reaches only 2/8 of the radius.
    options_.Tip = 4;
    options_.TimerInterval = 200;
    options_.StrokeFlags = 0x18;
    cursorShape_ = 12;
}

SmudgeTool::SmudgeTool()
{
    toolId_ = 0x1B01;
    options_.Spacing = 20;
    options_.Opacity = 50;
    options_.Strength = 75;
    // Nearly hard: full strength out to 7/8 of the radius.
    options_.Tip = 7;
    options_.ColorPickup = 100;
    options_.StrokeFlags = 3;
    cursorShape_ = 18;
}

namespace {

void RetouchDefaults(BrushToolOptions& o, int16_t strength, bool red)
{
    o.Spacing = 15;
    // 100 percent becomes 255 in the settings, which means no limit.
    o.Opacity = 100;
    o.Strength = strength;
    o.Tip = 6;
    o.StrokeFlags = 1;
    // The red is only a starting value: SetForegroundColor and GetForegroundColor both overwrite
    // it with the program's current colour. The fourth byte is left alone.
    if (red) {
        o.ForegroundColour[0] = 255;
        o.ForegroundColour[1] = 0;
        o.ForegroundColour[2] = 0;
    }
}

} // namespace

CloneBrushTool::CloneBrushTool()
{
    toolId_ = 0x1C01;
    RetouchDefaults(options_, 100, false);
    engineToolCode_ = 24;
    cursorShape_ = 76;
}

int CloneBrushTool::SetPatternImage(TypedImageAccessor* image)
{
    // Null just drops the pattern held now; there is nothing to copy or dispose of.
    if (image == nullptr)
        return BrushToolBase::SetPatternImage(nullptr);
    // The object held now may be the one given: it is deleted once, below.
    if (options_.PatternImage == image)
        options_.PatternImage = nullptr;
    TypedImageAccessor* kept = nullptr;
    // Only a TmmTypedImage offers a descriptor to clone. For another type kept stays null, so the
    // tool ends up without a pattern.
    if (auto* typed = dynamic_cast<TmmTypedImage*>(image)) {
        ImageDescriptorRecord* copy = CloneImageRecord(&typed->GetDescriptor());
        if (copy != nullptr) {
            auto* made = new (std::nothrow) TmmTypedImage;
            // The tests run left to right: allocation, conversion of the copy to RGB, then
            // adoption. Adoption comes last because after it the pixels belong to the new object.
            if (made != nullptr && ConvertImageMode(nullptr, copy, kConvertToRgb) == 0 &&
                made->AdoptDescriptor(*copy) == kTypedImageOk) {
                // The new object owns the copy's pixels now; the record goes.
                copy->planes[0].tmmImage = 0;
                // Frees the record alone; clearing the plane's handle first keeps the adopted
                // pixels out of it.
                FreeImageDescriptor(copy);
                kept = made;
            } else {
                delete made;
                // Here the copy was not adopted and still owns its pixels, so the whole image is
                // freed.
                FreeImage(copy);
            }
        }
    }
    // The given object is the tool's to dispose of, whether or not a copy
    // could be made (a failed copy leaves no pattern).
    delete image;
    // The base deletes the previous pattern. If that was the object given, the field was set to
    // null above, so it is not deleted twice.
    return BrushToolBase::SetPatternImage(kept);
}

RedEyeTool::RedEyeTool()
{
    toolId_ = 0x1C02;
    RetouchDefaults(options_, 100, true);
    engineToolCode_ = 41;
    cursorShape_ = 82;
}

DustTool::DustTool()
{
    toolId_ = 0x1C03;
    // Strength is 10 percent here, against 100 for the other retouch tools.
    RetouchDefaults(options_, 10, true);
    engineToolCode_ = 36;
    cursorShape_ = 81;
}

EyedropperTool::EyedropperTool()
{
    toolId_ = 0x1C04;
    RetouchDefaults(options_, 100, true);
    // OnButtonDown looks at this code to tell a tool that only picks from one that needs an undo
    // version.
    engineToolCode_ = 12;
    cursorShape_ = 24;
}
