/*
 * Lays out, draws, sorts and searches a grid of thumbnails in three view formats, and hands
 * selected entries to other windows or to a slide show. The format decides the cell sizes through
 * ApplyFormatSizes and also steers layout and drawing. Dragging out takes two steps that share
 * handOver_: TrackDragOut prepares it and sets pendingDelivery_, then DeliverSelection reads the
 * drop kind and target from it and works through the entries. Where entries are added, the arrays
 * are rebuilt first, then the layout, then the view is redrawn.
 */
#include "catalog/ThumbnailGrid.h"

#include <algorithm>
#include <strings.h>
#include <string>
#include <vector>

#include "catalog/CatalogContent.h"
#include "catalog/CatalogContentBase.h"
#include "catalog/CollectionDialogs.h"
#include "catalog/FindDialog.h"
#include "catalog/SlideShowOptions.h"
#include "imagedoc/JournalDocument.h"
#include "imaging/image/ImageRegistry.h"
#include "model/DragRecord.h"
#include "model/ImagingAppServices.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"
#include "model/MediaFile.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Clock.h"
#include "services/FeedbackDrawing.h"

namespace {

struct FormatSizes {
    int16_t cell;
    int16_t box;
    int16_t columnGap;
    int16_t rowGap;
    int32_t name;
};

// Indexed directly by the view format, so the rows must stay in the order of the format constants:
// big, small, list. The wide column gap of the list row leaves room for the name beside the
// picture.
constexpr FormatSizes kFormats[] = {
    {153, 96, 8, 8, 1},
    {68, 64, 8, 8, 0},
    {36, 32, 128, 4, 0},
};

// Limits a coordinate to the 16-bit range instead of letting it wrap: 40000 becomes 32767, not a
// negative number.
int16_t Narrow(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

// Turns every unknown number, such as a stray registry value, into the big format. The result is
// therefore a valid index into kFormats.
int32_t KnownFormat(int32_t format)
{
    return format == kGridFormatSmall || format == kGridFormatList ? format : kGridFormatBig;
}

// The catalog texts of the entries while a sort by catalog text runs.
std::vector<std::string>* g_sortTexts = nullptr;

// The sort function receives only the list and two entry indexes, so the texts reach it through
// g_sortTexts. An index outside the texts compares as empty, and equal texts answer 0.
int TextPrecedes(ThumbnailListBase*, int entry, int placed)
{
    if (g_sortTexts == nullptr)
        return 0;
    const auto& texts = *g_sortTexts;
    const char* a = entry >= 0 && entry < static_cast<int>(texts.size()) ? texts[entry].c_str() : "";
    const char* b = placed >= 0 && placed < static_cast<int>(texts.size()) ? texts[placed].c_str() : "";
    return strcasecmp(a, b) < 0 ? 1 : 0;
}

} // namespace

int32_t ReadGridViewFormat()
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return kGridFormatBig;
    return KnownFormat(static_cast<int32_t>(app->GetProfileInt(kCollectionSection, kViewFormatEntry, 0)));
}

void WriteGridViewFormat(int32_t format)
{
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileInt(kCollectionSection, kViewFormatEntry, format);
}

ThumbnailGrid::ThumbnailGrid()
{
    // -1 is the place before the first entry; FindNextMatch advances before it tests, so a new
    // search begins at position 0.
    findPosition_ = -1;
    format_ = ReadGridViewFormat();
    ApplyFormatSizes();
}

ThumbnailGrid::~ThumbnailGrid() = default;

void ThumbnailGrid::Reset()
{
    findPosition_ = -1;
    format_ = ReadGridViewFormat();
    CollectionListCore::Reset();
}

void ThumbnailGrid::ApplyFormatSizes()
{
    const FormatSizes& sizes = kFormats[KnownFormat(format_)];
    cellWidth_ = cellHeight_ = sizes.cell;
    thumbnailWidth_ = thumbnailHeight_ = sizes.box;
    columnGap_ = sizes.columnGap;
    rowGap_ = sizes.rowGap;
    numberFlag_ = 0;
    nameFlag_ = sizes.name;
    small_ = format_ == kGridFormatBig ? 0 : 1;
    highlight_ = kGridHighlightColour;
}

