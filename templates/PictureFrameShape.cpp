/*
 * Crops a picture to a rectangular or elliptical frame, lets the mouse zoom, pan and resize it,
 * and reads and writes it with its page. The methods share placed_, the picture's rectangle in
 * page pixels measured from the top left of rect_, not from the page. Fit and CoverFrame size and
 * position it, and the drawing code cuts out the part that falls inside the frame. A drag runs
 * from OnButtonDown, which picks the mode, through OnMouseMove to OnButtonUp, which finishes the
 * pan or resize and clears the mode.
 */
#include "templates/PictureFrameShape.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/JournalDocument.h"
#include "model/FileFormatCalls.h"
#include "model/MediaFile.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Files.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "services/ByteOrder.h"
#include "services/Status.h"
#include "templates/FrameStyles.h"
#include "templates/RenderViewBase.h"
#include "templates/TemplateDatabase.h"
#include "templates/TemplateUndo.h"
#include "templates/TmplImage.h"

namespace {

// Keeps the low 16 bits, so a value out of range wraps round and callers bring it into range
// first. It also gives back the sign of a word read from a record: 0xFFF6 becomes -10.
int16_t S16(int64_t value) { return static_cast<int16_t>(value); }

int Width(const ShortRect& r) { return r.right - r.left; }
int Height(const ShortRect& r) { return r.bottom - r.top; }

// A double value that a multiplication of 16-bit sizes can take: anything
// else (from a hostile file) counts as 1.
double SaneScale(double value) { return std::isfinite(value) && std::fabs(value) < 1e6 ? value : 1.0; }

// The first byte is the least significant one. Starting at byte 7 and shifting left builds the
// value in the same way whatever the byte order of the processor.
double ReadDouble(const uint8_t* p)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    return std::bit_cast<double>(bits);
}

void PutDouble(uint8_t* p, double value)
{
    uint64_t bits = std::bit_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i, bits >>= 8)
        p[i] = static_cast<uint8_t>(bits & 0xFF);
}

// value x from / to rounded half away from 0: the placed rectangle lies
// mostly left of and above its frame, and rounding toward 0 would move a
// picture a little at every save and read.
int16_t Rescaled(int16_t value, int32_t to, int32_t from)
{
    // A resolution of 0 or less would divide by zero or flip the sign, so the value stays as it
    // is.
    if (from <= 0)
        return value;
    // Adding half the divisor before dividing rounds to nearest, and working on the magnitude
    // treats both signs alike. From 72 to 96, 10 gives (960 + 36) / 72 = 13 and -10 gives -13;
    // back again, 13 gives (936 + 48) / 96 = 10.
    const int32_t magnitude = (std::abs(static_cast<int32_t>(value)) * to + from / 2) / from;
    return S16(value < 0 ? -magnitude : magnitude);
}

int16_t PointsToPixels(int16_t value, int16_t resolution) { return Rescaled(value, resolution, 72); }
int16_t PlacedToPoints(int16_t value, int16_t resolution) { return Rescaled(value, 72, resolution); }

} // namespace

// ---- Construction ----------------------------------------------------------------------

PictureFrameShape::PictureFrameShape() = default;

// editing_, closing_ and the drag flags are not copied and start at 0, so an edit that is open on
// the source stays with the source. A failed picture copy shows only in error_, which the caller
// has to check.
PictureFrameShape::PictureFrameShape(const PictureFrameShape& source, int16_t xResolution, int16_t yResolution)
    : TemplateShape(source), xScale_(source.xScale_), yScale_(source.yScale_), placed_(source.placed_),
      panStart_(source.panStart_), panStartPlaced_(source.panStartPlaced_),
      pictureFrameRect_(source.pictureFrameRect_)
{
    kind_ = source.kind_;
    fixed_ = source.fixed_;
    if (source.picture_ != nullptr) {
        picture_ = new (std::nothrow) ITmplImage(*source.picture_, xResolution, yResolution, this);
        if (picture_ == nullptr || picture_->GetStatus() != 0)
            error_ = -1;
    }
    // placed_ still holds the source page's pixels here and is converted once, each axis by its
    // own resolution.
    const int32_t rx = source.PageXResolution(), ry = source.PageYResolution();
    auto x = [&](int16_t v) { return Rescaled(v, xResolution, rx); };
    auto y = [&](int16_t v) { return Rescaled(v, yResolution, ry); };
    placed_ = ShortRect(x(placed_.left), y(placed_.top), x(placed_.right), y(placed_.bottom));
}

