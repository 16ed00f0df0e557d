// Printing from a contact sheet: the selected entries as pictures, one
// printed image per page of every selected file, and the sheet itself as a
// grid of thumbnail cells with their labels, page after page. On paper the
// grid is laid out for the page in points, so one pixel of the screen
// layout becomes one point and the page, not the window, decides the
// columns.
#include "catalog/ThumbnailGrid.h"
#include "catalog/ThumbnailListBase.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "catalog/CatalogContent.h"
#include "catalog/ContactSheetContent.h"
#include "imagedoc/JournalDocument.h"
#include "imaging/image/ImageRegistry.h"
#include "model/MediaFile.h"
#include "model/PrintingCalls.h"
#include "services/DynString.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"

namespace {

constexpr int kPrintDestinationFax = 2;
constexpr int kPrintKindPicture = 1;
constexpr int kPrintKindSheet = 6;
constexpr int kLabelPoints = 10;

RECT ToRect(const ShortRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// Rectangles that only share an edge do not meet: a cell whose bottom is 72 and a band whose top
// is 72 give false, so the cell is left to the band above.
bool Meets(const ShortRect& a, const ShortRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void PrintLabel(const char* text, int left, int top, int right, int bottom)
{
    const RECT box{left, top, right, bottom};
    PrintTextInBox(text, &box, 0, kLabelPoints);
}

} // namespace

void ThumbnailListBase::ToPrinterRect(const RECT& rect) { PrintFilledBox(&rect); }

// Small cells carry their labels below the box, from bottom + 1 in steps of 12. Large cells print
// the number inside the box, 13 points above its bottom edge, and the name 14 points lower, at
// bottom + 1. A large cell without a number still skips that line, so names stand at the same
// height either way.
void ThumbnailListBase::PrintCellLabels(int entry, const RECT& cell)
{
    const int left = cell.left + 3, right = cell.right - 3;
    int top = small_ ? cell.bottom + 1 : cell.bottom - 13;
    if (numberFlag_) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", entry + 1);
        PrintLabel(number, left, top, right, top + (small_ ? 12 : 12));
        top += small_ ? 12 : 14;
    } else if (!small_) {
        top += 14;
    }
    if (nameFlag_) {
        char name[256] = {};
        GetEntryLabel(entry, name, sizeof name);
        PrintLabel(name, left, top, right, top + 12);
    }
}

// The labels follow the view format here, and the number and name flags are not consulted. The big
// format prints the name inside the lower edge of the cell; the list format prints it to the
// right, followed by the entry's first line up to x = 612. Other formats print no label.
void ThumbnailGrid::PrintCellLabels(int entry, const RECT& cell)
{
    char name[256] = {};
    GetEntryLabel(entry, name, sizeof name);
    if (GetViewFormat() == kGridFormatBig) {
        PrintLabel(name, cell.left + 3, cell.bottom - 11, cell.right - 3, cell.bottom - 1);
    } else if (GetViewFormat() == kGridFormatList) {
        PrintLabel(name, cell.right + 16, cell.top + 13, cell.right + 144, cell.top + 35);
        if (auto* catalog = dynamic_cast<CatalogContent*>(GetContent())) {
            DynString line;
            catalog->GetFirstLine(entry, line);
            if (line.Text() != nullptr && line.Text()[0] != '\0')
                PrintLabel(line.Text(), cell.right + 152, cell.top + 13, 612, cell.top + 35);
        }
    }
}

void ThumbnailListBase::PrintSelectedEntriesTo(int destination)
{
    ContactSheetContent* content = content_;
    if (content == nullptr || selectedCount_ <= 0)
        return;
    // Held until the job has ended, so each return from here on has to free it.
    ImageDescriptorRecord* reserved = AllocateImageDescriptor();
    if (reserved == nullptr)
        return;
    // The job works on a copy: a change to the selection while pictures load or the progress
    // window runs cannot alter what is printed.
    const std::vector<int16_t> chosen(selection_.get(), selection_.get() + selectedCount_);
    PrintRequest request;
    if (chosen.size() == 1) {
        char name[256] = {};
        GetEntryLabel(chosen[0], name, sizeof name);
        request.documentName = name;
    } else {
        request.documentName = content->GetName();
    }
    if (!PreparePrintLayout(&request, kPrintKindPicture, nullptr, nullptr, destination)) {
        FreeImageDescriptor(reserved);
        return;
    }
    int pages = 0;
    // A missing item, or one that reports no pages, counts as one page. The printing loop below
    // applies the same rule, so the progress total agrees with the steps taken.
    for (int16_t entry : chosen) {
        MediaFile* item = content->GetItem(entry);
        pages += item != nullptr ? std::max(1, item->GetPageCount()) : 1;
    }
    // Each page takes two steps, one after loading and one after printing: files with 1, 1 and 4
    // pages make 6 pages and 12 steps.
    const int16_t level = PushProgressStage(static_cast<int16_t>(2 * pages));
    SetProgressTitleText(
        LoadResourceText(destination == kPrintDestinationFax ? kStringFaxingPictures : kStringPrintingPictures).c_str());
    int failed = 0;
    int part = 0;
    bool firstOnPage = true;
    bool stop = false;
    for (size_t i = 0; i < chosen.size() && !stop; ++i) {
        MediaFile* item = content->GetItem(chosen[i]);
        const int count = item != nullptr ? std::max(1, item->GetPageCount()) : 1;
        for (int page = 0; page < count && !stop; ++page) {
            // The entries count their pages from 0.
            if (count > 1)
                item->SelectPage(page);
            JournalDocument* document = LoadItemImage(content, chosen[i], kResolutionRequested, nullptr);
            // A page that cannot be loaded ends the whole job as failed, and the entries after it
            // are not tried. A cancel also stops the loops but leaves failed at 0.
            if (document == nullptr || document->GetImage() == nullptr) {
                delete document;
                failed = 1;
                stop = true;
                break;
            }
            SetProgressStageDone(level, static_cast<int16_t>(++part));
            PrintImage(document->GetImage(), firstOnPage ? 1 : 0);
            firstOnPage = false;
            delete document;
            SetProgressStageDone(level, static_cast<int16_t>(++part));
            if (UpdatePrintProgress(100) == 0)
                stop = true;
        }
        // The item belongs to the content, so it is put back to its first page. This is reached
        // after a failure or a cancel too, because those leave only the inner loop.
        if (count > 1)
            item->SelectPage(0);
    }
    SetProgressDepth(level);
    EndPrintJob(failed);
    FreeImageDescriptor(reserved);
}

// The paper layout borrows the members that hold the screen layout. Once they are overwritten, the
// only way out is through the block that restores them; a return added in between would leave the
// window with the page's columns and rows.
void ThumbnailListBase::PrintContactSheetTo(int destination)
{
    ContactSheetContent* content = content_;
    const int count = GetEntryCount();
    if (content == nullptr || count <= 0)
        return;
    PrintRequest request;
    request.documentName = content->GetName();
    if (!PreparePrintLayout(&request, kPrintKindSheet, nullptr, nullptr, destination))
        return;

    // The screen layout is kept and put back afterwards.
    const ShortRect savedArea = display_.clientRect;
    const int32_t savedFirst = firstRow_, savedBelow = firstRowBelow_;
    const int16_t savedColumns = columns_, savedVisible = visibleRows_, savedTotal = totalRows_;

    const int dpiX = std::max<int>(1, request.printerDpiX), dpiY = std::max<int>(1, request.printerDpiY);
    // Printer pixels become points: 4800 pixels at 600 dpi are 576 points. The resolution is at
    // least 1 to keep the division valid, and the clamp keeps the result within 16 bits.
    const int pageWidth = std::clamp(request.pageWidthPixels * 72 / dpiX, 1, 32767);
    const int pageHeight = std::clamp(request.pageHeightPixels * 72 / dpiY, 1, 32767);
    display_.clientRect = ShortRect(0, 0, static_cast<int16_t>(pageWidth), static_cast<int16_t>(pageHeight));
    firstRow_ = 0;
    int16_t width = static_cast<int16_t>(pageWidth), height = static_cast<int16_t>(pageHeight);
    LayoutGrid(&width, &height, 0);
    const int rows = std::max<int>(1, visibleRows_);
    const int perPage = std::max(1, columns_ * rows);
    // Rounds up, so a partly filled last page counts: 50 entries at 4 columns by 5 rows are 20 a
    // page, and (50 + 19) / 20 gives 3 pages.
    const int pages = (count + perPage - 1) / perPage;
    firstRow_ = 0;
    firstRowBelow_ = std::min<int32_t>(rows, totalRows_);

    // A cell that crosses a band edge is printed once for each band it meets. These marks count it
    // once, which keeps the percentage from passing 100.
    std::vector<uint8_t> printed(static_cast<size_t>(count), 0);
    int printedCount = 0;
    bool stop = false;
    for (int page = 0; page < pages && !stop; ++page) {
        // The first page uses the band already in the request; later pages have to fetch their
        // first band here.
        if (page > 0 && GetNextPrintBand(&request) < 1)
            break;
        for (;;) {
            const ShortRect& b = request.bandRect;
            const ShortRect band(static_cast<int16_t>(b.left * 72 / dpiX), static_cast<int16_t>(b.top * 72 / dpiY),
                                 static_cast<int16_t>(b.right * 72 / dpiX), static_cast<int16_t>(b.bottom * 72 / dpiY));
            int first = 0, last = -1;
            if (FindPositionsInRect(band, &first, &last)) {
                for (int position = first; position <= last && !stop; ++position) {
                    const int entry = GetEntryAtPosition(position);
                    const ShortRect cell = CellOfPosition(position);
                    if (entry < 0 || entry >= count || !Meets(cell, band))
                        continue;
                    ToPrinterRect(ToRect(cell));
                    RECT box = ToRect(CentreImageBox(cell));
                    content->PrintItem(entry, &box);
                    PrintCellLabels(entry, ToRect(cell));
                    if (!printed[static_cast<size_t>(entry)]) {
                        printed[static_cast<size_t>(entry)] = 1;
                        ++printedCount;
                    }
                    if (UpdatePrintProgress(printedCount * 100 / count) == 0)
                        stop = true;
                }
            }
            if (stop)
                break;
            // An answer of 1 brings another band of the same page, a negative one stops the job,
            // and anything else ends the page.
            const int next = GetNextPrintBand(&request);
            if (next == 1)
                continue;
            if (next < 0)
                stop = true;
            break;
        }
        // Each page starts where the last one ended: with 5 rows a page, the first rows are 0, 5,
        // 10 and so on. The lower limit stops at the total row count.
        firstRow_ += rows;
        firstRowBelow_ = std::min<int32_t>(firstRowBelow_ + rows, totalRows_);
        EndPrintPage();
    }

    display_.clientRect = savedArea;
    firstRow_ = savedFirst;
    firstRowBelow_ = savedBelow;
    columns_ = savedColumns;
    visibleRows_ = savedVisible;
    totalRows_ = savedTotal;
    // The list format's layout sets the window's scroll bar, so the paper's
    // layout left its rows there: the bar takes the window's range, arrows
    // and position again.
    UpdateScrollBar();
    ScrollToRow(savedFirst);
    // Paints that arrived while the paper's layout was in place (the print
    // dialogs closing, the progress window moving) found the paper's cells,
    // not the window's: the whole window is drawn again.
    InvalidateView();
    EndPrintJob(0);
}
