/*
 * Holds one photo page: a list of items in drawing order over an optional background item. It
 * reads and writes the page as records, draws it, and turns mouse and drop events into changes.
 * Sizes and item rectangles are in pixels of the attached view, with 72 per inch when there is no
 * view, while the page record holds points. The page owns its listed items and its background. A
 * press, its moves and its release share the tool mode, selection and drag flags, so they must
 * come in that order. A read leaves a progress stage open that the first DrawItems closes.
 */
#include "templates/TemplateDatabase.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImagingAppServices.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Files.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "prefs/PreferencesBlock.h"
#include "services/ByteOrder.h"
#include "services/CursorShape.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/ProgressWindow.h"
#include "templates/BalloonShape.h"
#include "templates/PageGradientDialog.h"
#include "templates/PictureFrameShape.h"
#include "templates/RenderViewBase.h"
#include "templates/TemplateShape.h"
#include "templates/TemplateUndo.h"
#include "templates/TmplImage.h"
#include "templates/TmplRenderView.h"

namespace {

// Keeps the low 16 bits, so a value outside -32768..32767 wraps and is not clamped: 70000 becomes
// 4464.
int16_t S16(int64_t value) { return static_cast<int16_t>(value); }

// Succeeds on a full read; a short count means the file ended inside a field and is treated like
// an error. Zero bytes succeed without touching the file.
bool ReadExactly(HFILE file, uint8_t* buffer, UINT bytes)
{
    if (bytes == 0)
        return true;
    const UINT got = _lread(file, buffer, bytes);
    return got != static_cast<UINT>(HFILE_ERROR) && got == bytes;
}

bool WriteExactly(HFILE file, const uint8_t* bytes, UINT count)
{
    return _lwrite(file, reinterpret_cast<const char*>(bytes), count) == count;
}

// Reads the bytes away in pieces of up to 256 instead of seeking, because a seek can pass the end
// of a file unnoticed while a short read fails here. 600 bytes go as 256, 256 and 88. A count of
// zero or less succeeds at once.
bool SkipBytes(HFILE file, int bytes)
{
    uint8_t scratch[256];
    while (bytes > 0) {
        const int piece = std::min<int>(bytes, sizeof scratch);
        if (!ReadExactly(file, scratch, static_cast<UINT>(piece)))
            return false;
        bytes -= piece;
    }
    return true;
}

// Pads the name with zeros to the full field, so equal names give equal bytes. A name that fills
// the field gets no terminating zero, and a longer one is cut.
void CopyTag(uint8_t* out, const char* tag)
{
    std::memset(out, 0, kItemTagNameBytes);
    for (int i = 0; i < kItemTagNameBytes && tag[i] != 0; ++i)
        out[i] = static_cast<uint8_t>(tag[i]);
}

// Compares the whole padded field, so a tag with other bytes after the name does not match.
bool TagIs(const uint8_t* tag, const char* name)
{
    uint8_t expected[kItemTagNameBytes];
    CopyTag(expected, name);
    return std::memcmp(tag, expected, kItemTagNameBytes) == 0;
}

// Adding 36, half of 72, rounds to the nearest pixel: 50 points at 96 give (4800 + 36) / 72 = 67.
// The product is formed in 32 bits, since 400 points at 96 would already overflow 16.
int16_t PointsToPixels(int16_t points, int16_t resolution)
{
    return S16((static_cast<int32_t>(points) * resolution + 36) / 72);
}

// ---- Dialog 334 ----

ItemDropChooser g_chooser = nullptr;

// State of the one drop dialog that can be open, shared with the button handlers, which capture
// nothing. The result stays 0 until OK is pressed, so a dialog that ends in another way counts as
// cancelled.
struct DropDialogState {
    WindowRef ref = kNoWindowRef;
    int result = 0;
};
DropDialogState g_drop;

// The group's value is read through its first button. Without a value the answer is the style
// button, the one the dialog starts with.
int16_t SelectedDropButton()
{
    const auto* selected = static_cast<const int16_t*>(GetDialogItemValue(g_drop.ref, kItemDropAsNew));
    return selected != nullptr ? *selected : kItemDropStyleOnly;
}

// Asks what a dropped item does to its target: 1 replaces it, 2 hands over the picture, 3 the
// style, 0 means cancelled. A call while the dialog is already open, or one that cannot open it,
// also gives 0, so the drop changes nothing.
int RunItemDropDialog()
{
    if (g_drop.ref != kNoWindowRef)
        return 0;
    g_drop = DropDialogState{};
    const WindowRef ref = OpenDialogRecord(0, kItemDropDialog, [] {
        BindPushButton(g_drop.ref, IDOK, [] {
            const int16_t button = SelectedDropButton();
            g_drop.result = button == kItemDropReplace ? 1 : button == kItemDropPictureOnly ? 2 : 3;
            CloseDialogRecord(g_drop.ref);
        });
        BindPushButton(g_drop.ref, IDCANCEL, [] {
            g_drop.result = 0;
            CloseDialogRecord(g_drop.ref);
        });
        BindRadioGroup(g_drop.ref, 0, kItemDropAsNew, kItemDropStyleOnly, kItemDropStyleOnly, nullptr);
        // Pasting as a new item is not offered for a drop.
        EnableDialogItem(g_drop.ref, kItemDropAsNew, 0);
    });
    if (ref == kNoWindowRef) {
        g_drop = DropDialogState{};
        return 0;
    }
    g_drop.ref = ref;
    // The button handlers close the record themselves; after a zero return from the modal run it
    // is closed here.
    if (RunModalDialog(ref, kItemDropDialog) == 0)
        CloseDialogRecord(ref);
    // The result is copied out before the state is cleared. Clearing also resets ref; without that
    // the check at the top would refuse the next dialog.
    const int result = g_drop.result;
    g_drop = DropDialogState{};
    return result;
}

// The code written ahead of an item's record, from which ReadRecords picks the class to build. The
// balloon is told by its class and the ellipse by its kind; anything else is written as a
// rectangle frame, so a new item class needs a case here and in ReadRecords.
int16_t TypeCodeOf(TemplateShape* item)
{
    if (dynamic_cast<BalloonShape*>(item) != nullptr)
        return kPageItemBalloon;
    return item->GetKind() == kItemEllipseFrame ? kPageItemEllipseFrame : kPageItemRectFrame;
}

} // namespace

