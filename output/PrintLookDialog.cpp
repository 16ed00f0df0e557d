/*
 * Shows nine variations of a small sample of the picture, three sharpening levels across and three
 * tones down, and stores the chosen pair in the output settings. RunPrintLookDialogFor prepares a
 * copy of the picture as it prints and turns the stored levels into a starting cell; BindLookItems
 * then places the preview and its sample frame, builds the cells and lays out the grid. Dragging
 * the frame gives a new sample, from which the cells are built again. The handlers share one
 * global record, g_look, so only one such dialog can run at a time. Cells are numbered from 0 in
 * the code, but chosenCell counts from 1.
 */
#include "output/PrintLookDialog.h"

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "model/PrintingCalls.h"
#include "operations/panels/PreviewCellImage.h"
#include "operations/panels/PreviewPixels.h"
#include "output/PrintPage.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Memory.h"
#include "platform/win/User.h"
#include "prefs/PreferencesBlock.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/DrawingWrappers.h"
#include "services/EngineServices.h"
#include "services/Status.h"
#include "services/WindowHelpers.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kColumns = 3;
constexpr int kRows = 3;
constexpr int kCells = kColumns * kRows;
// The first of three consecutive strings, one for each column; the tone strings follow in the same
// way, one for each row.
constexpr uint16_t kFirstSharpenString = 420;
constexpr uint16_t kFirstToneString = 423;
constexpr RgbColor kChosenOutline{0, 0, 255};
constexpr RgbColor kOtherOutline{192, 192, 192};
constexpr RgbColor kCellFrame{0, 0, 0};
constexpr RgbColor kSampleOutline{0, 0, 255};

// Stops at the 16-bit limits where a plain cast would wrap.
int16_t S16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// The dialog while it runs.
struct LookDialog {
    WindowRef ref = kNoWindowRef;
    ImageDescriptorRecord* image = nullptr; // what the dialog shows and samples
    ImageDescriptorRecord* merged = nullptr; // its own copy, as the picture prints
    ImagePlaneDescriptor plane{};
    PrintLookState state;
    ShortRect gridItem;
    // Owned by the dialog and freed in FreeLookPixels; null when the preview could not be read.
    HGLOBAL previewPixels = nullptr;
    // Where the button went down. It stays there for the whole drag, and moves are measured from
    // it.
    ShortPoint lastPoint;
    ShortRect dragFrame; // the outline drawn in XOR while dragging
};
LookDialog g_look;

// The rows do not follow the numbers of the levels: from the top they are 3, 1 and 0.
// RunPrintLookDialogFor holds the reverse mapping, and the two must be changed together.
int ToneOfRow(int row) { return row == 0 ? 3 : row == 1 ? 1 : 0; }

// Called by OK and Cancel and once more after the dialog has ended. Clearing the handle keeps the
// second call from freeing it twice, and clearing cellsBuilt keeps a late paint from drawing cells
// that are gone.
void FreeLookPixels()
{
    if (g_look.previewPixels != nullptr)
        GlobalFree(g_look.previewPixels);
    g_look.previewPixels = nullptr;
    ReleasePreviewCellImage();
    g_look.state.cellsBuilt = false;
}

void BuildCells()
{
    // The builder takes a window record, so the image is wrapped in a temporary one with nothing
    // else set. Its answer 0 means success; after a failure the grid shows outlines only.
    ImageWindowRecord window;
    window.image = g_look.image;
    g_look.state.cellsBuilt = BuildVariationPreviewCells(&window, g_look.state.sample) == 0;
}

void SetLabel()
{
    // For chosenCell 6 the cell is 5, which is column 2 of row 1, so strings 422 and 424 are
    // joined.
    const int cell = g_look.state.chosenCell - 1;
    const std::string text = LoadResourceText(static_cast<UINT>(kFirstSharpenString + cell % kColumns)) + "  " +
                             LoadResourceText(static_cast<UINT>(kFirstToneString + cell / kColumns));
    SetDialogItemText(g_look.ref, kPrintLookLabel, text.c_str());
}

ShortRect CellRect(int cell)
{
    // The full square, even where the sample drawn in it is smaller, so outlines and mouse hits do
    // not depend on the sample's shape.
    const ShortPoint o = g_look.state.cellOrigin[cell];
    return ShortRect(o.x, o.y, S16(o.x + kPrintLookCellSize), S16(o.y + kPrintLookCellSize));
}

