/*
 * Shows an image plane in a user-drawn dialog item and turns mouse drags over the picture into a
 * sample rectangle. The bound callbacks carry no object, so each pane enters itself in a list that
 * painting searches, while mouse events go to g_mousePane. LayoutImageRect sets imageRect_ and
 * scale_, MapSampleToPane places the sample with them, and RebuildPreviewBuffer reads pixels at
 * the size of imageRect_. Draw shows whatever buffer there is, so a change of layout needs a
 * rebuild before the next Draw. EndDrag maps the other way, from pane pixels back to plane pixels.
 */
#include "operations/panels/PreviewPane.h"

#include <algorithm>
#include <vector>

#include "imaging/display/DisplayPath.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "operations/geometry/ImageTransforms.h"
#include "operations/panels/PreviewPixels.h"
#include "platform/win/Memory.h"
#include "services/DialogItems.h"
#include "services/DrawingWrappers.h"
#include "services/ProgressWindow.h"

namespace {

constexpr uint16_t kPaneDragging = 0x1;
constexpr uint16_t kPaneBandHidden = 0x2;
constexpr int kMinimumSample = 16;
constexpr int kDefaultSample = 64;

// The panes alive, for the kit's callbacks, which name no object: paint
// finds its pane by dialog and rectangle, the mouse goes to the most
// recently made interactive pane.
std::vector<PreviewPane*>& LivePreviewPanes()
{
    static std::vector<PreviewPane*> panes;
    return panes;
}
PreviewPane* g_mousePane = nullptr;

// The pane is recognised by its dialog and by being one pixel smaller on each side than the item:
// item (10, 10, 110, 90) belongs to pane (11, 11, 109, 89). The constructor applies the same
// inset, so the two must change together.
void PaintPreviewPaneItem(ShortRect rect)
{
    const WindowRef current = MakeDialogRef(GetCurrentDialogIndex());
    for (PreviewPane* pane : LivePreviewPanes()) {
        const ShortRect& p = pane->PaneRect();
        if ((pane->Dialog() & 0xFFFF) == (current & 0xFFFF) && p.left == rect.left + 1 && p.top == rect.top + 1 &&
            p.right == rect.right - 1 && p.bottom == rect.bottom - 1)
            pane->Draw();
    }
}
void PreviewPaneButtonDown(uint32_t, ShortPoint point)
{
    if (g_mousePane != nullptr)
        g_mousePane->BeginDrag(point);
}
void PreviewPaneButtonUp(uint32_t, ShortPoint point)
{
    if (g_mousePane != nullptr)
        g_mousePane->EndDrag(point);
}
void PreviewPaneMove(uint32_t, ShortPoint point)
{
    if (g_mousePane != nullptr)
        g_mousePane->Drag(point);
}

int16_t S16(int v) { return static_cast<int16_t>(v); }

} // namespace

PreviewPane::PreviewPane(PreviewPaneOwner* owner, WindowRef dialog, int16_t item, const ImagePlaneDescriptor& plane,
                         bool interactive)
    : owner_(owner), dialog_(dialog), item_(item), interactive_(interactive ? 1 : 0), plane_(plane)
{
    if (interactive) {
        BindUserItem(dialog, item, nullptr, PaintPreviewPaneItem, PreviewPaneButtonUp, PreviewPaneButtonDown, nullptr,
                     PreviewPaneMove);
        g_mousePane = this;
    } else {
        BindUserItem(dialog, item, nullptr, PaintPreviewPaneItem, nullptr, nullptr, nullptr, nullptr);
    }
    LivePreviewPanes().push_back(this);
    ShortRect itemRect;
    GetDialogItemRect(dialog, item, &itemRect);
    paneRect_ = ShortRect(S16(itemRect.left + 1), S16(itemRect.top + 1), S16(itemRect.right - 1),
                          S16(itemRect.bottom - 1));
    // The layout comes before the sample because placing the sample needs imageRect_ and scale_. A
    // virtual call made in a constructor runs this class's own version, so an override in a
    // derived pane has no effect here.
    LayoutImageRect();
    ResetSampleRect();
    MapSampleToPane();
}

