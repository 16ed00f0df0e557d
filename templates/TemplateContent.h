// The data behind a photo-page document: one sheet of one to four panels
// (a single page, a folded card, a tri-fold), each a page of items with its
// own render view whose work image shows the panel. The content knows the
// sheet's layout, reads and writes photo-page files, makes new pages from
// the chosen layout and size, and carries out the document's edit commands
// on the current panel.
//
// File layout (little-endian): a 338-byte header (".ITMPLATE", version 2,
// or 32770 for a template; panel count, columns, rows; per panel its two
// flips, column and row, database offset, text-object count and text
// offset), the thumbnail of panel 0 (width, height, 24, then RGB rows top
// first), then per panel its text objects (1104 bytes each, last first, in
// points) and its page records.
#pragma once

#include <cstdint>

#include "imagedoc/DocumentContentBase.h"
#include "platform/win/WinTypes.h"

class FileStream;
class ITmplRenderView;
class TemplateDatabase;
struct CommandUiState;
struct PrintRequest;
struct ImageDescriptorRecord;

constexpr int kTemplateFileHeaderBytes = 338;
constexpr int kTemplateTextRecordBytes = 1104;
constexpr int kPanelLayoutCount = 7;
constexpr int kMaxPanels = 4;
constexpr int kThumbnailSide = 96;
// Messages of the resource library.
constexpr unsigned kPageReadFailedMessage = 14006;
constexpr unsigned kNewPageFailedMessage = 14007;
// The status a failed write reports.
constexpr int16_t kTemplateWriteFailed = -7003;

struct PanelEntry {
    int16_t nameId = 0;
    int32_t hFlip = 0;
    int32_t vFlip = 0;
    int16_t column = 0;
    int16_t row = 0;
};

struct PanelLayout {
    int16_t panelCount = 0;
    int16_t columns = 0;
    int16_t rows = 0;
    PanelEntry entries[kMaxPanels];
};

// The seven sheet layouts; an index outside 0..6 gives layout 0.
const PanelLayout& GetPanelLayout(int index);

// What new pages are made from: the sheet size in points and the layout.
int32_t GetNewPageWidth();
int32_t GetNewPageHeight();
void SetNewPageSize(int32_t width, int32_t height);
int16_t GetNewPageLayoutIndex();
void SetNewPageLayoutIndex(int16_t index);
// The number the next untitled page gets.
int16_t GetPageSerialCounter();
void SetPageSerialCounter(int16_t value);
// Makes the next file read become an untitled page.
void SetTemplateRenumberFlag(int32_t value);
int32_t GetTemplateRenumberFlag();

// Where panel views come from: the work-image view until the window views
// install their own maker. Null gives the work-image view back.
using PanelViewFactory = ITmplRenderView* (*)(int16_t xResolution, int16_t yResolution);
void SetPanelViewFactory(PanelViewFactory factory);

// The Save Template As question: 1 with the chosen path, 0 when cancelled.
// Until the template library asks, nothing is chosen.
using TemplatePathChooser = int (*)(char* path, int size);
void SetTemplatePathChooser(TemplatePathChooser chooser);

// Set while the side panel's share page opens a template as a photo page.
void SetTemplateOpenFromPanel(int flag);
int IsTemplateOpenFromPanel();

// The new-page options dialog (325): page width and height in points shown
// in the chosen unit, and the layout. 1 on OK, 0 on Cancel.
constexpr int16_t kNewPageDialog = 325;
constexpr int16_t kNewPageWidthItem = 1558;
constexpr int16_t kNewPageHeightItem = 1559;
constexpr int16_t kNewPageUnitItem = 1560;
constexpr int16_t kNewPageLayoutItem = 1561;
constexpr int16_t kFirstLayoutName = 1000;
int RunNewPageOptions();

// Commands of the photo-page document.
constexpr int kPageCommandSave = 57603;
constexpr int kPageCommandSaveAs = 57604;
constexpr int kPageCommandSaveTemplateAs = 32885;
constexpr int kPageCommandClear = 57632;
constexpr int kPageCommandCopy = 57634;
constexpr int kPageCommandCut = 57635;
constexpr int kPageCommandPaste = 57637;
constexpr int kPageCommandUndo = 57643;
constexpr int kPageCommandRedo = 57644;
constexpr int kPageCommandPrint = 57607;
constexpr int kPageCommandFileInfo = 32833;

