/*
 * Shows an image plane in a dialog item, either fitted whole or as an enlarged sample filling the
 * item, and lets the user drag out a new sample square. The constructor picks the layout and a
 * first sample from the plane's selection or centre. A drag runs BeginDrag, Drag, EndDrag over
 * shared state: the reaches measured at the press limit the band, and the release turns the band
 * from dialog to image coordinates, stores it as the sample and then tells the owner.
 */
#include "operations/editdialog/EffectPreviewPane.h"

#include <algorithm>
#include <cstdlib>

#include "operations/panels/OperationPanel.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DrawingWrappers.h"

namespace {

// The first two bits belong to dragFlags_, the next two to paneFlags; their values overlap, so
// they must not be mixed.
constexpr uint16_t kEffectPaneDragging = 0x1;
constexpr uint16_t kEffectPaneBandHidden = 0x2;
constexpr uint16_t kPaneShowsSample = 0x1;
constexpr uint16_t kPaneFitsItem = 0x2;

// Cuts to 16 bits without a range check; the arithmetic stays in int until a rectangle is built.
int16_t S16(int v) { return static_cast<int16_t>(v); }

// An empty selection and one covering the whole plane both count as no selection.
bool PartialSelection(const ImagePlaneDescriptor& plane)
{
    const ShortRect& s = plane.selection;
    return !(s.left == 0 && s.top == 0 && s.right == plane.width && s.bottom == plane.height) &&
           s.right > s.left && s.bottom > s.top;
}

} // namespace

// Without a partial selection the sample is the centred minimum square, or the plane's full extent
// along a side shorter than the minimum.
ShortRect EffectPreviewPane::InitialSample(const ImagePlaneDescriptor& plane)
{
    const int w = plane.width, h = plane.height, m = kEffectSampleMinimum;
    int left, top, right, bottom;
    if (!PartialSelection(plane)) {
        left = w >= m ? (w - m) / 2 : 0;
        right = w >= m ? left + m : w;
        top = h >= m ? (h - m) / 2 : 0;
        bottom = h >= m ? top + m : h;
        return ShortRect(S16(left), S16(top), S16(right), S16(bottom));
    }
    left = plane.selection.left, top = plane.selection.top;
    right = plane.selection.right, bottom = plane.selection.bottom;
    // Square: the shorter side grows to the longer from its top or left;
    // at the plane's edge it stops, and the other side shrinks to match.
    const int sw = right - left, sh = bottom - top;
    // In a plane 150 wide, a selection 40 by 100 at left 100 would need right 200; it stops at
    // 150, so both sides become 50.
    if (sw < sh) {
        right = left + sh;
        if (right > w) {
            right = w;
            const int side = right - left;
            bottom = top + side;
        }
    } else if (sh < sw) {
        bottom = top + sw;
        if (bottom > h) {
            bottom = h;
            const int side = bottom - top;
            right = left + side;
        }
    }
    // The sides are equal by now, so testing the width covers both. A square pushed over an edge
    // slides back inside at full size.
    if (w >= m && h >= m && right - left < m) {
        right = left + m;
        bottom = top + m;
        if (right > w) {
            left = w - m;
            right = w;
        }
        if (bottom > h) {
            top = h - m;
            bottom = h;
        }
    }
    return ShortRect(S16(left), S16(top), S16(right), S16(bottom));
}

EffectPreviewPane::EffectPreviewPane(PreviewPaneOwner* owner, WindowRef dialog, int16_t item,
                                     const ImagePlaneDescriptor& plane, bool showsSample, bool interactive)
    : PreviewPane(owner, dialog, item, plane, interactive)
{
    // Set before the layout, which branches on these flags.
    paneFlags = static_cast<uint16_t>((showsSample ? kPaneShowsSample : 0) | kPaneFitsItem);
    SetFit(!showsSample);
    LayoutImageRect();
    SetSampleRect(InitialSample(plane_));
}

void EffectPreviewPane::LayoutImageRect()
{
    if ((paneFlags & kPaneFitsItem) == 0) {
        PreviewPane::LayoutImageRect();
        return;
    }
    if (paneFlags & kPaneShowsSample) {
        // The enlarged area fills the whole item.
        imageRect_ = paneRect_;
        // The width alone sets the scale: a 300 pixel pane over a 60 pixel sample gives 5.0. An
        // empty sample gives 1.0 and avoids the division.
        const int w = sample_.right - sample_.left;
        scale_ = w > 0 ? static_cast<double>(paneRect_.right - paneRect_.left) / w : 1.0;
        return;
    }
    PreviewPane::LayoutImageRect();
    // The item takes the fitted picture's place, less nothing: the pane is
    // the picture.
    paneRect_ = imageRect_;
    // The item is one pixel larger than the picture on every side.
    MoveDialogItem(dialog_, item_,
                   ShortRect(S16(imageRect_.left - 1), S16(imageRect_.top - 1), S16(imageRect_.right + 1),
                             S16(imageRect_.bottom + 1)));
}