PreviewPane::~PreviewPane()
{
    if (buffer_ != nullptr)
        GlobalFree(buffer_);
    // Both references must go with the object, or the next paint or mouse event would call a pane
    // that no longer exists.
    auto& panes = LivePreviewPanes();
    panes.erase(std::remove(panes.begin(), panes.end(), this), panes.end());
    if (g_mousePane == this)
        g_mousePane = nullptr;
}

void PreviewPane::LayoutImageRect()
{
    const int l = paneRect_.left, t = paneRect_.top, r = paneRect_.right, b = paneRect_.bottom;
    // A plane without area would divide by zero below, so it gets the whole pane at scale 1.
    if (plane_.width <= 0 || plane_.height <= 0) {
        imageRect_ = paneRect_;
        scale_ = 1.0;
        return;
    }
    // A landscape picture is scaled by the pane's width, any other by its
    // height. A picture whose shape lies between square and the pane's own
    // would then overrun the pane's other side and spill over the controls
    // around it; such a picture is scaled by that side instead.
    const double byWidth = static_cast<double>(r - l) / plane_.width;
    const double byHeight = static_cast<double>(b - t) / plane_.height;
    // For a 120 x 100 plane in a 100 x 50 pane the width gives 0.83, but the picture would be 83
    // pixels high, so the height's 0.5 replaces it and the picture becomes 60 x 50.
    scale_ = plane_.height < plane_.width ? byWidth : byHeight;
    if (static_cast<int>(plane_.width * scale_) > r - l)
        scale_ = byWidth;
    if (static_cast<int>(plane_.height * scale_) > b - t)
        scale_ = byHeight;
    // A picture only a few pixels across in one direction (a line, a
    // column) still gets one pixel of the pane that way, so that it shows
    // and its sample can be dragged.
    const int w = std::clamp(static_cast<int>(plane_.width * scale_), 1, std::max(r - l, 1));
    // Truncation alone would make a 2000 x 3 plane at scale 0.05 zero pixels high. The upper limit
    // is itself kept at 1 or more because std::clamp needs its limits in order.
    const int h = std::clamp(static_cast<int>(plane_.height * scale_), 1, std::max(b - t, 1));
    const int left = l + ((r - l) - w) / 2, top = t + ((b - t) - h) / 2;
    imageRect_ = ShortRect(S16(left), S16(top), S16(left + w), S16(top + h));
}

void PreviewPane::MapSampleToPane()
{
    // Each edge is scaled and truncated on its own: with the picture starting at 20 and scale 0.5,
    // sample columns 100 to 164 land on 70 to 102. At small scales a narrow sample can shrink to
    // no width on screen.
    samplePane_ = ShortRect(S16(imageRect_.left + static_cast<int>(sample_.left * scale_)),
                            S16(imageRect_.top + static_cast<int>(sample_.top * scale_)),
                            S16(imageRect_.left + static_cast<int>(sample_.right * scale_)),
                            S16(imageRect_.top + static_cast<int>(sample_.bottom * scale_)));
}

bool PreviewPane::HasPartialSelection() const
{
    const ShortRect& s = plane_.selection;
    // Only a selection equal to the whole plane counts as none; any other rectangle, an empty one
    // included, is partial.
    return !(s.left == 0 && s.top == 0 && s.right == plane_.width && s.bottom == plane_.height);
}

void PreviewPane::UseSelectionRect()
{
    // Takes the selection as it is, also when it covers the whole plane, where ResetSampleRect
    // would choose the centred area. The owner is not told.
    sample_ = plane_.selection;
    MapSampleToPane();
}

void PreviewPane::ResetSampleRect()
{
    if (HasPartialSelection()) {
        sample_ = plane_.selection;
    } else {
        // Each side is decided separately: 200 pixels give 68 to 132, while 40 pixels give 0 to
        // 40.
        auto side = [](int size, int16_t* low, int16_t* high) {
            *low = S16(size >= kDefaultSample ? (size - kDefaultSample) / 2 : 0);
            *high = S16(size >= kDefaultSample ? *low + kDefaultSample : size);
        };
        side(plane_.width, &sample_.left, &sample_.right);
        side(plane_.height, &sample_.top, &sample_.bottom);
    }
    MapSampleToPane();
}

