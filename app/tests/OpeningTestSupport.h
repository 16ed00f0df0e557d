// What the tests of opening files, making documents and the application's
// dialogs share: an imaging application object (not the product's, whose
// own choices for movies and sounds would hide the base behaviour) with its
// resource library and a main frame, four document templates of sample
// documents that note what they were asked, and a script that answers the
// modal windows one turn at a time.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ImagingAppBase.h"
#include "app/MainFrame.h"
#include "app/tests/FrameTestSupport.h"
#include "catalog/ThumbnailGrid.h"
#include "imagedoc/DocumentContentBase.h"
#include "model/DocumentTemplates.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/Mdi.h"
#include "platform/framework/View.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/TestDriver.h"

namespace opening_test {

// What the sample documents saw when they were made.
struct DocumentNote {
    std::string kind;        // "image", "movie", "sheet", "page"
    bool opened = false;     // an open of a path (else a new document)
    std::string path;        // the path opened
    int pendingEntryKind = -1;
    std::string pendingEntryPath;
    int32_t resolutionMode = -1;
    int16_t resolutionValue = -1;
    bool wholeImage = false; // no pending area
    bool newImagePending = false;
    bool journalPending = false;
    bool childMaximized = false; // the active document frame was maximised
    int32_t soundFlag = -1;
};

std::vector<DocumentNote>& Notes();

class OpeningDoc : public CDocument {
    VL_RUNTIME_CLASS(OpeningDoc, CDocument)
public:
    BOOL OnOpenDocument(LPCSTR path) override;
    BOOL OnNewDocument() override;

protected:
    virtual const char* Kind() const { return "?"; }
    DocumentNote Note(bool opened, const char* path) const;
};

// The image sample is also a document content, as the image documents are.
class OpeningImageDoc : public OpeningDoc, public DocumentContentBase {
    VL_RUNTIME_CLASS(OpeningImageDoc, OpeningDoc)
public:
    BOOL OnOpenDocument(LPCSTR path) override { return OpeningDoc::OnOpenDocument(path); }
    BOOL OnNewDocument() override { return OpeningDoc::OnNewDocument(); }
    using DocumentContentBase::OnOpenDocument;

protected:
    const char* Kind() const override { return "image"; }
};

class OpeningMovieDoc : public OpeningDoc {
    VL_RUNTIME_CLASS(OpeningMovieDoc, OpeningDoc)
protected:
    const char* Kind() const override { return "movie"; }
};

class OpeningSheetDoc : public OpeningDoc {
    VL_RUNTIME_CLASS(OpeningSheetDoc, OpeningDoc)
protected:
    const char* Kind() const override { return "sheet"; }
};

class OpeningPageDoc : public OpeningDoc {
    VL_RUNTIME_CLASS(OpeningPageDoc, OpeningDoc)
protected:
    const char* Kind() const override { return "page"; }
};

class OpeningView : public CView {
    VL_RUNTIME_CLASS(OpeningView, CView)
public:
    void OnDraw(CDC*) override {}
};

// The contact-sheet sample's view holds a thumbnail grid, as the
// contact-sheet views do.
class OpeningSheetView : public CView, public ThumbnailGridView {
    VL_RUNTIME_CLASS(OpeningSheetView, CView)
public:
    void OnDraw(CDC*) override {}
    ThumbnailGrid* GetThumbnailGrid() override { return &grid; }
    ThumbnailGrid grid;
};

// The imaging application with the splash and File New's choice recorded.
class OpeningApp : public CImagingAppBase {
public:
    void RemoveSplash(int force) override { splashRemovals.push_back(force); }
    int PrepareNewDocument(int16_t* kind) override
    {
        if (newKinds.empty())
            return 0;
        *kind = newKinds.front();
        newKinds.pop_front();
        return *kind != 0 ? 1 : 0;
    }

    // The services' own entry for this path: a photo page.
    MediaFile* MediaEntryForPath(const FilePath& path) override;
    void SetActiveViewKind(int kind) override { activeViewKinds.push_back(kind); }

    std::vector<int> splashRemovals;
    std::vector<int> activeViewKinds;
    std::deque<int16_t> newKinds;
    std::string ownEntryPath;
};

// Answers the modal windows: a message box is noted and closed with OK; any
// other modal window gets the next turn of the script. A window that is up
// when the script has run out is a failure, and is cancelled.
class ModalScript {
public:
    using Turn = std::function<void(HWND modal)>;
    explicit ModalScript(vl::platform::test::UiDriver& ui);

    void Add(Turn turn) { turns_.push_back(std::move(turn)); }
    // The texts of the boxes shown, in order.
    const std::vector<std::string>& Boxes() const { return boxes_; }
    void ClearBoxes() { boxes_.clear(); }
    bool Done() const { return turns_.empty(); }

    // Looks at each message box while it is up, before it is answered.
    void WhileBoxUp(std::function<void(HWND box)> look) { whileBoxUp_ = std::move(look); }

    static bool IsMessageBox(HWND window);
    // Presses a button of the window by its id.
    void Press(HWND window, int id);

private:
    bool Answer(HWND modal);

    vl::platform::test::UiDriver& ui_;
    std::deque<Turn> turns_;
    std::vector<std::string> boxes_;
    std::function<void(HWND box)> whileBoxUp_;
};

class OpeningTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The documents of a template, in the order they were made.
    static std::vector<CDocument*> Documents(CDocTemplate* docTemplate);
    // The frame of a document's first view.
    static CFrameWnd* FrameOf(CDocument* document);
    // Runs an application command as a menu would.
    void Command(UINT id);
    // A folder chooser turn (the shell's browser or the trimmed Open
    // dialog): goes to the folder and presses OK.
    ModalScript::Turn ChooseFolderTurn(const std::string& folder);

    vl::test::SettingsHome home_;
    vl::platform::test::UiDriver ui_;
    ModalScript script_{ui_};
    vl::test::TempFolder temp_{"vl-opening."};
    std::unique_ptr<OpeningApp> app_;
    CMainFrame* main_ = nullptr;
    CMultiDocTemplate* images_ = nullptr;
    CMultiDocTemplate* movies_ = nullptr;
    CMultiDocTemplate* sheets_ = nullptr;
    CMultiDocTemplate* pages_ = nullptr;
    std::string savedWorkingFolder_;
};

} // namespace opening_test
