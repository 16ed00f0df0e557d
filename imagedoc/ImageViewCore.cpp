/*
 * Runs one image view: it owns the view's window record and turns menu commands, idle time and
 * mouse messages into changes of that record, of the current tool and of the screen. A press, its
 * moves and its release go to the current editing tool, or to the engine's dispatcher when there
 * is none. A press that is taken sets a tracking flag shared by every view, which holds back idle
 * drawing and further presses until the release clears it. Zoom and channel commands change the
 * record first and report the new size afterwards. A document is attached after construction, and
 * ReleaseWindow must run while its image still exists.
 */
#include "imagedoc/ImageViewCore.h"
#include "model/ImageViewCoreWindow.h"

#include <algorithm>

#include "imagedoc/ImageCommandExecutor.h"
#include "imagedoc/ImageDisplayRenderer.h"
#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/ImageViewCommands.h"
#include "imagedoc/ImageZoom.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/Tmm.h"
#include "model/CommandUiState.h"
#include "model/ImageWindowSetup.h"
#include "model/ImagingAppServices.h"
#include "model/SelectionOutline.h"
#include "model/TextObjectLayer.h"
#include "model/ToolRepaint.h"
#include "platform/win/Clock.h"
#include "prefs/PreferencesBlock.h"
#include "services/CursorShape.h"
#include "tools/CurrentEngineTool.h"
#include "tools/EditingTool.h"
#include "tools/ImageCommandDispatch.h"
#include "tools/PendingToolAction.h"
#include "tools/ToolRegistry.h"
#include "tools/ViewDispatchTool.h"
#include "tools/ViewMouseDispatch.h"

namespace {

// Not owned. Activation and the mouse handlers set it, and the destructor clears it so that it
// never points at a destroyed core. Deactivation leaves it alone, so it can name a view that is no
// longer active.
ImageViewCore* g_currentViewCore = nullptr;
// One flag for all views, since there is one pointer: while it is not 0, a press in any view is
// refused, and idle redraw and outline steps wait.
int32_t g_tracking = 0;
// The core whose press the tracking flag holds, the last point the pointer
// reached in it and the message of that press.
ImageViewCore* g_trackingCore = nullptr;
ShortPoint g_trackedPoint;
// Kept without the shift bit, so that EndHeldPress can compare it directly with the control press
// and pick the matching release.
uint16_t g_trackedPress = 0;

// The text tool keeps its box open when the view is pressed.
constexpr int kTextToolCode = 54;
// The engine's zoom-out tool (zooming in is 18).
constexpr int16_t kZoomOutToolCode = 27;
// After a release in these selection modes the whole image is repainted
// when the view shows no colour channel or the mask overlay.
constexpr int kSelectionRepaintCodes[] = {2, 3, 13, 14, 15};
// The planes of the three-channel and four-channel commands (1, 2, 4 and 8) lie within these bits;
// the separate planes from 16 up lie outside them.
constexpr uint16_t kColorChannelBits = 0x0F;

// The viewed planes of commands 32937 to 32948.
constexpr uint16_t kChannelPlanes[12] = {1, 2, 4, 1, 2, 4, 8, 16, 32, 64, 128, 640};
// The table above is indexed by command minus this id, so the ids must stay consecutive: 32940
// gives index 3 (plane 1 of a four-channel image), 32944 index 7 (plane 16) and 32947 index 10
// (plane 128).
constexpr UINT kFirstRgbChannel = 32937;
constexpr UINT kFirstFourChannel = 32940;
constexpr UINT kFirstSeparatePlane = 32944;
constexpr UINT kMaskPlaneCommand = 32947;
// The low byte plus 0x200. The last two commands view 128 (0x080) and 640 (0x280), which agree in
// the low byte and differ only in that extra bit.
constexpr uint16_t kMaskedPlanes = 0x2FF;

// The code that picks a tool's behaviour: the image mouse mode, or when none
// is set the effective engine tool.
int EffectiveCode()
{
    const int mode = GetImageMouseMode();
    return mode != 0 ? mode : GetEffectiveToolId();
}

ImagingAppServices* Services() { return GetAppServices(); }

} // namespace

// Any depth other than 24 or 32, so 1 and 8 as well, is viewed as a single grey channel set.
uint16_t AllChannelsFor(int depth)
{
    return depth == 24 ? kViewAllRgb : depth == 32 ? kViewAllFourChannel : kViewAllGrey;
}

