// The kit's dialog procedure: the mouse. Presses go to the user item under
// the pointer, which keeps the mouse until the button rises; double clicks
// also reach picture items. Points are the dialog's client coordinates.
#include "platform/win/User.h"
#include "services/CursorShape.h"
#include "services/DialogItems.h"
#include "services/DialogProcedureParts.h"
#include "services/SliderItems.h"

namespace kitproc {

namespace {

// Set while the procedure holds the mouse capture.
bool g_kitCapture = false;

ShortPoint PointOf(LPARAM lParam)
{
    return ShortPoint(static_cast<int16_t>(GET_X_LPARAM(lParam)), static_cast<int16_t>(GET_Y_LPARAM(lParam)));
}

// A right button, or a left one with Ctrl, reaches user items as a right
// press.
uint32_t UserItemFlags(uint32_t flags, bool rightButton)
{
    return rightButton || (flags & MK_CONTROL) != 0 ? flags | MK_RBUTTON : flags;
}

// The first item of the kind whose rectangle holds the point.
DialogItem* ItemAt(DialogRecord* record, int16_t kind, ShortPoint point)
{
    for (DialogItem* item = FirstDialogItem(record); item != nullptr; item = NextDialogItem(record, item)) {
        if (item->kind == kind && item->rect.ContainsPoint(point))
            return item;
    }
    return nullptr;
}

const UserItem* AsUserItem(const DialogItem* item)
{
    return item != nullptr && item->kind == kItemUser ? reinterpret_cast<const UserItem*>(item) : nullptr;
}

void ReleaseKitCapture()
{
    if (g_kitCapture) {
        g_kitCapture = false;
        ReleaseCapture();
    }
}

bool IsRightButton(UINT msg) { return msg == WM_RBUTTONDOWN || msg == WM_RBUTTONUP || msg == WM_RBUTTONDBLCLK; }

} // namespace

Handled OnButtonDown(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    DialogRecord* record = StillOpen(dialog);
    if (record == nullptr)
        return kNotHandled;
    const auto flags = static_cast<uint32_t>(wParam);
    const ShortPoint point = PointOf(lParam);
    const bool right = IsRightButton(msg);
    if (const UserItem* user = AsUserItem(ItemAt(record, kItemUser, point))) {
        record->capturedItem = user->head.controlId;
        if (user->buttonDown != nullptr)
            user->buttonDown(UserItemFlags(flags, right), point);
    } else if (!right) {
        record->capturedItem = 0;
        OfferSlidersPress(record);
    }
    // A callback that ran a modal loop (a message box) may have seen the
    // button rise meanwhile: that press is over, and holding the mouse for
    // it would cost the next click.
    if (IsWindow(dialog) && GetKeyState(right ? VK_RBUTTON : VK_LBUTTON) < 0) {
        SetCapture(dialog);
        g_kitCapture = true;
    }
    return Result(0);
}

Handled OnDoubleClick(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    DialogRecord* record = StillOpen(dialog);
    if (record == nullptr)
        return kNotHandled;
    const auto flags = static_cast<uint32_t>(wParam);
    const ShortPoint point = PointOf(lParam);
    if (const UserItem* user = AsUserItem(ItemAt(record, kItemUser, point))) {
        record->capturedItem = user->head.controlId;
        if (user->doubleClick != nullptr)
            user->doubleClick(UserItemFlags(flags, IsRightButton(msg)), point);
    } else if (const DialogItem* item = ItemAt(record, kItemPicture, point)) {
        const auto* picture = reinterpret_cast<const PictureItem*>(item);
        record->capturedItem = item->controlId;
        if (picture->doubleClick != nullptr)
            picture->doubleClick(flags, point);
    } else if (msg == WM_LBUTTONDBLCLK) {
        record->capturedItem = 0;
    }
    ReleaseKitCapture();
    return Result(0);
}

Handled OnButtonUp(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    DialogRecord* record = StillOpen(dialog);
    if (record == nullptr) {
        ReleaseKitCapture();
        return kNotHandled;
    }
    const auto flags = static_cast<uint32_t>(wParam);
    const ShortPoint point = PointOf(lParam);
    if (record->capturedItem != 0) {
        const int16_t id = record->capturedItem;
        record->capturedItem = 0;
        const UserItem* user = AsUserItem(FindDialogItem(CurrentRef(), id));
        if (user != nullptr && user->buttonUp != nullptr)
            user->buttonUp(UserItemFlags(flags, IsRightButton(msg)), point);
    } else if (msg == WM_LBUTTONUP) {
        EndSliderDrag(record);
    }
    ReleaseKitCapture();
    return Result(0);
}

Handled OnMouseMove(HWND dialog, WPARAM wParam, LPARAM lParam)
{
    DialogRecord* record = StillOpen(dialog);
    if (record == nullptr)
        return kNotHandled;
    const auto flags = static_cast<uint32_t>(wParam);
    const ShortPoint point = PointOf(lParam);
    // While the kit holds the mouse, moves belong to the item pressed.
    const DialogItem* item = nullptr;
    if (g_kitCapture && GetCapture() == dialog)
        item = record->capturedItem != 0 ? FindDialogItem(CurrentRef(), record->capturedItem) : nullptr;
    else
        item = ItemAt(record, kItemUser, point);
    if (item != nullptr) {
        const UserItem* user = AsUserItem(item);
        if (user != nullptr && user->mouseMove != nullptr)
            user->mouseMove(flags, point);
        else
            SetCursorShape(0);
    } else {
        OfferSlidersMove(record);
    }
    if ((record = StillOpen(dialog)) == nullptr)
        return Result(0);
    if (record->mouseMoveHook != nullptr)
        record->mouseMoveHook(flags, point);
    else
        SetCursorShape(0);
    return Result(0);
}

Handled OnCaptureChanged(HWND dialog)
{
    g_kitCapture = false;
    DialogRecord* record = StillOpen(dialog);
    if (record == nullptr)
        return kNotHandled;
    EndSliderDrag(record);
    return Result(0);
}

} // namespace kitproc