// Gives a tool's cursor, its cursor with Ctrl down, whether the cursor also shows away from the
// selected item, its status message, and whether that shows everywhere. The zoom tools have 2 and
// 27 swapped, so Ctrl shows the cursor of the opposite zoom. Status 0 means no text.
ToolModeLook LookOfToolMode(int32_t mode)
{
    switch (mode) {
    case kToolSelect:
        return {0, 0, 0, 1950, 1};
    case kToolRectFrame:
        return {10, 10, 1, 1956, 1};
    case kToolEllipseFrame:
        return {10, 10, 1, 1957, 1};
    case kToolSelectAlt:
        return {21, 21, 0, 1952, 0};
    case kToolZoomIn:
        return {2, 27, 0, 1954, 0};
    case kToolZoomOut:
        return {27, 2, 0, 1955, 0};
    case kToolPan:
        return {7, 7, 0, 1952, 0};
    case kToolNoActionCursor:
        return {36, 36, 1, 0, 0};
    case kToolBalloon:
        return {0, 0, 0, 0, 0};
    default:
        return {0, 0, 0, 1953, 0};
    }
}

// With a chooser set, DropItemOnItem asks it instead of opening the dialog, and it must answer
// with the same codes 0 to 3. Null gives the dialog back.
void SetItemDropChooser(ItemDropChooser chooser) { g_chooser = chooser; }

namespace {
TemplateShape* g_itemClipboard = nullptr;
}

TemplateShape* GetItemClipboard() { return g_itemClipboard; }

// Takes ownership and deletes the item held before. Setting the same item again must do nothing,
// since deleting it would leave the clipboard pointing at freed memory.
void SetItemClipboard(TemplateShape* item)
{
    if (item == g_itemClipboard)
        return;
    delete g_itemClipboard;
    g_itemClipboard = item;
}

void ClearItemClipboard() { SetItemClipboard(nullptr); }

// ---- Construction ----------------------------------------------------------------------

TemplateDatabase::TemplateDatabase() = default;

// The size comes in points and Reset stores it unconverted; the lines after it put in pixels at
// the view's resolution. 432 points at 96 give (41472 + 36) / 72 = 576.
TemplateDatabase::TemplateDatabase(RenderViewBase* view, int16_t widthPoints, int16_t heightPoints)
{
    Reset(widthPoints, heightPoints);
    renderView_ = view;
    const int32_t xr = view != nullptr && view->GetXResolution() > 0 ? view->GetXResolution() : 72;
    const int32_t yr = view != nullptr && view->GetYResolution() > 0 ? view->GetYResolution() : 72;
    width_ = S16((widthPoints * xr + 36) / 72);
    height_ = S16((heightPoints * yr + 36) / 72);
    valid_ = 1;
}

// Copies the page scaled to another view's resolution. valid_ turns 1 after the last item is
// cloned; an early return leaves a partly filled page that the destructor still clears, so whoever
// makes the copy must check that it is valid. The selection stays with the source.
TemplateDatabase::TemplateDatabase(const TemplateDatabase& source, RenderViewBase* view)
{
    const RenderViewBase* from = source.renderView_;
    const int32_t xs = from != nullptr && from->GetXResolution() > 0 ? from->GetXResolution() : 72;
    const int32_t ys = from != nullptr && from->GetYResolution() > 0 ? from->GetYResolution() : 72;
    const int16_t xr = view != nullptr && view->GetXResolution() > 0 ? view->GetXResolution() : 72;
    const int16_t yr = view != nullptr && view->GetYResolution() > 0 ? view->GetYResolution() : 72;
    renderView_ = view;
    // Half the old resolution is added so that the division rounds to the nearest pixel: 433
    // pixels at 96 taken to 72 give (31176 + 48) / 96 = 325.
    width_ = S16((source.width_ * xr + xs / 2) / xs);
    height_ = S16((source.height_ * yr + ys / 2) / ys);
    std::memcpy(colour1_, source.colour1_, 3);
    std::memcpy(colour2_, source.colour2_, 3);
    gradientKind_ = source.gradientKind_;
    gradientOption_ = source.gradientOption_;
    template_ = source.template_;
    valid_ = 0;

    const bool withBackground = source.background_ != nullptr;
    // Counts one step for the background and one per item. endStage has to run on the ways out
    // below, or later progress would be counted inside a stage that nothing finishes.
    const int16_t stage = PushProgressStage(S16(source.GetItemCount() + (withBackground ? 1 : 0)));
    int16_t step = 0;
    SetProgressStageDone(stage, 0);
    const auto endStage = [stage] {
        if (stage >= 0)
            SetProgressDepth(stage);
    };
    if (withBackground) {
        auto* clone = static_cast<PictureFrameShape*>(source.background_->Clone(xr, yr));
        if (clone == nullptr || clone->Picture() == nullptr || clone->ErrorFlag() != 0 ||
            clone->Picture()->GetStatus() != 0) {
            delete clone;
            endStage();
            return;
        }
        // The background gets the new page rectangle itself and is not rescaled, so rounding
        // cannot leave an uncovered strip at the right or bottom edge.
        clone->SetRect(ShortRect(0, 0, width_, height_));
        clone->SetDatabase(this);
        background_ = clone;
        SetProgressStageDone(stage, ++step);
    }
    for (TemplateShape* item : source.items_) {
        TemplateShape* clone = item->Clone(xr, yr);
        if (clone == nullptr || clone->ErrorFlag() != 0) {
            delete clone;
            endStage();
            return;
        }
        // The clone still has the source's coordinates, so they are converted from the old
        // resolution to the new. It goes straight into items_, because AddItem could move it to
        // fit the page.
        clone->Rescale(S16(xs), S16(ys), xr, yr);
        items_.push_back(clone);
        clone->SetDatabase(this);
        SetProgressStageDone(stage, ++step);
    }
    endStage();
    toolMode_ = 9;
    cursorShape_ = 7;
    valid_ = 1;
    modified_ = 0;
}

TemplateDatabase::~TemplateDatabase()
{
    // No undo record may outlive the page it changes.
    DiscardTemplateUndoForPage(this);
    DeleteAllItems();
    delete background_;
}