void OutlineCell(int cell, const RgbColor& colour)
{
    // The caller must have begun dialog drawing; PaintGrid and ChooseCell both outline several
    // cells within one begin and end.
    const ShortRect r = CellRect(cell);
    // Two pixels wide, two pixels outside the cell on every side (the
    // pen covers the pixel before each edge and the edge's own): outside
    // the black frame, in the two pixels a neighbour's outline shares.
    FrameColorRect(g_look.ref, ShortRect(S16(r.left - 2), S16(r.top - 2), S16(r.right + 2), S16(r.bottom + 2)),
                   colour, 2);
}

// How big the sample is drawn in a cell: in its own proportions, its
// longer side at most 64 pixels, never enlarged. The test sheet prints the
// same sample unscaled, so a cell must not squeeze it into the square.
void CellDrawSize(int* width, int* height)
{
    const ShortRect& s = g_look.state.sample;
    const int sw = s.right - s.left, sh = s.bottom - s.top;
    const int longer = std::max(sw, sh);
    // An empty sample hands on its size as it is, and DrawCell then draws nothing. A sample of 128
    // by 96 has 128 as its longer side and is drawn 64 by 48.
    if (sw <= 0 || sh <= 0 || longer <= kPrintLookCellSize) {
        *width = sw;
        *height = sh;
        return;
    }
    *width = std::max(1, sw * kPrintLookCellSize / longer);
    *height = std::max(1, sh * kPrintLookCellSize / longer);
}

void DrawCell(int cell)
{
    const PreviewCellImage* sheet = GetPreviewCellImage();
    if (sheet == nullptr)
        return;
    int width = 0, height = 0;
    CellDrawSize(&width, &height);
    if (width <= 0 || height <= 0)
        return;
    // Four bytes for each pixel, at the size drawn and not the size of the sample.
    HGLOBAL pixels = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(width) * height * 4);
    // Without memory for its pixels the cell stays empty.
    if (pixels == nullptr)
        return;
    const ShortRect r = CellRect(cell);
    if (ReadVariationCell(pixels, ShortRect(0, 0, S16(width), S16(height)), cell) == 0)
        DisplayPreviewPixels(GetDialogWindow(g_look.ref), sheet->image.planes[0], pixels, width, height, r.left, r.top,
                             ShortRect(0, 0, 6000, 6000));
    GlobalFree(pixels);
    // Drawn around the pixels themselves, not the cell square, and also when reading the variation
    // failed.
    FrameColorRect(g_look.ref, ShortRect(S16(r.left - 1), S16(r.top - 1), S16(r.left + width), S16(r.top + height)),
                   kCellFrame, 1);
}

void PaintGrid(ShortRect rect)
{
    // The grid is left alone during a drag; OnPreviewUp clears the flag before it asks for the
    // repaint with the new cells.
    if (g_look.state.dragging)
        return;
    BeginDialogDrawing(g_look.ref);
    EraseToFaceColor(g_look.ref, rect.left, rect.top, rect.right, rect.bottom);
    if (g_look.state.cellsBuilt)
        for (int cell = 0; cell < kCells; ++cell)
            DrawCell(cell);
    // Neighbouring outlines share the gaps between the cells: the chosen one
    // goes last, so that none of the grey ones covers a side of it.
    for (int cell = 0; cell < kCells; ++cell)
        if (cell + 1 != g_look.state.chosenCell)
            OutlineCell(cell, kOtherOutline);
    if (g_look.state.chosenCell >= 1 && g_look.state.chosenCell <= kCells)
        OutlineCell(g_look.state.chosenCell - 1, kChosenOutline);
    EndDialogDrawing(g_look.ref);
}