// Answers the status-bar string for a tool code, or 0 when the code has none, which the caller
// takes as leaving the status bar alone. Only codes 11 and 24 depend on stateTest; for the others
// it is ignored.
UINT ToolHintFor(int code, int stateTest)
{
    struct Hint {
        int code;
        UINT string;
    };
    static constexpr Hint kHints[] = {
        {1, 1912},  {2, 1908},  {3, 1910},  {4, 1913},  {5, 1934},  {6, 1933},  {7, 1917},   {8, 1920},
        {9, 1921},  {10, 1923}, {12, 1931}, {13, 1907}, {14, 1909}, {15, 1911}, {16, 1916},  {17, 1935},
        {18, 1905}, {19, 1918}, {20, 1919}, {21, 1922}, {22, 1924}, {23, 1929}, {25, 1937},  {26, 1932},
        {27, 1906}, {29, 1902}, {30, 1904}, {31, 1903}, {33, 1933}, {34, 1926}, {35, 1938},  {48, 1915},
        {52, 1930}, {53, 1914}, {257, 1900}, {258, 1901},
    };
    if (code == 11)
        return stateTest ? 1936 : 1925;
    if (code == 24)
        return stateTest ? 1928 : 1927;
    for (const Hint& hint : kHints)
        if (hint.code == code)
            return hint.string;
    return 0;
}

// ---- Construction --------------------------------------------------------------------------

ImageViewCore::ImageViewCore()
{
    // The operations read the window of the core they are handed through
    // this reader.
    SetViewCoreWindowReader([](const ImageViewCore* view) { return view->GetImageWindow(); });
    // The allocation may fail and leave the record null. The core still exists then, which is why
    // the methods test imageWindow_ before they use it.
    imageWindow_ = AllocateImageWindowRecord();
    if (imageWindow_ == nullptr)
        return;
    imageWindow_->image = nullptr;
    // The address stored is that of the ViewCoreBase part, which need not equal the address of the
    // whole object, so a reader must take it back as a ViewCoreBase.
    imageWindow_->owner = static_cast<ViewCoreBase*>(this);
    imageWindow_->color = GetPreferredOverlayColor();
}

// Clears the shared pointers that name this core before the record goes. It sends no close notice
// and no release to the tool; that is the work of ReleaseWindow, after which the record is null
// here and is not freed twice.
ImageViewCore::~ImageViewCore()
{
    if (g_currentViewCore == this)
        g_currentViewCore = nullptr;
    if (g_trackingCore == this) {
        g_tracking = 0;
        g_trackingCore = nullptr;
    }
    if (imageWindow_ != nullptr)
        FreeImageWindowRecord(imageWindow_);
    imageWindow_ = nullptr;
}

// ---- Activation and idle time --------------------------------------------------------------

void ImageViewCore::Activate()
{
    // The window active until now hears of its deactivation before this one is announced. When
    // this window is already the active one, only the activation notice is sent.
    ImageWindowRecord* active = GetActiveImageWindow();
    if (active != nullptr && active != imageWindow_)
        ExecuteImageCommand(active, kNoticeWindowDeactivated);
    ExecuteImageCommand(imageWindow_, kNoticeWindowActivated);
    g_currentViewCore = this;
    if (ToolRegistry* registry = GetToolRegistry())
        registry->SetTargetView(this);
    enabled_ = 1;
}

// A pending tool action ends first, while the window is still set up for it. The outline is then
// erased from the screen before its data is freed; the default window's image keeps its outline
// data.
void ImageViewCore::Deactivate()
{
    EndPendingToolAction(imageWindow_);
    EraseSelectionOutline(imageWindow_);
    if (imageWindow_ != nullptr && imageWindow_ != GetDefaultImageWindow())
        FreeSelectionOutline(imageWindow_->image);
    if (ToolRegistry* registry = GetToolRegistry())
        registry->OnViewDeactivated(this);
    enabled_ = 0;
}

void ImageViewCore::OnIdle(LONG)
{
    if (g_tracking != 0 || imageWindow_ == nullptr)
        return;
    // Redraws in portions: the renderer gets a copy of the pending rectangle and leaves in it what
    // is still to draw. An answer of 0 means finished and clears the request; otherwise the next
    // idle call goes on with the rest.
    if (imageWindow_->pendingRedraw != 0 && drawingEnabled_ != 0) {
        ShortRect rest = imageWindow_->pendingRect;
        if (ImageDisplayRenderer(imageWindow_, &rest) == 0)
            imageWindow_->pendingRedraw = 0;
        imageWindow_->pendingRect = rest;
    }
    StepSelectionOutline();
}