// The list is emptied and both selection pointers are cleared before the first delete, so code
// reached from an item's destructor finds no pointer to a dying item on the page. The background
// is held outside the list and stays.
void TemplateDatabase::DeleteAllItems()
{
    std::vector<TemplateShape*> items;
    items.swap(items_);
    selected_ = nullptr;
    selectedBeforeNew_ = nullptr;
    for (TemplateShape* item : items)
        delete item;
}

// Goes back to an empty page of the given size, stored in whatever unit the caller passes. The
// view, file handle, template flag and modified flag are not touched. valid_ ends at 0, so a
// caller that wants a usable page sets it afterwards, as ResetPage does.
void TemplateDatabase::Reset(int16_t width, int16_t height)
{
    DeleteAllItems();
    delete background_;
    background_ = nullptr;
    width_ = width;
    height_ = height;
    newItemPending_ = 0;
    dragging_ = 0;
    toolMode_ = kToolPan;
    cursorShape_ = 7;
    SetCursorShape(cursorShape_);
    // A fresh page starts from the current background and foreground colours; where one is not
    // available the page keeps the colour it had.
    if (const BYTE* back = GetBackgroundColor())
        std::memcpy(colour1_, back, 3);
    if (const BYTE* fore = GetForegroundColor())
        std::memcpy(colour2_, fore, 3);
    gradientKind_ = 0;
    gradientOption_ = 0;
    loadingProgress_ = 1;
    progressStage_ = -1;
    valid_ = 0;
}

// Counts as an edit of the page, unlike SetPageColor1 and SetPageColor2, which leave the modified
// flag as it is.
void TemplateDatabase::SetPageColours(const uint8_t colour1[3], const uint8_t colour2[3])
{
    std::memcpy(colour1_, colour1, 3);
    std::memcpy(colour2_, colour2, 3);
    modified_ = 1;
}

void TemplateDatabase::SetPageColor1(const uint8_t colour[3]) { std::memcpy(colour1_, colour, 3); }

void TemplateDatabase::SetPageColor2(const uint8_t colour[3]) { std::memcpy(colour2_, colour, 3); }

int TemplateDatabase::EditPageGradient() { return RunPageGradientDialog(this); }

// Gives an empty page that is valid when both sides are positive. Turning loadingProgress_ off
// tells DrawItems that no file read came before, so it draws with progress suppressed.
void TemplateDatabase::ResetPage(int16_t width, int16_t height)
{
    Reset(width, height);
    valid_ = width > 0 && height > 0 ? 1 : 0;
    loadingProgress_ = 0;
}

// Takes over the caller's reference to the picture: it goes to the background item, or is released
// when that item cannot be made, which returns -1. The item is created on first use, without a
// border and as large as the page, so the page size must be set before. Null removes the
// background.
int TemplateDatabase::SetBackgroundPicture(ITmplImage* picture)
{
    modified_ = 1;
    if (picture == nullptr) {
        delete background_;
        background_ = nullptr;
        if (auto* view = dynamic_cast<ITmplRenderView*>(renderView_))
            view->RedrawAll();
        return 0;
    }
    if (background_ == nullptr) {
        background_ = new (std::nothrow) RectFilledShape();
        if (background_ == nullptr) {
            picture->Release();
            return -1;
        }
        ShapeStyle style = background_->Style();
        style.lineWidth = 0;
        background_->SetStyle(style);
        background_->SetRect(ShortRect(0, 0, GetPageWidth(), GetPageHeight()));
        background_->SetDatabase(this);
    }
    background_->SetPicture(picture, 1);
    background_->SetFixed(1);
    return 0;
}

// Takes ownership of the item and deletes the one it replaces; handing in the present background
// keeps it. A selection of the old item is dropped first, because that item is about to be freed.
// Null leaves the page without a background.
void TemplateDatabase::SetBackgroundItem(PictureFrameShape* item)
{
    if (item != background_) {
        if (selected_ == background_)
            selected_ = nullptr;
        delete background_;
        background_ = item;
    }
    if (background_ != nullptr) {
        background_->SetDatabase(this);
        background_->SetFixed(1);
    } else if (auto* view = dynamic_cast<ITmplRenderView*>(renderView_)) {
        view->RedrawAll();
    }
    Refresh(nullptr);
}

// The caller owns the returned item from here on. No redraw is asked for and the modified flag
// stays as it was; SetBackgroundItem can put the item back.
PictureFrameShape* TemplateDatabase::TakeBackgroundItem()
{
    PictureFrameShape* item = background_;
    if (selected_ == item)
        selected_ = nullptr;
    background_ = nullptr;
    return item;
}

// A page without a background picture counts as drawn, so 0 can come from Draw alone.
int TemplateDatabase::DrawBackgroundItem(const ShortRect* rect)
{
    if (background_ == nullptr || background_->Picture() == nullptr)
        return 1;
    return background_->Draw(rect);
}

// ---- Records ---------------------------------------------------------------------------

int TemplateDatabase::FailRead(int16_t width, int16_t height)
{
    // The page's reset forgets the read's progress stage: it is taken first.
    const int16_t stage = progressStage_;
    // This also deletes the items read so far and leaves valid_ at 0, so half a page is not taken
    // for a whole one.
    Reset(width, height);
    if (stage >= 0) {
        SetProgressDepth(stage);
        // No first drawing will end this read's progress as it does after
        // a read that worked: the read ends it, or a later update would
        // bring up a progress window with nothing running.
        if (stage == 0)
            UpdateProgress(kProgressEnd, 0);
    }
    progressStage_ = -1;
    return 0;
}

