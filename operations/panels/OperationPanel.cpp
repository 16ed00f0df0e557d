/*
 * Shows variations of an image operation as a grid of thumbnails in a dialog item, and applies the
 * chosen one to the picture. A reduced copy of the sample area is made once and kept; each cell is
 * then rendered from it, or through the picture itself under an undo version that is taken back at
 * once. Derived panels supply RunVariation and OnApplied, which reach the operation and the
 * journal through RunCommandVariation and JournalVariation. ranObject_ records whether an
 * operation was found, and the `applying` flag tells a real change from a preview. A rendered cell
 * must be drawn or stored before the next one replaces it.
 */
#include "operations/panels/OperationPanel.h"

#include <algorithm>
#include <cstdint>

#include "imaging/convert/ColorModelRows.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImagingAppServices.h"
#include "model/UndoStore.h"
#include "operations/ImageOperation.h"
#include "operations/geometry/ImageTransforms.h"
#include "operations/geometry/LayerOperations.h"
#include "operations/panels/PreviewCellImage.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiBlit.h"
#include "platform/win/gdi/GdiDc.h"
#include "services/DialogItems.h"
#include "services/DibResources.h"
#include "services/DrawingWrappers.h"
#include "services/ProgressWindow.h"

namespace {

// Narrows without clamping, so callers must keep values within 16 bits.
int16_t S16(int v) { return static_cast<int16_t>(v); }

// Set on an operation for a real change and cleared for a preview, which must not save undo
// versions or show progress of its own.
constexpr uint16_t kApplyFlags = kOperationSaveUndo | kOperationShowProgress | kOperationRefreshWhenDone;

// Reads a cell's thumbnail rows: RGB and grey rows as they are, the inks of
// a CMYK thumbnail as they are or, for the display path (`toRgb`), turned
// into RGB in place. Answers the bytes of a pixel of the rows read (4, 3 or
// 1), 0 when nothing was read.
int ReadCellRows(ScopedTmmRegionBuffer& buffer, int depth, int width, int height, bool toRgb)
{
    if (!buffer || buffer->status < 0)
        return 0;
    const bool inks = depth == 32;
    const bool colour = depth == 24 || inks;
    // One bit for each plane: four inks, three colours or a single grey or indexed plane.
    buffer->requestedPlanes = inks ? 0x0F : (colour ? 0x07 : 0x01);
    SetTmmRegionRect(buffer.get(), 0, 0, width, height);
    if (ReadTmmRegion(buffer.get()) < 0)
        return 0;
    if (inks && !toRgb)
        return 4;
    // Four bytes shrink to three in the same buffer, and the rows are converted as one run of
    // width * height pixels. From here on the result counts as a colour row, hence the 3 answered
    // below.
    if (inks)
        ConvertCmykPixelsToRgb(buffer->data, 4, buffer->data, 3, width * height);
    return colour ? 3 : 1;
}

// Depths other than 24 and 32 are read as 8-bit rows, matching the depth CreateWorkImage gives the
// thumbnail.
uint8_t CellRegionLayout(int depth) { return RegionLayoutForDepth(depth == 24 || depth == 32 ? depth : 8); }

} // namespace

OperationPanel::OperationPanel(OperationPanelOwner* panelOwner, WindowRef panelDialog, int16_t item,
                               ImageDescriptorRecord* panelImage, const ShortRect& sample)
    : image(panelImage), sampleRect(sample), owner(panelOwner), dialog(panelDialog), itemId(item)
{
    // The layout divides up itemRect, so the rectangle has to be fetched first.
    GetDialogItemRect(dialog, itemId, &itemRect);
    LayoutCells();
}

OperationPanel::~OperationPanel()
{
    // Only the kept thumbnail is owned here; the image in cellPlane is deleted by the loops that
    // render it.
    if (hasWorkImage != 0)
        TmmDeleteImage(workPlane.tmmImage);
}