void ImageViewCore::StepSelectionOutline()
{
    if (g_tracking != 0 || imageWindow_ == nullptr)
        return;
    const uint32_t now = GetTickCount();
    // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to
    // 0x00000010 it gives 32 ms. The tick is stored even when this window is not the active one
    // and nothing is drawn.
    if (now - lastOutlineTick_ >= kOutlineStepMs) {
        if (imageWindow_ == GetActiveImageWindow())
            DrawSelectionOutline(imageWindow_);
        lastOutlineTick_ = now;
    }
}

// ---- Document and window -----------------------------------------------------------------------

void ImageViewCore::AttachDocument(ImageDocumentData* data)
{
    documentData_ = data;
    if (data == nullptr || imageWindow_ == nullptr)
        return;
    ImageWindowRecord* window = imageWindow_;
    window->image = data->GetImage();
    if (window->image == nullptr)
        return;
    // The view mask needs the image's depth, so it follows the image assignment, and it is
    // complete, overlay included, before the zoom and the palette are set up for the window.
    window->viewMask = AllChannelsFor(window->image->depth);
    if (GetSelectionDisplayFlags() & kDisplayFlagOverlay)
        window->viewMask |= kViewMaskOverlay;
    // A redraw still waiting from before the attachment is dropped, as its rectangle belongs to
    // the earlier contents.
    window->pendingRedraw = 0;
    InitWindowZoom(window);
    PrepareWindowPalette(window);
    RealizeViewPalette(window);
}

void ImageViewCore::ReleaseWindow()
{
    if (imageWindow_ == nullptr)
        return;
    // A window closed from the keyboard while its press is held: the tool
    // finishes on the image while both still exist.
    EndHeldPress();
    // The notice goes out while the record is still valid. Setting the pointer to null after the
    // free makes a second call, and the destructor, pass over it.
    ExecuteImageCommand(imageWindow_, kNoticeWindowClosed);
    FreeImageWindowRecord(imageWindow_);
    imageWindow_ = nullptr;
}

// Ends a press that will get no release of its own by making one up at the last point the pointer
// reached. A press held in another view is left alone. OnLButtonUp then clears the tracking flag
// as for a real release.
void ImageViewCore::EndHeldPress()
{
    if (g_tracking == 0 || g_trackingCore != this)
        return;
    ViewMouseMessage release;
    release.point = g_trackedPoint;
    release.message = g_trackedPress == kViewControlDown ? kViewControlUp : kViewLeftUp;
    OnLButtonUp(release);
}

// Without an image the cached values stay as they were; they are not reset to 0.
void ImageViewCore::CacheImageGeometry()
{
    if (imageWindow_ == nullptr || imageWindow_->image == nullptr)
        return;
    cachedWidth_ = imageWindow_->image->width;
    cachedHeight_ = imageWindow_->image->height;
    cachedType_ = imageWindow_->image->type;
}

// ---- Selection display -------------------------------------------------------------------------

void ImageViewCore::ToggleSelectionOutline()
{
    const int flags = GetSelectionDisplayFlags();
    if (flags & kDisplayFlagOutline) {
        // The repaint is asked for while the outline flag is still set, and only then is the flag
        // cleared. Switching on merely sets the flag; nothing is drawn in this call.
        ExecuteImageCommand(imageWindow_, kCommandRepaintSelectionBounds);
        SetSelectionDisplayFlags(flags & ~kDisplayFlagOutline);
    } else {
        SetSelectionDisplayFlags(flags | kDisplayFlagOutline);
    }
}

void ImageViewCore::ToggleMaskOverlay()
{
    if (imageWindow_ == nullptr)
        return;
    const int flags = GetSelectionDisplayFlags();
    // The new state, taken once from the shared flag. The loop below then sets or clears the bit
    // in every window instead of flipping it, so windows that were out of step end up alike, and
    // handling this window twice does no harm.
    const bool on = (flags & kDisplayFlagOverlay) == 0;
    if (on) {
        imageWindow_->viewMask |= kViewMaskOverlay;
        SetSelectionDisplayFlags(flags | kDisplayFlagOverlay);
    } else {
        imageWindow_->viewMask &= static_cast<uint16_t>(~kViewMaskOverlay);
        SetSelectionDisplayFlags(flags & ~kDisplayFlagOverlay);
    }
    Invalidate(nullptr);
    const uint32_t color = GetPreferredOverlayColor();
    ImageWindowRecord* active = GetActiveImageWindow();
    const int count = CountImageWindows();
    for (int i = 0; i < count; ++i) {
        ImageWindowRecord* window = GetImageWindowByIndex(i);
        if (window == nullptr)
            continue;
        // SetOverlayColor changes only its own window and the preference, so the other open
        // windows take over the preferred colour here.
        window->color = color;
        if (on)
            window->viewMask |= kViewMaskOverlay;
        else
            window->viewMask &= static_cast<uint16_t>(~kViewMaskOverlay);
        // Only an active window with an 8-bit image has its palette prepared again for the changed
        // view mask.
        if (window == active && window->image != nullptr && window->image->depth == 8)
            PrepareWindowPalette(window);
        if (HasUnliftedSelection(window->image))
            Invalidate(nullptr);
    }
}

