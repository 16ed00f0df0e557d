/*
 * Routes numeric image commands to the code that carries them out: RunEngineImageCommand sets the
 * mouse mode, then tries the outline toggle, the executor, the image size runner and its own
 * switches in turn. Size commands and the repaint, revert and zoom calls go through pointers
 * installed from outside and do nothing while those are null. View state is shared between each
 * window's viewMask, the selection display flags and the remembered overlay colour command.
 * ComputeFitZoom works out a fitted zoom without touching a window, and ApplyViewFitMode stores
 * it.
 */
#include "tools/ImageCommandDispatch.h"

#include <algorithm>
#include <cstdint>

#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageWindows.h"
#include "model/ImageCommands.h"
#include "model/ImageDocumentCalls.h"
#include "model/ImageModeConversion.h"
#include "model/SelectionOutline.h"
#include "operations/filters/EngineAmountDialogs.h"
#include "operations/modes/ModeConversionCommand.h"
#include "operations/panels/FloatImageControlsDialog.h"
#include "prefs/PreferencesBlock.h"
#include "services/ProgressWindow.h"
#include "services/WindowHelpers.h"
#include "tools/CurrentEngineTool.h"

namespace {

ImageSizeCommandRunner g_sizeRunner = nullptr;
// Only the pointer is kept, so the installed table must outlive its use here.
const ImageViewCommandCalls* g_viewCalls = nullptr;
// The overlay colour command whose menu item is to carry the check mark, 5081 to 5086;
// SetOverlayColorCommand needs it to uncheck the old item.
int16_t g_overlayCommand = 5086;

constexpr int kOverlayFlag = 1;
constexpr int kOutlineFlag = 2;
constexpr uint16_t kFitWidth = 0x2000;
constexpr uint16_t kFitWindow = 0x4000;
constexpr uint16_t kSmoothing = 0x1000;
constexpr unsigned kConversionProgressText = 5209;

bool IsImageSizeCode(int16_t code)
{
    return code == 5161 || (code >= 5164 && code <= 5166) || code == 5168 || code == 5169 || code == 5191;
}

bool IsExecutorCode(int16_t c)
{
    return (c >= 5040 && c <= 5047) || c == 5051 || c == 5052 || (c >= 5056 && c <= 5059) || c == 5072 ||
           (c >= 5087 && c <= 5089) || (c >= 5091 && c <= 5096) || (c >= 5100 && c <= 5104) ||
           (c >= 5130 && c <= 5142) || c == 5162 || c == 5163 || (c >= 5170 && c <= 5173) || c == 5200 ||
           c == 5285 || c == 5380 || c == 5381 || c == 7943 || c == 7944 || c == 8064 || c == 8065 ||
           (c >= 8067 && c <= 8079);
}

void InvalidateWindow(ImageWindowRecord* window)
{
    if (g_viewCalls != nullptr && g_viewCalls->invalidateWindow != nullptr)
        g_viewCalls->invalidateWindow(window);
}

// Red sits in the low byte: Rgb(0, 128, 128) is 0x808000. The top byte stays 0, free for what
// SetOverlayColorCommand carries over.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

// Every open window takes the preferred overlay colour; the active one
// rebuilds its palette when the colour shows through it.
void SpreadOverlayColor(int paletteDepthLimit, bool exactDepth)
{
    const uint32_t color = GetPreferredOverlayColor();
    ImageWindowRecord* active = GetActiveImageWindow();
    const int count = CountImageWindows();
    for (int i = 0; i < count; ++i) {
        ImageWindowRecord* window = GetImageWindowByIndex(i);
        if (window == nullptr)
            continue;
        window->color = color;
        // A colour change rebuilds the palette at depths up to 8, the overlay toggle at depth 8
        // exactly; other windows only take the colour here.
        if (window == active && window->image != nullptr &&
            (exactDepth ? window->image->depth == paletteDepthLimit : window->image->depth <= paletteDepthLimit))
            PrepareWindowPalette(window);
        if (HasUnliftedSelection(window->image))
            InvalidateWindow(window);
    }
}

void SetOverlayColorCommand(int16_t code)
{
    // Choosing the checked colour again changes nothing, so menu, palette and windows are left
    // alone.
    if (code == g_overlayCommand)
        return;
    CheckMainMenuItem(static_cast<uint16_t>(g_overlayCommand), 0);
    CheckMainMenuItem(static_cast<uint16_t>(code), 1);
    g_overlayCommand = code;
    // The fourth byte of the preferred colour is kept.
    const uint32_t extra = GetPreferredOverlayColor() & 0xFF000000u;
    // Command 5081 gives index 0 and 5086 index 5. The preference must be set before
    // SpreadOverlayColor, which reads it back.
    SetPreferredOverlayColor(OverlayColorByIndex(code - 5081) | extra);
    SpreadOverlayColor(8, false);
}

void ToggleSelectionOutlineDisplay(ImageWindowRecord* window)
{
    int flags = GetSelectionDisplayFlags();
    if ((flags & kOutlineFlag) == 0) {
        flags |= kOutlineFlag;
    } else {
        // The repaint command runs while the outline flag is still set; the flag is cleared only
        // afterwards. Without a window the flag still changes.
        if (window != nullptr)
            ExecuteImageCommand(window, kCommandRepaintSelectionBounds);
        flags &= ~kOutlineFlag;
    }
    SetSelectionDisplayFlags(flags);
}

uint16_t ChannelViewCode(const ImageWindowRecord* window, int16_t code)
{
    // The overlay bit follows the global display flag, except for 5241 and 5249, which fix it off
    // and on.
    const uint16_t base = (GetSelectionDisplayFlags() & kOverlayFlag) ? 0x200 : 0;
    const int depth = window->image->depth;
    switch (code) {
    // All channels: 0x81 | 0x06 is 0x87 (135) at depth 24, 0x81 | 0x0E is 0x8F (143) at depth 32,
    // and 0x81 (129) at other depths.
    case 5240: return static_cast<uint16_t>(base | 0x81 | (depth == 24 ? 0x06 : depth == 32 ? 0x0E : 0));
    case 5241: return 0x80;
    case 5249: return 0x280;
    case 5242: case 5245: return base | 0x01;
    case 5243: case 5246: return base | 0x02;
    case 5244: case 5247: return base | 0x04;
    case 5248: return base | 0x08;
    case 5268: return base | 0x10;
    case 5269: return base | 0x20;
    // Reached with 5270 only, as ShowChannelView is called for 5240 to 5249 and 5268 to 5270.
    default: return base | 0x40;
    }
}

void ShowChannelView(ImageWindowRecord* window, int16_t code)
{
    const uint16_t value = ChannelViewCode(window, code);
    if (value == window->viewMask)
        return;
    // Only the low bytes are compared, since above them the layer keeps its lifted and pasted
    // flags and the view its overlay bit. The layer is settled before viewMask changes, so that
    // command still sees the old view.
    ImageDescriptorRecord* image = window->image;
    // A floating layer over other channels is put down first.
    if (image->currentPlane > 1 && (image->layerFlags & 0xFF) != (value & 0xFF))
        ExecuteImageCommand(window, kCommandSettleFloatingPlane);
    window->viewMask = value;
    PrepareWindowPalette(window);
    ExecuteImageCommand(window, kNoticeWindowActivated);
    UpdateAllImageViews(window);
    InvalidateWindow(window);
}

// Tells whether a conversion would change nothing. Codes 5263 and 5264 have no case, so they
// always go on to convert.
bool AlreadyOfType(int16_t code, int16_t type)
{
    switch (code) {
    case 5250: return type == 0;
    case 5251: return type == 1;
    case 5252: return type == 3;
    case 5256: return type == 4;
    case 5257: return type == 2;
    case 5261: return type == 8;
    case 5265: return type == 9;
    default: return false;
    }
}

void ConvertMode(ImageWindowRecord* window, int16_t code)
{
    // The selection is dropped before the type is compared, so choosing the mode the image already
    // has still deselects.
    ExecuteImageCommand(window, kCommandSelectNone);
    ImageDescriptorRecord* image = window->image;
    if (image == nullptr || AlreadyOfType(code, image->type))
        return;
    UpdateProgress(1, 0);
    SetProgressTextById(kConversionProgressText);
    // Command 5251 splits by depth: an 8-bit image goes straight to ConvertImageMode, while a
    // 1-bit or 24-bit one takes the RunModeConversionCommand path, as 5250 and 5257 do at any
    // depth.
    if (code == 5250 || code == 5257 || (code == 5251 && (image->depth == 1 || image->depth >= 24)))
        RunModeConversionCommand(window, code);
    else
        ConvertImageMode(window, image, code);
    // Closes the progress begun above; the early return comes before that start, so the two calls
    // stay paired.
    UpdateProgress(0, 0);
}

void SetFitMode(ImageWindowRecord* window, int16_t code)
{
    // Both bits are cleared first, so at most one fit mode is set; 5340 sets neither and leaves
    // fitting off.
    window->viewMask &= static_cast<uint16_t>(~(kFitWidth | kFitWindow));
    if (code == 5341)
        window->viewMask |= kFitWidth;
    else if (code == 5342)
        window->viewMask |= kFitWindow;
    ApplyViewFitMode(window);
}

} // namespace