// The layout of the cells' thumbnails: all the picture's channels with the
// mask. A CMYK picture keeps its four inks; with one channel's layout the
// transform refuses the plane and every cell stays empty.
uint8_t OperationPanel::PlaneCode() const
{
    if (image == nullptr)
        return 129;
    // The low four bits select the channels (143 is 128 + 15, 135 is 128 + 7, 129 is 128 + 1);
    // CreateWorkImage masks them out for the transform.
    return image->depth == 32 ? 143 : (image->depth == 24 ? 135 : 129);
}

// Splits the cells into one, two or three rows and spaces them evenly in the item. Up to three
// cells make one row, four to six make two, and more make three with exactly three in the middle:
// 5 gives 2 and 3, 7 gives 2, 3, 2, and 9 gives 3, 3, 3. It must run again after a change of
// cellCount, cellSize or ringLayout, and it resets the selection.
void OperationPanel::LayoutCells()
{
    const int l = itemRect.left, t = itemRect.top, r = itemRect.right, b = itemRect.bottom;
    const int s = cellSize, n = std::clamp<int>(cellCount, 1, kPanelMaxCells);
    int perRow[3] = {n, 0, 0};
    int rows = 1;
    if (ringLayout != 0) {
        // The ring has eight places whatever cellCount says.
        rows = 3;
        perRow[0] = 3;
        perRow[1] = 2;
        perRow[2] = 3;
    } else if ((n + 2) / 3 == 2) {
        rows = 2;
        perRow[0] = n / 2;
        perRow[1] = n - n / 2;
    } else if ((n + 2) / 3 >= 3) {
        rows = 3;
        perRow[0] = (n - 3) / 2;
        perRow[1] = 3;
        perRow[2] = n - 3 - (n - 3) / 2;
    }
    // The free space is shared among one more gap than there are rows: 200 pixels with three rows
    // of 50 leave gaps of 12, and the remaining 2 pixels fall at the bottom. Columns work the same
    // way below.
    const int gapV = (b - t - s * rows) / (rows + 1);
    int cell = 0;
    for (int row = 0; row < rows; ++row) {
        // The ring's middle row is spaced as if it had three cells, so its two line up with the
        // outer columns.
        const int k = ringLayout != 0 ? 3 : perRow[row];
        const int gapH = (r - l - s * k) / (k + 1);
        const int top = t + gapV + row * (s + gapV);
        int left = l + gapH;
        for (int i = 0; i < perRow[row] && cell < kPanelMaxCells; ++i, ++cell) {
            cellRects[cell] = ShortRect(S16(left), S16(top), S16(left + s), S16(top + s));
            left += s + gapH;
            // The ring leaves the middle of its middle row empty.
            if (ringLayout != 0 && cell == 3)
                left += s + gapH;
        }
    }
    // The middle cell is the starting choice, 4 of 9 or 3 of 7. ApplySelected returns to it as
    // well.
    selectedCell = S16(cellCount / 2);
}

// Drops the kept thumbnail, even when the rectangle is the same, so the next rendering samples the
// picture again. ApplySelected relies on this after a change.
void OperationPanel::SetSampleRect(const ShortRect& rect)
{
    sampleRect = rect;
    if (hasWorkImage != 0) {
        TmmDeleteImage(workPlane.tmmImage);
        hasWorkImage = 0;
    }
}