void PaintPreview(ShortRect rect)
{
    BeginDialogDrawing(g_look.ref);
    EraseToFaceColor(g_look.ref, rect.left, rect.top, rect.right, rect.bottom);
    const ShortRect& image = g_look.state.imageRect;
    if (g_look.previewPixels != nullptr)
        DisplayPreviewPixels(GetDialogWindow(g_look.ref), g_look.plane, g_look.previewPixels, image.right - image.left,
                             image.bottom - image.top, image.left, image.top, ShortRect(0, 0, 6000, 6000));
    // With neither cells nor preview pixels there is nothing to sample, so no frame is shown. The
    // frame is painted at its settled place; the moving outline belongs to InvertFrame.
    if (g_look.state.cellsBuilt || g_look.previewPixels != nullptr) {
        SetDrawMode(g_look.ref, 0);
        const ShortRect& f = g_look.state.sampleFrame;
        FrameColorRect(g_look.ref, ShortRect(f.left, f.top, S16(f.right - 1), S16(f.bottom - 1)), kSampleOutline, 2);
    }
    EndDialogDrawing(g_look.ref);
}

void RedrawItem(int16_t id)
{
    ShortRect rect;
    HWND dialog = GetDialogWindow(g_look.ref);
    if (dialog == nullptr || GetDialogItemRect(g_look.ref, id, &rect) == 0)
        return;
    // The margin takes in outlines that reach past the item's edge. The paint handlers erase for
    // themselves, so no background erase is asked for.
    const RECT area{rect.left - 4, rect.top - 4, rect.right + 4, rect.bottom + 4};
    InvalidateRect(dialog, &area, FALSE);
}

// The frame outline drawn by inverting, so that drawing it twice removes it.
void InvertFrame(const ShortRect& frame)
{
    BeginDialogDrawing(g_look.ref);
    SetDrawMode(g_look.ref, kDrawModeInvert);
    SelectStockBrush(g_look.ref, 0);
    SelectStockPen(g_look.ref, 1);
    DrawPenRectangle(g_look.ref, frame.left, frame.top, frame.right, frame.bottom);
    // A second rectangle one pixel further in makes the outline two pixels wide.
    DrawPenRectangle(g_look.ref, S16(frame.left + 1), S16(frame.top + 1), S16(frame.right - 1), S16(frame.bottom - 1));
    // Ordinary drawing is put back before the drawing ends, so that later output is not inverted.
    SetDrawMode(g_look.ref, 0);
    EndDialogDrawing(g_look.ref);
}

int CellAt(ShortPoint point)
{
    for (int cell = 0; cell < kCells; ++cell)
        if (CellRect(cell).ContainsPoint(point))
            return cell;
    // The gaps between the squares belong to no cell.
    return -1;
}

void ChooseCell(int cell)
{
    // Accepts the -1 of CellAt, so a click in a gap keeps the choice.
    if (cell < 0 || cell + 1 == g_look.state.chosenCell)
        return;
    const int old = g_look.state.chosenCell - 1;
    g_look.state.chosenCell = cell + 1;
    BeginDialogDrawing(g_look.ref);
    // The old outline turns grey before the new one is drawn: neighbours share the pixels between
    // them, and in the other order grey would cover a side of the chosen cell.
    OutlineCell(old, kOtherOutline);
    OutlineCell(cell, kChosenOutline);
    EndDialogDrawing(g_look.ref);
    SetLabel();
}

void StoreLook()
{
    OutputSettings& out = *GetOutputSettings();
    // chosenCell 2 is cell 1, in column 1 of the top row, and stores sharpening 1 and tone 3.
    const int cell = g_look.state.chosenCell - 1;
    out.printLookChosen = 1;
    out.printSharpenLevel = static_cast<int16_t>(cell % kColumns);
    out.printToneLevel = static_cast<int16_t>(ToneOfRow(cell / kColumns));
}

void OnLookOk()
{
    StoreLook();
    FreeLookPixels();
    CloseDialogRecord(g_look.ref);
}

void OnLookCancel()
{
    // Nothing is stored here, but the values a test sheet has put into the settings stay there.
    FreeLookPixels();
    CloseDialogRecord(g_look.ref);
}

void OnGridClick(uint32_t, ShortPoint point) { ChooseCell(CellAt(point)); }

void OnGridDoubleClick(uint32_t, ShortPoint point)
{
    const int cell = CellAt(point);
    // A double click in a gap must not confirm the cell chosen earlier.
    if (cell < 0)
        return;
    ChooseCell(cell);
    // Confirmed as by the OK button.
    if (DialogRecord* record = GetDialogRecord(g_look.ref))
        record->result = IDOK;
    OnLookOk();
}