void ImageViewCore::UpdateToggleSelectionOutline(CommandUiState* state)
{
    state->enabled = 1;
    state->checkState = (GetSelectionDisplayFlags() & kDisplayFlagOutline) ? 1 : 0;
}

void ImageViewCore::UpdateToggleMaskOverlay(CommandUiState* state)
{
    // An indexed image offers no mask overlay, so the command is greyed and unchecked even when
    // the shared flag is on for other windows.
    if (imageWindow_ != nullptr && imageWindow_->image != nullptr && imageWindow_->image->type == kImageTypeIndexed) {
        state->enabled = 0;
        state->checkState = 0;
        return;
    }
    state->enabled = 1;
    state->checkState = (GetSelectionDisplayFlags() & kDisplayFlagOverlay) ? 1 : 0;
}

void ImageViewCore::SetOverlayColor(UINT command)
{
    // The range test also keeps the colour index within the overlay commands, counted from 0 at
    // red. A colour equal to the window's own returns before the preference is written.
    if (imageWindow_ == nullptr || command < kCmdOverlayRed || command > kCmdOverlayYellow)
        return;
    const uint32_t color = OverlayColorByIndex(static_cast<int>(command - kCmdOverlayRed));
    if (imageWindow_->color == color)
        return;
    imageWindow_->color = color;
    SetPreferredOverlayColor(color);
    Invalidate(nullptr);
}

void ImageViewCore::UpdateOverlayColor(UINT command, CommandUiState* state)
{
    // This value stands unless the image is indexed, where it becomes 0. For a command outside the
    // overlay range the check mark is left untouched.
    state->enabled = -1;
    if (imageWindow_ == nullptr || command < kCmdOverlayRed || command > kCmdOverlayYellow)
        return;
    if (imageWindow_->image != nullptr && imageWindow_->image->type == kImageTypeIndexed) {
        state->enabled = 0;
        state->checkState = 0;
        return;
    }
    state->checkState = imageWindow_->color == OverlayColorByIndex(static_cast<int>(command - kCmdOverlayRed)) ? 1 : 0;
}

// ---- Zoom --------------------------------------------------------------------------------------

void ImageViewCore::ZoomIn()
{
    ZoomViewCommand(imageWindow_, kZoomIn);
    if (imageWindow_ != nullptr)
        ImageSizeChanged(imageWindow_->zoomedWidth, imageWindow_->zoomedHeight, 0);
}

void ImageViewCore::ZoomOut()
{
    ZoomViewCommand(imageWindow_, kZoomOut);
    if (imageWindow_ != nullptr)
        ImageSizeChanged(imageWindow_->zoomedWidth, imageWindow_->zoomedHeight, 0);
}

void ImageViewCore::ActualPixels()
{
    // At one to one the zoomed size equals the image's own size, so the image's sides are reported
    // instead of the zoomed ones.
    ZoomViewCommand(imageWindow_, kZoomOneToOne);
    if (imageWindow_ != nullptr && imageWindow_->image != nullptr)
        ImageSizeChanged(imageWindow_->image->width, imageWindow_->image->height, 0);
}

void ImageViewCore::FitInWindow()
{
    if (imageWindow_ == nullptr)
        return;
    // Sets only the flag; the zoom is worked out by FitLayout, which needs the size of the area
    // and does its fit only while this flag is on.
    imageWindow_->viewMask |= kViewFitInWindow;
    Relayout();
}

void ImageViewCore::ZoomDialog()
{
    if (imageWindow_ == nullptr)
        return;
    // The dialog's answer is not looked at: the zoomed size is reported either way, and after no
    // change it is simply the old one.
    RunZoomDialog(imageWindow_);
    ImageSizeChanged(imageWindow_->zoomedWidth, imageWindow_->zoomedHeight, 0);
}