// Makes a thumbnail of the sample area that fits a cell and keeps its proportions. Answers 1 with
// a new image that the caller must delete, or 0 with `out` untouched when there is no picture, the
// sample is empty or the image cannot be created.
int OperationPanel::CreateWorkImage(ImagePlaneDescriptor* out)
{
    if (image == nullptr)
        return 0;
    const int w = sampleRect.right - sampleRect.left, h = sampleRect.bottom - sampleRect.top;
    if (w <= 0 || h <= 0)
        return 0;
    // The longer side fills the cell: a sample of 300 by 200 in a cell of 60 gives a scale of 0.2
    // and a thumbnail of 60 by 40.
    const double scale = static_cast<double>(cellSize) / std::max(w, h);
    // A very thin sample would truncate to zero pixels, so each side is at least 1.
    const int tw = std::max(1, static_cast<int>(w * scale)), th = std::max(1, static_cast<int>(h * scale));
    const uint8_t code = PlaneCode();
    const int16_t handle = TmmCreateImage(S16(th), S16(tw), 255, 0, 8, code);
    if (handle <= 0)
        return 0;
    *out = ImagePlaneDescriptor{};
    out->tmmImage = handle;
    out->width = S16(tw);
    out->height = S16(th);
    out->depth = image->depth == 24 || image->depth == 32 ? image->depth : 8;
    out->type = image->type;
    out->planeMask = code;
    out->selection = ShortRect(0, 0, S16(tw), S16(th));
    const uint8_t channels = static_cast<uint8_t>(code & 0x0F);
    // The transform takes its scale in 256ths, so 0.2 is passed as 51.
    const int sampleScale = static_cast<int>(scale * 256);
    TransformPlaneRegion(image->planes[0].tmmImage, channels, handle, channels, sampleRect,
                         ShortRect(0, 0, S16(tw), S16(th)), EighthsPoint(4 * tw, 4 * th), sampleScale,
                         sampleScale, 0, 0, 256);
    return 1;
}

// Renders one variation into cellPlane. True means that cellPlane holds an image the caller must
// delete, even if the variation itself failed; whether the cell may be shown is kept apart in
// cellRendered.
bool OperationPanel::RenderCellImage(int i)
{
    ranObject_ = false;
    bool made = false;
    if (renderOnCopy != 0) {
        // The variation reads the kept thumbnail and writes to a clone, so the next cell starts
        // from unchanged pixels.
        cellPlane = workPlane;
        const int16_t clone = TmmCloneImage(workPlane.tmmImage);
        if (clone > 0) {
            cellPlane.tmmImage = clone;
            made = true;
            RunVariation(&cellPlane, &cellPlane.selection, &workPlane, &workPlane.selection, i);
        }
    } else {
        // Through the image: the change is taken back at once, and only
        // when a version was saved for it, so the user's last change
        // stays.
        if (ApplyToSample(i) == 0) {
            // The thumbnail has to be taken while the variation is still in the picture, before
            // the switch back to the older version.
            made = CreateWorkImage(&cellPlane) != 0;
            ShortRect changed;
            SwitchUndoVersion(image, &changed, kUndoToOlder);
            DiscardNewerVersions(&image->planes[0]);
        }
    }
    // When no operation was found the pixels are merely a plain copy, so the cell stays blank
    // unless the panel allows an unchanged picture there.
    cellRendered[i] = made && (ranObject_ || unchangedWithoutObject != 0);
    return made;
}

// Renders, draws and frees the cells one after another, so only one variation exists at a time.
// Answers 0 when no thumbnail could be made or the user cancelled, and cells not yet reached are
// then left as they were.
int OperationPanel::RenderCells()
{
    if (hasWorkImage == 0) {
        hasWorkImage = CreateWorkImage(&workPlane);
        if (hasWorkImage == 0)
            return 0;
    }
    for (int i = 0; i < cellCount; ++i) {
        const bool made = RenderCellImage(i);
        // Drawing reads cellPlane, so it has to come before the image is deleted below.
        DrawCell(i);
        DrawCellFrame(i);
        if (made)
            TmmDeleteImage(cellPlane.tmmImage);
        // The slow operations let Escape (or the progress window's Cancel)
        // stop a long redraw between cells.
        if ((effectId == 12 || effectId == 17 || effectId == 18) && PumpProgressMessages() != 0)
            return 0;
    }
    return 1;
}