void OnPreviewDown(uint32_t, ShortPoint point)
{
    if (!g_look.state.sampleFrame.ContainsPoint(point))
        return;
    g_look.state.dragging = true;
    g_look.lastPoint = point;
    // The drag works on a copy, so sampleFrame keeps the starting place until the button is
    // released. The outline drawn here is the first of a pair: each InvertFrame that shows it
    // needs another with the same rectangle to remove it.
    g_look.dragFrame = g_look.state.sampleFrame;
    InvertFrame(g_look.dragFrame);
}

void OnPreviewMove(uint32_t, ShortPoint point)
{
    if (!g_look.state.dragging)
        return;
    // Worked out from the starting frame and the whole distance since the press, not step by step.
    // A pointer that runs past the edge and comes back therefore finds the frame in its old place
    // under it.
    const ShortRect moved = vl::output::MoveSampleFrame(g_look.state.sampleFrame, point.x - g_look.lastPoint.x,
                                                        point.y - g_look.lastPoint.y, g_look.state.imageRect);
    if (moved.Equals(g_look.dragFrame))
        return;
    // The old outline has to be removed before dragFrame changes, since only the same rectangle
    // inverts it away.
    InvertFrame(g_look.dragFrame);
    g_look.dragFrame = moved;
    InvertFrame(g_look.dragFrame);
}

void OnPreviewUp(uint32_t, ShortPoint point)
{
    if (!g_look.state.dragging)
        return;
    OnPreviewMove(0, point);
    // Removes the last outline while dragFrame still holds its place.
    InvertFrame(g_look.dragFrame);
    g_look.state.dragging = false;
    // A frame put back where it was keeps its sample, which saves building the cells again.
    if (g_look.dragFrame.Equals(g_look.state.sampleFrame))
        return;
    g_look.state.sampleFrame = g_look.dragFrame;
    g_look.state.sample = vl::output::SampleOfFrame(g_look.state.sampleFrame, g_look.state.imageRect,
                                                    g_look.image->width, g_look.image->height);
    // The cells must be built from the new sample before the grid is repainted, as PaintGrid only
    // reads what is there.
    BuildCells();
    RedrawItem(kPrintLookGrid);
    RedrawItem(kPrintLookPreview);
}

void OnTestSheet()
{
    OutputSettings& out = *GetOutputSettings();
    // The sheet prints with no look stored and one copy. The cell chosen in the dialog is kept in
    // g_look, so OK afterwards still stores it.
    out.printLookChosen = 0;
    out.printSharpenLevel = 0;
    out.printToneLevel = 0;
    out.copiesValue = 1;
    if (GetPreviewCellImage() == nullptr)
        return;
    PrintVariationSheet();
    // The print dialog had the focus; this dialog is still up.
    FocusDialogWindow(g_look.ref);
}