// Both arguments are ignored, because in this grid the sizes and the highlight colour follow from
// format_ alone.
void ThumbnailGrid::SetDisplayOptions(int32_t, COLORREF) { ApplyFormatSizes(); }

void ThumbnailGrid::SetViewFormat(int32_t format)
{
    // format_ must be set before SetDisplayOptions, which derives the sizes from it, and the
    // layout comes last because it uses those sizes.
    format_ = KnownFormat(format);
    WriteGridViewFormat(format_);
    SetDisplayOptions(small_, highlight_);
    RefreshLayout();
}

int16_t ThumbnailGrid::CellShift() const
{
    return format_ == kGridFormatList ? static_cast<int16_t>(columnGap_ - 4) : 0;
}

int ThumbnailGrid::GetCellRect(int entry, ShortRect* rect) { return CollectionListCore::GetCellRect(entry, rect); }

int ThumbnailGrid::LayoutGrid(int16_t* width, int16_t* height, int flag)
{
    if (format_ != kGridFormatList)
        return CollectionListCore::LayoutGrid(width, height, flag);
    // One column whatever the width.
    const int count = GetEntryCount();
    const int h = height != nullptr ? *height : 0;
    // A row takes its cell plus one gap, with one more gap at the top. A height of 200 with
    // 36-pixel cells and gaps of 4 gives (200 - 4) / 40 = 4 rows. At least one row is kept, also
    // when the height is null or too small.
    int visible = std::max(1, (h - rowGap_) / (cellHeight_ + rowGap_));
    const int total = std::max(1, count);
    visible = std::min(visible, total);
    columns_ = 1;
    visibleRows_ = Narrow(visible);
    totalRows_ = Narrow(total);
    // Pulls the scroll position back when the list has shrunk or the window has grown: with 10
    // entries and 4 visible rows the first row is at most 6.
    firstRow_ = std::clamp<int32_t>(firstRow_, 0, std::max(0, total - visible));
    firstRowBelow_ = firstRow_ + visibleRows_;
    // The height is also a result: it shrinks to whole rows, so 200 comes back as 4 + 40 x 4 =
    // 164.
    if (height != nullptr)
        *height = Narrow(rowGap_ + (cellHeight_ + rowGap_) * visible);
    UpdateScrollBar();
    // 1 means that all entries fit without scrolling.
    return visible == total ? 1 : 0;
}

// ---- Drawing ---------------------------------------------------------------------

void ThumbnailGrid::DrawAlignedLabel(const char* text, const ShortRect& rect, int)
{
    DrawLabelText(text, rect);
}

void ThumbnailGrid::DrawCellFrame(int entry, const ShortRect& cell)
{
    if (format_ == kGridFormatSmall)
        return;
    char name[256] = {};
    GetEntryLabel(entry, name, sizeof name);
    // The big format draws the card first and then the name over its lower edge, in a strip 14
    // pixels high and 8 pixels in from each side.
    if (format_ == kGridFormatBig) {
        DrawCardPicture(cell);
        DrawAlignedLabel(name, ShortRect(Narrow(cell.left + 8), Narrow(cell.bottom - 19), Narrow(cell.right - 8),
                                         Narrow(cell.bottom - 5)),
                         1);
        return;
    }
    const ShortRect band(Narrow(cell.right + 16), Narrow(cell.top + 10), Narrow(cell.right + 144),
                         Narrow(cell.top + 32));
    DrawAlignedLabel(name, band, 0);
    // Only a CatalogContent can supply a first line of text; with other content the list row ends
    // after the name.
    auto* catalog = dynamic_cast<CatalogContent*>(content_);
    if (catalog == nullptr)
        return;
    DynString line;
    catalog->GetFirstLine(entry, line);
    // The text starts 8 pixels after the 128-pixel name band and runs to the window's edge. In a
    // narrow window the maximum makes the band empty instead of putting its right edge left of its
    // left one.
    const ShortRect textBand(Narrow(band.left + 136), band.top,
                             std::max<int16_t>(Narrow(band.left + 136), display_.clientRect.right), band.bottom);
    DrawAlignedLabel(line.Text() != nullptr ? line.Text() : "", textBand, 0);
}