uint32_t OverlayColorByIndex(int index)
{
    static constexpr uint32_t kColors[6] = {Rgb(128, 0, 0),   Rgb(0, 128, 0),   Rgb(0, 0, 128),
                                            Rgb(0, 128, 128), Rgb(128, 0, 128), Rgb(128, 128, 0)};
    return index >= 0 && index < 6 ? kColors[index] : 0;
}

void SetImageSizeCommandRunner(ImageSizeCommandRunner runner) { g_sizeRunner = runner; }

ImageSizeCommandRunner GetImageSizeCommandRunner() { return g_sizeRunner; }

void SetImageViewCommandCalls(const ImageViewCommandCalls* calls) { g_viewCalls = calls; }

int16_t GetOverlayColorCommand() { return g_overlayCommand; }

// Resets only the remembered code; the menu marks and the preferred colour are not touched.
void ResetOverlayColorCommand() { g_overlayCommand = 5086; }

// Any code not named here puts the mouse mode back to 0, so running another command ends a special
// mode. Codes 8072 to 8077 give 64 to 69, for example 8074 gives 66.
void SetMouseModeForCommand(int16_t code)
{
    if (code == 5167)
        SetImageMouseMode(257);
    else if (code == 5168)
        SetImageMouseMode(258);
    else if (code >= 8072 && code <= 8077)
        SetImageMouseMode(static_cast<int16_t>(64 + (code - 8072)));
    else
        SetImageMouseMode(0);
}