// Shape() is pure virtual in this class, so methods that call it, such as ClipToInside or
// InvalidateItem, must stay out of its constructors and destructor.
PictureFrameShape::PictureFrameShape(ShortPoint point, const ShapeStyle& style) : TemplateShape(point)
{
    style_ = style;
}

PictureFrameShape::PictureFrameShape(TemplateDatabase* database, const char* tag) : TemplateShape(database, tag)
{
    // The base class has read the item record by now. If that failed, the file position means
    // nothing for the frame record, so reading stops.
    if (error_ != 0 || database == nullptr)
        return;
    uint8_t record[kFrameRecordBytes];
    const UINT got = _lread(database->GetFileHandle(), record, kFrameRecordBytes);
    // A short read counts as a failure too, since the fields past its end would be uninitialised
    // stack bytes.
    if (got == static_cast<UINT>(HFILE_ERROR) || got != kFrameRecordBytes) {
        error_ = -1;
        return;
    }
    xScale_ = SaneScale(ReadDouble(record + 2));
    yScale_ = SaneScale(ReadDouble(record + 10));
    const int16_t xr = PageXResolution(), yr = PageYResolution();
    // Records hold points, 72 to the inch, and memory holds page pixels. The rectangle is taken as
    // read; CoverFrameAfterRead is what judges it against the frame.
    placed_ = ShortRect(PointsToPixels(S16(Le16(record + 18)), xr), PointsToPixels(S16(Le16(record + 20)), yr),
                        PointsToPixels(S16(Le16(record + 22)), xr), PointsToPixels(S16(Le16(record + 24)), yr));
    style_.locked = S16(Le16(record + 28));
    // The picture record starts right after these 30 bytes in the same file, so this word has to
    // match what WriteFrameRecord wrote behind it.
    if (Le16(record + 26) != 0) {
        picture_ = new (std::nothrow) ITmplImage(database, xr, yr, this);
        if (picture_ == nullptr || picture_->GetStatus() != 0)
            error_ = -1;
    }
}

PictureFrameShape::~PictureFrameShape()
{
    // closing_ goes up before the document is told to forget the picture, so that an
    // EndPictureEdit arriving during the destructor takes its early branch and leaves picture_
    // alone.
    if (editing_ != 0) {
        closing_ = 1;
        // The editing document stays open without the frame.
        if (picture_ != nullptr)
            picture_->ForgetEditingDocument();
    }
    if (picture_ != nullptr)
        picture_->Release();
}

// ---- Placing the picture -----------------------------------------------------------------

void PictureFrameShape::Fit(int cover)
{
    if (picture_ == nullptr)
        return;
    // A picture without a side is taken as one pixel across.
    const int pictureWidth = std::max<int>(1, picture_->Width());
    const int pictureHeight = std::max<int>(1, picture_->Height());
    const int frameWidth = Width(rect_), frameHeight = Height(rect_);
    double scale = 1.0;
    // The 4 extra pixels let the picture reach 2 pixels past the frame on two opposite sides. For
    // a 408 x 204 picture in a 200 x 200 frame, sx is 0.5 and sy is 1. Covering takes 1 and places
    // it at (-104, -2) with its full size; fitting inside takes 0.5 and places 204 x 102 at (-2,
    // 49). Without a page the scale stays 1.
    if (database_ != nullptr) {
        const double sx = (frameWidth + 4) / static_cast<double>(pictureWidth);
        const double sy = (frameHeight + 4) / static_cast<double>(pictureHeight);
        scale = cover != 0 ? std::max(sx, sy) : std::min(sx, sy);
    }
    xScale_ = yScale_ = scale;
    // A picture that would have to grow past what page coordinates hold to
    // cover the frame (a strip of a picture in a frame across it) keeps the
    // largest side they do, as after a zoom, and still covers the frame.
    const double largest = std::max({kLargestPlacedSide, frameWidth, frameHeight});
    const int width = static_cast<int>(std::min(pictureWidth * scale, largest));
    const int height = static_cast<int>(std::min(pictureHeight * scale, largest));
    const int left = (frameWidth - width) / 2;
    const int top = (frameHeight - height) / 2;
    placed_ = ShortRect(S16(left), S16(top), S16(left + width), S16(top + height));
}

