/*
 * Keeps a page of one to four panels, each a database of items paired with a render view that
 * draws into a work image, and moves such pages between memory and the page file. Views come from
 * NewPage, which derives their resolution from the chosen size, or from ReadTemplateFile, which
 * checks the header and then reads panel by panel; both drop the old views first.
 * WriteTemplateFile collects section positions in the header while writing and puts the finished
 * header in last. Most commands act on the current panel, while saving covers all panels. Live
 * contents are listed in g_contents, so code that knows only an image can find its page.
 */
#include "templates/TemplateContent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "imagedoc/FileInformation.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/Tmm.h"
#include "model/CommandUiState.h"
#include "model/FileFormatCalls.h"
#include "model/ImageWindowSetup.h"
#include "model/ImagingAppServices.h"
#include "model/MediaFile.h"
#include "model/TemplateSave.h"
#include "model/TextObjectLayer.h"
#include "model/UndoStore.h"
#include "platform/framework/CmdTarget.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Files.h"
#include "platform/win/ReplacingFile.h"
#include "services/DialogItems.h"
#include "services/DialogRunner.h"
#include "services/Units.h"
#include "services/CFileStream.h"
#include "services/EngineServices.h"
#include "services/FileStream.h"
#include "services/ProgressWindow.h"
#include "templates/TemplateDatabase.h"
#include "templates/TemplateUndo.h"
#include "templates/TmplRenderView.h"
#include "tools/TextLayer.h"

