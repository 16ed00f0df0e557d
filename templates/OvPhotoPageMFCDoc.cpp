/*
 * Joins the framework's document to the page content so that title, content name and stream path
 * move together. New and opened pages get a fresh stream first, and then the content fills the
 * page; while the page has an untitled number, SetPathName keeps its path empty. Whether the page
 * is changed is asked of the content each time. A command goes to the plug-ins, then to the
 * content, then to the base class. The frame reaches its document through the active view.
 */
#include "templates/OvPhotoPageMFCDoc.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "model/CommandUiState.h"
#include "model/PluginHostCalls.h"
#include "platform/framework/CmdTarget.h"
#include "platform/framework/String.h"
#include "platform/framework/View.h"
#include "platform/framework/WinApp.h"
#include "imagedoc/UntitledName.h"
#include "services/CFileStream.h"
#include "services/FilePath.h"
#include "templates/PhotoPageViewCore.h"
#include "templates/TemplateDatabase.h"
#include "templates/TemplateScreenView.h"
#include "templates/TmplRenderView.h"

namespace {

// One hook shared by all documents. While it is null, the print-look command still counts as
// handled and does nothing.
OvPhotoPageMFCDoc::PrintLookHook g_printLook = nullptr;

// Answers 0 both for a page that is not untitled and for a current panel without an image, so
// callers take 0 as "no untitled number".
int UntitledNumberOf(const TemplateContent* content)
{
    const ImageDescriptorRecord* image = content->GetPanelImage(content->GetCurrentPanel());
    return image != nullptr ? image->untitledNumber : 0;
}

} // namespace

std::string UntitledPageName(int number)
{
    // The whole format is read, so a longer or translated text keeps its
    // number.
    CString format;
    // A missing and an empty string both fall back to the built-in format, so the name is not left
    // without text.
    if (!format.LoadString(kUntitledPageFormat) || format.IsEmpty())
        format = "Page %d";
    char name[260] = {};
    FormatUntitledName(name, sizeof name, format.c_str(), number);
    return name;
}

OvPhotoPageMFCDoc::OvPhotoPageMFCDoc() = default;

OvPhotoPageMFCDoc::~OvPhotoPageMFCDoc() = default;

void OvPhotoPageMFCDoc::SetPrintLookHook(PrintLookHook hook) { g_printLook = hook; }

// The new stream is handed straight to the content and no pointer is kept here; later code gets it
// through GetFileStream.
void OvPhotoPageMFCDoc::ReplaceFileStream() { SetFileStream(new CFileStream()); }

BOOL OvPhotoPageMFCDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return FALSE;
    // The stream is in place before NewPage runs. The name comes after it, because the untitled
    // number is read from the image of the new page's current panel.
    ReplaceFileStream();
    if (NewPage() == 0)
        return FALSE;
    const std::string name = UntitledPageName(UntitledNumberOf(this));
    SetTitle(name.c_str());
    TemplateContent::SetName(name.c_str());
    return TRUE;
}

// ReadTemplateFile takes no path of its own, so the path has to be on the new stream before the
// call. The base class's open is not called.
BOOL OvPhotoPageMFCDoc::OnOpenDocument(LPCSTR path)
{
    if (path == nullptr)
        return FALSE;
    ReplaceFileStream();
    GetFileStream()->SetPath(FilePath(path));
    if (ReadTemplateFile() == 0)
        return FALSE;
    return TRUE;
}

void OvPhotoPageMFCDoc::SetPathName(LPCSTR path, BOOL addToMRU)
{
    const int number = UntitledNumberOf(this);
    if (number != 0) {
        // A page made from a template stays untitled until it is saved.
        const std::string name = UntitledPageName(number);
        // With the path emptied and the base class not called, the document does not point at the
        // template file and the addToMRU request is dropped.
        m_strPathName.Empty();
        SetTitle(name.c_str());
        TemplateContent::SetName(name.c_str());
        return;
    }
    CDocument::SetPathName(path, addToMRU);
    FilePath file(path != nullptr ? path : "");
    // Save writes back to the file the page was opened from.
    TemplateContent::SetFilePath(file);
    const char* name = file.GetFileName();
    TemplateContent::SetName(name != nullptr ? name : "");
}