// Reads one page from the current file position: tag with version and record size, page record,
// background picture if flagged, then the items, bottom one first. Returns 1, or 0 through
// FailRead. AddItem and SetBackgroundPicture mark the page modified on the way, which is why
// modified_ is cleared at the end.
int TemplateDatabase::ReadRecords(RenderViewBase* view, HFILE file)
{
    const int16_t xr = view != nullptr && view->GetXResolution() > 0 ? view->GetXResolution() : 72;
    const int16_t yr = view != nullptr && view->GetYResolution() > 0 ? view->GetYResolution() : 72;
    // Six by four inches at the view's resolution, until the record gives the real size.
    Reset(S16(xr * 6.0), S16(yr * 4.0));
    renderView_ = view;
    template_ = 0;
    // The picture and item constructors below are given the page and not the file, so the handle
    // has to be on the page before the first of them runs.
    fileHandle_ = file;

    uint8_t tag[kItemTagBytes];
    if (!ReadExactly(file, tag, kItemTagBytes))
        return FailRead(kBrokenPageWidth, kBrokenPageHeight);
    const bool page = TagIs(tag, kPageTag), templ = TagIs(tag, kTemplatePageTag);
    const int16_t version = S16(Le16(tag + 10));
    if ((!page && !templ) || (version != 0 && version != 1))
        return FailRead(kBrokenPageWidth, kBrokenPageHeight);
    template_ = templ ? 1 : 0;
    // The record is read for the fields this reader knows; a longer one's
    // further bytes are passed over, a shorter one cannot hold the page.
    const uint16_t size = Le16(tag + 12);
    if (size < kPageRecordSize)
        return FailRead(kBrokenPageWidth, kBrokenPageHeight);
    uint8_t record[kPageRecordSize];
    if (!ReadExactly(file, record, kPageRecordSize) || !SkipBytes(file, size - kPageRecordSize))
        return FailRead(kBrokenPageWidth, kBrokenPageHeight);
    const int16_t count = S16(Le16(record));
    const int16_t widthPoints = S16(Le16(record + 2));
    const int16_t heightPoints = S16(Le16(record + 4));
    const bool withBackground = Le16(record + 6) != 0;
    std::memcpy(colour1_, record + 10, 3);
    // A version 0 record gives the first colour alone: the second keeps what Reset gave it and the
    // kind stays 0, so the page is drawn plain in colour 1.
    if (version == 1) {
        std::memcpy(colour2_, record + 14, 3);
        gradientKind_ = S16(Le16(record + 18));
    }
    width_ = PointsToPixels(widthPoints, xr);
    height_ = PointsToPixels(heightPoints, yr);
    // Checked before anything is built from these values: a stored count of 32768 or more reads as
    // negative, and a page side can round to 0 pixels.
    if (count < 0 || count > kPageItemLimit || width_ <= 0 || height_ <= 0)
        return FailRead(width_, height_);

    loadingProgress_ = 1;
    // Two steps per object, one for reading it and one for its first drawing, which goes on from
    // the same counter in DrawItems. Five items without a background make 10 steps, and reading
    // ends at 5.
    progressStage_ = PushProgressStage(S16((count + (withBackground ? 1 : 0)) * 2));
    progressStep_ = 0;
    SetProgressStageDone(progressStage_, 0);

    if (withBackground) {
        auto* picture = new (std::nothrow) ITmplImage(this, 72, 72, nullptr);
        if (picture == nullptr || picture->GetStatus() != 0) {
            delete picture;
            return FailRead(width_, height_);
        }
        // The page size is already in pixels here, as the background item needs it for its
        // rectangle. The picture's reference goes over with this call.
        SetBackgroundPicture(picture);
        // Reading a page is no change to take back.
        ClearTemplateUndo();
        SetProgressStageDone(progressStage_, ++progressStep_);
    }
    for (int16_t i = 0; i < count; ++i) {
        uint8_t code[2];
        if (!ReadExactly(file, code, 2))
            return FailRead(width_, height_);
        TemplateShape* item = nullptr;
        // The two-byte code picks the class, whose constructor takes the item's data. An unknown
        // code ends the read, since the code does not say how many bytes to pass over.
        switch (S16(Le16(code))) {
        case kPageItemRectFrame:
            item = new (std::nothrow) RectFilledShape(this);
            break;
        case kPageItemEllipseFrame:
            item = new (std::nothrow) EllipseFilledShape(this);
            break;
        case kPageItemBalloon:
            item = new (std::nothrow) BalloonShape(this);
            break;
        default:
            return FailRead(width_, height_);
        }
        if (item == nullptr || item->ErrorFlag() != 0) {
            delete item;
            return FailRead(width_, height_);
        }
        // Items come in at 72 per inch and are scaled before AddItem compares them with the page,
        // which is in pixels. CoverFrameAfterRead follows, so it meets the frame at its final
        // size.
        item->Rescale(72, 72, xr, yr);
        if (auto* frame = dynamic_cast<PictureFrameShape*>(item))
            frame->CoverFrameAfterRead();
        // AddItem takes the item over on success alone, so a refused one is deleted here.
        if (AddItem(item) == 0) {
            delete item;
            return FailRead(width_, height_);
        }
        SetProgressStageDone(progressStage_, ++progressStep_);
    }
    toolMode_ = kToolPan;
    cursorShape_ = 7;
    SetCursorShape(cursorShape_);
    valid_ = 1;
    modified_ = 0;
    return 1;
}

// Writes what ReadRecords reads, in the same order: tag and page record in one piece, the
// background picture, then a type code and record per item. Returns 0, or -1 at the first failed
// write, which leaves the file incomplete. The modified flag is left to the caller.
int TemplateDatabase::WriteRecords(HFILE file, int32_t templateFlag)
{
    fileHandle_ = file;
    template_ = templateFlag;
    const int16_t xr = renderView_ != nullptr && renderView_->GetXResolution() > 0 ? renderView_->GetXResolution() : 72;
    const int16_t yr = renderView_ != nullptr && renderView_->GetYResolution() > 0 ? renderView_->GetYResolution() : 72;
    ITmplImage* backgroundPicture = background_ != nullptr ? background_->Picture() : nullptr;
    // Zero-filled because the fields leave gaps: each colour takes 3 bytes of a 4-byte slot, so
    // bytes 13 and 17 of the record would otherwise hold garbage.
    uint8_t bytes[kItemTagBytes + kPageRecordSize] = {};
    CopyTag(bytes, templateFlag != 0 ? kTemplatePageTag : kPageTag);
    PutLe16(bytes + 10, kPageRecordVersion);
    PutLe16(bytes + 12, kPageRecordSize);
    uint8_t* r = bytes + kItemTagBytes;
    PutLe16(r, static_cast<uint16_t>(items_.size()));
    PutLe16(r + 2, static_cast<uint16_t>(PixelsToPoints(GetPageWidth(), xr)));
    PutLe16(r + 4, static_cast<uint16_t>(PixelsToPoints(GetPageHeight(), yr)));
    // The flag follows the picture and not the item: a background item without a picture is
    // written as no background, because the reader expects picture data whenever the flag is set.
    PutLe16(r + 6, backgroundPicture != nullptr ? 1 : 0);
    PutLe16(r + 8, static_cast<uint16_t>(gradientOption_));
    std::memcpy(r + 10, colour1_, 3);
    std::memcpy(r + 14, colour2_, 3);
    PutLe16(r + 18, static_cast<uint16_t>(gradientKind_));
    int result = WriteExactly(file, bytes, sizeof bytes) ? 0 : -1;
    // The background picture is written whole, in templates too.
    if (result == 0 && backgroundPicture != nullptr && backgroundPicture->WritePictureRecord(this) != 0)
        result = -1;
    for (size_t i = 0; result == 0 && i < items_.size(); ++i) {
        uint8_t code[2];
        PutLe16(code, static_cast<uint16_t>(TypeCodeOf(items_[i])));
        if (!WriteExactly(file, code, 2) || items_[i]->Write(templateFlag) != 0)
            result = -1;
    }
    // What was written is the page's state now: nothing is left to undo.
    ClearTemplateUndo();
    return result;
}