// Draws whatever cellPlane holds at the moment, so it is valid only straight after RenderCellImage
// for the same index. A cell that was not rendered is just erased.
void OperationPanel::DrawCell(int index)
{
    const ShortRect& cell = cellRects[index];
    BeginDialogDrawing(dialog);
    EraseToFaceColor(dialog, cell.left, cell.top, cell.right, cell.bottom);
    if (cellRendered[index]) {
        const int w = cellPlane.width, h = cellPlane.height;
        // Four bytes for every pixel of a full cell is enough for the widest rows, those of a CMYK
        // thumbnail.
        ScopedTmmRegionBuffer buffer(cellPlane.tmmImage, static_cast<uint32_t>(cellSize) * cellSize * 4,
                                     CellRegionLayout(image->depth));
        if (const int bytes = ReadCellRows(buffer, image->depth, w, h, true); bytes != 0) {
            const bool colour = bytes == 3;
            // The display path draws for image windows, so a temporary record stands in for one,
            // with the dialog's window, no zoom and a client area meant to be larger than any
            // dialog.
            ImageWindowRecord record;
            record.window = GetDialogWindow(dialog);
            record.clientRect = ShortRect(0, 0, 6000, 6000);
            record.image = image;
            record.zoomNumerator = record.zoomDenominator = 1;
            record.viewMask = kViewAllColorChannels;
            DisplayRows rows;
            rows.width = static_cast<uint16_t>(w);
            rows.rows = static_cast<uint16_t>(h);
            rows.depth = static_cast<int16_t>(bytes * 8);
            rows.rowBytes = w * bytes;
            rows.pixels = buffer->data;
            // One-byte rows of an indexed picture are palette indices and need its colours; grey
            // rows do not.
            if (!colour && image->type == kImageTypeIndexed)
                rows.palette = &image->palette;
            // Centres the thumbnail: 40 rows in a cell of 60 start 10 pixels down.
            const int x = cell.left + (cellSize - w) / 2, y = cell.top + (cellSize - h) / 2;
            if (BeginImageDisplay(&record, &rows, 0) == 0) {
                DisplayImageRows(&record, &rows, x, y);
                EndImageDisplay(&record);
            }
        }
    }
    EndDialogDrawing(dialog);
}

void OperationPanel::DrawCellFrame(int index)
{
    const ShortRect& cell = cellRects[index];
    // Uses the kept thumbnail's size because the cell's own image may already be deleted. Before
    // any thumbnail exists the frame takes the whole cell.
    const int w = workPlane.width > 0 ? workPlane.width : cellSize;
    const int h = workPlane.height > 0 ? workPlane.height : cellSize;
    const int x = cell.left + (cellSize - w) / 2, y = cell.top + (cellSize - h) / 2;
    DrawThumbnailFrame(dialog, ShortRect(S16(x), S16(y), S16(x + w), S16(y + h)));
}

// Answers 1 only when the selection moved; a click outside the cells and one on the selected cell
// both give 0. Right and bottom edges do not belong to a cell.
int OperationPanel::SelectCellAt(ShortPoint point)
{
    for (int i = 0; i < cellCount; ++i) {
        const ShortRect& c = cellRects[i];
        if (point.x >= c.left && point.x < c.right && point.y >= c.top && point.y < c.bottom) {
            if (i == selectedCell)
                return 0;
            const int previous = selectedCell;
            selectedCell = S16(i);
            DrawCellFrame(previous);
            DrawCellFrame(i);
            return 1;
        }
    }
    return 0;
}

// Tests the point again, since SelectCellAt answers 0 both for a miss and for the cell already
// selected, and only the latter should be applied.
void OperationPanel::ActivateCellAt(ShortPoint point)
{
    SelectCellAt(point);
    for (int i = 0; i < cellCount; ++i) {
        const ShortRect& c = cellRects[i];
        if (point.x >= c.left && point.x < c.right && point.y >= c.top && point.y < c.bottom) {
            ApplySelected();
            NotifyOwner();
            return;
        }
    }
}