void ImageViewCore::SetZoomPreset(int index)
{
    // The leading :: is needed because the member of the same name hides the free function that
    // does the work. An answer of 0 means the preset was not applied, so the size is not reported.
    if (::SetZoomPreset(imageWindow_, index) == 0) {
        PlayAlertBeep();
        return;
    }
    // As after the other zoom commands: without it the scroll sizes would
    // keep the old zoomed size.
    ImageSizeChanged(imageWindow_->zoomedWidth, imageWindow_->zoomedHeight, 0);
}

void ImageViewCore::SelectToolShortcut(int16_t code)
{
    // The registry's zoom tool becomes current, zooming the way the command
    // asks, as when the panel's zoom cell is chosen and its zoom in or out
    // button pressed: it takes the mouse from a panel tool (a brush would
    // paint the clicks meant for zooming), and the panel's tools grid and
    // zoom page show the zoom tool and its direction instead of the brush.
    // Without a registered zoom tool no tool stays current.
    if (auto* zoom = dynamic_cast<ZoomTool*>(MakeRegisteredToolCurrentOrRelease(kZoomToolId)))
        zoom->SetZoomOut(code == kZoomOutToolCode ? 1 : 0);
    SelectTool(code);
    // EffectiveCode prefers this mode to the engine's tool, so it decides the mouse behaviour from
    // here on. UpdateSelectToolShortcut reads it back for the check mark.
    SetImageMouseMode(code);
}

// The next zoom is only computed, not applied: no place is given for its result, and the answer
// alone enables the command. While a text box is open the command is disabled.
void ImageViewCore::UpdateZoomIn(CommandUiState* state)
{
    if (imageWindow_ == nullptr || IsTextEditOpen(imageWindow_)) {
        state->enabled = 0;
        return;
    }
    // Offered when the step leads somewhere: not at 8:1, nor where the next
    // enlargement would pass the zoomed-size limit. A fit below 1:8 steps in
    // to 1:8.
    state->enabled = ComputeNextZoom(imageWindow_, kZoomIn, nullptr, nullptr, 0);
}

void ImageViewCore::UpdateZoomOut(CommandUiState* state)
{
    if (imageWindow_ == nullptr || IsTextEditOpen(imageWindow_)) {
        state->enabled = 0;
        return;
    }
    // Not below 1:8, which a fit of a large picture may show (300:4000).
    state->enabled = ComputeNextZoom(imageWindow_, kZoomOut, nullptr, nullptr, 0);
}

void ImageViewCore::UpdateFitInWindow(CommandUiState* state)
{
    if (imageWindow_ == nullptr || IsTextEditOpen(imageWindow_)) {
        state->enabled = 0;
        return;
    }
    state->enabled = 1;
    state->checkState = (imageWindow_->viewMask & kViewFitInWindow) ? 1 : 0;
}

void ImageViewCore::UpdateActualPixels(CommandUiState* state)
{
    if (imageWindow_ == nullptr || IsTextEditOpen(imageWindow_)) {
        state->enabled = 0;
        return;
    }
    // One to one is any ratio with equal terms, so the two are compared with each other and not
    // with 1.
    state->enabled = imageWindow_->zoomNumerator != imageWindow_->zoomDenominator ? 1 : 0;
}

void ImageViewCore::UpdateEnabledUnlessTextEdit(CommandUiState* state)
{
    // Unlike the zoom commands, this one stays enabled when there is no window; only an open text
    // box disables it.
    state->enabled = imageWindow_ != nullptr && IsTextEditOpen(imageWindow_) ? 0 : 1;
}

void ImageViewCore::UpdateZoomPreset(int index, CommandUiState* state) { ::UpdateZoomPreset(imageWindow_, index, state); }

void ImageViewCore::UpdateSelectToolShortcut(int16_t code, CommandUiState* state)
{
    if (imageWindow_ == nullptr || IsTextEditOpen(imageWindow_)) {
        state->enabled = 0;
        return;
    }
    state->enabled = 1;
    state->checkState = GetImageMouseMode() == code ? 1 : 0;
}

// ---- Channels --------------------------------------------------------------------------------

void ImageViewCore::ShowAllChannels()
{
    if (imageWindow_ == nullptr || imageWindow_->image == nullptr)
        return;
    SetViewedPlanes(AllChannelsFor(imageWindow_->image->depth));
}