// ---- Items -----------------------------------------------------------------------------

void TemplateDatabase::KeepInsidePage(TemplateShape* item) const
{
    // Shrinks first and moves second, so that a shift away from one edge cannot push the item over
    // the opposite one. On a page 600 wide, an item from 550 to 700 moves to 450..600, and one 800
    // wide becomes 0..600.
    const int pageWidth = GetPageWidth(), pageHeight = GetPageHeight();
    ShortRect r = item->Rect();
    if (r.right - r.left > pageWidth) {
        r.left = 0;
        r.right = S16(pageWidth);
    }
    if (r.bottom - r.top > pageHeight) {
        r.top = 0;
        r.bottom = S16(pageHeight);
    }
    if (r.left < 0)
        r.Offset(S16(-r.left), 0);
    if (r.top < 0)
        r.Offset(0, S16(-r.top));
    if (r.right > pageWidth)
        r.Offset(S16(pageWidth - r.right), 0);
    if (r.bottom > pageHeight)
        r.Offset(0, S16(pageHeight - r.bottom));
    if (!r.Equals(item->Rect()))
        item->SetRect(r);
}

int TemplateDatabase::AddItem(TemplateShape* item) { return InsertItem(item, GetItemCount()); }

// Puts the item at a place in the drawing order; an index equal to the item count puts it on top.
// On 1 the page owns the item. On 0 (null, bad index, or a full page, which also shows a message)
// it stays with the caller.
int TemplateDatabase::InsertItem(TemplateShape* item, int16_t index)
{
    if (item == nullptr || index < 0 || index > GetItemCount())
        return 0;
    if (GetItemCount() >= kPageItemLimit) {
        AfxMessageBox(kTooManyItemsMessage, MB_OK);
        return 0;
    }
    // The item has no page while it is fitted, so its SetRect does not act on a page whose list
    // does not hold it yet.
    item->SetDatabase(nullptr);
    KeepInsidePage(item);
    items_.insert(items_.begin() + index, item);
    item->SetDatabase(this);
    modified_ = 1;
    return 1;
}

// Takes the item off the page without deleting it, so the caller must see to its ownership, as
// DropItemOnItem does through the undo record. Selection pointers to it are cleared because it may
// be freed next. An item not on the page is ignored.
void TemplateDatabase::RemoveItem(TemplateShape* item)
{
    auto at = std::find(items_.begin(), items_.end(), item);
    if (at == items_.end())
        return;
    items_.erase(at);
    if (selected_ == item)
        selected_ = nullptr;
    if (selectedBeforeNew_ == item)
        selectedBeforeNew_ = nullptr;
    modified_ = 1;
}

// An item this page does not list is left alone and not deleted. That covers the background too,
// which is held outside the list.
void TemplateDatabase::DeleteItem(TemplateShape* item)
{
    if (IndexOfItem(item) < 0)
        return;
    RemoveItem(item);
    delete item;
}

TemplateShape* TemplateDatabase::GetItemAt(int16_t index) const
{
    return index >= 0 && index < GetItemCount() ? items_[static_cast<size_t>(index)] : nullptr;
}

int16_t TemplateDatabase::IndexOfItem(const TemplateShape* item) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == item)
            return S16(i);
    return -1;
}

// Searches from the end of the list, because DrawItems paints in list order and the last item lies
// on top. The fallback is the background, or null without one, so a caller that wants a listed
// item must also compare with background_.
TemplateShape* TemplateDatabase::ItemAtPoint(ShortPoint point) const
{
    for (auto at = items_.rbegin(); at != items_.rend(); ++at) {
        ShortRect r = (*at)->Rect();
        // The selected item's handles reach 3 pixels beyond it.
        if (*at == selected_)
            r.Inflate(3, 3);
        if (r.ContainsPoint(point))
            return *at;
    }
    return background_;
}

// Refuses what is not in the list, and so the background. Selecting the current item again does
// nothing, while ShowSelected marks it anew.
void TemplateDatabase::Select(TemplateShape* item)
{
    if (item == nullptr || IndexOfItem(item) < 0 || item == selected_)
        return;
    if (selected_ != nullptr)
        selected_->MarkDeselected(1);
    selected_ = item;
    item->MarkSelected(renderView_ != nullptr && renderView_->GetHandlesShown() != 0 ? 1 : 0);
}

// Null means the current selection. A different item passed in loses its marks while the selection
// stays.
void TemplateDatabase::Deselect(TemplateShape* item)
{
    if (item == nullptr)
        item = selected_;
    if (item == nullptr)
        return;
    item->MarkDeselected(1);
    if (item == selected_)
        selected_ = nullptr;
}

void TemplateDatabase::ShowSelected(TemplateShape* item)
{
    if (item == nullptr || IndexOfItem(item) < 0)
        return;
    if (selected_ != nullptr && selected_ != item)
        selected_->MarkDeselected(1);
    selected_ = item;
    item->MarkSelected(renderView_ != nullptr && renderView_->GetHandlesShown() != 0 ? 1 : 0);
}

void TemplateDatabase::ShowSelectionHandles()
{
    if (selected_ != nullptr)
        selected_->ShowHandles();
}