// Applies the selected variation to the whole picture under a saved undo version, then keeps it or
// takes it back according to the outcome. Nothing has changed if the version cannot be saved, so
// it simply returns.
void OperationPanel::ApplySelected()
{
    if (image == nullptr)
        return;
    // Copied before the save, so that its handle names the version TakeBackToVersion has to find
    // again.
    const ImagePlaneDescriptor source = image->planes[0];
    const ImageDescriptorRecord before = *image;
    if (SaveUndoRegion(image, kPanelUndoCommand, PlaneCode(), 1) != 0)
        return;
    // Makes RunCommandVariation hand the operation the picture and the undo and progress flags. It
    // has to be cleared straight afterwards, or later previews would run as real changes.
    applying = 1;
    ranObject_ = false;
    const int16_t status =
        RunVariation(&image->planes[0], &image->planes[0].selection, &source, &source.selection, selectedCell);
    applying = 0;
    if (ranObject_ && (status == 0 || status == kOperationNotRun) && PictureIsAsBefore(image, before)) {
        // The variation left every pixel as it was (the middle cell, the
        // one OK applies when nothing was chosen), or its operation refused
        // the picture (the brown tone on a grey one): nothing is applied,
        // so nothing is journaled, marked or left to undo.
        TakeBackToVersion(source.tmmImage);
    } else if (ranObject_ && status != 0 && status != kOperationNotRun) {
        // Cancelled or failed part way: nothing is applied. The picture goes
        // back to the version saved above, past the one the operation saved
        // for itself, and the half-done versions are dropped so that Redo
        // cannot bring them back. (An operation that refused to start has
        // changed nothing and is applied as before.)
        TakeBackToVersion(source.tmmImage);
    } else if (ranObject_) {
        // Journals with the selection that was just run, so this must come before the selection is
        // reset below.
        OnApplied(selectedCell);
        image->changed = 1;
        // The thumbnail shows the image before the change: the next
        // rendering makes it again.
        SetSampleRect(sampleRect);
    } else {
        // No operation was found, so the version saved above is the only one to take back.
        TakeBackUnusedVersion();
    }
    const int previous = selectedCell;
    selectedCell = S16(cellCount / 2);
    if (previous != selectedCell) {
        DrawCellFrame(previous);
        DrawCellFrame(selectedCell);
    }
}

void OperationPanel::TakeBackUnusedVersion() { RollBackToSavedVersion(image); }

void OperationPanel::TakeBackToVersion(int16_t version)
{
    // Only back along the versions this apply made: when the one before it
    // is not among their older versions, the last one is taken back alone.
    int steps = 0;
    // Counts the steps along the clone sources before anything is switched. If the picture is at
    // 15, cloned from 12, cloned from 10, reaching 10 takes two steps. The limit ends the walk on
    // a very long chain.
    int16_t at = image->planes[0].tmmImage;
    while (at > 0 && at != version && steps < kTakeBackStepLimit) {
        at = TmmGetCloneSource(at);
        ++steps;
    }
    if (at != version) {
        TakeBackUnusedVersion();
        return;
    }
    ShortRect changed;
    for (int i = 0; i < steps; ++i)
        if (SwitchUndoVersion(image, &changed, kUndoToOlder) != 0)
            break;
    // Without this the versions just undone could still be reached by Redo.
    DiscardNewerVersions(&image->planes[0]);
}

// Runs a variation on the sample area of the picture itself. Zero means that a version was saved
// and the caller must take it back; the variation's own status is dropped because that holds even
// if it failed. Any other answer means there is nothing to take back.
int16_t OperationPanel::ApplyToSample(int index)
{
    if (image == nullptr)
        return -1;
    const ImagePlaneDescriptor source = image->planes[0];
    if (const int16_t saved = SaveUndoRegion(image, kPanelUndoCommand, PlaneCode(), 1); saved != 0)
        return saved;
    RunVariation(&image->planes[0], &sampleRect, &source, &sampleRect, index);
    return 0;
}