void ImageViewCore::ShowChannel(UINT command)
{
    if (command == kCmdShowAllChannels) {
        ShowAllChannels();
        return;
    }
    // The plane table has 12 entries from 32937 on, so this test is what keeps the index inside
    // it. For example, 32942 gives index 5 and plane 4, and 32945 gives index 8 and plane 32.
    if (command < kFirstRgbChannel || command > kCmdShowLastChannel)
        return;
    SetViewedPlanes(kChannelPlanes[command - kFirstRgbChannel]);
}

namespace {

// Whether the image's planes include the separate plane of this bit (the
// selection stores 0x10, 0x20 and 0x40).
bool HasSeparatePlane(const ImageDescriptorRecord* image, uint8_t bit)
{
    const TmmImageRecord* record = TmmGetImageRecord(PlaneHandleFromMask(&image->planes[0], bit));
    // A plane without a record counts as missing, and a record counts only if it carries the very
    // bit asked for.
    return record != nullptr && (record->planeBits & bit) != 0;
}

} // namespace

void ImageViewCore::UpdateShowChannel(UINT command, CommandUiState* state)
{
    const ImageDescriptorRecord* image = imageWindow_ != nullptr ? imageWindow_->image : nullptr;
    if (image == nullptr || command < kCmdShowAllChannels || command > kCmdShowLastChannel) {
        state->enabled = 0;
        return;
    }
    const uint16_t planes = imageWindow_->viewMask;
    // Flags above the low byte must not disturb the check marks, so most comparisons below use
    // this part alone.
    const uint16_t low = planes & 0xFF;
    if (command == kCmdShowAllChannels) {
        state->enabled = 1;
        state->checkState = low == AllChannelsFor(image->depth) ? 1 : 0;
        return;
    }
    const uint16_t value = kChannelPlanes[command - kFirstRgbChannel];
    // The tests rely on the ids rising by group: first the channels of 24-bit images, then those
    // of 32-bit images, then the separate planes. A channel command is enabled only for its own
    // depth.
    if (command < kFirstFourChannel) {
        state->enabled = image->depth == 24 ? 1 : 0;
        state->checkState = low == value ? 1 : 0;
    } else if (command < kFirstSeparatePlane) {
        state->enabled = image->depth == 32 ? 1 : 0;
        state->checkState = low == value ? 1 : 0;
    } else {
        state->enabled = image->depth == 1 || image->type == kImageTypeIndexed ? 0 : 1;
        // A picture made without the selection stores has no store to show.
        if (command < kMaskPlaneCommand && !HasSeparatePlane(image, static_cast<uint8_t>(value)))
            state->enabled = 0;
        // The last two commands need the wider comparison. With 0x280 viewed, the low byte is 0x80
        // and would match the first of them wrongly; masked with 0x2FF the value is 640, so only
        // the last one is checked.
        if (command < kMaskPlaneCommand)
            state->checkState = low == value ? 1 : 0;
        else
            state->checkState = (planes & kMaskedPlanes) == value ? 1 : 0;
    }
}

void ImageViewCore::SetViewedPlanes(uint16_t value)
{
    ImageWindowRecord* window = imageWindow_;
    if (window == nullptr || window->image == nullptr)
        return;
    // The overlay bit is added before the comparison, or choosing the planes already shown would
    // count as a change whenever the overlay is on. It comes from the shared display flags, not
    // from the old mask.
    if (GetSelectionDisplayFlags() & kDisplayFlagOverlay)
        value |= kViewMaskOverlay;
    if (value == window->viewMask)
        return;
    ImageDescriptorRecord* image = window->image;
    // A floating plane that covers other planes is settled first.
    if (image->currentPlane > 1 && (image->layerFlags & 0xFF) != (value & 0xFF))
        ExecuteImageCommand(window, kCommandSettleFloatingPlane);
    // The palette is prepared from the record, so the new mask has to be stored first.
    window->viewMask = value;
    PrepareWindowPalette(window);
    ExecuteImageCommand(window, kNoticeWindowActivated);
    ImageSizeChanged(image->width, image->height, 0);
}

// ---- Mouse -------------------------------------------------------------------------------------