// First grows the rectangle in proportion until both sides reach the frame's, then shifts it until
// no edge lies inside the frame. A 200 x 100 frame with placed_ (-10, -10, 90, 80) gets a size of
// 200 x 180; the right edge would be at 190, so the result is (0, -10, 200, 170). Sums are in 64
// bits because a grown side can pass 16 bits before it is clamped.
void PictureFrameShape::CoverFrame()
{
    const int64_t frameWidth = Width(rect_), frameHeight = Height(rect_);
    int64_t width = Width(placed_), height = Height(placed_);
    // A rectangle without a side has no proportions to keep and would divide by zero below, so it
    // takes at least the frame's size.
    if (width <= 0 || height <= 0) {
        width = std::max(width, frameWidth);
        height = std::max(height, frameHeight);
    }
    if (width < frameWidth && width > 0) {
        height = static_cast<int64_t>(static_cast<double>(frameWidth) / width * height);
        width = frameWidth;
    }
    if (height < frameHeight && height > 0) {
        width = static_cast<int64_t>(static_cast<double>(frameHeight) / height * width);
        height = frameHeight;
    }
    // A picture grown past what page coordinates hold keeps the largest
    // size they do.
    width = std::clamp<int64_t>(width, frameWidth, std::max<int64_t>(frameWidth, kLargestPlacedSide));
    // The upper bound is never below the frame's own side: std::clamp needs its bounds in order,
    // and the shifts below need a size that is at least the frame's.
    height = std::clamp<int64_t>(height, frameHeight, std::max<int64_t>(frameHeight, kLargestPlacedSide));
    int64_t left = placed_.left, top = placed_.top;
    int64_t right = left + width, bottom = top + height;
    // Because the size is at least the frame's, pulling one edge to the border cannot uncover the
    // opposite border.
    if (left > 0) {
        left = 0;
        right = width;
    }
    if (top > 0) {
        top = 0;
        bottom = height;
    }
    if (right < frameWidth) {
        right = frameWidth;
        left = frameWidth - width;
    }
    if (bottom < frameHeight) {
        bottom = frameHeight;
        top = frameHeight - height;
    }
    placed_ = ShortRect(S16(left), S16(top), S16(right), S16(bottom));
}

void PictureFrameShape::CoverFrameAfterRead()
{
    if (picture_ == nullptr)
        return;
    // The file decides neither that the frame shows its fill instead of
    // its picture nor how large a copy of the picture is scaled for the
    // screen. Print and preview renders read pages at higher resolutions,
    // where a zoomed picture is rightly larger than on the screen: they
    // only refit a rectangle that holds no picture.
    RenderViewBase* view = View();
    // A view that owns its database is taken as a print or preview render, any other view, or
    // none, as the screen.
    const bool render = view != nullptr && view->GetOwnsDatabase() != 0;
    const int width = Width(placed_), height = Height(placed_);
    if (width <= 0 || height <= 0)
        Fit(1);
    else if (render)
        return;
    else if (width > kLargestPlacedSide || height > kLargestPlacedSide)
        Fit(1);
    else
        CoverFrame();
}

// Both sides must be strictly larger: a 220 x 200 picture in a 200 x 200 frame gives 0, and
// OnButtonDown then refuses to zoom out.
int PictureFrameShape::IsPictureLargerThanFrame() const
{
    return Width(placed_) > Width(rect_) && Height(placed_) > Height(rect_) ? 1 : 0;
}

// The frame takes over the caller's reference and releases the picture it held, unless it is
// handed the same one again. With null the frame is emptied and its fill is painted at once.
void PictureFrameShape::SetImage(ITmplImage* image, int cover)
{
    if (picture_ != nullptr && picture_ != image)
        picture_->Release();
    picture_ = image;
    if (picture_ != nullptr) {
        Fit(cover);
        pictureFrameRect_ = rect_;
    } else if (RenderViewBase* view = View()) {
        view->FillRect(rect_, style_.fillColour);
    }
    InvalidateItem();
    if (database_ != nullptr)
        database_->SetModified(1);
}