void ToggleMaskOverlay()
{
    const int flags = GetSelectionDisplayFlags() ^ kOverlayFlag;
    SetSelectionDisplayFlags(flags);
    const bool on = (flags & kOverlayFlag) != 0;
    const int count = CountImageWindows();
    for (int i = 0; i < count; ++i) {
        ImageWindowRecord* window = GetImageWindowByIndex(i);
        if (window == nullptr)
            continue;
        // Each window is set to the new global state rather than flipped, so a window whose bit
        // differed, such as one showing view 5241, falls into line.
        if (on)
            window->viewMask |= kViewMaskOverlay;
        else
            window->viewMask &= static_cast<uint16_t>(~kViewMaskOverlay);
    }
    SpreadOverlayColor(8, true);
}

//   client cw x ch, image W x H (base plane w x h)
//   fit width:  cw : W
//   fit window: cw : W when W/cw >= H/ch (in 1/256), else ch : H
//   then: never enlarged (1:1, the fit bits dropped), never below 1:16
bool ComputeFitZoom(int32_t cw, int32_t ch, const ImageDescriptorRecord& image, bool fitWidth, FitZoom* out)
{
    // W and H decide the ratio; the zoomed size is taken from the base plane's w and h.
    const int32_t W = image.width, H = image.height;
    const int32_t w = image.planes[0].width, h = image.planes[0].height;
    // A minimised window has no client to fit into; an empty image nothing
    // to fit. In 32 bits: a 16-bit ratio wraps for wide images.
    if (out == nullptr || cw <= 0 || ch <= 0 || W <= 0 || H <= 0)
        return false;
    // Filled locally and copied out only on success, so a false answer leaves the caller's values
    // as they were.
    FitZoom z;
    if (fitWidth) {
        z.screenUnits = cw;
        z.imageUnits = W;
        z.zoomedWidth = cw;
        z.zoomedHeight = ZoomedSide(h, cw, W);
    } else if (W * 256 / cw >= H * 256 / ch) {
        // Width is the tighter side. Client 400 x 300 and image 1600 x 900 compare 1024 with 768,
        // so the zoom is 400 : 1600; the min keeps the height within the client.
        z.screenUnits = cw;
        z.imageUnits = W;
        z.zoomedWidth = cw;
        z.zoomedHeight = std::min<int32_t>(ZoomedSide(h, cw, W), ch);
    } else {
        z.screenUnits = ch;
        z.imageUnits = H;
        z.zoomedHeight = ch;
        z.zoomedWidth = std::min<int32_t>(ZoomedSide(w, ch, H), cw);
    }
    if (z.imageUnits < z.screenUnits) {
        // An image 200 wide in a client 400 wide ends here, at 1:1 with its base plane size;
        // dropFit tells ApplyViewFitMode to clear the fit bits.
        z.screenUnits = z.imageUnits = 1;
        z.zoomedWidth = w;
        z.zoomedHeight = h;
        z.dropFit = true;
    } else if (z.imageUnits == z.screenUnits) {
        // The picture fills the client exactly: one to one, kept as 1:1 so
        // that zooming in from it is not taken for an enlargement of
        // hundreds.
        z.screenUnits = z.imageUnits = 1;
    } else if ((z.imageUnits + z.screenUnits - 1) / z.screenUnits > 16 || z.imageUnits > 32767 ||
               z.screenUnits > 32767) {
        // The zoom fields are 16-bit; a ratio beyond them keeps 1:16.
        z.screenUnits = 1;
        // The ratio is rounded up before the test: 1600 pixels in 100 give 16 and keep 100 : 1600,
        // while 1601 give 17 and end at 1:16.
        z.imageUnits = 16;
        z.zoomedWidth = ZoomedSide(w, 1, 16);
        z.zoomedHeight = ZoomedSide(h, 1, 16);
    }
    *out = z;
    return true;
}

