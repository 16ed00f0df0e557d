/*
 * Draws photo pages away from the screen, for printing, contact sheets, batch saves and previews.
 * A render is a separate view that owns its own page, built either from a copy of the current
 * panel's page or from the records of a template file; the text is loaded after the page is
 * attached, and then the whole page is drawn by one Update. The caller deletes the view, and with
 * it the page. Print walks the panels, renders one again when its screen resolution is too low for
 * the printer, and puts each into its cell of the sheet.
 */
#include "templates/PageRender.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/ContactSheetCalls.h"
#include "formats/TemplateFileHeader.h"
#include "formats/save/SaveAsDialog.h"
#include "imaging/image/ImageDescriptor.h"
#include "model/ImageRecordClone.h"
#include "model/MediaFile.h"
#include "model/TextObjectLayer.h"
#include "model/PrintingCalls.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Files.h"
#include "platform/win/Memory.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "templates/TemplateContent.h"
#include "templates/TemplateDatabase.h"
#include "templates/TmplRenderView.h"
#include "tools/TextLayer.h"

namespace {

// Fields of the file header this reads (little-endian).
constexpr int kHeaderDatabaseAt = 146;
// Byte positions in the file header, read through HeaderLong.
constexpr int kHeaderTextCountAt = 210;
constexpr int kHeaderTextAt = 274;
// The most text records a preview accepts; a file that claims more is drawn without text.
constexpr int kPreviewTextLimit = 8;
constexpr int kTextBlockBytes = 8836;
// The default page of a preview before its records are read, in points.
constexpr int16_t kPreviewPageWidth = 432;
constexpr int16_t kPreviewPageHeight = 288;

int16_t S16(int32_t value) { return static_cast<int16_t>(value); }

// Puts the value together byte by byte, so neither alignment nor the machine's byte order matters:
// 92 01 00 00 in hex gives 146 + 256 = 402.
int32_t HeaderLong(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// A render view whose page it owns.
ITmplRenderView* NewRenderView(int16_t resolution)
{
    // The same resolution serves both axes. Null means out of memory. Since the view owns its
    // page, code that has attached a page deletes only the view, while before that it must delete
    // both.
    auto* view = new (std::nothrow) ITmplRenderView(resolution, resolution);
    if (view != nullptr)
        view->SetOwnsDatabase(1);
    return view;
}

// Closes a file when a scope ends.
class ClosingFile {
public:
    // A null path behaves like a file that could not be opened, and the destructor then has
    // nothing to close.
    explicit ClosingFile(const char* path) : file_(path != nullptr ? _lopen(path, OF_READ) : HFILE_ERROR) {}
    ~ClosingFile()
    {
        if (file_ != HFILE_ERROR)
            _lclose(file_);
    }
    // A copy would close the same handle twice.
    ClosingFile(const ClosingFile&) = delete;
    ClosingFile& operator=(const ClosingFile&) = delete;
    HFILE Get() const { return file_; }
    bool IsOpen() const { return file_ != HFILE_ERROR; }

private:
    HFILE file_;
};

// The text objects of the first panel into the view's work image, as the
// full reader loads them; a failed read leaves the image without a block.
void LoadPreviewText(ITmplRenderView* view, HFILE file, const uint8_t* header, LONG fileSize)
{
    ImageDescriptorRecord* image = view->GetWorkImage();
    if (image == nullptr)
        return;
    // The old layer goes first, so the new block's handle does not overwrite one still in use.
    textlayer::FreeTextLayer(image);
    // The block is movable and has to be locked before it is written. It starts as zeros, so a
    // page without text keeps a valid empty block.
    image->textLayer = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kTextBlockBytes);
    image->textLayerSize = image->textLayer != nullptr ? kTextBlockBytes : 0;
    if (image->textLayer == nullptr)
        return;
    if (auto* block = static_cast<uint8_t*>(GlobalLock(image->textLayer))) {
        block[2] = block[3] = 0xFF; // nothing selected
        GlobalUnlock(image->textLayer);
    }
    const int32_t count = HeaderLong(header + kHeaderTextCountAt);
    if (count == 0)
        return;
    const int32_t at = HeaderLong(header + kHeaderTextAt);
    // The count is checked before it is multiplied, so the product stays small. The records must
    // start after the header and end within the file; a negative count or position fails too.
    const bool fits = count > 0 && count <= kPreviewTextLimit && at >= kTemplateFileHeaderBytes &&
                      at <= fileSize - count * kTemplateTextRecordBytes;
    // Two records larger than the limit and filled with zeros, so the bytes behind the last record
    // read are zero.
    std::vector<uint8_t> records(static_cast<size_t>(kPreviewTextLimit + 2) * kTemplateTextRecordBytes, 0);
    const UINT bytes = fits ? static_cast<UINT>(count * kTemplateTextRecordBytes) : 0;
    // A short read counts as a failure, so half a record is not taken for text.
    if (!fits || _llseek(file, at, 0) != at || _lread(file, records.data(), bytes) != bytes) {
        textlayer::FreeTextLayer(image);
        return;
    }
    textlayer::AddTextRecords(reinterpret_cast<const TextStyleFileRecord*>(records.data()), view->GetWorkWindow(),
                              count);
    // The records keep their boxes in points.
    const int32_t xr = view->GetXResolution();
    const int32_t yr = view->GetYResolution();
    // The layer stays locked while its boxes are rewritten in place, and the lock ends with this
    // object.
    textlayer::LockedLayer layer(image, false);
    if (!layer)
        return;
    for (int i = 0; i < layer->Count(); ++i) {
        // Converts points to pixels, adding 36, half of 72, to round: 100 points at 150 dpi give
        // 15036 / 72 = 208.
        const ShortRect b = layer->entries[i].box.Get();
        layer->entries[i].box.Set(ShortRect(S16((b.left * xr + 36) / 72), S16((b.top * yr + 36) / 72),
                                            S16((b.right * xr + 36) / 72), S16((b.bottom * yr + 36) / 72)));
    }
}

// The render's pixels as a new image the caller owns.
ImageDescriptorRecord* TakeRenderedImage(ITmplRenderView* view)
{
    // The work image belongs to the view, which the callers delete straight afterwards, so they
    // need a clone. Null comes back when the view has no image.
    ImageDescriptorRecord* source = view->GetWorkImage();
    if (source == nullptr)
        return nullptr;
    ImageDescriptorRecord* copy = CloneImageRecord(source);
    return copy;
}

ImageDescriptorRecord* RenderPageEntry(MediaFile* entry, int dotsPerInch)
{
    // The upper bound is the largest value a 16-bit resolution can hold; a larger one would change
    // in S16.
    if (entry == nullptr || dotsPerInch <= 0 || dotsPerInch > 32767)
        return nullptr;
    ITmplRenderView* view = RenderTemplatePreview(entry->GetPathText(), S16(dotsPerInch));
    if (view == nullptr)
        return nullptr;
    ImageDescriptorRecord* image = TakeRenderedImage(view);
    delete view;
    return image;
}

// A photo-page entry of a batch save, its longer side the request's.
ImageDescriptorRecord* RenderPageEntryForSave(MediaFile* entry, const ImageSizeRequest* request)
{
    // The flag 1 makes the request's size count; without a usable size in it the usual preview
    // size is used.
    ITmplRenderView* view = RenderTemplateFileAtSize(entry, 1, request);
    if (view == nullptr)
        return nullptr;
    ImageDescriptorRecord* image = TakeRenderedImage(view);
    delete view;
    return image;
}

} // namespace