void PictureFrameShape::SetPicture(ITmplImage* image, int withUndo)
{
    if (image != nullptr || picture_ != nullptr) {
        // The old picture is detached first, because SetImage would otherwise release it while the
        // undo record still needs it.
        ITmplImage* previous = picture_;
        picture_ = nullptr;
        SetImage(image, withUndo);
        auto* record = new (std::nothrow) TemplateUndoRecord;
        if (record == nullptr) {
            // Without a record nothing else holds the old picture, so it is released here. The new
            // picture stays in place but cannot be undone.
            if (previous != nullptr)
                previous->Release();
        } else {
            record->kind = kUndoItemPicture;
            record->page = database_;
            record->item = this;
            record->pictureBefore = previous;
            if (image != nullptr) {
                // The record gets its own copy, since the frame may later release its picture or
                // change it in an edit. If the copy fails, pictureAfter is null and the record is
                // registered all the same.
                record->pictureAfter = new (std::nothrow) ITmplImage(*image, 72, 72, this);
                if (record->pictureAfter != nullptr && record->pictureAfter->GetStatus() != 0) {
                    record->pictureAfter->Release();
                    record->pictureAfter = nullptr;
                }
            }
            RegisterUndoRecord(record);
        }
    }
    if (database_ != nullptr)
        database_->SetModified(1);
}

// While an image document edits the picture, replacing it would leave that document working on a
// picture the frame no longer has.
int PictureFrameShape::CanTakePicture() { return editing_ != 0 ? 0 : 1; }

void PictureFrameShape::OnDoubleClick(ShortPoint)
{
    MediaFile* entry = NewImageEntry("");
    if (entry == nullptr)
        return;
    // Owns the entry on every way out. The journal built from it is declared later and so is
    // destroyed before it.
    std::unique_ptr<MediaFile> owned(entry);
    if (ChooseImageFileForMediaEntry(entry) == 0)
        return; // cancelled
    std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromEntry(entry));
    int16_t status = journal == nullptr ? -1 : journal->GetStatus();
    if (status == 0)
        status = journal->LoadImageAndReplay(nullptr, 0, nullptr);
    // The user has already been told about this failure, so a second message box is left out.
    if (status == kStatusAlreadyReported)
        return;
    if (status != 0) {
        AfxMessageBox(kPictureLoadFailedMessage, MB_OK);
        return;
    }
    auto* picture = new (std::nothrow) ITmplImage(journal.get(), 72, 72);
    if (picture == nullptr)
        return;
    if (picture->GetStatus() != 0) {
        picture->Release();
        return;
    }
    SetPicture(picture, 1);
}

void PictureFrameShape::OpenPictureForEditing()
{
    if (picture_ == nullptr || editing_ != 0)
        return;
    // The number of open documents tells whether one was really opened. If editing_ were set
    // without a new document, no EndPictureEdit might come to clear it and CanTakePicture would go
    // on refusing pictures.
    const int16_t before = GetImageDocumentCount();
    picture_->OpenForEditing(this);
    if (GetImageDocumentCount() > before)
        editing_ = 1;
}

void PictureFrameShape::EndPictureEdit(JournalDocument* journal)
{
    if (editing_ == 0 || closing_ != 0 || picture_ == nullptr) {
        editing_ = 0;
        PictureFrameBase::EndPictureEdit(journal);
        return;
    }
    // Cleared before the journal is taken over, so the frame accepts pictures again from here on.
    editing_ = 0;
    picture_->TakeEditedJournal(journal);
    // A picture whose shape changed in the edit is fitted anew.
    const double w = picture_->Width(), h = picture_->Height();
    const double pw = Width(placed_), ph = Height(placed_);
    // The proportions may differ by 1 percent, which absorbs the rounding of placed_ to whole
    // pixels. A 400 x 300 picture placed at 272 x 204 keeps its zoom and pan; turned to 300 x 400,
    // its ratio falls from 1.33 to 0.75 and it is fitted again. Zero heights are kept out of the
    // divisions.
    if (h > 0 && ph > 0 && std::fabs(w / h - pw / ph) > 0.01 * (w / h))
        Fit(1);
    InvalidateItem();
    if (database_ != nullptr)
        database_->SetModified(1);
}

// ---- Zoom and pan ------------------------------------------------------------------------