int ImageViewCore::OnLButtonDown(const ViewMouseMessage& message)
{
    // Only one press is followed at a time, whichever view holds it. A further press is answered
    // with 0, as if no tool wanted it.
    if (g_tracking != 0)
        return 0;
    // Typed text goes into the picture before another tool acts on it, so that the tool works on
    // the picture with the text in it.
    if (EffectiveCode() != kTextToolCode && IsTextEditOpen(imageWindow_))
        CommitTextEdit(imageWindow_);
    g_currentViewCore = this;
    uint16_t keys = message.flags;
    // The shift bit is removed for the comparison, so a press with control and shift together is
    // still recognised as a control press and gets both key flags.
    const uint16_t button = message.message & static_cast<uint16_t>(~kViewShiftBit);
    if (button == kViewControlDown)
        keys |= kToolKeyControl;
    if (message.message & kViewShiftBit)
        keys |= kToolKeyShift;
    int result;
    if (EditingTool* tool = GetCurrentEditingTool())
        result = tool->OnButtonDown(this, message.point, keys);
    else
        result = ViewToolMouseDispatch(imageWindow_, static_cast<uint16_t>(message.message | keys), message.point.x,
                                       message.point.y);
    // Tracking starts only when the tool took the press. After a refused press the flag stays 0,
    // and OnLButtonUp ignores the release that follows.
    if (result != 0) {
        if (imageWindow_ != nullptr)
            ShowSelectionOutline(imageWindow_->image, 1);
        g_tracking = 1;
        g_trackingCore = this;
        g_trackedPoint = message.point;
        g_trackedPress = button;
    }
    return result;
}

void ImageViewCore::OnLButtonUp(const ViewMouseMessage& message)
{
    if (g_tracking == 0)
        return;
    // Cleared before the tool runs, so code called from the release already sees no press held,
    // and a second release arriving meanwhile does nothing.
    g_tracking = 0;
    g_trackingCore = nullptr;
    g_currentViewCore = this;
    uint16_t keys = message.flags;
    if ((message.message & static_cast<uint16_t>(~kViewShiftBit)) == kViewControlUp)
        keys |= kToolKeyControl;
    if (EditingTool* tool = GetCurrentEditingTool())
        tool->OnButtonUp(this, message.point, keys);
    else
        ViewToolMouseDispatch(imageWindow_, static_cast<uint16_t>(message.message | keys), message.point.x,
                              message.point.y);
    // Tested only after the release was delivered: the tool gets to finish even when there is no
    // window record to repaint.
    if (imageWindow_ == nullptr)
        return;
    ShowSelectionOutline(imageWindow_->image, 1);
    const int code = EffectiveCode();
    for (int selectionCode : kSelectionRepaintCodes)
        if (code == selectionCode) {
            // Viewing plane 0x10 alone leaves no bit of 0x0F, so the whole image is repainted;
            // viewing 0x01 needs that only when the overlay is on.
            const uint16_t planes = imageWindow_->viewMask;
            if ((planes & kColorChannelBits) == 0 || (planes & kViewMaskOverlay) != 0)
                RefreshImageArea(nullptr);
            break;
        }
}

int32_t ImageViewCore::OnMouseMove(const ViewMouseMessage& message)
{
    g_currentViewCore = this;
    // Only the view holding the press records the point, so moves over another view cannot shift
    // the place where EndHeldPress releases.
    if (g_trackingCore == this)
        g_trackedPoint = message.point;
    // Over a wholly selected picture the pointer only shows that; a press
    // the tool took (a stroke, a drag) still gets every move, or a stroke
    // over a wholly selected picture would stop at its first dab.
    if (g_tracking == 0 && documentData_ != nullptr && documentData_->IsWholeImageSelected())
        return SetCursorShape(kCursorWholeSelection);
    // The control and shift bits may arrive in the message or in the flags, so both are joined and
    // everything else is masked out.
    const uint16_t keys = static_cast<uint16_t>((message.message | message.flags) & (kToolKeyControl | kToolKeyShift));
    int32_t result;
    if (EditingTool* tool = GetCurrentEditingTool()) {
        // The move comes before the cursor, so the shape can follow what the move changed. The
        // answer returned is that of the cursor update.
        tool->OnMouseMove(this, message.point, keys);
        result = tool->UpdateCursor(this, keys);
    } else {
        result = ViewToolMouseDispatch(imageWindow_, static_cast<uint16_t>(kEngineMouseMove | keys), message.point.x,
                                       message.point.y);
    }
    // Hints appear only while hovering; during a press the status bar is left to the tool at work.
    if (g_tracking == 0) {
        const UINT hint = ToolHintFor(EffectiveCode(), TestToolHintState(imageWindow_));
        if (hint != 0)
            if (ImagingAppServices* services = Services())
                services->ShowStatusMessage(hint);
    }
    return result;
}