void PreviewPane::ApplyOrientation(bool mirrorLeftRight, bool mirrorTopBottom, int degrees)
{
    // Each step maps the result of the one before, so the order matters: mirrors first, then the
    // turn. plane_ stays unchanged throughout; a plane with a new shape has to come in through
    // SetPlane.
    ShortRect mapped;
    if (mirrorLeftRight) {
        RectForOrientation(&mapped, sample_, plane_, kOrientMirrorLeftRight);
        sample_ = mapped;
    }
    if (mirrorTopBottom) {
        RectForOrientation(&mapped, sample_, plane_, kOrientMirrorTopBottom);
        sample_ = mapped;
    }
    // Any other angle gives 0 and leaves only the mirrors in effect.
    const int16_t turn = degrees == 90    ? kOrientTurnClockwise
                         : degrees == 270 ? kOrientTurnAnticlockwise
                         : degrees == 180 ? kOrientHalfTurn
                                          : 0;
    if (turn != 0) {
        RectForOrientation(&mapped, sample_, plane_, turn);
        sample_ = mapped;
    }
    MapSampleToPane();
    if (owner_ != nullptr)
        owner_->OnPreviewSampleChanged();
}

void PreviewPane::RebuildPreviewBuffer()
{
    // The old block goes first, so after a failed read buffer_ is null and Draw leaves the picture
    // out instead of showing a stale one.
    if (buffer_ != nullptr) {
        GlobalFree(buffer_);
        buffer_ = nullptr;
    }
    const ShortRect source = fit_ != 0 ? ShortRect(0, 0, plane_.width, plane_.height) : sample_;
    // The block is made for the current picture size, and Draw passes that size along with it. A
    // sample is stretched to this size whatever its own shape.
    const ShortRect destination(0, 0, S16(imageRect_.right - imageRect_.left),
                                S16(imageRect_.bottom - imageRect_.top));
    buffer_ = ReadPreviewPixelsQuietly(&plane_, source, destination);
}

void PreviewPane::Draw()
{
    BeginDialogDrawing(dialog_);
    // A frame drawn around an earlier layout goes with the old picture, also
    // when the new one cannot be read (the erase fills one pixel short of
    // its right and bottom, a rectangle without outline, so those are taken
    // one further).
    const ShortRect frame = FrameRect();
    // This still holds the frame of the previous Draw, because DrawFrame replaces it only at the
    // end.
    const ShortRect& old = drawnFrame_;
    if (old.right > old.left &&
        (old.left != frame.left || old.top != frame.top || old.right != frame.right || old.bottom != frame.bottom))
        EraseToFaceColor(dialog_, old.left, old.top, S16(old.right + 1), S16(old.bottom + 1));
    if (buffer_ != nullptr) {
        EraseToFaceColor(dialog_, paneRect_.left, paneRect_.top, paneRect_.right, paneRect_.bottom);
        // The pane's record may show any size: its display area is large.
        DisplayPreviewPixels(GetDialogWindow(dialog_), plane_, buffer_, imageRect_.right - imageRect_.left,
                             imageRect_.bottom - imageRect_.top, imageRect_.left, imageRect_.top,
                             ShortRect(0, 0, 6000, 6000));
    }
    // The outline is drawn after the picture, which would otherwise cover it.
    if (interactive_ != 0 && owner_ != nullptr && owner_->ShowsSampleFrame()) {
        SetDrawMode(dialog_, 0);
        FrameColorRect(dialog_, samplePane_, RgbColor{0, 0, 255}, 2);
    }
    DrawFrame();
    EndDialogDrawing(dialog_);
}

ShortRect PreviewPane::FrameRect() const
{
    // When the picture fills a pane from 11 to 109, the frame runs from 9 to 111, one pixel beyond
    // the item on each side.
    return ShortRect(S16(imageRect_.left - 2), S16(imageRect_.top - 2), S16(imageRect_.right + 2),
                     S16(imageRect_.bottom + 2));
}

void PreviewPane::DrawFrame()
{
    drawnFrame_ = FrameRect();
    Draw3DFrame(dialog_, drawnFrame_, 1);
}

void PreviewPane::DrawBand()
{
    BeginDialogDrawing(dialog_);
    // Inverting the same pixels twice restores them, so one call shows the band and a second call
    // with the same band_ removes it. The mode is put back to 0 for later drawing.
    SetDrawMode(dialog_, kDrawModeInvert);
    SelectStockBrush(dialog_, 0);
    DrawPenRectangle(dialog_, band_.left, band_.top, band_.right, band_.bottom);
    SetDrawMode(dialog_, 0);
    EndDialogDrawing(dialog_);
}