void PictureFrameShape::Zoom(ShortPoint point, int in)
{
    if (picture_ == nullptr)
        return;
    const double factor = in != 0 ? kZoomInFactor : kZoomOutFactor;
    // Kept for the undo record, since placed_ and xScale_ are overwritten below.
    const ShortRect before = placed_;
    const double scaleBefore = xScale_;
    const int width = static_cast<int>(Width(placed_) * factor);
    const int height = static_cast<int>(Height(placed_) * factor);
    // Page coordinates are 16-bit: a picture is not zoomed past the size
    // they can hold.
    if (width > kLargestPlacedSide || height > kLargestPlacedSide)
        return;
    // gx and gy are the point's distance from the picture's own corner; scaled by the factor, they
    // must end at the frame's centre. With the frame from 100 to 300, placed_.left at -50 and a
    // click at 150, gx is 100 and becomes 110, so left is 200 - 110 - 100 = -10. The point then
    // lies at 100, half the frame's width.
    const int gx = point.x - rect_.left - placed_.left;
    const int gy = point.y - rect_.top - placed_.top;
    const int left = (rect_.left + rect_.right) / 2 - static_cast<int>(gx * factor) - rect_.left;
    const int top = (rect_.top + rect_.bottom) / 2 - static_cast<int>(gy * factor) - rect_.top;
    placed_ = ShortRect(S16(left), S16(top), S16(left + width), S16(top + height));
    xScale_ *= factor;
    yScale_ *= factor;
    // Centring the point can pull an edge into the frame. This comes before the undo record is
    // filled, so that rectAfter is the final place.
    CoverFrame();
    InvalidateItem();
    if (database_ != nullptr)
        database_->SetModified(1);
    auto* record = new (std::nothrow) TemplateUndoRecord;
    if (record != nullptr) {
        record->kind = kUndoPictureZoomed;
        record->page = database_;
        record->item = this;
        record->scaleBefore = scaleBefore;
        record->scaleAfter = xScale_;
        record->rectBefore = before;
        record->rectAfter = placed_;
        RegisterUndoRecord(record);
    }
}

void PictureFrameShape::BeginPan(ShortPoint point)
{
    panStart_ = point;
    panStartPlaced_ = ShortPoint(placed_.left, placed_.top);
    ClipToInside();
}

// The place is worked out from the start of the drag, not from the last move, so clamping leaves
// no trace. With a start at left -50, a move of 70 stops at 0, and going back to a move of 30
// gives -20. The minimum guards the left and top edges, CoverFrame the right and bottom ones.
void PictureFrameShape::Pan(ShortPoint point)
{
    const int width = Width(placed_), height = Height(placed_);
    const int left = std::min(0, panStartPlaced_.x + (point.x - panStart_.x));
    const int top = std::min(0, panStartPlaced_.y + (point.y - panStart_.y));
    placed_ = ShortRect(S16(left), S16(top), S16(left + width), S16(top + height));
    CoverFrame();
    DrawPictureOnly();
    if (RenderViewBase* view = View()) {
        const ShortRect window = WindowRect();
        view->Update(&window);
    }
    if (database_ != nullptr)
        database_->SetModified(1);
}

// The visible part is found in frame coordinates and then moved to the picture's corner. A 200 x
// 100 frame with placed_ (-50, -20, 300, 200) shows (50, 20, 250, 120) of the placed picture,
// still in page pixels.
int PictureFrameShape::DrawPictureOnly()
{
    RenderViewBase* view = View();
    if (view == nullptr || picture_ == nullptr)
        return 0;
    ClipToInside();
    ShortRect visible(0, 0, S16(Width(rect_)), S16(Height(rect_)));
    visible.IntersectWith(placed_);
    visible.Offset(S16(-placed_.left), S16(-placed_.top));
    const int drawn = picture_->DisplayImage(view, this, placed_, visible);
    EndClip();
    return drawn;
}

// ---- Mouse -------------------------------------------------------------------------------