void OvPhotoPageMFCDoc::SetFilePath(const FilePath& path)
{
    // The content is updated first, then the stream, and both take even an empty path. Only a path
    // with text goes on to the document's path, title and name.
    TemplateContent::SetFilePath(path);
    if (GetFileStream() != nullptr)
        GetFileStream()->SetPath(path);
    // Called when the content saved the page under its own name.
    const char* text = path.GetPath();
    if (text == nullptr || *text == 0)
        return;
    // The base version is named on purpose: this class's own SetPathName would set the content's
    // path again, and would keep the page untitled if its number were still set.
    CDocument::SetPathName(text, TRUE);
    const char* name = path.GetFileName();
    TemplateContent::SetName(name != nullptr ? name : "");
}

bool OvPhotoPageMFCDoc::PageChanged() const { return HasChangedPanel(); }

BOOL OvPhotoPageMFCDoc::IsModified() { return PageChanged() ? TRUE : FALSE; }

BOOL OvPhotoPageMFCDoc::SaveModified()
{
    // Text typed into a box that is still open is a change of the page too.
    CommitOpenTextBoxes();
    if (!PageChanged())
        return TRUE;
    std::string name = GetTitle().c_str();
    const int number = UntitledNumberOf(this);
    // An untitled page is asked about under its number, whatever the title says at that moment.
    if (name.empty() || number != 0)
        name = UntitledPageName(number);
    CString prompt;
    AfxFormatString1(prompt, kAskToSavePage, name.c_str());
    // No closes the page without saving, and any answer other than Yes or No, such as Cancel,
    // keeps it open.
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL, kAskToSavePage)) {
    case IDNO: return TRUE;
    case IDYES: {
        Save();
        // A save that did not happen leaves a change behind: the page stays.
        return PageChanged() ? FALSE : TRUE;
    }
    default: return FALSE;
    }
}

// True means the command is used up, and OnCmdMsg then stops there. The print-look command is
// answered here even without a hook, and every other id is left to the content's OnCommand.
bool OvPhotoPageMFCDoc::RunPageCommand(UINT id)
{
    switch (id) {
    case kPageCommandPrintLook:
        if (g_printLook != nullptr)
            g_printLook(GetPanelImage(GetCurrentPanel()));
        return true;
    default: return OnCommand(static_cast<int>(id));
    }
}

// Wraps the framework's item in the state object that the content's update methods take. False for
// an id without an update method, such as Print, lets OnCmdMsg pass the item on to the base class.
bool OvPhotoPageMFCDoc::UpdatePageCommand(UINT id, CCmdUI* ui)
{
    CommandUiState state;
    state.commandUi = ui;
    switch (id) {
    case kPageCommandSave: UpdateSave(&state); break;
    case kPageCommandSaveAs: UpdateSaveAs(&state); break;
    case kPageCommandClear: UpdateDelete(&state); break;
    case kPageCommandCut: UpdateCut(&state); break;
    case kPageCommandCopy: UpdateCopy(&state); break;
    case kPageCommandPaste: UpdatePaste(&state); break;
    case kPageCommandUndo: UpdateUndo(&state); break;
    case kPageCommandRedo: UpdateRedo(&state); break;
    default: return false;
    }
    return true;
}