// ---- Panel renders --------------------------------------------------------------------

ITmplRenderView* TemplateContent::RenderPanelAtResolution(int16_t resolution)
{
    // Renders whichever panel is current, so Print switches currentPanel_ around its call. The
    // page on the screen is only copied from, not drawn again.
    ITmplRenderView* source = GetCurrentPanelView();
    TemplateDatabase* page = source != nullptr ? source->GetTemplateDatabase() : nullptr;
    if (page == nullptr || resolution <= 0)
        return nullptr;
    ITmplRenderView* view = NewRenderView(resolution);
    if (view == nullptr)
        return nullptr;
    auto* copy = new (std::nothrow) TemplateDatabase(*page, view);
    if (copy == nullptr || copy->IsValid() == 0) {
        // The copy is not attached yet, so both objects are deleted here. After
        // SetTemplateDatabase the view owns the copy, and the later exits delete only the view.
        delete copy;
        delete view;
        return nullptr;
    }
    view->SetTemplateDatabase(copy);
    if (view->GetStatus() != 0) {
        delete view;
        return nullptr;
    }
    copy->SetModified(0);
    ImageDescriptorRecord* from = source->GetWorkImage();
    ImageDescriptorRecord* to = view->GetWorkImage();
    if (from != nullptr && to != nullptr && from->textLayer != nullptr) {
        // The whole block comes over, its fonts sized for the new height;
        // then the boxes follow the new width.
        std::vector<uint8_t> block(kTextObjectBlockBytes);
        // Scaling runs only after both copies have worked. It takes the source's width as the old
        // measure for the boxes.
        if (CopyTextLayerOut(from, block.data()) && CopyTextLayerIn(to, block.data(), 1))
            textlayer::ScaleTextObjects(to, static_cast<uint16_t>(from->width));
    }
    // The whole page is marked, so that the single Update draws all of it. If that fails, no
    // half-drawn view is returned.
    view->Invalidate(ShortRect(0, 0, view->GetPageWidth(), view->GetPageHeight()));
    if (view->Update(nullptr) == 0) {
        delete view;
        return nullptr;
    }
    return view;
}