void PictureFrameShape::OnButtonDown(ShortPoint point)
{
    if (database_ == nullptr) {
        TemplateShape::OnButtonDown(point);
        return;
    }
    // Saved before the base class handles the click; the undo record of a pan and the scaling
    // after a resize both measure from these.
    downFrame_ = rect_;
    downPlaced_ = placed_;
    const int32_t mode = database_->GetToolMode();
    resizing_ = mode == kToolSelect ? 1 : 0;
    zooming_ = mode == kToolZoomIn || mode == kToolZoomOut ? 1 : 0;
    panning_ = mode == kToolPan ? 1 : 0;
    TemplateShape::OnButtonDown(point);
    if (picture_ == nullptr)
        return;
    if (panning_ != 0) {
        BeginPan(point);
    } else if (zooming_ != 0) {
        // A negative result means the key is down. Ctrl turns the chosen zoom tool into the
        // opposite one.
        const bool ctrl = GetKeyState(VK_CONTROL) < 0;
        const int in = (mode == kToolZoomIn && !ctrl) || (mode == kToolZoomOut && ctrl) ? 1 : 0;
        // Zooming out stops once the picture is no longer larger than the
        // frame both ways.
        if (in != 0 || IsPictureLargerThanFrame() != 0)
            Zoom(point, in);
    }
}

void PictureFrameShape::OnMouseMove(ShortPoint point)
{
    creating_ = 0;
    if (panning_ != 0) {
        // A pan never falls through to the tracking below, even in an empty frame, so the pan tool
        // cannot resize the frame.
        if (picture_ != nullptr)
            Pan(point);
        return;
    }
    if (zooming_ != 0 || tracking_ == 0)
        return;
    const ShortRect previous = trackingRect_;
    if (TrackTo(point) == 0)
        return;
    if (new_ == 0 || previous.right != previous.left || previous.bottom != previous.top)
        DrawFeedback(previous);
    DrawFeedback(trackingRect_);
}

// Stores placed_ as it is now, so for a resize it has to be called before OnButtonUp scales the
// picture.
void PictureFrameShape::AddToRectUndo(TemplateUndoRecord* record)
{
    if (picture_ == nullptr)
        return;
    record->withPlacedRect = 1;
    record->placedRect = placed_;
}

void PictureFrameShape::OnButtonUp(ShortPoint point)
{
    if (database_ == nullptr) {
        TemplateShape::OnButtonUp(point);
        return;
    }
    // Read before the base class runs, which may change it. A frame that was just drawn has no
    // earlier size to scale from.
    const bool wasNew = new_ != 0;
    TemplateShape::OnButtonUp(point);
    if (!wasNew && picture_ != nullptr) {
        if (panning_ != 0) {
            auto* record = new (std::nothrow) TemplateUndoRecord;
            if (record != nullptr) {
                record->kind = kUndoPicturePanned;
                record->page = database_;
                record->item = this;
                record->rectBefore = downPlaced_;
                record->rectAfter = placed_;
                RegisterUndoRecord(record);
            }
            EndClip();
            // The pan is over: the frame is drawn again through its own
            // clip, so an ellipse shows no picture at its corners.
            panning_ = 0;
            InvalidateItem();
            if (RenderViewBase* view = View()) {
                const ShortRect window = WindowRect();
                view->Update(&window);
            }
        } else if (resizing_ != 0 && rect_.Equals(downFrame_) == 0 && Width(downFrame_) > 0 &&
                   Height(downFrame_) > 0) {
            // One ratio for both axes keeps the picture's proportions, and the larger one makes it
            // follow the side that grew most. From 200 x 100 to 300 x 100 it is 1.5, so (-50, -20,
            // 250, 130) becomes (-75, -30, 375, 195). Values are clamped before they are cut to 16
            // bits.
            const double r = std::max(Width(rect_) / static_cast<double>(Width(downFrame_)),
                                      Height(rect_) / static_cast<double>(Height(downFrame_)));
            auto scaled = [r](int16_t v) {
                return S16(std::clamp(v * r, -static_cast<double>(kLargestPlacedSide),
                                      static_cast<double>(kLargestPlacedSide)));
            };
            placed_ = ShortRect(scaled(placed_.left), scaled(placed_.top), scaled(placed_.right),
                                scaled(placed_.bottom));
            CoverFrame();
            // Dragged at its left or top, the frame keeps the picture where
            // it lies on the page.
            if (rect_.right == downFrame_.right)
                placed_.Offset(S16(downFrame_.left - rect_.left), 0);
            if (rect_.bottom == downFrame_.bottom)
                placed_.Offset(0, S16(downFrame_.top - rect_.top));
            // The offset can open a gap again. If the frame in the example above grew by 100 at
            // its left, the picture's left edge moves from -75 to 25, and this brings it back to
            // 0.
            CoverFrame();
            InvalidateItem();
        }
    }
    if (selected_ != 0 && fixed_ == 0)
        ShowHandles();
    // Cleared last, because the branches above still ask which mode the drag had.
    resizing_ = panning_ = zooming_ = 0;
}