// The steps depend on each other: the layout gives the frame, the frame gives the sample, and the
// sample is needed to build the cells.
void BindLookItems()
{
    const WindowRef ref = g_look.ref;
    BindPushButton(ref, IDOK, OnLookOk);
    BindPushButton(ref, IDCANCEL, OnLookCancel);
    BindPushButton(ref, kPrintLookTestSheet, OnTestSheet);
    BindStaticText(ref, kPrintLookLabel, "", 0, 0);
    BindUserItem(ref, kPrintLookGrid, nullptr, PaintGrid, nullptr, OnGridClick, OnGridDoubleClick, nullptr);
    BindUserItem(ref, kPrintLookPreview, nullptr, PaintPreview, OnPreviewUp, OnPreviewDown, nullptr, OnPreviewMove);
    // The dialog draws both items itself; their placeholder controls would
    // paint over it.
    for (int16_t id : {kPrintLookGrid, kPrintLookPreview})
        ShowWindow(GetDlgItem(GetDialogWindow(ref), id), SW_HIDE);

    PrintLookState& state = g_look.state;
    ShortRect previewItem(234, 0, 362, 128);
    GetDialogItemRect(ref, kPrintLookPreview, &previewItem);
    const ImageDescriptorRecord& image = *g_look.image;
    // The plane's own resolution counts first, and the image's only when the plane has none.
    const int resolution = g_look.plane.xResolution != 0 ? g_look.plane.xResolution : image.xResolution;
    vl::output::LayOutPrintLookPreview(previewItem, image.width, image.height, resolution,
                                       &state.previewRect, &state.imageRect, &state.sampleFrame);
    state.sample = vl::output::SampleOfFrame(state.sampleFrame, state.imageRect, image.width, image.height);
    BuildCells();
    // The preview is read only once the cells exist, and at exactly the size of imageRect, so
    // PaintPreview can show it without scaling.
    if (state.cellsBuilt)
        g_look.previewPixels = ReadPreviewPixels(
            &g_look.plane, ShortRect(0, 0, image.width, image.height),
            ShortRect(0, 0, S16(state.imageRect.right - state.imageRect.left),
                      S16(state.imageRect.bottom - state.imageRect.top)),
            1);

    GetDialogItemRect(ref, kPrintLookGrid, &g_look.gridItem);
    const ShortRect& grid = g_look.gridItem;
    // The gap after the last column and row is not part of the grid's size.
    const int gridWidth = kColumns * kPrintLookCellPitch - 4, gridHeight = kRows * kPrintLookCellPitch - 4;
    // An item smaller than the grid gets the grid at its left and top edge, not at a negative
    // offset.
    const int left = grid.left + std::max(0, (grid.right - grid.left - gridWidth) / 2);
    const int top = grid.top + std::max(0, (grid.bottom - grid.top - gridHeight) / 2);
    for (int cell = 0; cell < kCells; ++cell)
        state.cellOrigin[cell] = ShortPoint(S16(left + (cell % kColumns) * kPrintLookCellPitch),
                                            S16(top + (cell / kColumns) * kPrintLookCellPitch));
    SetLabel();
}

// Fits the dialog to the call table's entry, which returns nothing; the dialog's result is
// dropped.
void RunPrintLookCall(ImageDescriptorRecord* image) { RunPrintLookDialogFor(image); }

} // namespace

void vl::output::LayOutPrintLookPreview(const ShortRect& item, int imageWidth, int imageHeight, int resolution,
                                        ShortRect* previewRect, ShortRect* imageRect, ShortRect* frame)
{
    // For the item (234, 0, 362, 128) and a picture of 3000 by 2000 at 300, the picture is fitted
    // to 128 by 85 at (234, 21). The frame's side is 128 * 128 / 3000 = 5, which centres it at
    // (295, 61, 300, 66).
    const int itemW = item.right - item.left, itemH = item.bottom - item.top;
    const int w = std::min(itemW, kPrintLookPreviewSide), h = std::min(itemH, kPrintLookPreviewSide);
    const int px = item.left + (itemW - w) / 2, py = item.top + (itemH - h) / 2;
    *previewRect = ShortRect(S16(px), S16(py), S16(px + w), S16(py + h));
    // Keeps the divisions below from dividing by zero.
    imageWidth = std::max(1, imageWidth);
    imageHeight = std::max(1, imageHeight);
    // Fitted keeping the aspect ratio, centred.
    int iw = w, ih = h;
    // Compares the proportions by multiplying crosswise in 64 bits, so nothing is rounded and
    // large pictures do not overflow. The wider picture takes the full width, the other the full
    // height.
    if (static_cast<int64_t>(imageWidth) * h > static_cast<int64_t>(imageHeight) * w)
        ih = std::max(1, static_cast<int>(static_cast<int64_t>(imageHeight) * w / imageWidth));
    else
        iw = std::max(1, static_cast<int>(static_cast<int64_t>(imageWidth) * h / imageHeight));
    const int ix = px + (w - iw) / 2, iy = py + (h - ih) / 2;
    *imageRect = ShortRect(S16(ix), S16(iy), S16(ix + iw), S16(iy + ih));
    // One inch of the image at most 128 pixels; a small image is sampled
    // whole.
    const int larger = std::max(imageWidth, imageHeight);
    const int extent = std::max(iw, ih);
    int side = larger <= kPrintLookPreviewSide
                   ? extent
                   : static_cast<int>(static_cast<int64_t>(extent) *
                                      std::min(std::max(resolution, 1), kPrintLookPreviewSide) / larger);
    // A very large picture would round the frame down to nothing; one pixel keeps it visible and
    // able to be dragged.
    side = std::max(side, 1);
    // In a long, narrow picture the side can exceed the shorter edge, so each direction is limited
    // by itself.
    const int fw = std::min(side, iw), fh = std::min(side, ih);
    const int fx = ix + (iw - fw) / 2, fy = iy + (ih - fh) / 2;
    *frame = ShortRect(S16(fx), S16(fy), S16(fx + fw), S16(fy + fh));
}