// ---- Printing --------------------------------------------------------------------------

void TemplateContent::Print(const PrintRequest* given)
{
    // Text still in an open box goes into the page first, or it would be missing from the print.
    CommitOpenTextBoxes();
    ITmplRenderView* current = GetCurrentPanelView();
    ImageDescriptorRecord* panelImage = current != nullptr ? current->GetWorkImage() : nullptr;
    if (panelImage == nullptr)
        return;
    // A layout without columns or rows counts as one, so the sheet does not shrink to nothing.
    const int16_t columns = std::max<int16_t>(1, layout_.columns);
    const int16_t rows = std::max<int16_t>(1, layout_.rows);

    // The whole sheet as the print layout sees it.
    ImageDescriptorRecord sheet;
    // Only a description: it has sizes, depth and resolution but is given no pixels here. Panels
    // of 400 by 300 in two columns and two rows make a sheet of 800 by 600.
    sheet.type = panelImage->type;
    sheet.depth = panelImage->depth;
    sheet.planes[0].depth = panelImage->planes[0].depth;
    sheet.xResolution = panelImage->xResolution;
    sheet.yResolution = panelImage->yResolution;
    sheet.width = S16(panelImage->width * columns);
    sheet.height = S16(panelImage->height * rows);
    sheet.widthTwips = panelImage->widthTwips * columns;
    sheet.heightTwips = panelImage->heightTwips * rows;

    // A working copy, since the caller's request is const and the layout step takes a request it
    // can change. The fields read further down but not copied here, photoSendDpi and
    // pageWidthPixels, do not come from the caller.
    PrintRequest request;
    if (given != nullptr) {
        request.fitToPage = given->fitToPage;
        request.fixedSize = given->fixedSize;
        request.printWidth = given->printWidth;
        request.printHeight = given->printHeight;
        request.fillPage = given->fillPage;
        request.sendDpiX = given->sendDpiX;
        request.sendDpiY = given->sendDpiY;
        request.sendDepth = given->sendDepth;
        request.colorMatch = given->colorMatch;
        request.textIntoImage = given->textIntoImage;
        request.resolutionMode = given->resolutionMode;
        request.documentName = given->documentName;
    }
    // On 0 nothing has been started yet, so there is no progress stage to take back and no job to
    // end.
    if (PreparePrintLayout(&request, 5, nullptr, &sheet, 0) == 0)
        return;

    const int16_t saved = currentPanel_;
    const int16_t stage = PushProgressStage(panelCount_);
    SetProgressStageDone(stage, 0);
    std::vector<int16_t> emptyPanels;
    bool lastFailed = false;
    for (int16_t i = 0; i < panelCount_; ++i) {
        const PanelEntry& entry = layout_.entries[i];
        LayoutCell cell;
        cell.columns = columns;
        cell.rows = rows;
        cell.column = entry.column;
        cell.row = entry.row;
        cell.mirror = entry.hFlip;
        cell.flip = entry.vFlip;
        // Set with the last panel only, so the sheet stays open while its other cells are filled.
        const int endPage = i == panelCount_ - 1 ? 1 : 0;
        ITmplRenderView* view = views_[i];
        ImageDescriptorRecord* image = view != nullptr ? view->GetWorkImage() : nullptr;
        // Cleared for each panel, so after the loop it speaks of the last panel alone.
        lastFailed = false;
        if (image == nullptr) {
            lastFailed = true;
            emptyPanels.push_back(i);
        } else {
            // At least 1, because it is divided by below.
            const int32_t screenDpi = std::max<int32_t>(1, image->xResolution);
            const int32_t printDpi = request.photoSendDpi > 0 ? request.photoSendDpi : request.sendDpiX;
            // Only a panel too coarse for the printer is rendered anew; otherwise its own image is
            // brought up to date and printed.
            if (screenDpi < printDpi) {
                // Starts from the print resolution. For a fixed size it is chosen to meet the
                // width in device pixels: a panel 432 wide at 72 dpi that should print 1200 wide
                // needs 72 * 1200 / 432 = 200 dpi.
                int32_t u = printDpi;
                // A print of a fixed size asks for its width in device pixels.
                if (request.fixedSize != 0 && request.pageWidthPixels > 0 && image->width > 0)
                    u = static_cast<int32_t>(static_cast<int64_t>(screenDpi) * request.pageWidthPixels / image->width);
                // Limits the render by its longer side. At 300 dpi that 432 by 288 panel would be
                // 300 * 432 / 72 = 1800 pixels long; if this is above kMaxPrintRenderSide, the
                // resolution drops until the side fits. The 64-bit product keeps the test from
                // overflowing.
                const int32_t longer = std::max<int32_t>(image->width, image->height);
                if (static_cast<int64_t>(u) * longer / screenDpi > kMaxPrintRenderSide)
                    u = kMaxPrintRenderSide * screenDpi / std::max<int32_t>(1, longer);
                const int16_t inner = PushProgressStage(2);
                // RenderPanelAtResolution works on the current panel, so this one is made current
                // for the call and the old one is put back at once, whether or not the render
                // worked.
                currentPanel_ = i;
                ITmplRenderView* render = RenderPanelAtResolution(S16(u));
                currentPanel_ = saved;
                if (inner >= 0)
                    SetProgressDepth(inner);
                SetProgressTextById(kPrintingPanelString);
                if (render != nullptr) {
                    PrintImageInLayoutCell(render->GetWorkImage(), &cell, endPage, i == 0 ? 1 : 0);
                    // The render serves this one cell and is freed before the next panel, so no
                    // more than one large image is held at a time.
                    delete render;
                } else {
                    lastFailed = true;
                    emptyPanels.push_back(i);
                }
            } else {
                view->Update(nullptr);
                SetProgressTextById(kPrintingPanelString);
                PrintImageInLayoutCell(image, &cell, endPage, i == 0 ? 1 : 0);
            }
        }
        // Failed panels count as done too, so the progress still reaches its end.
        SetProgressStageDone(stage, S16(i + 1));
    }
    if (stage >= 0)
        SetProgressDepth(stage);
    // If the last panel failed, no call carried the end-of-page flag, and the job is told so here.
    EndPrintJob(lastFailed ? 1 : 0);

    // A panel left empty is said once, after the job, by its name.
    const std::vector<int16_t> told(emptyPanels.begin(), lastFailed ? emptyPanels.end() - 1 : emptyPanels.end());
    // A failed last panel is not named, since EndPrintJob was told of it. With panels 0 to 3 of
    // which 1 and 3 failed, only panel 1 is named.
    if (!told.empty()) {
        std::string names;
        for (int16_t i : told) {
            if (!names.empty())
                names += ", ";
            names += LoadResourceText(static_cast<UINT>(layout_.entries[i].nameId));
        }
        const std::string format = LoadResourceText(kPanelsLeftEmptyMessage);
        // Room for the format, the names and a little more. The message text has to contain one
        // %s, which takes the joined names.
        std::vector<char> text(format.size() + names.size() + 16);
        std::snprintf(text.data(), text.size(), format.c_str(), names.c_str());
        AfxMessageBox(text.data(), MB_OK | MB_ICONWARNING);
    }
}