// ---- Drawing -----------------------------------------------------------------------------

int PictureFrameShape::Draw(const ShortRect* rect)
{
    RenderViewBase* view = View();
    if (view == nullptr)
        return 0;
    const FrameShape shape = Shape();
    // An ellipse with a drop shadow has its outline drawn under the picture; in the other cases
    // the outline comes after it.
    const bool outlineFirst = shape == kFrameEllipse && style_.lineStyle == kLineDropShadow;
    if (outlineFirst)
        DrawOutline();
    int result = 1;
    // The fill is painted only where it can show, that is, without a picture or when placed_
    // leaves part of the frame bare.
    const bool covered = placed_.left <= 0 && placed_.top <= 0 && placed_.right >= Width(rect_) &&
                         placed_.bottom >= Height(rect_);
    // During a pan, Draw neither sets nor ends a clip.
    if (panning_ == 0)
        ClipToInside();
    if (picture_ == nullptr || !covered) {
        if (shape == kFrameEllipse)
            view->FillRectMasked(rect_, style_.fillColour);
        else
            view->FillRect(rect_, style_.fillColour);
    }
    if (picture_ != nullptr) {
        ShortRect visible(0, 0, S16(Width(rect_)), S16(Height(rect_)));
        visible.IntersectWith(placed_);
        visible.Offset(S16(-placed_.left), S16(-placed_.top));
        if (rect != nullptr) {
            ShortRect wanted = *rect;
            // The wanted area arrives in page coordinates; taking off the frame's corner and then
            // the picture's brings it into the same coordinates as visible.
            wanted.Offset(S16(-rect_.left - placed_.left), S16(-rect_.top - placed_.top));
            visible.IntersectWith(wanted);
        }
        if (visible.IsEmpty() == 0)
            result = picture_->DisplayImage(view, this, placed_, visible);
    }
    if (!outlineFirst) {
        if (panning_ == 0)
            ClipToDecoratedArea();
        if (StyleDrawingWidth(style_) != 0)
            DrawOutline();
    }
    if (panning_ == 0)
        EndClip();
    if (selected_ != 0 && view->GetHandlesShown() != 0)
        ShowHandles();
    return result;
}

void PictureFrameShape::ClipToDecoratedArea()
{
    if (RenderViewBase* view = View())
        ClipFrameToDecoratedArea(view, Shape(), rect_, style_);
}

void PictureFrameShape::ClipToInside()
{
    if (RenderViewBase* view = View())
        ClipFrameToInside(view, Shape(), rect_, style_);
}

void PictureFrameShape::EndClip()
{
    if (RenderViewBase* view = View())
        EndFrameClip(view);
}

void PictureFrameShape::DrawOutline()
{
    RenderViewBase* view = View();
    if (view == nullptr)
        return;
    // The outline code gets the picture's rectangle in page coordinates, so the frame's corner is
    // added to a copy and placed_ stays relative.
    ShortRect onPage = placed_;
    onPage.Offset(rect_.left, rect_.top);
    DrawFrameOutline(view, Shape(), rect_, style_, picture_ != nullptr ? 1 : 0,
                     picture_ != nullptr ? &onPage : nullptr);
}

void PictureFrameShape::DrawFeedback(const ShortRect& rect)
{
    if (RenderViewBase* view = View())
        DrawFrameFeedback(view, Shape(), rect, style_);
}

ShortRect PictureFrameShape::WindowRect() const
{
    RenderViewBase* view = View();
    if (view == nullptr)
        return rect_;
    ShortRect window = view->RectToDevice(rect_);
    window.Offset(view->GetPageWindowRect().left, view->GetPageWindowRect().top);
    return window;
}

// Refreshes the frame's present bounds, which depend on its style and selection, so a caller that
// moves the frame has to refresh the old place itself.
void PictureFrameShape::InvalidateItem()
{
    if (database_ == nullptr)
        return;
    ShortRect area;
    GetDisplayBounds(&area);
    database_->Refresh(&area);
}