class TemplateContent : public DocumentContentBase {
public:
    TemplateContent();
    ~TemplateContent() override;

    void SetModified(int flag) override;
    int IsModified() override;

    // Reads the file stream into the content: 1, or 0.
    int ReadTemplateFile();
    // An untitled page of the new-page layout and size: 1, or 0.
    int NewPage();
    // Writes the whole file: 0, or -1 after -7003 was reported (the file
    // at the path is then left as it was).
    int WriteTemplateFile(const char* path, int32_t templateFlag);
    // The thumbnail block of the image: 1 when written whole.
    int WriteThumbnail(HFILE file, ImageDescriptorRecord* image);
    void Save();
    void SaveAs();
    void SaveTemplateAs();
    // The file information of a page that has a file: its facts and the
    // current panel's page size in points.
    void ShowFileInfo();
    // Save As, then whether the page now has a name of its own.
    int SaveIfUntitled();
    void Undo();
    void Redo();
    void Delete();
    void Cut();
    void Copy();
    void Paste();
    void UpdateSave(CommandUiState* state);
    void UpdateSaveAs(CommandUiState* state);
    void UpdateDisabled(CommandUiState* state);
    void UpdateDelete(CommandUiState* state);
    void UpdateCut(CommandUiState* state);
    void UpdateCopy(CommandUiState* state);
    void UpdatePaste(CommandUiState* state);
    void UpdateUndo(CommandUiState* state);
    void UpdateRedo(CommandUiState* state);
    // The current panel rendered at the resolution by a work-image view
    // that owns a scaled copy of the page; null on failure.
    ITmplRenderView* RenderPanelAtResolution(int16_t resolution);
    // Prints the sheet panel by panel into the cells of its layout; the
    // request's placement, scaling and output, when one is given.
    void Print(const PrintRequest* request);
    // Carries out a document command; false for commands of others.
    bool OnCommand(int command);
    // The record kept before a text object of the current panel changes.
    void SaveTextLayerUndo();

    void SetCurrentPanel(int16_t index);
    int16_t GetCurrentPanel() const { return currentPanel_; }
    int16_t GetPanelCount() const { return panelCount_; }
    void GetPanelEntry(int16_t index, PanelEntry* out) const;
    void GetLayout(PanelLayout* out) const { *out = layout_; }
    ITmplRenderView* GetCurrentPanelView() const { return views_[currentPanel_]; }
    ITmplRenderView* GetPanelView(int16_t index) const;
    TemplateDatabase* GetPanelDatabase(int16_t index) const;
    ImageDescriptorRecord* GetPanelImage(int16_t index) const;
    int32_t IsUntitled() const { return untitled_; }

    // The document's file stream (owned; deleted with the content).
    void SetFileStream(FileStream* stream);
    FileStream* GetFileStream() const { return stream_; }

    // The content whose panel shows the image, or null.
    static TemplateContent* FromImage(const ImageDescriptorRecord* image);

    // Ends a text box still open on a panel, so that what was typed in it
    // is part of the page that is written, printed or asked about on close.
    void CommitOpenTextBoxes();
    // Whether a text box is open on one of the panels: what is typed in it
    // is a change the page can be saved for.
    bool HasOpenTextBox() const;
    // Whether any panel's page is modified or its work image changed.
    bool HasChangedPanel() const;

private:
    int FailRead();
    void DeleteViews();
    int16_t ReadPanel(int16_t index, const uint8_t* header, LONG fileSize);

    int16_t panelCount_ = 1;
    int16_t currentPanel_ = 0;
    PanelLayout layout_;
    ITmplRenderView* views_[kMaxPanels] = {};
    TemplateDatabase* databases_[kMaxPanels] = {};
    FileStream* stream_ = nullptr;
    int32_t untitled_ = 1;
    // Set while a file's text objects are put on a panel: that is no
    // change of the page and leaves nothing to undo.
    bool loadingText_ = false;
};

// Installs the photo-page file writer behind Save As of pages and
// templates, and the text tool's undo of text objects on panels.
void InstallTemplateContent();