namespace {

constexpr char kFileTag[] = ".ITMPLATE";
// Byte offsets in the file header. The per-panel arrays follow one another with 32 bytes for the
// 16-bit fields and 64 bytes for the 32-bit ones, so each has sixteen slots; panel i sits at
// offset + 2 * i or offset + 4 * i. Reader and writer share these constants, and moving one makes
// existing files unreadable.
constexpr int kVersionAt = 10, kCountAt = 12, kColumnsAt = 14, kRowsAt = 16;
constexpr int kHFlipAt = 18, kVFlipAt = 50, kColumnAt = 82, kRowAt = 114;
constexpr int kDatabaseAt = 146, kTextCountAt = 210, kTextAt = 274;
// Must stay at least kTextLayerMax, because ReadPanel reads up to that many records into a buffer
// of this size.
constexpr int kTextBufferRecords = 10;
constexpr int kTextLayerMax = 8;
// The longer side of a new or read sheet becomes 512 pixels.
constexpr int32_t kSheetResolutionScale = 36864;
constexpr UINT kOpenRead = 0x8000;

// The order of the rows is relied on: g_newPageLayout is an index into them, the dialog lists
// their names in the same order, and MatchLayout returns the first match. The two four-panel rows
// share one grid and differ only in flips and in the order of the cells.
const PanelLayout kLayouts[kPanelLayoutCount] = {
    {1, 1, 1, {{1050, 0, 0, 0, 0}}},
    {2, 1, 2, {{1051, 0, 0, 0, 1}, {1052, 1, 1, 0, 0}}},
    {2, 2, 1, {{1053, 0, 0, 1, 0}, {1054, 0, 0, 0, 0}}},
    {3, 1, 3, {{1055, 0, 0, 0, 0}, {1056, 0, 0, 0, 1}, {1057, 0, 0, 0, 2}}},
    {3, 3, 1, {{1058, 0, 0, 0, 0}, {1059, 0, 0, 1, 0}, {1060, 0, 0, 2, 0}}},
    {4, 2, 2, {{1061, 0, 0, 1, 1}, {1062, 1, 1, 0, 1}, {1063, 1, 1, 0, 0}, {1064, 1, 1, 1, 0}}},
    {4, 2, 2, {{1065, 0, 0, 1, 1}, {1066, 1, 1, 1, 0}, {1067, 1, 1, 0, 0}, {1068, 0, 0, 0, 1}}},
};

// Page size in points, 72 to the inch: 432 x 288 is a sheet of 6 x 4 inches.
int32_t g_newPageWidth = 432;
int32_t g_newPageHeight = 288;
int16_t g_newPageLayout = 0;
// The next number for an untitled page. It starts at 1 because an untitledNumber of 0 marks an
// image that has a file.
int16_t g_pageSerial = 1;
// A one-time request: the next page that is read completely becomes untitled, and ReadTemplateFile
// then clears the flag.
int32_t g_renumber = 0;
PanelViewFactory g_viewFactory = nullptr;
TemplatePathChooser g_pathChooser = nullptr;
// The live contents, not owned here: the constructor adds each one and the destructor takes it
// out.
std::vector<TemplateContent*> g_contents;

// Little-endian fields of the file.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
int16_t S16At(const uint8_t* header, int at) { return static_cast<int16_t>(Get16(header + at)); }
int32_t S32At(const uint8_t* header, int at)
{
    // The bytes are widened to unsigned before the shifts, so a top byte of 0x80 or more does not
    // shift into the sign bit of an int.
    const uint8_t* p = header + at;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// The caller owns the view. The built-in path gives null when memory runs out, so callers test the
// result.
ITmplRenderView* MakePanelView(int16_t xResolution, int16_t yResolution)
{
    if (g_viewFactory != nullptr)
        return g_viewFactory(xResolution, yResolution);
    return new (std::nothrow) ITmplRenderView(xResolution, yResolution);
}

// The first layout the header matches, or -1.
int MatchLayout(const uint8_t* header)
{
    // The count indexes the header arrays below, so ReadTemplateFile limits it to 1..kMaxPanels
    // before calling.
    const int16_t count = S16At(header, kCountAt);
    for (int index = 0; index < kPanelLayoutCount; ++index) {
        const PanelLayout& layout = kLayouts[index];
        if (layout.panelCount != count || layout.columns != S16At(header, kColumnsAt) ||
            layout.rows != S16At(header, kRowsAt))
            continue;
        bool same = true;
        for (int i = 0; i < count && same; ++i) {
            const PanelEntry& entry = layout.entries[i];
            int16_t column = S16At(header, kColumnAt + 2 * i), row = S16At(header, kRowAt + 2 * i);
            // A single panel stands where it stands.
            if (count == 1)
                column = row = 0;
            // Only the value 1 in the file counts as flipped; any other value reads as not
            // flipped.
            same = (S16At(header, kHFlipAt + 2 * i) == 1) == (entry.hFlip != 0) &&
                   (S16At(header, kVFlipAt + 2 * i) == 1) == (entry.vFlip != 0) && column == entry.column &&
                   row == entry.row;
        }
        if (same)
            return index;
    }
    return -1;
}

// The whole part of scale x side as the exact product of the two, not the
// rounded one: a scale that lies just below 96 / side gives 95.
int ExactProductFloor(double scale, int side)
{
    const double product = scale * side;
    // fma rounds only once, so this is exactly what the rounding of the product lost; a negative
    // error means that the true product lies below the rounded one.
    const double error = std::fma(scale, static_cast<double>(side), -product);
    double whole = std::floor(product);
    // Only a rounded product that is itself whole can hide a smaller whole part. With scale 0.1875
    // and side 512 the product is exactly 96 and the error 0, so 96 stays.
    if (whole == product && error < 0)
        whole -= 1;
    return static_cast<int>(whole);
}

// A short write counts as a failure, and an empty one succeeds without touching the file.
bool WriteAll(HFILE file, const void* bytes, UINT count)
{
    return count == 0 || _lwrite(file, static_cast<const char*>(bytes), count) == count;
}

// The layer's boxes converted with `convert` for each axis value.
template <typename Convert>
void ConvertTextBoxes(ImageDescriptorRecord* image, Convert convert)
{
    // The layer stays locked until the function returns; when there is no layer to lock, nothing
    // is changed.
    textlayer::LockedLayer layer(image, false);
    if (!layer)
        return;
    for (int i = 0; i < layer->Count(); ++i) {
        // The flag passed to convert is true for left and right and false for top and bottom, so
        // that each value is scaled with the resolution of its own axis.
        const ShortRect b = layer->entries[i].box.Get();
        layer->entries[i].box.Set(ShortRect(convert(b.left, true), convert(b.top, false), convert(b.right, true),
                                            convert(b.bottom, false)));
    }
}

// Takes a raw snapshot of the text layer for RestoreLayerBytes. The result is empty when there is
// no layer or the lock fails, and restoring an empty snapshot does nothing.
std::vector<uint8_t> CopyLayerBytes(const ImageDescriptorRecord* image)
{
    std::vector<uint8_t> bytes;
    if (image->textLayer == nullptr || image->textLayerSize == 0)
        return bytes;
    const auto* p = static_cast<const uint8_t*>(GlobalLock(image->textLayer));
    if (p != nullptr) {
        bytes.assign(p, p + image->textLayerSize);
        GlobalUnlock(image->textLayer);
    }
    return bytes;
}

void RestoreLayerBytes(ImageDescriptorRecord* image, const std::vector<uint8_t>& bytes)
{
    if (bytes.empty() || image->textLayer == nullptr)
        return;
    auto* p = static_cast<uint8_t*>(GlobalLock(image->textLayer));
    if (p != nullptr) {
        // The copy is limited to the block's present size, so a block that is smaller than the
        // snapshot is not overrun.
        std::memcpy(p, bytes.data(), std::min<size_t>(bytes.size(), GlobalSize(image->textLayer)));
        GlobalUnlock(image->textLayer);
    }
}

// Gives -1 when the image has no layer that can be locked; WriteTemplateFile treats that like 0
// and writes no text. The const_cast serves the lock only, as nothing but the count is read.
int TextObjectCount(const ImageDescriptorRecord* image)
{
    textlayer::LockedLayer layer(const_cast<ImageDescriptorRecord*>(image), false);
    return layer ? layer->Count() : -1;
}

// Adapter for save code that knows a page only as a void pointer. The cast is unchecked, so the
// pointer must have been made from a TemplateContent pointer.
int16_t WriteTemplateFileCall(void* content, const char* path, int templateFlag)
{
    return static_cast<int16_t>(static_cast<TemplateContent*>(content)->WriteTemplateFile(path, templateFlag));
}

// A window belongs to a page exactly when its image is the work image of a panel in use of some
// live content.
int IsPanelWindow(const ImageWindowRecord* window)
{
    return window != nullptr && TemplateContent::FromImage(window->image) != nullptr ? 1 : 0;
}

void SavePanelTextUndo(ImageWindowRecord* window)
{
    if (window == nullptr)
        return;
    if (TemplateContent* content = TemplateContent::FromImage(window->image))
        content->SaveTextLayerUndo();
}

// ---- Dialog 325 ----

struct NewPageDialogState {
    // Any value other than kNoWindowRef means the dialog is running; RunNewPageOptions then
    // refuses to start another.
    WindowRef ref = kNoWindowRef;
    int result = 0;
};
NewPageDialogState g_newPage;

} // namespace

// ---- Module state ----------------------------------------------------------------------

const PanelLayout& GetPanelLayout(int index) { return kLayouts[index >= 0 && index < kPanelLayoutCount ? index : 0]; }
int32_t GetNewPageWidth() { return g_newPageWidth; }
int32_t GetNewPageHeight() { return g_newPageHeight; }
// Stores the size unchecked: the dialog clamps its values before calling, and NewPage refuses a
// size whose longer side is not positive.
void SetNewPageSize(int32_t width, int32_t height)
{
    g_newPageWidth = width;
    g_newPageHeight = height;
}
int16_t GetNewPageLayoutIndex() { return g_newPageLayout; }
void SetNewPageLayoutIndex(int16_t index)
{
    // An index outside the table is ignored and the earlier choice stays.
    if (index >= 0 && index < kPanelLayoutCount)
        g_newPageLayout = index;
}
int16_t GetPageSerialCounter() { return g_pageSerial; }
void SetPageSerialCounter(int16_t value) { g_pageSerial = value; }
void SetTemplateRenumberFlag(int32_t value) { g_renumber = value; }
int32_t GetTemplateRenumberFlag() { return g_renumber; }
void SetPanelViewFactory(PanelViewFactory factory) { g_viewFactory = factory; }
void SetTemplatePathChooser(TemplatePathChooser chooser) { g_pathChooser = chooser; }

void InstallTemplateContent()
{
    SetTemplateFileWriter(WriteTemplateFileCall);
    // Static, so that the address handed over stays valid for the rest of the run.
    static const textlayer::TextLayerTemplateCalls calls{IsPanelWindow, SavePanelTextUndo};
    textlayer::SetTextLayerTemplateCalls(&calls);
}

// ---- Construction ----------------------------------------------------------------------

TemplateContent::TemplateContent()
{
    layout_ = kLayouts[0];
    // Every slot gets a database, also those a smaller layout leaves idle, so NewPage and
    // ReadPanel can use databases_[i] for any layout without creating one.
    for (auto& database : databases_)
        database = new TemplateDatabase(nullptr, 432, 288);
    g_contents.push_back(this);
}

TemplateContent::~TemplateContent()
{
    // The content leaves the list first, so that FromImage cannot find it while its panels are
    // being taken down.
    g_contents.erase(std::remove(g_contents.begin(), g_contents.end(), this), g_contents.end());
    delete stream_;
    stream_ = nullptr;
    // The views go before the databases, because DeleteViews still asks each database which view
    // it points to.
    DeleteViews();
    for (auto& database : databases_) {
        delete database;
        database = nullptr;
    }
    // Whatever the page's reading or drawing left open is over now. An
    // update here would start the progress wait afresh with nothing
    // running, and the next update seconds later (a second page going, a
    // redraw) would put up a progress window that no one takes down.
    SetProgressDepth(0);
    UpdateProgress(kProgressEnd, 0);
}

void TemplateContent::DeleteViews()
{
    for (int i = 0; i < kMaxPanels; ++i) {
        if (views_[i] == nullptr)
            continue;
        // The database outlives the view, so its pointer is cleared first; it is left alone when
        // it already points to another view.
        if (databases_[i] != nullptr && databases_[i]->GetRenderView() == views_[i])
            databases_[i]->SetRenderView(nullptr);
        // The text layer hangs on the work image, which is reached through the view, so it has to
        // be freed while the view still exists.
        if (ImageDescriptorRecord* image = views_[i]->GetWorkImage())
            textlayer::FreeTextLayer(image);
        // The view must not take the page with it: the content owns it.
        views_[i]->SetOwnsDatabase(0);
        delete views_[i];
        views_[i] = nullptr;
    }
}

// Searches the panels in use of each live content. Null means that the image is null or belongs to
// no page, which is how the text hooks tell page windows from others.
TemplateContent* TemplateContent::FromImage(const ImageDescriptorRecord* image)
{
    if (image == nullptr)
        return nullptr;
    for (TemplateContent* content : g_contents)
        for (int i = 0; i < content->panelCount_; ++i)
            if (content->GetPanelImage(static_cast<int16_t>(i)) == image)
                return content;
    return nullptr;
}

void TemplateContent::SetFileStream(FileStream* stream)
{
    // The content owns the stream: a different one deletes the one held before, null just drops
    // it, and handing in the same pointer again must not delete it.
    if (stream_ != stream)
        delete stream_;
    stream_ = stream;
}

void TemplateContent::SetModified(int flag)
{
    // Marks the current panel only; HasChangedPanel is the test that looks at the whole page.
    if (TemplateDatabase* database = databases_[currentPanel_])
        database->SetModified(flag);
}

int TemplateContent::IsModified()
{
    TemplateDatabase* database = databases_[currentPanel_];
    return database != nullptr ? database->IsModified() : 0;
}

void TemplateContent::SetCurrentPanel(int16_t index)
{
    // An index outside the panels in use is ignored, so the current panel does not move to an idle
    // slot.
    if (index >= 0 && index < panelCount_)
        currentPanel_ = index;
}

void TemplateContent::GetPanelEntry(int16_t index, PanelEntry* out) const
{
    // For an index out of range the caller's entry is left as it was, so it should hold usable
    // values beforehand.
    if (out != nullptr && index >= 0 && index < kMaxPanels)
        *out = layout_.entries[index];
}

ITmplRenderView* TemplateContent::GetPanelView(int16_t index) const
{
    return index >= 0 && index < kMaxPanels ? views_[index] : nullptr;
}

TemplateDatabase* TemplateContent::GetPanelDatabase(int16_t index) const
{
    return index >= 0 && index < kMaxPanels ? databases_[index] : nullptr;
}

ImageDescriptorRecord* TemplateContent::GetPanelImage(int16_t index) const
{
    // Null when the index is out of range or the panel has no view, as after DeleteViews; callers
    // have to test for it.
    ITmplRenderView* view = GetPanelView(index);
    return view != nullptr ? view->GetWorkImage() : nullptr;
}

// ---- New page --------------------------------------------------------------------------

int TemplateContent::NewPage()
{
    const int32_t longer = std::max(g_newPageWidth, g_newPageHeight);
    if (longer <= 0)
        return 0;
    // Whole dots per inch, cut down: a longer side of 432 points gives 36864 / 432 = 85, and the
    // 432 x 288 sheet becomes 510 x 340 pixels. The truncation is why the longer side can end a
    // little under 512.
    const int32_t r = kSheetResolutionScale / longer;
    const int32_t sheetWidth = r * g_newPageWidth / 72, sheetHeight = r * g_newPageHeight / 72;
    DeleteViews();
    layout_ = GetPanelLayout(g_newPageLayout);
    currentPanel_ = 0;
    panelCount_ = layout_.panelCount;
    // All views are made before any database is connected, so running out of memory here leaves no
    // database pointing to a new view.
    for (int i = 0; i < panelCount_; ++i) {
        views_[i] = MakePanelView(static_cast<int16_t>(r), static_cast<int16_t>(r));
        if (views_[i] == nullptr)
            return 0;
    }
    // The panels share the sheet equally and a remainder is dropped: 510 pixels in two columns
    // give 255 each, in three columns 170.
    const auto width = static_cast<int16_t>(sheetWidth / layout_.columns);
    const auto height = static_cast<int16_t>(sheetHeight / layout_.rows);
    for (int i = 0; i < panelCount_; ++i) {
        TemplateDatabase* database = databases_[i];
        // The database knows its view before the page is reset, but the view takes the database
        // only after the page has proved valid.
        database->SetRenderView(views_[i]);
        database->ResetPage(width, height);
        if (database->IsValid() == 0) {
            AfxMessageBox(kNewPageFailedMessage, MB_OK);
            return 0;
        }
        views_[i]->SetTemplateDatabase(database);
        if (views_[i]->GetStatus() != 0) {
            database->SetRenderView(nullptr);
            delete views_[i];
            views_[i] = nullptr;
            return 0;
        }
    }
    // One marked panel is enough to offer Save, because HasChangedPanel looks at all of them.
    databases_[currentPanel_]->SetModified(1);
    untitled_ = 1;
    for (int i = 0; i < panelCount_; ++i) {
        ImageDescriptorRecord* image = views_[i]->GetWorkImage();
        // A nonzero number is what sends Save to the Save As dialog until the page has been
        // written once.
        image->untitledNumber = g_pageSerial++;
        image->journal = nullptr;
    }
    return 1;
}

// ---- Reading ---------------------------------------------------------------------------

int TemplateContent::FailRead()
{
    // Refusals after the stream has been opened end here, so the file does not stay open. The
    // result is 0 so that callers can return it directly.
    if (stream_ != nullptr)
        stream_->Close();
    return 0;
}

// 1 when the panel was read; 0 for a failed read that was told already or
// needs no message.
int16_t TemplateContent::ReadPanel(int16_t i, const uint8_t* header, LONG fileSize)
{
    const int32_t at = S32At(header, kDatabaseAt + 4 * i);
    // The position must lie behind the header and leave 20 bytes: 16 that are skipped and the 4 of
    // the page size read next. The upper bound is tested first, so at + 16 cannot overflow.
    if (at < kTemplateFileHeaderBytes || at > fileSize - 20 || stream_->Seek(at + 16) != at + 16)
        return 0;
    uint8_t size[4];
    if (stream_->Read(size, 4) != 4)
        return 0;
    // The page size is read ahead of the records because the view needs its resolution when it is
    // made. Only the longer side matters, as in NewPage.
    const int32_t longer = std::max<int32_t>(S16At(size, 0), S16At(size, 2));
    const int32_t r = longer > 0 ? kSheetResolutionScale / longer : 0;
    // The resolution has to fit 16 bits: a longer side of 1 would give 36864 and is refused, while
    // 2 gives 18432 and passes.
    if (r <= 0 || r > 32767)
        return 0;
    views_[i] = MakePanelView(static_cast<int16_t>(r), static_cast<int16_t>(r));
    // Reading the size moved the stream, so it goes back to the start of the panel's data, where
    // ReadRecords takes over through the file handle.
    if (views_[i] == nullptr || stream_->Seek(at) != at)
        return 0;
    TemplateDatabase* database = databases_[i];
    database->SetRenderView(views_[i]);
    const int read = database->ReadRecords(views_[i], stream_->GetFileHandle());
    const int32_t textCount = S32At(header, kTextCountAt + 4 * i);
    // A panel holds at most eight text objects; a count beyond that, or
    // text that does not lie inside the file, makes the panel unreadable.
    const int32_t textAt = S32At(header, kTextAt + 4 * i);
    // The count is limited before it is multiplied, and the product is subtracted from the file
    // size instead of being added to textAt; a huge position from the file therefore cannot
    // overflow the test.
    const bool textFits = textCount == 0 || (textCount > 0 && textCount <= kTextLayerMax &&
                                             textAt >= kTemplateFileHeaderBytes &&
                                             textAt <= fileSize - textCount * kTemplateTextRecordBytes);
    if (read == 0 || database->IsValid() == 0 || !textFits) {
        AfxMessageBox(kPageReadFailedMessage, MB_OK);
        // The view is not attached to the database's page yet, so only the database's pointer has
        // to be cleared before the view goes. The null slot tells DeleteViews that there is
        // nothing left to do here.
        database->SetRenderView(nullptr);
        delete views_[i];
        views_[i] = nullptr;
        return 0;
    }
    views_[i]->SetTemplateDatabase(database);
    if (views_[i]->GetStatus() != 0)
        return 0;
    ImageDescriptorRecord* image = views_[i]->GetWorkImage();
    if (textCount > 0) {
        std::vector<uint8_t> buffer(static_cast<size_t>(kTextBufferRecords) * kTemplateTextRecordBytes, 0);
        const UINT bytes = static_cast<UINT>(textCount * kTemplateTextRecordBytes);
        if (stream_->Seek(textAt) != textAt || stream_->Read(buffer.data(), bytes) != bytes)
            return 0;
        // While this is set SaveTextLayerUndo returns at once, so placing the file's text does not
        // become a step the user could undo.
        loadingText_ = true;
        textlayer::AddTextRecords(reinterpret_cast<const TextStyleFileRecord*>(buffer.data()),
                                  views_[i]->GetWorkWindow(), textCount);
        loadingText_ = false;
        const int32_t xr = views_[i]->GetXResolution(), yr = views_[i]->GetYResolution();
        // The file holds the boxes in points, the layer in pixels. Adding 36, half of 72, rounds
        // to the nearest for values from 0 up: 10 points at 85 dots per inch give (850 + 36) / 72
        // = 12 pixels.
        ConvertTextBoxes(image, [xr, yr](int16_t v, bool horizontal) {
            const int32_t res = horizontal ? xr : yr;
            return static_cast<int16_t>((v * res + 36) / 72);
        });
    }
    // These come last, so that marks set while the panel was being filled are gone; a page just
    // read counts as unchanged and as having a file. ReadTemplateFile gives out untitled numbers
    // only after all panels are done.
    database->SetModified(0);
    image->changed = 0;
    image->untitledNumber = 0;
    image->journal = nullptr;
    return 1;
}

int TemplateContent::ReadTemplateFile()
{
    if (stream_ == nullptr)
        return 0;
    untitled_ = 0;
    UntitledFlag = 0;
    if (stream_->Open(kOpenRead) == 0)
        return 0;
    uint8_t header[kTemplateFileHeaderBytes];
    // The tag is compared with its closing zero, ten bytes in all, which is why the version
    // follows at offset 10. The low 15 bits of the version must be 2; the top bit marks a template
    // and is looked at further down.
    if (stream_->Read(header, sizeof header) != sizeof header || std::memcmp(header, kFileTag, sizeof kFileTag) != 0 ||
        (S16At(header, kVersionAt) & 0x7FFF) != 2)
        return FailRead();
    const int16_t count = S16At(header, kCountAt);
    const int layout = count >= 1 && count <= kMaxPanels ? MatchLayout(header) : -1;
    if (layout < 0)
        return FailRead();
    const LONG fileSize = stream_->GetEndPosition();
    if (fileSize < kTemplateFileHeaderBytes)
        return FailRead();
    // Up to here a refused file leaves the panels in memory standing. From here on they are
    // replaced, and a panel that cannot be read leaves the page without views.
    DeleteViews();
    layout_ = kLayouts[layout];
    currentPanel_ = 0;
    panelCount_ = layout_.panelCount;
    for (int16_t i = 0; i < panelCount_; ++i)
        if (ReadPanel(i, header, fileSize) == 0) {
            DeleteViews();
            return FailRead();
        }
    // The template bit in the file or a pending renumber request makes the page untitled, so that
    // saving asks for a name instead of writing over the source.
    if ((Get16(header + kVersionAt) & 0x8000) != 0 || g_renumber != 0) {
        untitled_ = 1;
        UntitledFlag = 1;
        for (int i = 0; i < panelCount_; ++i) {
            ImageDescriptorRecord* image = views_[i]->GetWorkImage();
            // All panels of a page that was read share one number; the counter moves on once for
            // the whole page.
            image->untitledNumber = g_pageSerial;
            image->journal = nullptr;
        }
        ++g_pageSerial;
    }
    g_renumber = 0;
    stream_->Close();
    return 1;
}

// ---- Writing ---------------------------------------------------------------------------

int TemplateContent::WriteThumbnail(HFILE file, ImageDescriptorRecord* image)
{
    if (image == nullptr || image->width <= 0 || image->height <= 0 || image->planes[0].tmmImage <= 0)
        return 0;
    // The smaller of the two scales fits the whole picture into the square and keeps its
    // proportions. With a side of 96, a 512 x 256 image gets 0.1875 and becomes 96 x 48.
    const double scale = std::min(static_cast<double>(kThumbnailSide) / image->width,
                                  static_cast<double>(kThumbnailSide) / image->height);
    // A very long, narrow image could come out with a side of 0; at least one pixel is kept.
    const int width = std::max(1, ExactProductFloor(scale, image->width));
    const int height = std::max(1, ExactProductFloor(scale, image->height));
    uint8_t fields[6];
    // Six bytes stand before the pixels: width, height and bits per pixel, 16 bits each.
    Put16(fields, static_cast<uint16_t>(width));
    Put16(fields + 2, static_cast<uint16_t>(height));
    Put16(fields + 4, 24);
    if (!WriteAll(file, fields, sizeof fields))
        return 0;
    ImageDescriptorRecord* thumbnail = AllocateImageDescriptor();
    if (thumbnail == nullptr)
        return 0;
    thumbnail->depth = 24;
    thumbnail->type = kImageTypeRgb;
    thumbnail->width = static_cast<int16_t>(width);
    thumbnail->height = static_cast<int16_t>(height);
    thumbnail->xResolution = thumbnail->yResolution = 72;
    if (AllocateNewImagePlanes(thumbnail) != 0) {
        // Without planes only the descriptor is released; once the planes exist, FreeImage below
        // has to take the whole image.
        FreeImageDescriptor(thumbnail);
        return 0;
    }
    // Text objects show in the thumbnail: they go into the pixels for the
    // time of the scaling, and the pixels come back from the undo version.
    // Only a render that went through left a version to go back from; one
    // that failed has gone back already.
    const bool withText = HasTextObjects(image) && RenderTextObjectsIntoImage(image, kViewAllColorChannels, 1) == 0;
    // Reading the rows selects the thumbnail as the current image, so the earlier selection is
    // remembered and put back afterwards.
    const int16_t saved = TmmGetCurrentImage();
    SetProgressSuppressed(1);
    const ShortRect from(0, 0, image->width, image->height);
    const ShortRect to(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
    // The scale in 1/256 steps: 0.1875 becomes 48.
    const int factor = static_cast<int>(scale * 256);
    // The point is the middle of the thumbnail in eighths of a pixel: a width of 96 gives 96 * 4 =
    // 384 eighths, which is 48 pixels.
    int16_t status = TransformTmmRegion(image->planes[0].tmmImage, 0x87, thumbnail->planes[0].tmmImage, 0x87, 0, &from,
                                        &to, &to, EighthsPoint(static_cast<int16_t>(width * 4), static_cast<int16_t>(height * 4)),
                                        factor, factor, 0, 0);
    SetProgressSuppressed(0);
    int result = status >= 0 ? 1 : 0;
    const int rowBytes = width * 3;
    // As many whole rows as fit into 16384 bytes, but at least one. A width of 96 has 288 bytes a
    // row and so 56 rows a band; a height of 96 is then written as 56 and 40 rows.
    const int band = std::max(1, 16384 / rowBytes);
    std::vector<uint8_t> rows(static_cast<size_t>(rowBytes) * band);
    for (int y = 0; result != 0 && y < height; y += band) {
        const int count = std::min(band, height - y);
        if (TmmSelectImage(thumbnail->planes[0].tmmImage) < 0 ||
            TmmGetPixelRect(rows.data(), static_cast<int16_t>(y), 0, static_cast<int16_t>(count),
                            static_cast<int16_t>(width), 0x07) < 0 ||
            !WriteAll(file, rows.data(), static_cast<UINT>(rowBytes * count)))
            result = 0;
    }
    if (saved > 0)
        TmmSelectImage(saved);
    FreeImage(thumbnail);
    // The version the text went into goes with the return: it is no redo
    // step of the panel's picture.
    if (withText)
        RollBackToSavedVersion(image);
    return result;
}

bool TemplateContent::HasChangedPanel() const
{
    // A change made on one panel stays a change of the page when another
    // panel is made current.
    for (int16_t i = 0; i < panelCount_; ++i) {
        // The database's mark and the image's changed flag are kept apart, and either one alone
        // makes the page changed.
        if (databases_[i] != nullptr && databases_[i]->IsModified() != 0)
            return true;
        if (const ImageDescriptorRecord* image = GetPanelImage(i); image != nullptr && image->changed != 0)
            return true;
    }
    return false;
}

bool TemplateContent::HasOpenTextBox() const
{
    // Typing in an open text box need not have marked anything as changed yet, so UpdateSave asks
    // for this separately to keep Save available.
    for (ITmplRenderView* view : views_) {
        const ImageWindowRecord* window = view != nullptr ? view->GetWorkWindow() : nullptr;
        if (window != nullptr && ::IsTextEditOpen(window) != 0)
            return true;
    }
    return false;
}

void TemplateContent::CommitOpenTextBoxes()
{
    for (ITmplRenderView* view : views_) {
        ImageWindowRecord* window = view != nullptr ? view->GetWorkWindow() : nullptr;
        // Runs before anything is written, so that the text layers hold what the user has typed
        // when they are counted and stored.
        if (window != nullptr && ::IsTextEditOpen(window) != 0)
            ::CommitTextEdit(window);
    }
}

int TemplateContent::WriteTemplateFile(const char* path, int32_t templateFlag)
{
    // Success is 0 and failure -1 here, unlike the reading side, where 1 means success.
    if (path == nullptr || views_[0] == nullptr)
        return -1;
    CommitOpenTextBoxes();
    // The new contents replace the file's only when they are complete, so a
    // failed write leaves the file that was there; the file keeps its mode,
    // a link to it stays a link, and a file that may not be written is
    // refused before anything is written.
    vl::platform::ReplacingFile target;
    if (!target.Begin(path)) {
        ReportErrorCode(kTemplateWriteFailed, kTemplateWriteFailed);
        return -1;
    }
    const HFILE file = target.Descriptor();
    // Writing a page marks its databases with the kind of record written;
    // a template of the page, or a failed write, leaves the page as it was.
    int32_t wasTemplate[kMaxPanels] = {};
    for (int i = 0; i < kMaxPanels; ++i)
        wasTemplate[i] = databases_[i] != nullptr ? databases_[i]->IsTemplate() : 0;
    auto keepPageKind = [&] {
        for (int i = 0; i < kMaxPanels; ++i)
            if (databases_[i] != nullptr)
                databases_[i]->SetTemplate(wasTemplate[i]);
    };
    uint8_t header[kTemplateFileHeaderBytes] = {};
    std::memcpy(header, kFileTag, sizeof kFileTag);
    // 32770 is version 2 with the top bit set, the bit by which ReadTemplateFile recognises a
    // template.
    Put16(header + kVersionAt, templateFlag != 0 ? 32770 : 2);
    // This first header only holds the place, since the section positions are not known yet. Its
    // panel count is still 0, a value that ReadTemplateFile refuses.
    bool ok = WriteAll(file, header, sizeof header);
    for (ITmplRenderView* view : views_)
        if (view != nullptr && ok)
            view->Update(nullptr);
    // The thumbnail shows the first panel only and lies directly behind the header, ahead of all
    // panel sections.
    ok = ok && WriteThumbnail(file, views_[0]->GetWorkImage()) == 1;
    Put16(header + kCountAt, static_cast<uint16_t>(layout_.panelCount));
    Put16(header + kColumnsAt, static_cast<uint16_t>(layout_.columns));
    Put16(header + kRowsAt, static_cast<uint16_t>(layout_.rows));
    for (int i = 0; ok && i < panelCount_; ++i) {
        const PanelEntry& entry = layout_.entries[i];
        Put16(header + kHFlipAt + 2 * i, entry.hFlip != 0 ? 1 : 0);
        Put16(header + kVFlipAt + 2 * i, entry.vFlip != 0 ? 1 : 0);
        Put16(header + kColumnAt + 2 * i, static_cast<uint16_t>(entry.column));
        Put16(header + kRowAt + 2 * i, static_cast<uint16_t>(entry.row));
        ITmplRenderView* view = views_[i];
        ImageDescriptorRecord* image = view != nullptr ? view->GetWorkImage() : nullptr;
        // A panel without an image fails the whole write, so no file with a missing panel takes
        // the place of the old one.
        if (image == nullptr) {
            ok = false;
            break;
        }
        const int count = TextObjectCount(image);
        if (count > 0) {
            // Moving by 0 from the current position just reports it. A panel without text leaves
            // its count at 0 in the zeroed header, and the reader then skips the text.
            const LONG at = _llseek(file, 0, FILE_CURRENT);
            Put32(header + kTextCountAt + 4 * i, static_cast<uint32_t>(count));
            Put32(header + kTextAt + 4 * i, static_cast<uint32_t>(at));
            // The boxes are written in points and given back as they were.
            const std::vector<uint8_t> kept = CopyLayerBytes(image);
            const int32_t xr = view->GetXResolution(), yr = view->GetYResolution();
            // The reverse of the conversion in ReadPanel, also rounded: 12 pixels at 85 dots per
            // inch give (864 + 42) / 85 = 10 points. Converting back would not do instead of the
            // snapshot: 3 pixels become 3 points, and those become 4 pixels.
            ConvertTextBoxes(image, [xr, yr](int16_t v, bool horizontal) {
                const int32_t res = horizontal ? xr : yr;
                return static_cast<int16_t>((v * 72 + res / 2) / res);
            });
            ok = textlayer::WriteTextRecords(file, image) == 1;
            // Done whether or not the text was written, since the boxes are in points at this
            // moment and the panel on screen needs pixels.
            RestoreLayerBytes(image, kept);
        }
        const LONG at = _llseek(file, 0, FILE_CURRENT);
        Put32(header + kDatabaseAt + 4 * i, static_cast<uint32_t>(at));
        // WriteRecords reports success with 0, whereas 0 from ReadRecords means failure.
        ok = ok && at > 0 && databases_[i]->WriteRecords(file, templateFlag) == 0;
    }
    // Now that every position is known, the complete header replaces the placeholder; only after
    // that may the file be committed.
    ok = ok && _llseek(file, 0, FILE_BEGIN) == 0 && WriteAll(file, header, sizeof header);
    ok = ok && target.Commit();
    if (!ok) {
        target.Abandon();
        keepPageKind();
        ReportErrorCode(kTemplateWriteFailed, kTemplateWriteFailed);
        return -1;
    }
    if (templateFlag != 0)
        keepPageKind();
    // Saving a template leaves the page's own path, changed marks and untitled state alone,
    // because the page itself has not been saved.
    if (templateFlag == 0) {
        SetFilePath(FilePath(path));
        // Every panel went into the file: none of them is changed or
        // untitled any more, whichever one is current.
        for (int16_t i = 0; i < panelCount_; ++i) {
            databases_[i]->SetModified(0);
            if (ImageDescriptorRecord* image = GetPanelImage(i)) {
                image->changed = 0;
                image->untitledNumber = 0;
            }
        }
        untitled_ = 0;
        UntitledFlag = 0;
    }
    return 0;
}

// ---- Commands --------------------------------------------------------------------------

void TemplateContent::Save()
{
    ImageDescriptorRecord* image = GetPanelImage(currentPanel_);
    // The page's own file is written directly only when it has a path, is not untitled and was not
    // stored as a template; otherwise a name has to be chosen first.
    if ((image != nullptr && image->untitledNumber != 0) || databases_[currentPanel_]->IsTemplate() != 0 ||
        filePath_.GetPath() == nullptr || filePath_.GetPath()[0] == 0) {
        SaveAs();
        return;
    }
    WriteTemplateFile(filePath_.GetPath(), 0);
}

void TemplateContent::SaveAs()
{
    ImageDescriptorRecord* image = GetPanelImage(currentPanel_);
    if (image == nullptr)
        return;
    MediaFile entry;
    if (filePath_.GetPath() != nullptr)
        entry.SetPathText(filePath_.GetPath());
    entry.SetKind(kEntryKindPhotoPage);
    // The image carries this content only while the dialog runs, so that saving can reach the page
    // through it; the earlier value is put back whatever the user chose.
    void* previous = image->documentData;
    image->documentData = this;
    SaveImageAsDialog(image, 5005, kEntryKindPhotoPage, &entry);
    image->documentData = previous;
}

void TemplateContent::ShowFileInfo()
{
    const char* path = filePath_.GetPath();
    ImageDescriptorRecord* image = GetPanelImage(currentPanel_);
    if (path == nullptr || *path == '\0' || image == nullptr)
        return;
    // A page without a resolution counts as 72 dots per inch.
    const int32_t resolution = image->xResolution > 0 ? image->xResolution : 72;
    MediaFile entry;
    // The entry's file is the page's, so that its times and size are read.
    entry.SetFileName(path);
    entry.SetKind(kEntryKindPhotoPage);
    // Pixels are turned back into points: 510 pixels at 85 dots per inch give 510 * 72 / 85 = 432.
    ShowPhotoPageFileInfo(&entry, image->width * 72 / resolution, image->height * 72 / resolution);
}

void TemplateContent::SaveTemplateAs()
{
    char path[1024] = "";
    // Without an installed chooser, or when no path comes back, nothing is written.
    if (g_pathChooser != nullptr && g_pathChooser(path, sizeof path) != 0 && path[0] != 0)
        WriteTemplateFile(path, 1);
}

int TemplateContent::SaveIfUntitled()
{
    SaveAs();
    ImageDescriptorRecord* image = GetPanelImage(currentPanel_);
    // SaveAs returns no result, so the outcome is read from the image: a completed page write sets
    // its untitled number to 0, while a cancelled dialog leaves the number.
    return image != nullptr && image->untitledNumber == 0 ? 1 : 0;
}

void TemplateContent::Undo()
{
    // UndoTemplateChange is not told which page is meant, so the current panel's database is
    // checked first; without that a change of another page could be undone.
    if (CanUndoTemplateChange(databases_[currentPanel_]) != 0)
        UndoTemplateChange();
}

void TemplateContent::Redo()
{
    if (CanRedoTemplateChange(databases_[currentPanel_]) != 0)
        RedoTemplateChange();
}

void TemplateContent::Delete()
{
    ITmplRenderView* view = views_[currentPanel_];
    // Only a selected text object can be deleted; without one the command does nothing.
    if (view != nullptr && HasSelectedTextObject(view->GetWorkImage()))
        textlayer::DeleteSelectedTextObject(view->GetWorkWindow(), 5045);
}

// The page items take no part in the clipboard: these do nothing.
void TemplateContent::Cut() {}
void TemplateContent::Copy() {}
void TemplateContent::Paste() {}

namespace {
// Fills the state and hands it to the menu item or button it is for.
void Apply(CommandUiState* state, bool enabled)
{
    if (state == nullptr)
        return;
    state->enabled = enabled ? 1 : 0;
    // The state may come without a menu item or button, in which case only its enabled field
    // carries the answer.
    if (state->commandUi != nullptr)
        state->commandUi->Enable(enabled ? TRUE : FALSE);
}
} // namespace

void TemplateContent::UpdateSave(CommandUiState* state)
{
    // Save is offered for an untitled page even if nothing was changed, because it has no file
    // yet.
    Apply(state, untitled_ != 0 || HasChangedPanel() || HasOpenTextBox());
}
void TemplateContent::UpdateSaveAs(CommandUiState* state) { Apply(state, true); }
void TemplateContent::UpdateDisabled(CommandUiState* state) { Apply(state, false); }
void TemplateContent::UpdateDelete(CommandUiState* state)
{
    Apply(state, HasSelectedTextObject(GetPanelImage(currentPanel_)));
}
void TemplateContent::UpdateCut(CommandUiState* state) { Apply(state, false); }
void TemplateContent::UpdateCopy(CommandUiState* state) { Apply(state, false); }
void TemplateContent::UpdatePaste(CommandUiState* state) { Apply(state, false); }
void TemplateContent::UpdateUndo(CommandUiState* state)
{
    Apply(state, CanUndoTemplateChange(databases_[currentPanel_]) != 0);
}
void TemplateContent::UpdateRedo(CommandUiState* state)
{
    Apply(state, CanRedoTemplateChange(databases_[currentPanel_]) != 0);
}

bool TemplateContent::OnCommand(int command)
{
    // True means that the command was recognised, even when it had nothing to do, as with Cut;
    // false leaves it to the caller.
    switch (command) {
    case kPageCommandSave: Save(); return true;
    case kPageCommandSaveAs: SaveAs(); return true;
    case kPageCommandSaveTemplateAs: SaveTemplateAs(); return true;
    case kPageCommandClear: Delete(); return true;
    case kPageCommandCut: Cut(); return true;
    case kPageCommandCopy: Copy(); return true;
    case kPageCommandPaste: Paste(); return true;
    case kPageCommandUndo: Undo(); return true;
    case kPageCommandRedo: Redo(); return true;
    case kPageCommandPrint: Print(nullptr); return true;
    case kPageCommandFileInfo: ShowFileInfo(); return true;
    default: return false;
    }
}

void TemplateContent::SaveTextLayerUndo()
{
    if (loadingText_)
        return;
    // The step is recorded under the current panel's database, the same one that Undo and Redo ask
    // about.
    RegisterTextLayerUndo(databases_[currentPanel_], GetPanelImage(currentPanel_));
}

// ---- Dialog 325 ------------------------------------------------------------------------

namespace {

constexpr int16_t kPointsDivisor = 100;
// Points are pixels at 72 dots per inch, in thousandths.
constexpr int32_t kPointsResolution = 72000;

void OnUnitChosen()
{
    const int16_t unit = GetLengthUnitChoice(g_newPage.ref, kNewPageUnitItem);
    // Only the unit of the two fields changes here; the limits of 72 to 720 points stay as they
    // are.
    SetDialogItemUnit(g_newPage.ref, kNewPageWidthItem, unit);
    SetDialogItemUnit(g_newPage.ref, kNewPageHeightItem, unit);
}

void OnLayoutChosen()
{
    // The layout is taken at once, even when the dialog is cancelled later.
    if (const auto* index = static_cast<const int16_t*>(GetDialogItemValue(g_newPage.ref, kNewPageLayoutItem)))
        SetNewPageLayoutIndex(*index);
}

void OnNewPageOk()
{
    const auto* width = static_cast<const int32_t*>(GetDialogItemValue(g_newPage.ref, kNewPageWidthItem));
    const auto* height = static_cast<const int32_t*>(GetDialogItemValue(g_newPage.ref, kNewPageHeightItem));
    // The limits are 1 to 10 inches in points. If either field yields no value the earlier size
    // stays, and the dialog still counts as accepted.
    if (width != nullptr && height != nullptr)
        SetNewPageSize(std::clamp<int32_t>(*width, 72, 720), std::clamp<int32_t>(*height, 72, 720));
    // Set before closing, because RunNewPageOptions reads it once the modal run is over.
    g_newPage.result = 1;
    CloseDialogRecord(g_newPage.ref);
}

void OnNewPageCancel()
{
    g_newPage.result = 0;
    CloseDialogRecord(g_newPage.ref);
}

void BindNewPageItems()
{
    const WindowRef ref = g_newPage.ref;
    ImagingAppServices* services = GetAppServices();
    // Without services, or with a unit other than the three the dialog handles, inches are used.
    int16_t unit = services != nullptr ? static_cast<int16_t>(services->GetUnits()) : kUnitInches;
    if (unit != kUnitPixels && unit != kUnitInches && unit != kUnitCentimetres)
        unit = kUnitInches;
    BindPushButton(ref, IDOK, OnNewPageOk);
    BindPushButton(ref, IDCANCEL, OnNewPageCancel);
    // The stored size is clamped because SetNewPageSize accepts any value, and the field should
    // not start outside its own limits.
    BindEditInteger(ref, kNewPageWidthItem, 72, 720, std::clamp<int32_t>(g_newPageWidth, 72, 720), kPointsDivisor, 0,
                    kUnitPixels, unit, nullptr, 0);
    SetDialogItemResolution(ref, kNewPageWidthItem, kPointsResolution);
    BindEditInteger(ref, kNewPageHeightItem, 72, 720, std::clamp<int32_t>(g_newPageHeight, 72, 720), kPointsDivisor,
                    0, kUnitPixels, unit, nullptr, 0);
    SetDialogItemResolution(ref, kNewPageHeightItem, kPointsResolution);
    BindLengthUnitComboBox(ref, kNewPageUnitItem, unit, OnUnitChosen);
    // The layout names are consecutive strings, one for each row of kLayouts in the same order; a
    // new layout needs its name at the matching place.
    BindComboBoxStringRange(ref, kNewPageLayoutItem, kFirstLayoutName, kFirstLayoutName,
                            static_cast<int16_t>(kFirstLayoutName + kPanelLayoutCount - 1), g_newPageLayout,
                            OnLayoutChosen, 0);
}

} // namespace

int RunNewPageOptions()
{
    if (g_newPage.ref != kNoWindowRef)
        return 0;
    g_newPage = NewPageDialogState{};
    const WindowRef ref = OpenDialogRecord(0, kNewPageDialog, [] { BindNewPageItems(); });
    if (ref == kNoWindowRef) {
        g_newPage = NewPageDialogState{};
        return 0;
    }
    // The button and list handlers reach the dialog through this field, so it has to be set before
    // the modal run starts.
    g_newPage.ref = ref;
    // OK and Cancel close the record themselves; a run that returns 0 has it closed here.
    if (RunModalDialog(ref, kNewPageDialog) == 0)
        CloseDialogRecord(ref);
    // The result is taken out before the state is reset; the reset also clears the reference,
    // which lets the dialog be opened again.
    const int result = g_newPage.result;
    g_newPage = NewPageDialogState{};
    return result;
}

namespace {

// Only remembered for IsTemplateOpenFromPanel; the effect on reading goes through the renumber
// flag.
int g_templateOpenFromPanel = 0;

} // namespace

// Passing 0 also withdraws a renumber request that is still pending.
void SetTemplateOpenFromPanel(int flag)
{
    g_templateOpenFromPanel = flag;
    // A file opened from the template list becomes a new, untitled page,
    // whatever kind of page file it is: saving it never writes over the
    // library's file.
    SetTemplateRenumberFlag(flag != 0 ? 1 : 0);
}

int IsTemplateOpenFromPanel() { return g_templateOpenFromPanel; }