void PictureFrameShape::GetDisplayBounds(ShortRect* out)
{
    *out = FrameDisplayBounds(Shape(), rect_, style_, selected_);
}

// ---- Records -----------------------------------------------------------------------------

int16_t PictureFrameShape::WriteFrameRecord(int32_t templateFlag)
{
    if (database_ == nullptr)
        return -1;
    const int16_t xr = PageXResolution(), yr = PageYResolution();
    // A template keeps the place and scales but not the picture. The same flag sets the word at 26
    // and decides whether a picture record follows, so the two agree.
    const bool withPicture = picture_ != nullptr && templateFlag == 0;
    uint8_t record[kFrameRecordBytes] = {};
    PutDouble(record + 2, xScale_);
    PutDouble(record + 10, yScale_);
    PutLe16(record + 18, static_cast<uint16_t>(PlacedToPoints(placed_.left, xr)));
    PutLe16(record + 20, static_cast<uint16_t>(PlacedToPoints(placed_.top, yr)));
    PutLe16(record + 22, static_cast<uint16_t>(PlacedToPoints(placed_.right, xr)));
    PutLe16(record + 24, static_cast<uint16_t>(PlacedToPoints(placed_.bottom, yr)));
    PutLe16(record + 26, withPicture ? 1 : 0);
    PutLe16(record + 28, static_cast<uint16_t>(style_.locked & 0xFFFF));
    if (_lwrite(database_->GetFileHandle(), reinterpret_cast<const char*>(record), kFrameRecordBytes) !=
        kFrameRecordBytes)
        return -1;
    if (withPicture)
        return picture_->WritePictureRecord(database_);
    return 0;
}

// ---- The two frame kinds -----------------------------------------------------------------

RectFilledShape::RectFilledShape() { kind_ = kItemRectFrame; }

RectFilledShape::RectFilledShape(const RectFilledShape& source, int16_t xResolution, int16_t yResolution)
    : PictureFrameShape(source, xResolution, yResolution)
{
    kind_ = kItemRectFrame;
}

// The base constructor assigns the plain style it is given, so the default frame style has to be
// filled in afterwards.
RectFilledShape::RectFilledShape(ShortPoint point) : PictureFrameShape(point, ShapeStyle())
{
    InitRectFrameStyle(&style_);
    kind_ = kItemRectFrame;
}

RectFilledShape::RectFilledShape(TemplateDatabase* database) : PictureFrameShape(database, kRectFrameTag)
{
    kind_ = kItemRectFrame;
}

// Null when memory runs out. A copy whose picture failed is still returned, with error_ set.
TemplateShape* RectFilledShape::Clone(int16_t xResolution, int16_t yResolution)
{
    return new (std::nothrow) RectFilledShape(*this, xResolution, yResolution);
}

// The item record with its tag comes first and the frame record second, the order in which the
// constructor taking a database reads them.
int16_t RectFilledShape::Write(int32_t templateFlag)
{
    if (WriteShapeRecord(kRectFrameTag) != 0)
        return -1;
    return WriteFrameRecord(templateFlag);
}

EllipseFilledShape::EllipseFilledShape() { kind_ = kItemEllipseFrame; }

EllipseFilledShape::EllipseFilledShape(const EllipseFilledShape& source, int16_t xResolution, int16_t yResolution)
    : PictureFrameShape(source, xResolution, yResolution)
{
    kind_ = kItemEllipseFrame;
}

EllipseFilledShape::EllipseFilledShape(ShortPoint point) : PictureFrameShape(point, ShapeStyle())
{
    InitEllipseFrameStyle(&style_);
    kind_ = kItemEllipseFrame;
}

// The tag passed here must be the one Write uses, or a saved ellipse would not be read back as
// one.
EllipseFilledShape::EllipseFilledShape(TemplateDatabase* database) : PictureFrameShape(database, kEllipseFrameTag)
{
    kind_ = kItemEllipseFrame;
}

TemplateShape* EllipseFilledShape::Clone(int16_t xResolution, int16_t yResolution)
{
    return new (std::nothrow) EllipseFilledShape(*this, xResolution, yResolution);
}

int16_t EllipseFilledShape::Write(int32_t templateFlag)
{
    if (WriteShapeRecord(kEllipseFrameTag) != 0)
        return -1;
    return WriteFrameRecord(templateFlag);
}
