// A print engine for the catalog's print commands: it installs the print
// calls and records what a job asked of them (pages, images, boxes, labels,
// progress) on a page of the size the test sets.
#pragma once

#include <string>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/tmm/Tmm.h"
#include "model/PrintingCalls.h"
#include "services/ProgressWindow.h"

namespace catalog_print_test {

// Records a print job instead of printing it: the constructor installs a table of print calls, and
// those calls leave their trace in public fields that a test reads afterwards. The calls find the
// object through the shared Current() pointer, so one instance may live at a time. Set the page
// size and the answers before the job starts, since preparePrintLayout copies the page into the
// request. The bandCurrent flag carries the page state from call to call and decides when the page
// count grows.
struct FakePrinter {
    // The page: device pixels at `dpi`.
    int dpi = 72;
    // Both sizes are narrowed to int16_t for the request, so keep them at or below 32767.
    int pageWidth = 612;
    int pageHeight = 792;
    int answerPrepare = 1;
    int cancelAtUpdate = -1; // the update that answers 0 (1-based)

    int prepares = 0;
    int kind = 0;
    int destination = -1;
    std::string documentName;
    int pages = 0;
    bool bandCurrent = false;
    std::vector<RECT> boxes;
    std::vector<std::string> labels;
    std::vector<RECT> thumbnails;
    // Bitmap resources of the library: id, corner and divisor.
    struct Bitmap {
        int id, x, y, divisor;
        bool operator==(const Bitmap&) const = default;
    };
    std::vector<Bitmap> bitmaps;
    std::vector<int> imageFirstOnPage;
    std::vector<int> progressAtImage; // the window's percentage as each image prints
    // Pointers as the job passed them, not owned; they may outlast the images they point to.
    // firstPixels holds copies made during the call.
    std::vector<ImageDescriptorRecord*> images;
    std::vector<std::vector<uint8_t>> firstPixels;
    int updates = 0;
    int ended = -1; // the abort flag EndPrintJob got

    static FakePrinter*& Current()
    {
        static FakePrinter* current = nullptr;
        return current;
    }

    FakePrinter()
    {
        Current() = this;
        PrintingCalls calls;
        calls.preparePrintLayout = [](PrintRequest* request, int kind, const void*, ImageDescriptorRecord*,
                                      int destination) {
            FakePrinter& p = *Current();
            ++p.prepares;
            p.kind = kind;
            p.destination = destination;
            p.documentName = request->documentName.Text() != nullptr ? request->documentName.Text() : "";
            // A refused prepare is still counted and its arguments recorded, but the request and
            // the page count stay as they were.
            if (!p.answerPrepare)
                return 0;
            request->printerDpiX = request->printerDpiY = static_cast<int16_t>(p.dpi);
            request->pageWidthPixels = static_cast<int16_t>(p.pageWidth);
            request->pageHeightPixels = static_cast<int16_t>(p.pageHeight);
            request->bandRect = ShortRect(0, 0, static_cast<int16_t>(p.pageWidth), static_cast<int16_t>(p.pageHeight));
            p.pages = 1;
            p.bandCurrent = true;
            return 1;
        };
        calls.getNextPrintBand = [](PrintRequest* request) {
            FakePrinter& p = *Current();
            // Right after prepare the first page is still current, so the first call ends it and
            // answers 0; the next one opens page 2 and answers 1.
            if (p.bandCurrent) {
                p.bandCurrent = false;
                request->bandRect = ShortRect();
                return 0;
            }
            ++p.pages;
            p.bandCurrent = true;
            request->bandRect = ShortRect(0, 0, static_cast<int16_t>(p.pageWidth), static_cast<int16_t>(p.pageHeight));
            return 1;
        };
        calls.endPrintPage = [] { Current()->bandCurrent = false; };
        calls.updatePrintProgress = [](int) {
            FakePrinter& p = *Current();
            ++p.updates;
            // Once the count is reached the answer stays 0: with cancelAtUpdate 3, updates 1 and 2
            // answer 1, and 3 and later answer 0.
            return p.cancelAtUpdate > 0 && p.updates >= p.cancelAtUpdate ? 0 : 1;
        };
        calls.printImage = [](ImageDescriptorRecord* image, int firstOnPage) -> int16_t {
            FakePrinter& p = *Current();
            // A current band takes the image without a new page. After prepare, two images with
            // firstOnPage 0 leave pages at 1 and then 2.
            if (!firstOnPage && !p.bandCurrent)
                ++p.pages;
            p.bandCurrent = false;
            p.imageFirstOnPage.push_back(firstOnPage);
            p.progressAtImage.push_back(OverallProgressPercent(0));
            p.images.push_back(image);
            // The top-left pixel, to tell the pages apart.
            std::vector<uint8_t> pixel(3, 0);
            // If the selection fails, the recorded pixel stays 0, 0, 0.
            if (TmmSelectImage(image->planes[0].tmmImage) >= 0)
                TmmGetPixelRect(pixel.data(), 0, 0, 1, 1, image->depth == 24 ? 0x07 : 0x01);
            p.firstPixels.push_back(pixel);
            return 1;
        };
        calls.printFilledBox = [](const RECT* points) { Current()->boxes.push_back(*points); };
        calls.printTextInBox = [](const char* text, const RECT*, int, int) { Current()->labels.push_back(text); };
        calls.printThumbnail = [](const PrintThumbnailRecord*, const RECT* points) -> int16_t {
            Current()->thumbnails.push_back(*points);
            return 0;
        };
        calls.printBitmapResource = [](int id, int x, int y, int divisor) {
            Current()->bitmaps.push_back({id, x, y, divisor});
        };
        calls.endPrintJob = [](int abort) { Current()->ended = abort; };
        SetPrintingCalls(nullptr);
        SetPrintingCalls(&calls);
    }
    ~FakePrinter()
    {
        SetPrintingCalls(nullptr);
        Current() = nullptr;
    }
    // A copy's destructor would remove the calls and clear Current() while the first object is
    // still in use.
    FakePrinter(const FakePrinter&) = delete;
    FakePrinter& operator=(const FakePrinter&) = delete;
};

} // namespace catalog_print_test