void OperationPanel::NotifyOwner()
{
    if (owner != nullptr)
        owner->OnImageChanged(0, 0, 0);
}

// The base panel runs nothing and leaves ranObject_ false, so applying it only takes the saved
// version back.
int16_t OperationPanel::RunVariation(const ImagePlaneDescriptor*, const ShortRect*, const ImagePlaneDescriptor*,
                                     const ShortRect*, int)
{
    return 0;
}
void OperationPanel::OnApplied(int) {}
bool OperationPanel::CanIncrease() { return false; }
bool OperationPanel::CanDecrease() { return false; }
void OperationPanel::Increase() {}
void OperationPanel::Decrease() {}
bool OperationPanel::IsRemapPanel() { return false; }
void OperationPanel::RunExtraAction(ImageWindowRecord*) {}
bool OperationPanel::IsReady() { return true; }
void OperationPanel::SetStep(int16_t) {}
void OperationPanel::ToggleOption() {}

// Looks up the operation registered for the command and runs it with the given block. Without one
// it answers 1 and leaves ranObject_ as it was, which is how callers tell a missing operation from
// a failed one.
int16_t OperationPanel::RunCommandVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                            const ImagePlaneDescriptor* source, const ShortRect* sourceRect,
                                            int32_t commandId, const void* block)
{
    ImagingAppServices* services = GetAppServices();
    int second = 0;
    ImageOperation* object = services != nullptr ? services->FindCommandObject(commandId, &second) : nullptr;
    if (object == nullptr)
        return 1;
    ranObject_ = true;
    object->SetParameters(block);
    if (applying != 0) {
        object->flags |= kApplyFlags;
        object->destImage = image;
    } else {
        // The object keeps its flags between runs, so a preview has to clear what an earlier apply
        // may have set.
        object->flags = static_cast<uint16_t>(object->flags & ~kApplyFlags);
        object->destImage = nullptr;
    }
    // The source comes first here, the reverse of this method's own order.
    return object->RunOnPlanes(source, sourceRect, destination, destRect);
}

int16_t OperationPanel::JournalVariation(int32_t operationType, const void* block)
{
    // The journal takes a 16-bit type, so a value that would not survive the cast is skipped and 0
    // is answered.
    if (image == nullptr || operationType < INT16_MIN || operationType > INT16_MAX)
        return 0;
    return RecordOperationType(image, PlaneCode(), static_cast<int16_t>(operationType), block);
}

// Renders the cells again into one preview image, placed as in the dialog, and prints it. Cells
// that cannot be rendered are left out, and the preview image is freed at the end.
void OperationPanel::PrintVariations(ImageDescriptorRecord* printed)
{
    if (printed == nullptr)
        return;
    if (hasWorkImage == 0) {
        hasWorkImage = CreateWorkImage(&workPlane);
        if (hasWorkImage == 0)
            return;
    }
    ShortRect rects[kPanelMaxCells];
    const int count = std::clamp<int>(cellCount, 1, kPanelMaxCells);
    for (int i = 0; i < count; ++i) {
        // Positions are measured from the first cell, which puts it at the origin of the printed
        // image.
        const int left = cellRects[i].left - cellRects[0].left, top = cellRects[i].top - cellRects[0].top;
        rects[i] = ShortRect(S16(left), S16(top), S16(left + workPlane.width), S16(top + workPlane.height));
    }
    if (CreatePreviewCellImage(printed, count, rects) != 0)
        return;
    for (int i = 0; i < count; ++i) {
        if (!RenderCellImage(i))
            continue;
        ScopedTmmRegionBuffer buffer(cellPlane.tmmImage, static_cast<uint32_t>(cellSize) * cellSize * 4,
                                     CellRegionLayout(image->depth));
        const bool usable = buffer && buffer->status >= 0;
        // Unlike the drawing on screen, this keeps the inks of a CMYK thumbnail as they are.
        if (usable && ReadCellRows(buffer, image->depth, cellPlane.width, cellPlane.height, false) != 0)
            StoreCellPixels(buffer->data, 15, i);
        // The buffer works on the cell's image, so it is closed before that image is deleted.
        buffer.Close();
        TmmDeleteImage(cellPlane.tmmImage);
        if (!usable)
            break;
    }
    PrintPreviewCellImage(0);
    FreePreviewCellImage();
}