// ---- Drawing ---------------------------------------------------------------------------

int16_t TemplateDatabase::GetPageWidth() const { return width_; }

int16_t TemplateDatabase::GetPageHeight() const { return height_; }

// Fills the area with colour 1, or with a gradient running down the page for kind 1 and across it
// for kind 2. Colours follow the position on the whole page, so redrawing a part matches drawing
// all of it. Returns 0 without a work image or row buffer; an area outside the image counts as
// done.
int TemplateDatabase::RenderPageBackground(ITmplRenderView* view, const ShortRect* rect)
{
    if (view == nullptr || view->GetWorkImage() == nullptr)
        return 0;
    const ImageDescriptorRecord* image = view->GetWorkImage();
    const int pageWidth = GetPageWidth(), pageHeight = GetPageHeight();
    ShortRect area = rect != nullptr ? *rect : ShortRect(0, 0, S16(pageWidth), S16(pageHeight));
    // A page without a side has nothing to spread a gradient over: it is
    // drawn in its first colour.
    const int32_t kind = pageWidth > 0 && pageHeight > 0 ? gradientKind_ : 0;
    if (kind != 1 && kind != 2) {
        view->FillRectColour(area, colour1_, 0);
        return 1;
    }
    if (area.IntersectWith(ShortRect(0, 0, image->width, image->height)) == 0)
        return 1;
    const int16_t plane = image->planes[0].tmmImage;
    // The gradient across the page needs room for a full page row, since the row is built from the
    // page's left edge; the other kind needs the width of the area.
    const int rowWidth = kind == 2 ? pageWidth : area.right - area.left;
    const uint32_t rowBytes = static_cast<uint32_t>(std::max(rowWidth, 1)) * 3;
    // The image that was current on entry is selected again before returning, so the caller's
    // selection survives the work on the region.
    const int16_t saved = TmmGetCurrentImage();
    TmmRegionBuffer* region = plane > 0 ? OpenTmmRegionBuffer(plane, std::max<uint32_t>(16384, rowBytes), kRegionStoredLayout)
                                        : nullptr;
    if (region == nullptr || region->status != 0) {
        if (region != nullptr)
            CloseTmmRegionBuffer(region);
        if (saved > 0)
            TmmSelectImage(saved);
        return 0;
    }
    region->requestedPlanes = 0x07;
    // Each channel runs in 16.16 fixed point from colour 1 toward colour 2
    // over the page's side.
    const int32_t side = kind == 1 ? pageHeight : pageWidth;
    int32_t value[3], step[3];
    for (int c = 0; c < 3; ++c) {
        value[c] = static_cast<int32_t>(colour1_[c]) * 65536;
        // The added 32768 is half a colour level. From 0 to 255 over 100 pixels the step is
        // 167444; pixel 99 then holds 16576956, which shifted down by 16 is 252, so the last pixel
        // lies one step short of colour 2.
        step[c] = ((static_cast<int32_t>(colour2_[c]) - colour1_[c]) * 65536 + 32768) / side;
    }
    uint8_t* row = region->data;
    const int width = area.right - area.left;
    if (kind == 2) {
        // The rows are alike, so one is built for the page and its part inside the area is moved
        // to the start of the buffer: with area.left at 100 the copy begins at byte 300. The two
        // ranges can overlap, hence memmove.
        for (int x = 0; x < pageWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                row[x * 3 + c] = static_cast<uint8_t>(value[c] >> 16);
                value[c] += step[c];
            }
        if (area.left > 0)
            std::memmove(row, row + static_cast<size_t>(area.left) * 3, static_cast<size_t>(width) * 3);
        for (int y = area.top; y < area.bottom; ++y) {
            SetTmmRegionRect(region, area.left, y, area.right, y + 1);
            if (WriteTmmRegion(region) < 0)
                break;
        }
    } else {
        // Rows above the area are stepped through without being written, so that the colour is
        // right when the first row of the area comes.
        for (int y = 0; y < pageHeight && y < area.bottom; ++y) {
            if (y >= area.top) {
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 3; ++c)
                        row[x * 3 + c] = static_cast<uint8_t>(value[c] >> 16);
                SetTmmRegionRect(region, area.left, y, area.right, y + 1);
                if (WriteTmmRegion(region) < 0)
                    break;
            }
            for (int c = 0; c < 3; ++c)
                value[c] += step[c];
        }
    }
    CloseTmmRegionBuffer(region);
    if (saved > 0)
        TmmSelectImage(saved);
    return 1;
}

int TemplateDatabase::HasBackgroundPicture() { return background_ != nullptr && background_->Picture() != nullptr; }

// Draws the background and then the items, bottom to top. When the view owns this page, the first
// failure ends the drawing with 0; otherwise a failed item is passed over and the result is 1.
// Returns go through finish, which closes the read's progress stage or lifts the suppression set
// here.
int TemplateDatabase::DrawItems(const ShortRect* rect)
{
    const bool owning = renderView_ != nullptr && renderView_->GetOwnsDatabase() != 0;
    const bool loading = loadingProgress_ != 0 && progressStage_ >= 0;
    if (!loading)
        SetProgressSuppressed(1);
    auto finish = [&](int result) {
        if (loading) {
            // The stage of this page's read closes here unless a page read
            // before it (another panel of the same card, drawn first)
            // closed it already; it is never opened again.
            SetProgressDepth(std::min(GetProgressDepth(), progressStage_));
            progressStage_ = -1;
            loadingProgress_ = 0;
        } else {
            SetProgressSuppressed(0);
        }
        return result;
    };
    if (background_ != nullptr && background_->Picture() != nullptr) {
        if (background_->Draw(rect) == 0 && owning)
            return finish(0);
    }
    for (TemplateShape* item : items_) {
        if (rect != nullptr) {
            ShortRect area;
            item->GetDisplayBounds(&area);
            if (area.IntersectWith(*rect) == 0)
                continue;
        }
        if (item->Draw(rect) == 0 && owning)
            return finish(0);
        if (loading)
            SetProgressStageDone(progressStage_, ++progressStep_);
    }
    return finish(1);
}

