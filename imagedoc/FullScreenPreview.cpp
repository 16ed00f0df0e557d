#include "imagedoc/FullScreenPreview.h"

#include <algorithm>

#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageDescriptor.h"
#include "operations/panels/PreviewPixels.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Memory.h"
#include "platform/win/Presenter.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DialogRunner.h"
#include "services/DrawingWrappers.h"

namespace {

int16_t S16(int value) { return static_cast<int16_t>(value); }

// The view that is open: its image, dialog and item. The dialog kit's
// callbacks name no object, so they find it here; one view at a time.
struct FullScreenSession {
    ImageDescriptorRecord* image = nullptr;
    HWND window = nullptr;
    WindowRef ref = kNoWindowRef;
    FullScreenPreviewItem* item = nullptr;
    // The display was made to show the screen over all of it for the view.
    bool displayFilled = false;
};
FullScreenSession* g_session = nullptr;

void DrawFullScreen()
{
    if (g_session != nullptr && g_session->item != nullptr)
        g_session->item->Draw();
}

// Gives the display back to the program's window. The view's dialog still
// covers the screen and shows only its face, so the display carries that,
// not the picture, to the window's place.
void LeaveFilledDisplay(FullScreenSession* session)
{
    if (!session->displayFilled)
        return;
    if (session->window != nullptr && IsWindow(session->window))
        RedrawWindow(session->window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    vl::platform::CurrentPresenter().Present();
    vl::platform::CurrentPresenter().SetFullScreen(false);
    session->displayFilled = false;
}

void CloseFullScreen()
{
    FullScreenSession* session = g_session;
    if (session == nullptr || session->item == nullptr)
        return;
    FullScreenPreviewItem* item = session->item;
    // From here the dialog paints its face only.
    session->item = nullptr;
    LeaveFilledDisplay(session);
    UnregisterPaletteWindow(session->window);
    CloseDialogRecord(session->ref);
    delete item;
}

void CloseFullScreenOnClick(uint32_t, ShortPoint) { CloseFullScreen(); }

void InitFullScreen()
{
    FullScreenSession* session = g_session;
    DialogRecord* record = GetDialogRecord(session->ref);
    if (record == nullptr)
        return;
    session->window = record->window;
    const ImagePlaneDescriptor* plane = &session->image->planes[0];
    RegisterPaletteWindow(session->window);
    record->paintHook = DrawFullScreen;
    record->closeHook = CloseFullScreen;
    BindPushButton(session->ref, IDCANCEL, CloseFullScreen);
    BindUserItem(session->ref, kFullScreenItem, nullptr, nullptr, CloseFullScreenOnClick, nullptr, nullptr, nullptr);

    // The template has no frame: the window is its client area, which
    // becomes the screen.
    MoveDialogWindow(session->ref, 0, 0, S16(GetSystemMetrics(SM_CXSCREEN)), S16(GetSystemMetrics(SM_CYSCREEN)),
                     TRUE);
    // An interactive display shows the screen over all of it while the view
    // is up, as for a slide show. The dialog is shown with its face over the
    // whole screen first, so that the display carries that, not the
    // program's windows, while it grows; it then covers the grown screen.
    ShowWindow(session->window, SW_SHOW);
    UpdateWindow(session->window);
    vl::platform::CurrentPresenter().Present();
    session->displayFilled = vl::platform::CurrentPresenter().SetFullScreen(true);

    const int16_t width = S16(GetSystemMetrics(SM_CXSCREEN));
    const int16_t height = S16(GetSystemMetrics(SM_CYSCREEN));
    MoveDialogWindow(session->ref, 0, 0, width, height, TRUE);
    MoveDialogItem(session->ref, kFullScreenItem, ShortRect(0, 0, width, height));
    // Cancel goes off the screen, where it still answers Escape.
    ShortRect cancel;
    if (GetDialogItemRect(session->ref, IDCANCEL, &cancel)) {
        cancel.Offset(S16(width - cancel.left), S16(height - cancel.top));
        MoveDialogItem(session->ref, IDCANCEL, cancel);
    }
    session->item = new FullScreenPreviewItem(session->ref, kFullScreenItem, plane);
    // The dialog was painted before it had the picture.
    InvalidateRect(session->window, nullptr, TRUE);
}

} // namespace

int16_t ShowFullScreen(ImageDescriptorRecord* image)
{
    if (image == nullptr || g_session != nullptr)
        return -1;
    FullScreenSession session;
    session.image = image;
    g_session = &session;
    session.ref = OpenDialogRecord(0, kFullScreenTemplate, InitFullScreen);
    if (session.ref == kNoWindowRef) {
        g_session = nullptr;
        return -1;
    }
    const int16_t result = RunModalDialog(session.ref, kFullScreenTemplate);
    // A dialog that could not be made leaves its record open.
    if (session.item != nullptr)
        CloseFullScreen();
    else if (GetDialogRecord(session.ref) != nullptr)
        CloseDialogRecord(session.ref);
    LeaveFilledDisplay(&session);
    g_session = nullptr;
    return result;
}

// ---- The preview item ------------------------------------------------------------------------

FullScreenPreviewItem::FullScreenPreviewItem(WindowRef dialog, int16_t itemId, const ImagePlaneDescriptor* plane)
    : dialog_(dialog), itemId_(itemId), plane_(plane)
{
    ShortRect item;
    GetDialogItemRect(dialog, itemId, &item);
    itemRect_ = ShortRect(S16(item.left + 1), S16(item.top + 1), S16(item.right - 1), S16(item.bottom - 1));
    frame_ = ShortRect(plane->origin.x, plane->origin.y, S16(plane->origin.x + plane->width),
                       S16(plane->origin.y + plane->height));
    BuildPreviewPixels();
}

FullScreenPreviewItem::~FullScreenPreviewItem()
{
    if (pixels_ != nullptr)
        GlobalFree(pixels_);
}

void FullScreenPreviewItem::BuildPreviewPixels()
{
    const int itemWidth = itemRect_.right - itemRect_.left, itemHeight = itemRect_.bottom - itemRect_.top;
    const int width = plane_->width, height = plane_->height;
    destination_ = frame_;
    if (frame_.right - frame_.left < itemWidth) {
        destination_.left = S16((itemWidth - width) / 2 + frame_.left);
        destination_.right = S16(destination_.left + width);
    }
    if (frame_.bottom - frame_.top < itemHeight) {
        destination_.top = S16((itemHeight - height) / 2 + frame_.top);
        destination_.bottom = S16(destination_.top + height);
    }
    if (pixels_ != nullptr) {
        GlobalFree(pixels_);
        pixels_ = nullptr;
    }
    // The image shows unscaled and is cut at the dialog's edges: only the
    // part that can show is read, so a large image costs no more than the
    // screen.
    RECT client{0, 0, 0, 0};
    GetClientRect(GetDialogWindow(dialog_), &client);
    shown_ = destination_;
    if (!shown_.IntersectWith(ShortRect(0, 0, S16(client.right), S16(client.bottom))))
        return;
    const ShortRect source(S16(shown_.left - destination_.left), S16(shown_.top - destination_.top),
                           S16(shown_.right - destination_.left), S16(shown_.bottom - destination_.top));
    const ShortRect size(0, 0, S16(shown_.right - shown_.left), S16(shown_.bottom - shown_.top));
    pixels_ = ReadPreviewPixelsQuietly(plane_, source, size);
}

void FullScreenPreviewItem::Draw()
{
    if (pixels_ == nullptr)
        return;
    BeginDialogDrawing(dialog_);
    EraseToFaceColor(dialog_, itemRect_.left, itemRect_.top, itemRect_.right, itemRect_.bottom);
    EndDialogDrawing(dialog_);
    // The display area is the whole item (the screen), so nothing of a
    // large screen is cut away.
    const ShortRect area(0, 0, S16(itemRect_.right + 1), S16(itemRect_.bottom + 1));
    DisplayPreviewPixels(GetDialogWindow(dialog_), *plane_, pixels_, shown_.right - shown_.left,
                         shown_.bottom - shown_.top, shown_.left, shown_.top, area);
}