ShortRect vl::output::SampleOfFrame(const ShortRect& frame, const ShortRect& imageRect, int imageWidth,
                                    int imageHeight)
{
    // Scales preview pixels up to image pixels, rounding down. With the picture of 3000 by 2000
    // shown at (234, 21, 362, 106), the frame (295, 61, 300, 66) gives the sample (1429, 941,
    // 1546, 1058). A frame over the whole preview gives the whole image, since the right and
    // bottom edges are mapped like the others.
    const int rw = std::max(1, imageRect.right - imageRect.left), rh = std::max(1, imageRect.bottom - imageRect.top);
    auto mapX = [&](int x) {
        return std::clamp(static_cast<int>(static_cast<int64_t>(x - imageRect.left) * imageWidth / rw), 0, imageWidth);
    };
    auto mapY = [&](int y) {
        return std::clamp(static_cast<int>(static_cast<int64_t>(y - imageRect.top) * imageHeight / rh), 0,
                          imageHeight);
    };
    return ShortRect(S16(mapX(frame.left)), S16(mapY(frame.top)), S16(mapX(frame.right)), S16(mapY(frame.bottom)));
}

ShortRect vl::output::MoveSampleFrame(const ShortRect& frame, int dx, int dy, const ShortRect& imageRect)
{
    // The size never changes, only the place. A frame 5 wide at 295 in a picture ending at 362
    // stops at 357 when moved by 100. The max keeps the limits in order for std::clamp when the
    // frame is larger than the picture.
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    const int x = std::clamp(frame.left + dx, static_cast<int>(imageRect.left), std::max<int>(imageRect.left, imageRect.right - w));
    const int y = std::clamp(frame.top + dy, static_cast<int>(imageRect.top), std::max<int>(imageRect.top, imageRect.bottom - h));
    return ShortRect(S16(x), S16(y), S16(x + w), S16(y + h));
}

// Refers to the live state, which stays readable after the dialog ends, until the next run resets
// it.
const PrintLookState& vl::output::GetPrintLookState() { return g_look.state; }

int RunPrintLookDialogFor(ImageDescriptorRecord* image)
{
    if (image == nullptr || image->width <= 0 || image->height <= 0)
        return 0;
    const OutputSettings& out = *GetOutputSettings();
    g_look = LookDialog{};
    // A floating selection prints merged in where it lies, text objects
    // print over the picture; the preview, the variations and the test
    // sheet show both the same way, from a copy with them in its pixels.
    g_look.merged = CopyAsPrinted(image);
    // Without the copy the dialog falls back to the caller's image. Only the copy is owned here
    // and freed at the end.
    g_look.image = g_look.merged != nullptr ? g_look.merged : image;
    g_look.plane = g_look.image->planes[0];
    // The reverse of ToneOfRow; levels other than 3 and 1 open on the bottom row. Tone 1 with
    // sharpening 2 gives 2 + 3 * 1 + 1, so cell 6 is chosen.
    const int row = out.printToneLevel == 3 ? 0 : out.printToneLevel == 1 ? 1 : 2;
    g_look.state.chosenCell = std::clamp<int>(out.printSharpenLevel, 0, 2) + 3 * row + 1;
    const int result = RunKitDialog(&g_look.ref, kPrintLookTemplate, BindLookItems);
    // Covers a dialog that ended without OK or Cancel, for example one that could not be opened.
    FreeLookPixels();
    if (g_look.merged != nullptr)
        FreeImage(g_look.merged);
    g_look.merged = nullptr;
    // Clears the pointer because it may refer to the copy just freed.
    g_look.image = nullptr;
    return result;
}

void InstallPrintLookCalls()
{
    PrintingCalls calls;
    calls.runPrintLookDialog = &RunPrintLookCall;
    SetPrintingCalls(&calls);
}