void EffectPreviewPane::BeginDrag(ShortPoint point)
{
    PreviewPane::BeginDrag(point);
    if ((dragFlags_ & kEffectPaneDragging) == 0)
        return;
    const int l = imageRect_.left, t = imageRect_.top, r = imageRect_.right, b = imageRect_.bottom;
    const int x = point.x, y = point.y;
    // Largest square that fits from the anchor towards each corner: up-left, up-right, down-left,
    // down-right. Drag's quadrant number indexes this order. In a picture 200 by 100 at the
    // origin, a press at (150, 30) gives 30, 30, 70, 50.
    dragReach[0] = S16(std::min(x - l, y - t));
    dragReach[1] = S16(std::min(y - t, r - x));
    dragReach[2] = S16(std::min(x - l, b - y));
    dragReach[3] = S16(std::min(r - x, b - y));
}

void EffectPreviewPane::Drag(ShortPoint point)
{
    if ((dragFlags_ & kEffectPaneDragging) == 0)
        return;
    // Drawing the old band again takes it off the screen, so this must come before band_ changes.
    if ((dragFlags_ & kEffectPaneBandHidden) == 0)
        DrawBand();
    const int bx = anchor_.x, by = anchor_.y;
    const bool leftward = point.x < bx, upward = point.y < by;
    const int quadrant = (upward ? 0 : 2) + (leftward ? 0 : 1);
    // Only the horizontal distance sets the size; the vertical position just picks the side. From
    // (150, 30) to (100, 90) is quadrant 2, so d is min(50, 70) = 50 and the band spans (100, 30)
    // to (150, 80).
    const int d = std::min<int>(std::abs(point.x - bx), std::max<int>(0, dragReach[quadrant]));
    const int x2 = leftward ? bx - d : bx + d, y2 = upward ? by - d : by + d;
    band_ = ShortRect(S16(std::min(bx, x2)), S16(std::min(by, y2)), S16(std::max(bx, x2)), S16(std::max(by, y2)));
    DrawBand();
    dragFlags_ = static_cast<uint16_t>(dragFlags_ & ~kEffectPaneBandHidden);
}

void EffectPreviewPane::EndDrag(ShortPoint)
{
    if ((dragFlags_ & kEffectPaneDragging) == 0)
        return;
    if ((dragFlags_ & kEffectPaneBandHidden) == 0)
        DrawBand();
    dragFlags_ = 0;
    const int w = plane_.width, h = plane_.height, m = kEffectSampleMinimum;
    // At scale 0.5 with the picture starting at 10, a band edge at 60 becomes image pixel 100.
    auto toImage = [this](int v, int origin) { return std::max(0, static_cast<int>((v - origin) / scale_)); };
    int left = toImage(band_.left, imageRect_.left), right = std::min(toImage(band_.right, imageRect_.left), w);
    int top = toImage(band_.top, imageRect_.top), bottom = std::min(toImage(band_.bottom, imageRect_.top), h);
    // A short side grows right or down first, then is moved back from the plane's edge; a plane
    // below the minimum is taken whole along that side.
    if (right - left < m) {
        right = left + m;
        if (right > w) {
            left = std::max(0, w - m);
            right = w;
        }
    }
    if (bottom - top < m) {
        bottom = top + m;
        if (bottom > h) {
            top = std::max(0, h - m);
            bottom = h;
        }
    }
    const int width = right - left + 1, height = bottom - top + 1;
    if (height < width)
        bottom = top + width;
    else if (width < height)
        right = left + height;
    // Squaring never reaches past the plane.
    right = std::min(right, w);
    bottom = std::min(bottom, h);
    // The sample is stored before the owner is called, so the owner finds the new one.
    SetSampleRect(ShortRect(S16(left), S16(top), S16(right), S16(bottom)));
    if (owner_ != nullptr)
        owner_->OnPreviewSampleChanged();
}

void EffectPreviewPane::DrawFrame()
{
    // The frame brackets its own drawing; a bracket the pane's drawing has
    // open is closed around it, as brackets do not nest.
    DialogRecord* record = GetDialogRecord(dialog_);
    // Remembered before the bracket is closed, so that it is reopened only for a caller that had
    // it open.
    const bool open = record != nullptr && record->drawingContext != nullptr;
    if (open)
        EndDialogDrawing(dialog_);
    DrawThumbnailFrame(dialog_, imageRect_);
    if (open)
        BeginDialogDrawing(dialog_);
}