// ---- Previews of files -----------------------------------------------------------------

ITmplRenderView* RenderTemplatePreview(const char* path, int16_t resolution)
{
    if (resolution <= 0)
        return nullptr;
    ITmplRenderView* view = NewRenderView(resolution);
    if (view == nullptr)
        return nullptr;
    // Closes itself on every return below, so the failure paths only have to delete the view and
    // the page.
    ClosingFile file(path);
    uint8_t header[kTemplateFileHeaderBytes];
    // The type test may leave the file position anywhere, so the file is wound back before the
    // whole header is read.
    if (!file.IsOpen() || !IsTemplateFile(file.Get()) || _llseek(file.Get(), 0, 0) != 0 ||
        _lread(file.Get(), header, sizeof header) != sizeof header) {
        delete view;
        return nullptr;
    }
    // Seeking to the end gives the size, against which the positions in the header are checked.
    const LONG fileSize = _llseek(file.Get(), 0, 2);
    const int32_t at = HeaderLong(header + kHeaderDatabaseAt);
    // The page records must lie behind the header with at least 20 bytes left in the file, and the
    // seek must land exactly there.
    if (fileSize < 0 || at < kTemplateFileHeaderBytes || at > fileSize - 20 || _llseek(file.Get(), at, 0) != at) {
        delete view;
        return nullptr;
    }
    auto* page = new (std::nothrow) TemplateDatabase(nullptr, kPreviewPageWidth, kPreviewPageHeight);
    if (page == nullptr) {
        delete view;
        return nullptr;
    }
    // The page knows its view before its records are read, but the view does not own it yet; a
    // failure here therefore deletes both.
    page->SetRenderView(view);
    if (page->ReadRecords(view, file.Get()) == 0 || page->IsValid() == 0) {
        delete page;
        delete view;
        return nullptr;
    }
    view->SetTemplateDatabase(page);
    if (view->GetStatus() != 0) {
        delete view;
        return nullptr;
    }
    // Loading is not an edit, so the page starts out unchanged.
    page->SetModified(0);
    // Comes after the page is attached, because the text goes into the view's work image, and
    // before Update, so that it can be drawn with the page.
    LoadPreviewText(view, file.Get(), header, fileSize);
    ImageDescriptorRecord* image = view->GetWorkImage();
    view->Invalidate(ShortRect(0, 0, image->width, image->height));
    if (view->Update(nullptr) == 0) {
        delete view;
        return nullptr;
    }
    return view;
}