void ApplyViewFitMode(ImageWindowRecord* window)
{
    if (window == nullptr || window->image == nullptr)
        return;
    const ImageDescriptorRecord* image = window->image;
    const int32_t cw = window->clientRect.right - window->clientRect.left;
    const int32_t ch = window->clientRect.bottom - window->clientRect.top;
    const uint16_t fit = window->viewMask & (kFitWidth | kFitWindow);
    FitZoom z;
    // Without a fit bit the base plane's own size stands, and the visible rectangle is left as it
    // is.
    z.zoomedWidth = image->planes[0].width;
    z.zoomedHeight = image->planes[0].height;
    if (fit != 0) {
        // On failure nothing in the window changes and the fit bits remain, so a later call can
        // still fit it.
        if (!ComputeFitZoom(cw, ch, *image, (fit & kFitWidth) != 0, &z))
            return;
        if (z.dropFit)
            window->viewMask &= static_cast<uint16_t>(~(kFitWidth | kFitWindow));
        // A fitted view starts at the top left and shows no more than the client holds: 900 zoomed
        // rows in a client 300 high give a bottom of 300.
        window->visible.left = 0;
        window->visible.top = 0;
        window->visible.right = std::min(z.zoomedWidth, cw);
        window->visible.bottom = std::min(z.zoomedHeight, ch);
    }
    // The casts lose nothing after a fit, because ComputeFitZoom replaces units above 32767.
    window->zoomNumerator = static_cast<int16_t>(z.screenUnits);
    window->zoomDenominator = static_cast<int16_t>(z.imageUnits);
    window->zoomCode = ZoomCodeFor(z.screenUnits, z.imageUnits);
    window->zoomedWidth = z.zoomedWidth;
    window->zoomedHeight = z.zoomedHeight;
    UpdateAllImageViews(window);
}