// Draws a dark outline around a thumbnail and stretches two bitmap strips along its bottom and
// right sides. The strips are left out when the device cannot stretch or either bitmap fails to
// load, while the outline is drawn regardless.
void DrawThumbnailFrame(WindowRef dialog, const ShortRect& rect)
{
    BeginDialogDrawing(dialog);
    // The outline sits one pixel outside the picture; its right and bottom
    // lines are inside the rectangle handed to FrameColorRect.
    const ShortRect outline(S16(rect.left - 1), S16(rect.top - 1), rect.right, rect.bottom);
    FrameColorRect(dialog, outline, RgbColor{68, 68, 68}, 1);
    HDC dc = GetDrawDC(dialog);
    if (dc != nullptr && (GetDeviceCaps(dc, RASTERCAPS) & RC_STRETCHBLT) != 0) {
        // Both outline lines count: a picture of 60 by 40 gives 62 by 42.
        const int width = outline.right + 1 - outline.left, height = outline.bottom + 1 - outline.top;
        const bool deep = GetDeviceCaps(dc, BITSPIXEL) >= 16;
        // Strips are chosen by colour depth and by the length to cover, so a side under 97 pixels
        // gets a different bitmap from a longer one.
        const int bottomId = deep ? (width < 97 ? 694 : 16004) : (width < 97 ? 683 : 16002);
        const int rightId = deep ? (height < 97 ? 695 : 16005) : (height < 97 ? 685 : 16003);
        auto load = [dc](int id) {
            return GetScreenPaletteKind() < 0 ? LoadBitmapFromLibrary(MAKEINTRESOURCE(id))
                                              : CreateBitmapFromResource(dc, MAKEINTRESOURCE(id));
        };
        HBITMAP bottom = load(bottomId);
        HBITMAP right = load(rightId);
        BITMAP b{}, r{};
        if (bottom != nullptr && right != nullptr && GetObject(bottom, sizeof b, &b) != 0 &&
            GetObject(right, sizeof r, &r) != 0) {
            HDC memory = CreateCompatibleDC(dc);
            if (memory != nullptr) {
                // Under the outline, reaching to the right strip's far
                // edge; beside it, from the top to the bottom line.
                HGDIOBJ previous = SelectObject(memory, bottom);
                StretchBlt(dc, outline.left + 1, outline.bottom + 1, width + r.bmWidth - 1, b.bmHeight, memory, 0, 0,
                           b.bmWidth, b.bmHeight, SRCCOPY);
                SelectObject(memory, right);
                StretchBlt(dc, outline.right + 1, outline.top + 1, r.bmWidth, height, memory, 0, 0, r.bmWidth,
                           r.bmHeight, SRCCOPY);
                // A bitmap cannot be deleted while it is selected into a device context, so the
                // previous one goes back in first.
                SelectObject(memory, previous);
                DeleteDC(memory);
            }
        }
        // Each strip is checked on its own, since one may have loaded without the other.
        if (bottom != nullptr)
            DeleteObject(bottom);
        if (right != nullptr)
            DeleteObject(right);
    }
    if (dc != nullptr)
        ReleaseDrawDC(dialog, dc);
    EndDialogDrawing(dialog);
}