void TemplateDatabase::Refresh(const ShortRect* rect)
{
    if (renderView_ == nullptr)
        return;
    if (rect == nullptr) {
        renderView_->Invalidate(ShortRect(0, 0, GetPageWidth(), GetPageHeight()));
        return;
    }
    ShortRect area = *rect;
    // Widens the area to the whole of the items it touches, plus one pixel around them. They are
    // tested against the rectangle asked for and not the growing area, so an item that merely
    // touches another one is not pulled in.
    for (TemplateShape* item : items_) {
        ShortRect itemRect = item->Rect();
        itemRect.Inflate(1, 1);
        ShortRect meet = itemRect;
        if (meet.IntersectWith(*rect) != 0)
            area.UnionWith(itemRect);
    }
    renderView_->Invalidate(area);
}

// ---- Mouse -----------------------------------------------------------------------------

void TemplateDatabase::UpdateCursor(ShortPoint point)
{
    // Unless the tool's look says anywhere, its cursor shows over the selected item alone and
    // cursor 0 elsewhere. GetKeyState is negative while the key is down. The shape is kept so that
    // OnMouseMove can repeat it during a drag.
    const ToolModeLook look = LookOfToolMode(toolMode_);
    TemplateShape* under = ItemAtPoint(point);
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    int16_t cursor = 0;
    if (look.cursorAnywhere != 0 || (under != nullptr && under == selected_)) {
        cursor = ctrl ? look.ctrlCursor : look.cursor;
        auto* frame = dynamic_cast<PictureFrameShape*>(under);
        // Cursor 27, which the zoom-out tool shows, changes to 47 over a picture that is no larger
        // than its frame.
        if (cursor == 27 && frame != nullptr && frame->Picture() != nullptr && frame->IsPictureLargerThanFrame() == 0)
            cursor = 47;
    }
    cursorShape_ = cursor;
    SetCursorShape(cursor);
}

// A press with a drawing tool adds a new item at once. With the selecting, zooming and panning
// tools, the first press on an item selects it, and a press on the already selected item goes to
// that item and starts a drag; bare page or background clears the selection. Returns 0 when no
// item could be added.
int TemplateDatabase::OnButtonDown(ShortPoint point)
{
    UpdateCursor(point);
    TemplateShape* under = ItemAtPoint(point);
    switch (toolMode_) {
    case kToolRectFrame:
    case kToolEllipseFrame:
    case kToolBalloon: {
        if (GetItemCount() >= kPageItemLimit) {
            AfxMessageBox(kTooManyItemsMessage, MB_OK);
            toolMode_ = kToolSelect;
            return 0;
        }
        TemplateShape* item = nullptr;
        if (toolMode_ == kToolRectFrame)
            item = new (std::nothrow) RectFilledShape(point);
        else if (toolMode_ == kToolEllipseFrame)
            item = new (std::nothrow) EllipseFilledShape(point);
        else
            item = new (std::nothrow) BalloonShape(point);
        if (item == nullptr || AddItem(item) == 0) {
            delete item;
            return 0;
        }
        // The earlier selection is remembered and keeps its marks until OnButtonUp takes them off.
        // selected_ is set directly, so that the moves and the release that follow go to the new
        // item.
        selectedBeforeNew_ = selected_;
        selected_ = item;
        item->MarkSelected(0);
        newItemPending_ = 1;
        dragging_ = 1;
        return 1;
    }
    case kToolSelect:
    case kToolSelectAlt:
    case kToolZoomIn:
    case kToolZoomOut:
    case kToolPan:
        if (under == nullptr || under == background_) {
            Deselect(nullptr);
            return 1;
        }
        if (under != selected_) {
            Deselect(nullptr);
            Select(under);
            return 1;
        }
        under->OnButtonDown(point);
        dragging_ = 1;
        return 1;
    default:
        return 1;
    }
}

void TemplateDatabase::OnMouseMove(ShortPoint point, int buttonDown)
{
    // The selected item gets moves with no button held as well, so it has to know by itself
    // whether a drag is going on.
    if (selected_ != nullptr)
        selected_->OnMouseMove(point);
    // A drag keeps the cursor its press showed wherever the pointer goes,
    // whatever the caller says of the button, and shows no status text.
    if (dragging_ != 0) {
        SetCursorShape(cursorShape_);
        return;
    }
    UpdateCursor(point);
    if (buttonDown != 0)
        return;
    const ToolModeLook look = LookOfToolMode(toolMode_);
    if (look.status == 0)
        return;
    TemplateShape* under = ItemAtPoint(point);
    if (look.statusAnywhere != 0 || (under != nullptr && under == selected_))
        if (ImagingAppServices* services = GetAppServices())
            services->ShowStatusMessage(look.status);
}

// Ends a press. A new item becomes the shown selection, and its creation is registered for undo
// after its own OnButtonUp has run, so the record meets the finished item. The tool then goes back
// to selecting, so one choice of a drawing tool makes one item.
void TemplateDatabase::OnButtonUp(ShortPoint point)
{
    UpdateCursor(point);
    dragging_ = 0;
    if (selected_ != nullptr)
        selected_->OnButtonUp(point);
    if (newItemPending_ != 0 && selected_ != nullptr) {
        if (selectedBeforeNew_ != nullptr && selectedBeforeNew_ != selected_)
            selectedBeforeNew_->MarkDeselected(1);
        TemplateShape* item = selected_;
        selected_ = nullptr;
        ShowSelected(item);
        modified_ = 1;
        RegisterItemCreatedUndo(this, item);
        toolMode_ = kToolSelect;
    }
    if (toolMode_ == kToolNoAction)
        toolMode_ = kToolSelect;
    newItemPending_ = 0;
    selectedBeforeNew_ = nullptr;
}

void TemplateDatabase::OnDoubleClick(ShortPoint point)
{
    // The double click goes to the selection and not to what lies under the point. A selected
    // background without a picture ignores it.
    if (selected_ == nullptr)
        return;
    if (selected_ == background_ && (background_ == nullptr || background_->Picture() == nullptr))
        return;
    selected_->OnDoubleClick(point);
}

// ---- Drops -----------------------------------------------------------------------------

ShortPoint TemplateDatabase::PagePoint(POINT point) const
{
    // Without a view the point is taken as a page point. Otherwise the page's window origin is
    // subtracted before ToPage converts the rest: with the origin at 40, a point at 100 goes in as
    // 60.
    if (renderView_ == nullptr)
        return ShortPoint(S16(point.x), S16(point.y));
    const ShortRect& page = renderView_->GetPageWindowRect();
    return renderView_->ToPage(ShortPoint(S16(point.x - page.left), S16(point.y - page.top)));
}