void PreviewPane::BeginDrag(ShortPoint point)
{
    // Right and bottom are exclusive. A press outside the picture sets no flag, so the moves and
    // the release that follow are ignored.
    if (point.x < imageRect_.left || point.x >= imageRect_.right || point.y < imageRect_.top ||
        point.y >= imageRect_.bottom)
        return;
    anchor_ = point;
    band_ = ShortRect(point.x, point.y, point.x, point.y);
    // The band starts hidden because nothing is on screen yet; without this flag the first Drag
    // would try to erase a band and draw one instead.
    dragFlags_ = kPaneDragging | kPaneBandHidden;
}

void PreviewPane::Drag(ShortPoint point)
{
    if (!(dragFlags_ & kPaneDragging))
        return;
    // The old band has to be removed before band_ changes, since its coordinates are needed to
    // invert the same pixels again.
    if (!(dragFlags_ & kPaneBandHidden))
        DrawBand();
    // Taking the smaller and larger of anchor and point lets the drag run in any direction, and
    // clipping keeps the band within the picture when the mouse leaves it.
    band_ = ShortRect(std::max(std::min(anchor_.x, point.x), imageRect_.left),
                      std::max(std::min(anchor_.y, point.y), imageRect_.top),
                      std::min(std::max(anchor_.x, point.x), imageRect_.right),
                      std::min(std::max(anchor_.y, point.y), imageRect_.bottom));
    DrawBand();
    dragFlags_ = static_cast<uint16_t>(dragFlags_ & ~kPaneBandHidden);
}

// The release point is not used: the band of the last Drag counts. A click without movement leaves
// an empty band at the anchor, which is widened below to the minimum sample.
void PreviewPane::EndDrag(ShortPoint)
{
    if (!(dragFlags_ & kPaneDragging))
        return;
    if (!(dragFlags_ & kPaneBandHidden))
        DrawBand();
    dragFlags_ = 0;
    // This reverses MapSampleToPane. The clamp matters where the layout forced a side up to one
    // pixel: a plane 3 pixels high at scale 0.05 would otherwise give about 20.
    auto toPlane = [this](int side, int origin, int limit) {
        const int v = static_cast<int>((side - origin) / scale_);
        return std::clamp(v, 0, limit);
    };
    int left = toPlane(band_.left, imageRect_.left, plane_.width);
    int right = toPlane(band_.right, imageRect_.left, plane_.width);
    int top = toPlane(band_.top, imageRect_.top, plane_.height);
    int bottom = toPlane(band_.bottom, imageRect_.top, plane_.height);
    // The width grows around the middle of the band. In a plane 200 wide, 195 to 199 becomes 189
    // to 205 and is then moved to 184 to 200; 3 to 5 becomes -4 to 12 and then 0 to 16. A plane
    // narrower than 16 is taken whole.
    if (right - left < kMinimumSample) {
        const int middle = (left + right) / 2;
        left = middle - kMinimumSample / 2;
        right = middle + kMinimumSample / 2;
        if (right > plane_.width) {
            left = plane_.width - kMinimumSample;
            right = plane_.width;
        }
        // Near the left edge the widened band is moved right, as it is moved
        // left at the right edge, so the sample never starts outside the plane.
        if (left < 0) {
            left = 0;
            right = std::min<int>(kMinimumSample, plane_.width);
        }
    }
    // The height grows downward from the top instead of around the middle. In a plane 100 high, 90
    // to 95 becomes 90 to 106 and is then moved up to 84 to 100.
    if (bottom - top < kMinimumSample) {
        bottom = top + kMinimumSample;
        if (bottom > plane_.height) {
            top = plane_.height - kMinimumSample;
            bottom = plane_.height;
        }
        if (top < 0)
            top = 0;
    }
    sample_ = ShortRect(S16(left), S16(top), S16(right), S16(bottom));
    MapSampleToPane();
    // Neither the buffer nor the sample frame is renewed here; reading and drawing the new sample
    // is left to the owner.
    if (owner_ != nullptr)
        owner_->OnPreviewSampleChanged();
}
