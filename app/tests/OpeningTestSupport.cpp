/*
 * Runs a real application object with a main frame and four document templates for each test, and
 * answers the modal windows that come up on the way. A test queues its turns first and then runs a
 * command; when a modal window appears, the driver calls back into the script, which closes
 * message boxes itself and gives other windows the next turn. Documents made meanwhile record the
 * pending state they find in one list shared by the whole process and emptied at each set-up.
 * Tear-down puts the global hooks back and fails the test if turns are left.
 */
#include "app/tests/OpeningTestSupport.h"

#include "acquire/AcquisitionHook.h"
#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/JournalDocument.h"
#include "model/FileFormatCalls.h"
#include "model/MediaFile.h"
#include "platform/framework/Module.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Files.h"
#include "platform/win/MainWindow.h"
#include "services/DialogKitTable.h"
#include "services/EngineServices.h"
#include "services/FilePath.h"
#include "templates/NewPageChoices.h"
#include "tools/ColorPicker.h"

namespace opening_test {

std::vector<DocumentNote>& Notes()
{
    // The templates create documents from their runtime class, so a document has no pointer to the
    // fixture; a single static list is how the test gets at the notes.
    static std::vector<DocumentNote> notes;
    return notes;
}

DocumentNote OpeningDoc::Note(bool opened, const char* path) const
{
    DocumentNote note;
    note.kind = Kind();
    note.opened = opened;
    note.path = path != nullptr ? path : "";
    // Without a pending entry the kind stays -1 and the path empty.
    if (MediaFile* entry = GetPendingOpenEntry()) {
        note.pendingEntryKind = entry->GetKind();
        note.pendingEntryPath = entry->GetPathText() != nullptr ? entry->GetPathText() : "";
    }
    GetPendingOpenResolution(&note.resolutionMode, &note.resolutionValue);
    // Passing null only asks whether an area is pending; none means the whole image.
    note.wholeImage = !GetPendingOpenArea(nullptr);
    note.newImagePending = GetPendingNewImage() != nullptr;
    note.journalPending = GetPendingJournalDocument() != nullptr;
    // For an application of another type the flag stays -1, which tells "not read" from a real 0.
    if (auto* app = dynamic_cast<CImagingAppBase*>(AfxGetApp()))
        note.soundFlag = app->SoundDocumentFlag();
    if (auto* main = DynamicDowncast<CMDIFrameWnd>(AfxGetMainWnd())) {
        BOOL maximized = FALSE;
        if (main->MDIGetActive(&maximized) != nullptr)
            note.childMaximized = maximized != FALSE;
    }
    return note;
}

BOOL OpeningDoc::OnOpenDocument(LPCSTR path)
{
    // Noted before the journal is taken below, or journalPending would always be false.
    Notes().push_back(Note(true, path));
    // A journal handed over is taken, as the image documents take it.
    if (JournalDocument* journal = GetPendingJournalDocument()) {
        // Cleared before the delete, so the pending state never points at a freed journal.
        SetPendingJournalDocument(nullptr);
        delete journal;
    }
    return TRUE;
}

BOOL OpeningDoc::OnNewDocument()
{
    Notes().push_back(Note(false, nullptr));
    return CDocument::OnNewDocument();
}

MediaFile* OpeningApp::MediaEntryForPath(const FilePath& path)
{
    // Exact, case-sensitive match with the one path a test has set. With none set, no path has an
    // entry of its own.
    if (ownEntryPath.empty() || path.GetPath() == nullptr || ownEntryPath != path.GetPath())
        return nullptr;
    auto* entry = new MediaFile();
    entry->SetFileName(path.GetPath());
    entry->SetKind(kEntryKindPhotoPage);
    return entry;
}

// ---- The script of modal windows ----------------------------------------------------

ModalScript::ModalScript(vl::platform::test::UiDriver& ui) : ui_(ui)
{
    // The driver keeps a callback to this object, so the script must stay at its address for as
    // long as modal windows can appear.
    ui_.SetResponder([this](HWND modal) { return Answer(modal); });
}

bool ModalScript::IsMessageBox(HWND window) { return GetDlgItem(window, kMessageBoxTextId) != nullptr; }

void ModalScript::Press(HWND window, int id)
{
    HWND button = GetDlgItem(window, id);
    // Not fatal, so the turn goes on; a dialog left open by a missing button comes back to Answer.
    EXPECT_NE(button, nullptr) << "no button " << id;
    if (button != nullptr)
        ui_.Click(button, 3, 3);
}

bool ModalScript::Answer(HWND modal)
{
    if (IsMessageBox(modal)) {
        char text[1024] = "";
        GetDlgItemText(modal, kMessageBoxTextId, text, sizeof text);
        boxes_.push_back(text);
        // Runs while the box is still open, since its window is gone after the click.
        if (whileBoxUp_)
            whileBoxUp_(modal);
        // Found by its caption. A box without an OK button gets Return, which presses its default
        // button.
        HWND ok = ui_.FindByText("OK", modal);
        if (ok != nullptr)
            ui_.Click(ok, 3, 3);
        else
            ui_.Press(VK_RETURN);
        return true;
    }
    if (turns_.empty()) {
        char title[256] = "";
        GetWindowText(modal, title, sizeof title);
        ADD_FAILURE() << "a modal window nobody expected: " << title;
        // Cancels the window, so the test fails instead of hanging in the modal loop.
        ui_.Press(VK_ESCAPE);
        return true;
    }
    // Taken off the queue before it runs: a turn can raise another modal window, which re-enters
    // Answer and must get the following turn, not this one again.
    Turn turn = std::move(turns_.front());
    turns_.pop_front();
    turn(modal);
    return true;
}

// ---- The fixture ----------------------------------------------------------------------------

void OpeningTest::SetUp()
{
    // A failed assertion ends the set-up here, but googletest still calls TearDown, which
    // therefore has to cope with null templates and a missing main window.
    ASSERT_TRUE(temp_.Made());
    ASSERT_FALSE(vl::test::BinFolder().empty());
    char folder[MAX_PATH + 1] = "";
    GetCurrentDirectory(sizeof folder, folder);
    savedWorkingFolder_ = folder;
    Notes().clear();

    app_ = std::make_unique<OpeningApp>();
    app_->Profile().SetRegistryKey("Lumivane");
    app_->Profile().SetApplicationName("Velluna");
    // The resources must be loaded and made current before the main frame is created from them.
    ASSERT_TRUE(app_->LoadResourceLibrary(vl::test::BinFolder()));
    AfxSetResourceHandle(app_->ResourceLibrary());
    app_->InitEngineLayerAndLocale();

    main_ = new CMainFrame();
    ASSERT_NE(LoadMainFrame(main_), nullptr);
    app_->m_pMainWnd = main_;
    main_->ShowWindow(SW_SHOW);
    main_->UpdateWindow();
    ui_.PumpUntilIdle();

    // The application gets each template through AddDocTemplate; the fixture keeps plain pointers
    // to look documents up by kind.
    auto make = [this](const CRuntimeClass* docClass, const CRuntimeClass* viewClass = RUNTIME_CLASS(OpeningView)) {
        auto* t = new CMultiDocTemplate(3, docClass, RUNTIME_CLASS(CMDIChildWnd), viewClass);
        app_->AddDocTemplate(t);
        return t;
    };
    images_ = make(RUNTIME_CLASS(OpeningImageDoc));
    movies_ = make(RUNTIME_CLASS(OpeningMovieDoc));
    sheets_ = make(RUNTIME_CLASS(OpeningSheetDoc), RUNTIME_CLASS(OpeningSheetView));
    pages_ = make(RUNTIME_CLASS(OpeningPageDoc));
    DocumentTemplates& templates = GetDocumentTemplates();
    templates.image = images_;
    templates.movie = movies_;
    templates.contactSheet = sheets_;
    templates.photoPage = pages_;
}

void OpeningTest::TearDown()
{
    // Documents are closed while the application and main window still exist.
    for (CMultiDocTemplate* t : {images_, movies_, sheets_, pages_})
        if (t != nullptr)
            t->CloseAllDocuments(FALSE);
    ui_.PumpUntilIdle();
    // These are global, so a hook or template pointer left behind would reach into the next test.
    GetDocumentTemplates() = DocumentTemplates{};
    ReleasePendingDocumentState();
    SetFileFormatCalls(nullptr);
    SetNewPageDialogsForTests(nullptr);
    SetColorPickerForTests(nullptr);
    SetAcquisitionHookForTests(nullptr);
    // Asks the platform instead of using main_, which may dangle if a test has closed the window.
    HWND main = vl::platform::GetMainWindow();
    if (main != nullptr && IsWindow(main))
        DestroyWindow(main);
    ui_.PumpUntilIdle();
    vl::platform::SetMainWindow(nullptr);
    app_.reset();
    AfxSetResourceHandle(nullptr);
    SetResourceInstance(nullptr);
    SetEngineOwnerWindow(nullptr);
    InitEngineServices(nullptr, "", "");
    SetCurrentDirectory(savedWorkingFolder_.c_str());
    EXPECT_TRUE(ui_.Failures().empty());
    // A turn left over means a window the test expected never appeared.
    EXPECT_TRUE(script_.Done()) << "turns of the script were left";
    EXPECT_EQ(GetOpenDialogCount(), 0);
}

std::vector<CDocument*> OpeningTest::Documents(CDocTemplate* docTemplate)
{
    std::vector<CDocument*> documents;
    // GetNextDoc moves pos on and sets it to null after the last document, which ends the loop.
    for (POSITION pos = docTemplate->GetFirstDocPosition(); pos != nullptr;)
        documents.push_back(docTemplate->GetNextDoc(pos));
    return documents;
}

CFrameWnd* OpeningTest::FrameOf(CDocument* document)
{
    POSITION pos = document->GetFirstViewPosition();
    CView* view = document->GetNextView(pos);
    return view != nullptr ? view->GetParentFrame() : nullptr;
}

void OpeningTest::Command(UINT id)
{
    // Sent directly, not posted: modal windows opened by the command are answered before this
    // returns, so their turns must be added first. False means no handler took the command.
    EXPECT_TRUE(app_->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) << "command " << id;
    ui_.PumpUntilIdle();
}

ModalScript::Turn OpeningTest::ChooseFolderTurn(const std::string& folder)
{
    // The folder is copied, because the turn runs long after this call has returned.
    return [this, folder](HWND chooser) {
        // Only the Open dialog has this name field, so its absence marks the shell's browser.
        HWND name = GetDlgItem(chooser, edt1);
        if (name == nullptr) {
            // The shell's folder browser.
            SendMessage(chooser, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
            script_.Press(chooser, IDOK);
            return;
        }
        // The Open dialog trimmed to folders: walk into the folder by its
        // path, then OK ends it there.
        SetWindowText(name, folder.c_str());
        SendMessage(chooser, WM_COMMAND, IDOK, 0);
        ui_.PumpUntilIdle();
        script_.Press(chooser, IDOK);
    };
}

} // namespace opening_test