ITmplRenderView* RenderTemplateFileAtSize(MediaFile* entry, int sizeFlag, const ImageSizeRequest* request)
{
    if (entry == nullptr)
        return nullptr;
    int16_t width = 0;
    int16_t height = 0;
    // The sizes start at 0, so a size that could not be read ends in the test below instead of a
    // division by zero.
    ReadTemplatePageSize(entry->GetPathText(), &width, &height);
    const int32_t longer = std::max<int32_t>(width, height);
    if (longer <= 0)
        return nullptr;
    // Pixels times 72 divided by the page's longer side in points gives the resolution. A page of
    // 432 by 288 points asked for at 1296 pixels gets 1296 * 72 / 432 = 216 dpi. The division
    // drops fractions, so the result can come out slightly smaller than asked.
    int32_t resolution = kPreviewLongerSide * 72 / longer;
    if (sizeFlag != 0 && request != nullptr) {
        const int32_t asked = std::max<int32_t>(request->width, request->height);
        if (asked > 0)
            resolution = asked * 72 / longer;
    }
    // A very long page can round down to 0 dpi and a tiny one can exceed 16 bits; neither is
    // rendered.
    if (resolution <= 0 || resolution > 32767)
        return nullptr;
    return RenderTemplatePreview(entry->GetPathText(), S16(resolution));
}

void InstallPageRenders()
{
    // Static, because only its address is handed over and the table has to outlive this call.
    static const ContactSheetPageCalls pages{RenderPageEntry};
    SetContactSheetPageCalls(&pages);
    SetPhotoPageEntryRenderer(RenderPageEntryForSave);
}