void ThumbnailGrid::DrawSelectionFrame(int entry, const ShortRect& cell)
{
    // The frame is drawn for unselected entries too: in the backdrop colour it wipes out the
    // highlight of an entry that has just lost its selection.
    const COLORREF colour =
        IsEntrySelected(static_cast<int16_t>(entry)) ? kGridHighlightColour : kGridBackdropColour;
    DrawColorFrame(&display_, Narrow(cell.left - 3), Narrow(cell.top - 3), Narrow(cell.right + 3),
                   Narrow(cell.bottom + 3), GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

ShortRect ThumbnailGrid::CentreImageBox(const ShortRect& cell) const
{
    // The box is 96 pixels square like the thumbnail size of this format, and (153 - 96) / 2 = 28
    // centres it across the cell.
    if (format_ == kGridFormatBig)
        return ShortRect(Narrow(cell.left + 28), Narrow(cell.top + 29), Narrow(cell.left + 124),
                         Narrow(cell.top + 125));
    if (format_ == kGridFormatList) {
        // Centred in height only and flush with the left edge. With a 36-pixel cell and a 32-pixel
        // box, a cell top of 10 puts the box at 12 to 44.
        const int top = cell.top + (cell.bottom - cell.top - thumbnailHeight_) / 2;
        return ShortRect(cell.left, Narrow(top), Narrow(cell.left + thumbnailWidth_),
                         Narrow(top + thumbnailHeight_));
    }
    return CollectionListCore::CentreImageBox(cell);
}

void ThumbnailGrid::DrawImageFrame(const ShortRect& covered)
{
    if (format_ != kGridFormatBig)
        CollectionListCore::DrawImageFrame(covered);
}

// ---- Sorting ---------------------------------------------------------------------

void ThumbnailGrid::SortEntries()
{
    if (sortOrder_ != kSortByCatalogText) {
        CollectionListCore::SortEntries();
        return;
    }
    auto* catalog = dynamic_cast<CatalogContentBase*>(content_);
    const int count = GetEntryCount();
    // The texts are fetched once before sorting, so a comparison does not have to read the catalog
    // again. Without a catalog they all stay empty and no entry precedes another.
    std::vector<std::string> texts(static_cast<size_t>(count));
    if (catalog != nullptr) {
        for (int i = 0; i < count; ++i) {
            DynString text;
            catalog->GetItemText(i, text);
            texts[i] = text.Text() != nullptr ? text.Text() : "";
        }
    }
    // The pointer refers to a local vector, so it is set just for the sort and cleared before the
    // vector goes away.
    g_sortTexts = &texts;
    SortWithFunction(TextPrecedes);
    g_sortTexts = nullptr;
}

void ThumbnailGrid::SortByCatalogText()
{
    // SortEntries chooses its method by sortOrder_, so the order has to be set first.
    sortOrder_ = kSortByCatalogText;
    SortEntries();
    InvalidateView();
}

// ---- Find -------------------------------------------------------------------------

void ThumbnailGrid::SetQuery(const CollectionQuery& query)
{
    CopyCollectionQuery(query_, query);
    // The text is the grid's own copy, so the query may go away.
    queryText_ = query.text != nullptr ? *query.text : DynString();
    // Must follow the copy above, so that query_.text refers to the grid's string and not to the
    // caller's.
    query_.text = &queryText_;
}

void ThumbnailGrid::RunFindDialog() { ::RunFindDialog(this); }

int ThumbnailGrid::FindNext()
{
    const int count = GetEntryCount();
    // The walk reads one catalog record per entry from a file kept open.
    auto* catalogContent = dynamic_cast<CatalogContentBase*>(content_);
    // Content without a catalog file leaves this null; the search then runs without holding
    // anything open.
    CatalogFile* catalog = catalogContent != nullptr ? catalogContent->GetCatalogFile() : nullptr;
    if (catalog != nullptr)
        catalog->HoldOpenForReading();
    const int found = FindNextMatch(count);
    if (catalog != nullptr)
        catalog->CloseCatalog(0);
    return found;
}

// Continues from the last hit in display order: after a match at position 2 the next call starts
// at 3. Once the end is reached, findPosition_ stays there, and further calls report nothing found
// until it is reset.
int ThumbnailGrid::FindNextMatch(int count)
{
    for (;;) {
        if (findPosition_ < count)
            ++findPosition_;
        if (findPosition_ >= count) {
            found_ = 0;
            AfxMessageBox(kStringSearchNothingFound);
            return 0;
        }
        const int entry = GetEntryAtPosition(findPosition_);
        if (entry >= 0 && EntryMatchesQuery(entry))
            break;
    }
    found_ = 1;
    const int16_t entry = static_cast<int16_t>(GetEntryAtPosition(findPosition_));
    ClearSelection();
    AddToSelection(entry);
    SetFocusEntry(entry);
    // Positions fill the rows from left to right: position 13 with 5 columns is in row 2. The
    // maximum prevents a division by zero when no columns are set.
    const int row = findPosition_ / std::max<int>(columns_, 1);
    // firstRowBelow_ is the first row no longer visible, hence the >=. A match already in view
    // does not scroll the grid.
    if (row < firstRow_ || row >= firstRowBelow_) {
        ScrollToRow(row);
        InvalidateView();
    }
    return 1;
}

// ---- Application ------------------------------------------------------------------

void ThumbnailGrid::RedrawLabels(int32_t sizeSwitch, COLORREF colour)
{
    sizeSwitch_ = sizeSwitch;
    colour_ = colour;
    SetDisplayOptions(sizeSwitch, colour);
    RefreshLayout();
    InvalidateView();
}

// A picture dragged from an image window becomes an entry of this grid's
// content (a catalog takes it; a folder contact sheet refuses).
int ThumbnailGrid::TakeInternalDrop(DragRecord* drag)
{
    if (drag == nullptr || drag->sourceImage == nullptr || content_ == nullptr)
        return 0;
    const int added = content_->AddDroppedImage(drag->sourceImage);
    if (added) {
        RebuildEntryArrays();
        RefreshLayout();
        InvalidateView();
    }
    return added;
}

// ---- Dragging out -----------------------------------------------------------------

namespace {

// Kinds of entry another window may take.
bool CanBeHandedOver(int32_t kind)
{
    return kind == kEntryKindImage || kind == kEntryKindPhotoPage || kind == kEntryKindMovie ||
           kind == kEntryKindSound;
}

} // namespace

// Describes the selection in handOver_ and returns the kind of its first entry, which stands for
// the whole selection; 0 means nothing is selected. The drop kind and the target are not set here.
int32_t ThumbnailGrid::PrepareHandOver()
{
    handOver_.handedCount = 0;
    handOver_.leftCount = selectedCount_;
    int32_t kind = 0;
    if (content_ != nullptr && selectedCount_ > 0 && selection_ != nullptr)
        kind = content_->GetItemKind(selection_[0]);
    // A journal stands for the picture it edits.
    if (kind == kEntryKindJournal)
        kind = kEntryKindImage;
    handOver_.firstKind = static_cast<int16_t>(kind);
    // A photo page's picture frame takes one picture only.
    const int16_t single = kind == kEntryKindImage && selectedCount_ == 1 ? 1 : 0;
    handOver_.imageFlag = single;
    handOver_.placementFlag = single;
    handOver_.sourceImage = nullptr;
    handOver_.loadedDocument = nullptr;
    handOver_.catalogEntries = 1;
    return kind;
}

int ThumbnailGrid::TrackDragOut(ShortPoint screen)
{
    // Back over its own view the drag has no outside target, so a delivery noted earlier is
    // withdrawn.
    if (IsPointInView(screen)) {
        pendingDelivery_ = 0;
        SetDragPointer(0);
        return 0;
    }
    const int32_t kind = PrepareHandOver();
    ImagingAppServices* services = GetAppServices();
    if (!CanBeHandedOver(kind) || services == nullptr) {
        pendingDelivery_ = 0;
        return 0;
    }
    // The call gets the hand-over record itself, and DeliverSelection later reads dropKind and
    // target from that record.
    pendingDelivery_ = services->DropOnPageOrSheet(POINT{screen.x, screen.y}, &handOver_) != 0 ? 1 : 0;
    return pendingDelivery_;
}

namespace {

// Loads an entry's picture for a target: a slide show takes it fitted into
// 512 x 384 at 72 dots per inch, every other target as the file holds it.
JournalDocument* LoadForTarget(ContactSheetContent* content, int entry, int16_t dropKind)
{
    if (dropKind != kDropOnSlideShow)
        return LoadItemImageDefault(content, entry, kResolutionNormal);
    ImageSizeRequest slideSize;
    slideSize.mode = 1;
    slideSize.resolution = kHandOverSlideResolution;
    slideSize.keepResolution = 1;
    slideSize.width = kHandOverSlideWidth;
    slideSize.height = kHandOverSlideHeight;
    return LoadItemImage(content, entry, kResolutionRequested, &slideSize);
}

} // namespace

// Hands over the selected entries one at a time and stops at the first failure or when the
// progress window reports a cancel. Entries already delivered stay delivered. The loop is left
// only by break, so the progress stage is closed and the reserve freed in each case.
void ThumbnailGrid::DeliverSelection()
{
    if (content_ == nullptr || selectedCount_ <= 0 || selection_ == nullptr)
        return;
    // One more picture must be possible before anything is handed over.
    ImageDescriptorRecord* reserve = AllocateImageDescriptor();
    if (reserve == nullptr)
        return;
    ImagingAppServices* services = GetAppServices();
    const int16_t dropKind = handOver_.dropKind;
    // The target is a grid only when the drop kind says contact sheet, so the kind is tested
    // before the cast.
    auto* targetGrid = dropKind == kDropOnContactSheet ? static_cast<ThumbnailGrid*>(handOver_.target) : nullptr;
    const int count = selectedCount_;
    // The selection as it was: a target in this window could change it.
    std::vector<int16_t> entries(selection_.get(), selection_.get() + count);
    const int16_t depth = PushProgressStage(static_cast<int16_t>(count));
    SetProgressTextById(kStringHandingOverEntries);
    UpdateProgress(kProgressBegin, 0);
    handOver_.handedCount = 0;
    handOver_.leftCount = static_cast<int16_t>(count);
    SlideBuildTimes& times = GetSlideBuildTimes();
    // The times are shared by the whole program, so they are cleared here to make the report cover
    // this delivery alone.
    times = SlideBuildTimes{};
    bool copied = false;
    for (int i = 0; i < count; ++i) {
        SetProgressStageDone(depth, static_cast<int16_t>(i));
        const int entry = entries[static_cast<size_t>(i)];
        // Counted before the attempt, while leftCount drops only after a successful drop. If the
        // third of five pictures fails, handedCount is 3 and leftCount is 3.
        ++handOver_.handedCount;
        if (dropKind == kDropOnContactSheet) {
            // A drop on the grid's own sheet copies nothing, since the entries are already there.
            if (targetGrid != nullptr && targetGrid != this) {
                if (targetGrid->content_ == nullptr || !content_->CopyItemToContent(entry, targetGrid->content_))
                    break;
                copied = true;
            }
        } else {
            // A picture that cannot be loaded has been reported (string 10002).
            const DWORD start = GetTickCount();
            JournalDocument* document = LoadForTarget(content_, entry, dropKind);
            // The unsigned difference stays right when the tick counter wraps: from 4294967290 to
            // 10 it gives 16 ms.
            times.read += GetTickCount() - start;
            if (document == nullptr)
                break;
            handOver_.sourceImage = document->GetImage();
            handOver_.loadedDocument = document;
            const int answer = services != nullptr ? services->PerformDrop(&handOver_) : 0;
            // The record outlives this pass of the loop, so both pointers are cleared before the
            // document they came from is deleted.
            handOver_.sourceImage = nullptr;
            handOver_.loadedDocument = nullptr;
            delete document;
            if (answer == 0)
                break;
            --handOver_.leftCount;
        }
        if (UpdateProgress(kProgressUpdateCancellable, 100) == kStatusAlreadyReported)
            break;
    }
    // The stage closes first, so that this end is the outermost one.
    SetProgressDepth(depth);
    UpdateProgress(kProgressEnd, 0);
    FreeImageDescriptor(reserve);
    // The target is refreshed once after the loop, also when a later copy failed, because the
    // earlier copies are already in its content.
    if (copied) {
        targetGrid->RebuildEntryArrays();
        targetGrid->RefreshLayout();
        targetGrid->InvalidateView();
    }
    if (dropKind == kDropOnSlideShow)
        ReportSlideBuildTimes(count);
}

// ---- Slide show ---------------------------------------------------------------------

int ThumbnailGrid::RunSlideShowOptionsDialog() { return ::RunSlideShowOptionsDialog(); }

int16_t ThumbnailGrid::GetTransitionIndex() const { return GetSlideShowOptions().transitionIndex; }

int32_t ThumbnailGrid::GetTransitionCode() const { return SlideShowTransitionCode(GetTransitionIndex()); }

// An index outside 0 to 9 is ignored. The options are shared, so the change shows in every grid.
void ThumbnailGrid::SetTransitionIndex(int16_t index)
{
    if (index >= 0 && index < kSlideShowTransitionCount)
        GetSlideShowOptions().transitionIndex = index;
}

int16_t ThumbnailGrid::GetAdvanceSeconds() const { return GetSlideShowOptions().seconds; }

int32_t ThumbnailGrid::IsTimedAdvance() const { return GetSlideShowOptions().timedAdvance; }

void ThumbnailGrid::ShowSelectionAsSlideShow()
{
    const int count = GetEntryCount();
    if (content_ == nullptr || count <= 0 || !RunSlideShowOptionsDialog())
        return;
    // Read after the dialog has closed, so that the user's new choice counts.
    const int32_t code = GetTransitionCode();
    std::vector<int> entries;
    // A selection plays in the order in which it is stored; without one, all entries play in
    // display order.
    if (selectedCount_ > 0 && selection_ != nullptr) {
        for (int i = 0; i < selectedCount_; ++i)
            entries.push_back(selection_[i]);
    } else {
        for (int position = 0; position < count; ++position)
            entries.push_back(GetEntryAtPosition(position));
    }
    std::vector<SelectionSlide> slides;
    for (const int entry : entries) {
        // Entries that are not pictures are passed over, so the show may have fewer slides than
        // the selection has entries, or none at all.
        if (entry < 0 || entry >= count || content_->GetItemKind(entry) != kEntryKindImage)
            continue;
        MediaFile* item = content_->GetItem(entry);
        if (item == nullptr)
            continue;
        // With code -1 the draw happens here once per slide, so transitions can differ within one
        // show; any other code applies to all slides.
        slides.push_back(SelectionSlide{item, code == -1 ? DrawSlideShowTransitionCode() : code});
    }
    // The slides live in a local vector, so the player may use the pointer only until it returns.
    if (!slides.empty())
        PlaySelectionSlides(slides.data(), static_cast<int>(slides.size()), GetAdvanceSeconds(), IsTimedAdvance(),
                            GetSlideShowOptions().loop);
}