void ImageViewCore::OnTimerTick(const ViewMouseMessage& message)
{
    g_currentViewCore = this;
    // With a registry but no current tool the tick is dropped. The engine's dispatcher gets ticks
    // only when there is no registry at all, unlike clicks and moves, which reach it whenever no
    // tool is current.
    ToolRegistry* registry = GetToolRegistry();
    if (EditingTool* tool = GetCurrentEditingTool())
        tool->OnTimerTick(this, message.point, message.flags);
    else if (registry == nullptr)
        ViewToolMouseDispatch(imageWindow_, static_cast<uint16_t>(kEngineTimerTick | message.flags), message.point.x,
                              message.point.y);
}

void ImageViewCore::OnLButtonDblClk(const ViewMouseMessage& message)
{
    // Tracking is not started here, so when no press is held the release after a double click is
    // ignored by OnLButtonUp.
    g_currentViewCore = this;
    if (EditingTool* tool = GetCurrentEditingTool())
        tool->OnDoubleClick(this, message.point, message.flags);
    else
        ViewToolMouseDispatch(imageWindow_, static_cast<uint16_t>(message.message | message.flags), message.point.x,
                              message.point.y);
}

// ---- Fit layout -----------------------------------------------------------------------------

//   the area W x H, the image w x h              fitted (never enlarged, at
//   +-----------------------+                    least 1:16), at the area's
//   |+---------------+      |                    top left
//   ||   w x h x r   |      |   r = H / h when the image is relatively
//   |+---------------+      |       taller, else W / w
//   +-----------------------+
void ImageViewCore::FitLayout(ShortRect* rect)
{
    // The rectangle comes in as the available area and goes out as the size used, moved to 0,0. In
    // an area of 400 x 300, an image of 800 x 1200 fits at 300/1200 and gives 200 x 300; without
    // the fit, a zoomed size of 1600 x 1200 is cut to 400 x 300.
    ImageWindowRecord* window = imageWindow_;
    if (rect == nullptr || window == nullptr || window->image == nullptr)
        return;
    const int32_t W = rect->right - rect->left;
    const int32_t H = rect->bottom - rect->top;
    // The engine dispatcher's fit (command 5342) computes the zoom; no fit
    // into an empty area or of an empty image.
    FitZoom fit;
    if ((window->viewMask & kViewFitInWindow) && ComputeFitZoom(W, H, *window->image, false, &fit)) {
        // Dropping the flag ends the fitting for later layouts only; the zoom just computed is
        // still stored below.
        if (fit.dropFit)
            window->viewMask &= static_cast<uint16_t>(~kViewFitInWindow);
        window->visible.left = rect->left;
        window->visible.top = rect->top;
        // The fitted size can exceed the area because of the lower limit: an image 8000 high in an
        // area 300 high is held at 1:16, so it is 500 high and the visible part is cut to 300.
        window->visible.right = window->visible.left + std::min(fit.zoomedWidth, W);
        window->visible.bottom = window->visible.top + std::min(fit.zoomedHeight, H);
        window->zoomedWidth = fit.zoomedWidth;
        window->zoomedHeight = fit.zoomedHeight;
        // The ratio is stored as screen units over image units, and the zoom code is derived from
        // the same pair, so the three fields must change together.
        window->zoomNumerator = static_cast<int16_t>(fit.screenUnits);
        window->zoomDenominator = static_cast<int16_t>(fit.imageUnits);
        window->zoomCode = ZoomCodeFor(fit.screenUnits, fit.imageUnits);
    }
    *rect = ShortRect(0, 0, static_cast<int16_t>(std::min<int32_t>(window->zoomedWidth, W)),
                      static_cast<int16_t>(std::min<int32_t>(window->zoomedHeight, H)));
}

// ---- Plain functions ---------------------------------------------------------------------------

ImageViewCore* GetCurrentViewCore() { return g_currentViewCore; }
// Stores the pointer without taking ownership; null is allowed and means no current view.
void SetCurrentViewCore(ImageViewCore* core) { g_currentViewCore = core; }

int32_t GetViewTrackingFlag() { return g_tracking; }
void SetViewTrackingFlag(int32_t flag)
{
    // Setting the flag from outside names no core as holder, so unless a press had already
    // recorded one, EndHeldPress makes up no release for it. Clearing it also forgets the holder,
    // keeping the two in step.
    g_tracking = flag;
    if (flag == 0)
        g_trackingCore = nullptr;
}

// Deliberately has no effect: a geometry change calls for no work here, and the window is not
// touched.
void ViewGeometryChangedHook(ImageWindowRecord*) {}