int TemplateDatabase::HasItemAtPoint(POINT point)
{
    TemplateShape* item = ItemAtPoint(PagePoint(point));
    return item != nullptr && item != background_ ? 1 : 0;
}

int TemplateDatabase::GetItemWindowRect(POINT point, RECT* out)
{
    TemplateShape* item = ItemAtPoint(PagePoint(point));
    if (item == nullptr || item == background_ || out == nullptr || renderView_ == nullptr)
        return 0;
    // Reverses PagePoint: page to device first, then the page's window origin is added. The origin
    // is in window pixels, so it must not go through the conversion.
    ShortRect window = renderView_->RectToDevice(item->Rect());
    window.Offset(renderView_->GetPageWindowRect().left, renderView_->GetPageWindowRect().top);
    *out = RECT{window.left, window.top, window.right, window.bottom};
    return 1;
}

int TemplateDatabase::CanDropPictureAt(POINT point)
{
    // Bare page gives 1 and the background 0; an item answers for itself. DropPicture fills
    // existing items and releases a picture dropped elsewhere.
    TemplateShape* item = ItemAtPoint(PagePoint(point));
    if (item != nullptr && item == background_)
        return 0;
    return item == nullptr || item->CanTakePicture() != 0 ? 1 : 0;
}

// Takes over the picture's reference: it passes to the item, or is released here when nothing
// under the point takes it, so the caller must not release it afterwards.
void TemplateDatabase::DropPicture(ITmplImage* picture, POINT point)
{
    if (picture == nullptr)
        return;
    TemplateShape* item = ItemAtPoint(PagePoint(point));
    if (item == nullptr || item == background_ || item->CanTakePicture() == 0) {
        picture->Release();
        return;
    }
    item->SetPicture(picture, 1);
    modified_ = 1;
}

void TemplateDatabase::DropItemOnItem(void* dropped, POINT point)
{
    // The pointer must have been a TemplateShape* when it was turned into void*, because this cast
    // makes no adjustment for a derived class.
    auto* item = static_cast<TemplateShape*>(dropped);
    TemplateShape* target = ItemAtPoint(PagePoint(point));
    if (item == nullptr || target == nullptr || target == item || target == background_)
        return;
    // Asked before anything changes, so cancelling leaves the item clipboard and the selection as
    // they were.
    const int choice = g_chooser != nullptr ? g_chooser() : RunItemDropDialog();
    if (choice == 0)
        return;
    // The dragged item becomes the item clipboard.
    SetItemClipboard(item->Clone(72, 72));
    TemplateShape* clip = GetItemClipboard();
    if (clip == nullptr)
        return;
    Select(target);
    const int16_t xr = renderView_ != nullptr && renderView_->GetXResolution() > 0 ? renderView_->GetXResolution() : 72;
    const int16_t yr = renderView_ != nullptr && renderView_->GetYResolution() > 0 ? renderView_->GetYResolution() : 72;
    auto* record = new (std::nothrow) TemplateUndoRecord;
    if (record == nullptr)
        return;
    // The record is registered at the very end, once the change is made; the early returns from
    // here on must delete it themselves.
    record->page = this;
    if (choice == 1) {
        TemplateShape* clone = clip->Clone(xr, yr);
        if (clone == nullptr) {
            delete record;
            return;
        }
        clone->Rescale(72, 72, xr, yr);
        // Centres the clone on the target. Right and bottom are counted from the new left and top,
        // so an odd size survives the halving: a width of 101 about centre 150 gives 100..201.
        const ShortRect t = target->Rect();
        ShortRect r = clone->Rect();
        const int w = r.right - r.left, h = r.bottom - r.top;
        const int cx = (t.left + t.right) / 2, cy = (t.top + t.bottom) / 2;
        r = ShortRect(S16(cx - w / 2), S16(cy - h / 2), S16(cx - w / 2 + w), S16(cy - h / 2 + h));
        clone->SetRect(r);
        KeepInsidePage(clone);
        r = clone->Rect();
        if (r.left < 0)
            r.Offset(S16(-r.left), 0);
        if (r.top < 0)
            r.Offset(0, S16(-r.top));
        clone->SetRect(r);
        record->kind = kUndoItemReplaced;
        // The index is taken before the removal, after which it would be -1. The target is not
        // deleted: the record owns it from here, so that undo can bring it back.
        record->index = IndexOfItem(target);
        RemoveItem(target);
        record->item = target;
        record->ownsItem = 1;
        record->secondItem = clone;
        if (AddItem(clone) == 0) {
            delete clone;
            record->secondItem = nullptr;
        } else {
            ShowSelected(clone);
        }
    } else if (choice == 2) {
        auto* source = dynamic_cast<PictureFrameShape*>(clip);
        if (source == nullptr || source->Picture() == nullptr || target->CanTakePicture() == 0) {
            delete record;
            return;
        }
        // The target needs a copy of its own, because the clipboard item keeps its picture and is
        // deleted when the clipboard changes.
        auto* picture = new (std::nothrow) ITmplImage(*source->Picture(), 72, 72, target);
        if (picture == nullptr || picture->GetStatus() != 0) {
            delete picture;
            delete record;
            return;
        }
        record->kind = kUndoPictureDropped;
        record->item = target;
        // The clone is taken before the new picture is set, so it holds the state that undo goes
        // back to.
        record->secondItem = target->Clone(xr, yr);
        record->ownsSecondItem = 1;
        auto* frame = dynamic_cast<PictureFrameShape*>(target);
        if (frame != nullptr)
            frame->SetImage(picture, 1);
        else
            picture->Release();
    } else {
        record->kind = kUndoStyleDropped;
        record->item = target;
        record->secondItem = target->Clone(xr, yr);
        record->ownsSecondItem = 1;
        // The old style is saved before SetStyle overwrites it, and the new one beside it, so the
        // record has both sides of the change.
        record->styleBefore = target->Style();
        record->styleAfter = clip->Style();
        target->SetStyle(clip->Style());
        target->InvalidateItem();
    }
    RegisterUndoRecord(record);
    modified_ = 1;
}