int16_t RunEngineImageCommand(ImageWindowRecord* window, int16_t code)
{
    // Done for every code, even without a window, and before dispatch, as 5168 and 8072 to 8077
    // both set a mode and run a command below.
    SetMouseModeForCommand(code);
    if (code == 5079) {
        ToggleSelectionOutlineDisplay(window);
        return 0;
    }
    // Every other command needs a window.
    if (window == nullptr)
        return 0;
    // The executor and size lists share no code, and neither holds one handled by the switches
    // below.
    if (IsExecutorCode(code))
        return ExecuteImageCommand(window, code);
    if (IsImageSizeCode(code))
        return g_sizeRunner != nullptr ? g_sizeRunner(window, code) : 0;
    switch (code) {
    case 5026:
        if (g_viewCalls != nullptr && g_viewCalls->revertImage != nullptr)
            g_viewCalls->revertImage(window);
        return 0;
    case 5050: return RunFloatImageControlsDialog(window);
    case 5073: ToggleMaskOverlay(); return 0;
    case 5077: return RunFeatherDialog(window);
    case 5090: return RunBorderDialog(window);
    case 5143: return RunCommand5143Dialog(window);
    case 5144: return RunCommand5144Dialog(window);
    case 5081: case 5082: case 5083: case 5084: case 5085: case 5086: SetOverlayColorCommand(code); return 0;
    case 5340: case 5341: case 5342:
        if (window->image != nullptr)
            SetFitMode(window, code);
        return 0;
    case 5343:
        window->viewMask ^= kSmoothing;
        // Smoothing matters to the picture only when it is shown reduced, so at 1:1 or enlarged
        // the bit flips without a repaint.
        if (window->zoomNumerator < window->zoomDenominator)
            InvalidateWindow(window);
        return 0;
    case 5430: case 5431: case 5432: case 5433:
        if (g_viewCalls != nullptr && g_viewCalls->zoomView != nullptr)
            g_viewCalls->zoomView(window, code);
        return 0;
    case 5434:
        if (g_viewCalls != nullptr && g_viewCalls->zoomDialog != nullptr)
            g_viewCalls->zoomDialog(window);
        return 0;
    default: break;
    }
    // The commands below read the image's depth or type; those above can be run on a window that
    // has none.
    if (window->image == nullptr)
        return 0;
    if ((code >= 5240 && code <= 5249) || (code >= 5268 && code <= 5270)) {
        ShowChannelView(window, code);
        return 0;
    }
    switch (code) {
    case 5250: case 5251: case 5252: case 5256: case 5257: case 5261: case 5263: case 5264: case 5265:
        ConvertMode(window, code);
        return 0;
    default: return 0;
    }
}

// Has the signature of a region operation but reads none of its arguments, so null ones do no
// harm; the answer is -1 every time.
int16_t UnsupportedRegionOperation(ImageDescriptorRecord*, ImageDescriptorRecord*, int16_t, const ShortRect*,
                                   const ShortRect*)
{
    return -1;
}