BOOL OvPhotoPageMFCDoc::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // Asked whether it handles a command (menus and accelerators are
    // enabled by that), the document answers for its own command map.
    if (pHandlerInfo != nullptr && nCode == CN_COMMAND) {
        switch (nID) {
        case kPageCommandSave:
        case kPageCommandSaveAs:
        case kPageCommandSaveTemplateAs:
        case kPageCommandPrint:
        case kPageCommandClear:
        case kPageCommandCut:
        case kPageCommandCopy:
        case kPageCommandPaste:
        case kPageCommandUndo:
        case kPageCommandRedo:
        case kPageCommandPrintLook:
        case kPageCommandFileInfo:
            // This only names the handler. The command is not run, and neither the plug-ins nor
            // the content are asked.
            pHandlerInfo->pTarget = this;
            return TRUE;
        default: break;
        }
    }
    if (pHandlerInfo == nullptr && (nCode == CN_COMMAND || nCode == CN_UPDATE_COMMAND_UI)) {
        PluginCommandContext context;
        context.source = 1;
        // Plug-ins are told of the current panel's image and, if the panel has a view, its work
        // window.
        context.image = GetPanelImage(GetCurrentPanel());
        if (ITmplRenderView* view = GetCurrentPanelView())
            context.window = view->GetWorkWindow();
        if (nCode == CN_COMMAND) {
            // The order matters: a command that a plug-in takes does not reach the page as well.
            if (RunPluginCommand(nID, &context) != 0 || RunPageCommand(nID))
                return TRUE;
        } else {
            if (UpdatePluginCommandUi(nID, static_cast<CCmdUI*>(pExtra), &context) != 0 ||
                UpdatePageCommand(nID, static_cast<CCmdUI*>(pExtra)))
                return TRUE;
        }
    }
    return CDocument::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- The imaging layer's frame --------------------------------------------------------

RECT FitPhotoPageClientRect(PhotoPageViewCore* core, const RECT& area)
{
    // Without a screen view the answer is the area itself moved to the origin: (10, 20, 110, 70)
    // gives (0, 0, 100, 50).
    PhotoPageScreenView* screen = core != nullptr ? core->GetCurrentScreenView() : nullptr;
    if (screen == nullptr)
        return RECT{0, 0, area.right - area.left, area.bottom - area.top};
    // An empty or inverted area is raised to one pixel each way, so the view is not fitted to a
    // zero or negative size.
    screen->FitToWindow(static_cast<int16_t>(std::max<LONG>(area.right - area.left, 1)),
                        static_cast<int16_t>(std::max<LONG>(area.bottom - area.top, 1)));
    return RECT{0, 0, screen->GetPageWindowWidth(), screen->GetPageWindowHeight()};
}

OvPhotoPageFrameWnd::OvPhotoPageFrameWnd() = default;

// Null when the frame has no active view, or when that view shows another kind of document.
OvPhotoPageMFCDoc* OvPhotoPageFrameWnd::GetPageDocument() const
{
    CView* view = GetActiveView();
    return view != nullptr ? dynamic_cast<OvPhotoPageMFCDoc*>(view->GetDocument()) : nullptr;
}

int OvPhotoPageFrameWnd::PrepareDrag()
{
    OvPhotoPageMFCDoc* document = GetPageDocument();
    if (document == nullptr)
        return 0;
    FileStream* stream = document->GetFileStream();
    const char* path = stream != nullptr ? stream->GetPathText() : nullptr;
    // A page without a path has no file yet, so the drag needs a save first. Refusing the question
    // or a save that returns 0 stops the drag; a page with a path goes on without a question.
    if (path == nullptr || *path == 0) {
        if (AfxMessageBox(kSaveBeforeDragQuestion, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return 0;
        if (document->SaveIfUntitled() == 0)
            return 0;
    }
    return 1;
}

int OvPhotoPageFrameWnd::FillStripDragRecord(DragRecord* record)
{
    if (record == nullptr || PrepareDrag() == 0)
        return 0;
    // Needs no null check: PrepareDrag has already answered 0 for a missing document.
    OvPhotoPageMFCDoc* document = GetPageDocument();
    record->sourceImage = document->GetPanelImage(document->GetCurrentPanel());
    record->imageFlag = record->sourceImage != nullptr ? 1 : 0;
    return record->sourceImage != nullptr ? 1 : 0;
}
