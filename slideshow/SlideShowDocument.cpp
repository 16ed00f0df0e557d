/*
 * Ties the slide-show model and the grid view core to the framework's document, view and frame
 * windows. Commands pass through plug-ins first, then the view core or the document, and last the
 * framework's own routing. Mouse and drag events are turned into narrow points and handed to the
 * core, while drops are only noted in the application's drag record. Painting is spread over idle
 * time: a draw request asks the core for a redraw, and the frame's idle call then paints cells
 * until none are pending. The scroll bar position decides the first visible row, and the frame
 * sizes itself around the grid once the view has its model.
 */
#include "slideshow/SlideShowDocument.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "catalog/CatalogFile.h"
#include "formats/FolderChooser.h"
#include "formats/save/SaveNaming.h"
#include "model/DocumentTemplates.h"
#include "model/DragRecord.h"
#include "model/ImagingAppServices.h"
#include "model/InternalDragHolder.h"
#include "model/MediaFile.h"
#include "model/PluginHostCalls.h"
#include "model/PrintingCalls.h"
#include "platform/framework/Dc.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/FileDialog.h"
#include "platform/framework/Frame.h"
#include "platform/framework/Mdi.h"
#include "platform/framework/String.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Files.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "platform/win/gdi/Gdi.h"
#include "services/EngineServices.h"
#include "services/SystemEnvironment.h"
#include "resources/CommandIds.h"
#include "slideshow/PortfolioDialogs.h"
#include "slideshow/PortfolioScript.h"
#include "slideshow/SlideShowContent.h"

namespace {

// Clamps instead of wrapping: 40000 becomes 32767, where a plain cast would turn it into a
// negative coordinate.
int16_t Narrow(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

// Keeps the closing separator, so a file name can be appended directly: "a/b/c.shw" gives "a/b/",
// and a bare "c.shw" gives an empty string.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void EnableUi(CCmdUI* ui, bool on)
{
    if (ui != nullptr)
        ui->Enable(on ? TRUE : FALSE);
}

// "%s is open in another window. ..."
constexpr UINT kStringFileOpenElsewhere = 7089;

} // namespace

// ---- Document --------------------------------------------------------------------------

OvSlideShowMFCDoc::OvSlideShowMFCDoc() = default;
OvSlideShowMFCDoc::~OvSlideShowMFCDoc() = default;

// The title is set only after both the framework document and the new show have been made, so a
// failure leaves no half-named document. Untitled number 3 gives "SHOW3" as both title and name.
BOOL OvSlideShowMFCDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return FALSE;
    if (!NewShow())
        return FALSE;
    char title[32];
    std::snprintf(title, sizeof title, "SHOW%d", GetUntitledNumber());
    SetTitle(title);
    SetName(title);
    return TRUE;
}

// The model reads the file; the framework's own open routine is not called. The null test comes
// first, so no FilePath is built from a null pointer, and path and name change only after a
// successful read. TRUE also puts the path on the recent-file list.
BOOL OvSlideShowMFCDoc::OnOpenDocument(LPCSTR path)
{
    if (path == nullptr || SlideShowModel::OnOpenDocument(FilePath(path)) == 0)
        return FALSE;
    SetPathName(path, TRUE);
    SetName(FileNameOf(path).c_str());
    return TRUE;
}

// TRUE lets the close go on. When the model has nothing it can save, that is the answer at once,
// without a question to the user.
BOOL OvSlideShowMFCDoc::SaveModified() { return SlideShowModel::CanSave() == 0 ? TRUE : AskToSaveChanges(); }

BOOL OvSlideShowMFCDoc::DoFileSave() { return SlideShowModel::Save() != 0 ? TRUE : FALSE; }

BOOL OvSlideShowMFCDoc::CanCloseFrame(CFrameWnd* frame) { return CDocument::CanCloseFrame(frame); }

// Places the working file in the target's own folder. A null path, or one without a folder, leaves
// just the bare temporary name.
int OvSlideShowMFCDoc::PrepareSavePath(const char* path)
{
    preparedPath_ = FolderOf(path != nullptr ? path : "") + kSlideSaveTempName;
    return 1;
}

// Measures the drive of the catalog's temporary folder, not that of the save target. A missing
// folder or a failed query answers 0, which a caller cannot tell from a full disk.
uint64_t OvSlideShowMFCDoc::FreeDiskSpace()
{
    const std::string folder = GetCatalogTempFolder();
    ULONGLONG freeBytes = 0;
    if (folder.empty() || !GetDiskFreeSpaceEx(folder.c_str(), &freeBytes, nullptr, nullptr))
        return 0;
    return freeBytes;
}

// The model's file path may differ from the document's after a save, so it is copied over here. An
// empty path leaves the document's path untouched.
void OvSlideShowMFCDoc::AfterSave()
{
    if (const char* path = GetFilePath().GetPath(); path != nullptr && *path != '\0')
        SetPathName(path, TRUE);
}

// Repeats the dialog until the user cancels (0) or picks a file that no other open document holds
// (1). An untitled show proposes a numbered name such as "show2.shw"; a named one proposes its
// present path.
int OvSlideShowMFCDoc::AskSavePath(std::string* path)
{
    std::string proposed;
    if (GetUntitledNumber() != 0) {
        char name[32];
        std::snprintf(name, sizeof name, "show%d.shw", GetUntitledNumber());
        proposed = name;
    } else {
        proposed = static_cast<LPCSTR>(GetPathName());
    }
    std::string full = vl::platform::AbsolutePath(proposed.c_str());
    // A path that cannot be made absolute, or has 260 characters or more, falls back to the
    // proposal as it was.
    if (full.empty() || full.size() >= 260)
        full = proposed;
    // The dialog starts in the working folder; the process folder stays.
    const std::string working = WorkingFolderForSaving();
    const std::string folder = FolderOf(full);
    // Only the file name is shown when the show already lies in the working folder. FolderOf keeps
    // the closing separator, so the working folder matches only if it ends with the same one.
    std::string initial = strcasecmp(folder.c_str(), working.c_str()) == 0 ? FileNameOf(full) : full;
    CString filter;
    filter.LoadString(kStringSlideShowFilter);
    for (;;) {
        CFileDialog dialog(FALSE, "SHW", initial.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                           filter.IsEmpty() ? nullptr : static_cast<LPCSTR>(filter));
        // The dialog keeps bare pointers to these strings, so the working folder string must stay
        // alive and unchanged until DoModal returns.
        dialog.m_ofn.lpstrInitialDir = working.empty() ? nullptr : working.c_str();
        if (HWND owner = GetEngineOwnerWindow())
            dialog.m_ofn.hwndOwner = owner;
        if (dialog.DoModal() != IDOK)
            return 0;
        // The buffer starts zeroed and the copy stops eight bytes short of its end. That keeps the
        // text terminated and leaves room for an added ".shw" and its terminator.
        char chosen[4096] = {};
        std::strncpy(chosen, static_cast<LPCSTR>(dialog.GetPathName()), sizeof chosen - 8);
        ApplyFileExtension(chosen, "shw");
        // A show saved over the file of another open show would take it from
        // under that show, whose slides read their pictures from it at their
        // own offsets: it would show and save pictures that are not its own.
        if (FindOpenDocument(chosen, this) == nullptr) {
            // A caller may pass null to learn only whether a usable name was chosen.
            if (path != nullptr)
                *path = chosen;
            return 1;
        }
        // The file another window shows is left to it; the dialog asks again.
        CString format;
        format.LoadString(kStringFileOpenElsewhere);
        char text[sizeof chosen + 256] = "";
        // Without the string resource the message is just the path. The text buffer is 256 bytes
        // larger than the path buffer to hold the wording around it, and snprintf cuts off
        // anything longer.
        std::snprintf(text, sizeof text, format.IsEmpty() ? "%s" : static_cast<LPCSTR>(format), chosen);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        initial = chosen;
    }
}

// The list may hold views of other classes, so each is tested by its type. Callers must handle
// null, which is the answer when no slide view is attached.
OvSlideShowMFCView* OvSlideShowMFCDoc::FirstSlideView() const
{
    for (CView* view : m_viewList)
        if (auto* slides = dynamic_cast<OvSlideShowMFCView*>(view))
            return slides;
    return nullptr;
}

// Positions count from 1, and the answer is where a new slide would go. Without a view, or when
// the point gives no position, that is after the last slide: with 5 slides the answer is 6.
int OvSlideShowMFCDoc::SlidePositionAt(POINT point)
{
    OvSlideShowMFCView* view = FirstSlideView();
    if (view == nullptr)
        return GetCount() + 1;
    const int position = view->GetCore()->InsertionPosition(point);
    return position > 0 ? position : GetCount() + 1;
}

int OvSlideShowMFCDoc::ChoosePortfolioScriptPath(std::string* path)
{
    std::string proposed;
    if (GetUntitledNumber() != 0) {
        char name[32];
        std::snprintf(name, sizeof name, "show%d.scr", GetUntitledNumber());
        proposed = name;
    } else {
        const std::string file = FileNameOf(static_cast<LPCSTR>(GetPathName()));
        // Cuts at the first dot, so "trip.day1.shw" proposes "trip.scr". A name without a dot is
        // kept whole, because substr accepts npos as its length.
        proposed = file.substr(0, file.find('.')) + ".scr";
    }
    PortfolioExportDialog dialog(EstimatePortfolioSize(GetCount()), proposed.c_str());
    const std::string working = WorkingFolderForSaving();
    dialog.m_ofn.lpstrInitialDir = working.empty() ? nullptr : working.c_str();
    if (HWND owner = GetEngineOwnerWindow())
        dialog.m_ofn.hwndOwner = owner;
    if (dialog.DoModal() != IDOK)
        return 0;
    if (path != nullptr)
        *path = static_cast<LPCSTR>(dialog.GetPathName());
    return 1;
}

// Cancelling the dialog answers 0 before anything is written.
int OvSlideShowMFCDoc::ExportPortfolio()
{
    std::string path;
    if (!ChoosePortfolioScriptPath(&path))
        return 0;
    return WritePortfolio(*this, path);
}

// Passes the show's file on by its path, so a show without a file or a path answers 0. The entry
// lives on the stack and is valid only for the duration of the mail call.
int OvSlideShowMFCDoc::HandOverShowFile()
{
    const char* path = GetShowFile() != nullptr ? GetFilePath().GetPath() : nullptr;
    if (path == nullptr || *path == '\0')
        return 0;
    MediaFile entry;
    entry.SetFileName(path);
    MediaFile* entries[1] = {&entry};
    return SendDocumentsByMail(entries, 1);
}

// True means the command belongs here and must not travel further, even if its action failed or
// there was nothing to do. Results of the actions are dropped; only an unknown id answers false.
bool OvSlideShowMFCDoc::RunDocumentCommand(UINT id)
{
    switch (id) {
    case kCommandPlaySlideShow: PlayShow(); return true;
    case kCommandMailSlideShow: HandOverShowFile(); return true;
    case kCommandExportPortfolio: ExportPortfolio(); return true;
    case ID_EDIT_UNDO:
    case ID_EDIT_REDO:
        // Undo and redo share one call that switches between the two states, which GetUndoState
        // tells apart as 1 and 2. Every slide view on this show is then updated, the frame's
        // layout first, since the number of slides and thus the grid may have changed.
        if (UndoRedo() != 0)
            for (CView* view : m_viewList)
                if (auto* slides = dynamic_cast<OvSlideShowMFCView*>(view)) {
                    if (CFrameWnd* frame = slides->GetParentFrame())
                        frame->RecalcLayout();
                    slides->GetCore()->Refresh();
                }
        return true;
    // The test is repeated here because a command can be sent without its menu item having been
    // updated first.
    case ID_FILE_SAVE:
        if (CanSave())
            Save();
        return true;
    case ID_FILE_SAVE_AS:
        if (HasSlides())
            SaveAsDialog();
        return true;
    default: return false;
    }
}

// Sets the enabled state from the model's present state; true again ends the routing. Mailing
// needs a show file and a document that is no longer untitled.
bool OvSlideShowMFCDoc::UpdateDocumentCommand(UINT id, CCmdUI* ui)
{
    switch (id) {
    case kCommandPlaySlideShow: EnableUi(ui, HasSlides() != 0); return true;
    case kCommandExportPortfolio: EnableUi(ui, true); return true;
    case kCommandMailSlideShow: EnableUi(ui, GetShowFile() != nullptr && GetUntitledNumber() == 0); return true;
    case ID_EDIT_UNDO: EnableUi(ui, GetUndoState() == 1); return true;
    case ID_EDIT_REDO: EnableUi(ui, GetUndoState() == 2); return true;
    case ID_FILE_SAVE: EnableUi(ui, CanSave() != 0); return true;
    case ID_FILE_SAVE_AS: EnableUi(ui, HasSlides() != 0); return true;
    default: return false;
    }
}

BOOL OvSlideShowMFCDoc::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // A non-null handler info means the framework only asks who would handle the command. Nothing
    // may run then, so such queries go straight to the base class.
    if (pHandlerInfo == nullptr) {
        PluginCommandContext context;
        context.source = 1;
        if (nCode == CN_COMMAND) {
            if (RunPluginCommand(nID, &context))
                return TRUE;
            if (RunDocumentCommand(nID))
                return TRUE;
        } else if (nCode == CN_UPDATE_COMMAND_UI) {
            if (UpdatePluginCommandUi(nID, static_cast<CCmdUI*>(pExtra), &context))
                return TRUE;
            if (UpdateDocumentCommand(nID, static_cast<CCmdUI*>(pExtra)))
                return TRUE;
        }
    }
    return CDocument::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- The view's core ---------------------------------------------------------------------------

void SlideShowViewWindowCore::InvalidateView()
{
    if (view_ != nullptr && view_->GetSafeHwnd() != nullptr)
        view_->Invalidate(TRUE);
}

// The largest position is the row at the top when the last row is just visible: 10 rows with 4
// visible give a range of 0 to 6.
void SlideShowViewWindowCore::UpdateScrollBar()
{
    if (view_ == nullptr || view_->GetSafeHwnd() == nullptr)
        return;
    const HWND window = view_->GetSafeHwnd();
    // The bar is disabled, not hidden, when everything fits, so the view's width stays the same.
    // Its old range and position remain, which is why the drawing code uses row 0 in this case
    // instead of asking the bar.
    if (GetTotalRows() <= GetVisibleRows()) {
        ::EnableScrollBar(window, SB_VERT, ESB_DISABLE_BOTH);
        return;
    }
    ::EnableScrollBar(window, SB_VERT, ESB_ENABLE_BOTH);
    ::SetScrollRange(window, SB_VERT, 0, GetTotalRows() - GetVisibleRows(), TRUE);
}

// Tests the topmost window at the point, so a spot of the view that another window covers answers
// 0.
int SlideShowViewWindowCore::IsPointInView(POINT screen)
{
    if (view_ == nullptr || view_->GetSafeHwnd() == nullptr)
        return 0;
    return ::WindowFromPoint(screen) == view_->GetSafeHwnd() ? 1 : 0;
}

// Sent, not posted: the frame has dealt with the message before this returns. During creation and
// teardown there may be no frame window, and the notice is then dropped.
void SlideShowViewWindowCore::NotifySelection(int selected)
{
    CWnd* frame = view_ != nullptr ? view_->GetParentFrame() : nullptr;
    if (frame != nullptr && frame->GetSafeHwnd() != nullptr)
        frame->SendMessage(kSlideSelectionMessage, static_cast<WPARAM>(selected), 0);
}

// The base class changes the selection first, so a frame that queries the core on receiving the
// notice sees the new state.
void SlideShowViewWindowCore::SelectSlide(int n)
{
    SlideShowViewCore::SelectSlide(n);
    NotifySelection(1);
}

// Lets a drag find the slide view under the pointer, whichever frame it is in. The permanent
// lookup finds only windows that already have a framework object and creates no temporary wrapper,
// so foreign windows give null.
SlideShowViewCore* SlideShowViewWindowCore::SlideShowCoreAt(POINT screen)
{
    HWND window = ::WindowFromPoint(screen);
    if (window == nullptr)
        return nullptr;
    auto* view = dynamic_cast<OvSlideShowMFCView*>(CWnd::FromHandlePermanent(window));
    return view != nullptr ? view->GetCore() : nullptr;
}

// ---- View ------------------------------------------------------------------------------------

OvSlideShowMFCView::OvSlideShowMFCView() = default;
OvSlideShowMFCView::~OvSlideShowMFCView() = default;

// A drop target needs an existing window, so registration follows the base call; -1 makes the
// framework give up the creation.
int OvSlideShowMFCView::OnCreate(CREATESTRUCT* cs)
{
    if (CView::OnCreate(cs) == -1)
        return -1;
    dropTarget_.Register(this);
    return 0;
}

// Both steps come before the base call, while the window and its view object are still intact.
void OvSlideShowMFCView::OnDestroy()
{
    dropTarget_.Revoke();
    core_.Deactivate();
    CView::OnDestroy();
}

void OvSlideShowMFCView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    auto* document = dynamic_cast<OvSlideShowMFCDoc*>(GetDocument());
    // The order matters: the core needs its model before it can measure a grid, and OnSize ignores
    // sizes that arrive earlier. The current client size is therefore passed in by hand below.
    core_.SetModel(document != nullptr ? document->GetModel() : nullptr);
    core_.PrepareDisplayTarget(GetSafeHwnd());
    RECT client{};
    GetClientRect(&client);
    core_.OnSize(client.right, client.bottom);
    // The frame's first sizing came before the view had its show, when no
    // grid could be measured; it fits now, or the frame keeps a wide margin
    // around the small centred view that looks like the show but takes no
    // click and no drop.
    if (auto* frame = dynamic_cast<OvSlideShowFrameWnd*>(GetParentFrame())) {
        frame->FitToViewUnlessMaximised(SIZE_RESTORED);
        frame->RecalcLayout();
    }
}

// The update hints are ignored; any change to the document refreshes the whole grid.
void OvSlideShowMFCView::OnUpdate(CView*, LPARAM, CObject*) { core_.Refresh(); }

// Switches the core on or off and tells the application which kind of view is active. The palette
// message gives the main window the chance to realise its colours for the new view.
void OvSlideShowMFCView::OnActivateView(BOOL activate, CView* activateView, CView* deactiveView)
{
    CView::OnActivateView(activate, activateView, deactiveView);
    ImagingAppServices* services = GetAppServices();
    if (activate) {
        core_.Activate();
        if (services != nullptr)
            services->SetActiveViewKind(kSlideShowViewKind);
        if (CWnd* main = AfxGetMainWnd())
            main->SendMessage(WM_QUERYNEWPALETTE, 0, 0);
    } else {
        core_.Deactivate();
        // Reads the previous state, so active_ must change only after this. A view that was not
        // active may not clear the kind that another view has set.
        if (active_ && services != nullptr)
            services->SetActiveViewKind(0);
    }
    active_ = activate ? 1 : 0;
}

// Takes the first row from the scroll bar before each paint, so a row set in the core alone would
// be overwritten here.
void OvSlideShowMFCView::OnPrepareDC(CDC* dc, CPrintInfo* info)
{
    CView::OnPrepareDC(dc, info);
    const bool allVisible = core_.GetVisibleRows() >= core_.GetTotalRows();
    core_.SetFirstVisibleRow(allVisible ? 0 : ::GetScrollPos(GetSafeHwnd(), SB_VERT));
}

// Draws nothing into the given device context. The core marks its cells for repainting, and the
// posted empty message wakes the message loop so that the frame's idle call can paint them.
void OvSlideShowMFCView::OnDraw(CDC*)
{
    const bool allVisible = core_.GetVisibleRows() >= core_.GetTotalRows();
    core_.SetFirstVisibleRow(allVisible ? 0 : ::GetScrollPos(GetSafeHwnd(), SB_VERT));
    core_.RedrawAll();
    // The idle calls paint the cells; one more round is asked for.
    ::PostMessage(GetSafeHwnd(), WM_NULL, 0, 0);
}

// Fills the whole client area, gaps between the cells included, because the cells themselves
// appear only later during idle time.
BOOL OvSlideShowMFCView::OnEraseBkgnd(CDC* dc)
{
    RECT client{};
    GetClientRect(&client);
    HBRUSH brush = ::CreateSolidBrush(SlideShowViewCore::FaceColour());
    ::FillRect(dc->GetSafeHdc(), &client, brush);
    ::DeleteObject(brush);
    return FALSE;
}

void OvSlideShowMFCView::OnSize(UINT type, int cx, int cy)
{
    CView::OnSize(type, cx, cy);
    // Sizes also arrive while the window is being created, before there is a model;
    // OnInitialUpdate makes up for those.
    if (core_.GetModel() != nullptr)
        core_.OnSize(cx, cy);
}

// Each mouse handler calls this before notifying the core, so the core already has the matching
// screen point when it acts. Hit tests across windows need screen coordinates, not the view's own.
void OvSlideShowMFCView::NoteScreenPoint(CPoint point)
{
    POINT p{point.x, point.y};
    ::ClientToScreen(GetSafeHwnd(), &p);
    core_.SetLastScreenPoint(p);
}

namespace {

// The core's points are 16 bits wide. Negative values are kept, as they occur when a captured
// mouse leaves the view to the left or above.
ViewMouseMessage SlideMouseMessage(CPoint point, uint16_t message)
{
    ViewMouseMessage m;
    m.point = ShortPoint(Narrow(point.x), Narrow(point.y));
    m.message = message;
    return m;
}

} // namespace

// The capture keeps moves and the button release coming to this view after the pointer has left
// it; without it a drag would lose its end.
void OvSlideShowMFCView::OnLButtonDown(UINT, CPoint point)
{
    NoteScreenPoint(point);
    ::SetCapture(GetSafeHwnd());
    const ViewMouseMessage m = SlideMouseMessage(point, WM_LBUTTONDOWN);
    core_.NotifyLeftButtonDown(&m);
}

void OvSlideShowMFCView::OnMouseMove(UINT, CPoint point)
{
    NoteScreenPoint(point);
    const ViewMouseMessage m = SlideMouseMessage(point, WM_MOUSEMOVE);
    core_.NotifyMouseMove(&m);
}

// The capture is given up before the core is told, so whatever the core starts on release finds
// the mouse free.
void OvSlideShowMFCView::OnLButtonUp(UINT, CPoint point)
{
    NoteScreenPoint(point);
    ::ReleaseCapture();
    const ViewMouseMessage m = SlideMouseMessage(point, WM_LBUTTONUP);
    core_.NotifyLeftButtonUp(&m);
}

// Windows sends this in place of the second button-down, so no capture is taken here.
void OvSlideShowMFCView::OnLButtonDblClk(UINT, CPoint point)
{
    NoteScreenPoint(point);
    const ViewMouseMessage m = SlideMouseMessage(point, WM_LBUTTONDBLCLK);
    core_.NotifyLeftDoubleClick(&m);
}

// Works out the new first row from the scroll code. With 10 rows, 4 visible and row 2 on top, a
// page down gives 6 and a page up gives -2, clamped to 0. Codes not listed, such as tracking the
// thumb, change nothing, so the grid moves only when the thumb is released.
void OvSlideShowMFCView::ScrollWithCode(UINT code, int position)
{
    const int p = core_.GetFirstVisibleRow();
    const int total = core_.GetTotalRows();
    int next = p;
    switch (code) {
    case SB_LINEUP: next = p - 1; break;
    case SB_LINEDOWN: next = p + 1; break;
    case SB_PAGEUP: next = p - core_.GetVisibleRows(); break;
    case SB_PAGEDOWN: next = p + core_.GetVisibleRows(); break;
    case SB_THUMBPOSITION: next = position; break;
    case SB_TOP: next = 0; break;
    case SB_BOTTOM: next = total - 1; break;
    default: break;
    }
    // The inner max keeps the upper bound from falling below 0 for an empty show, as std::clamp
    // requires its bounds in order.
    next = std::clamp(next, 0, std::max(0, total - 1));
    if (next == p)
        return;
    // Core and scroll bar must change together: painting reads the row back from the bar, and a
    // bar left behind would undo the scroll.
    core_.SetFirstVisibleRow(next);
    ::SetScrollPos(GetSafeHwnd(), SB_VERT, next, TRUE);
    Invalidate(TRUE);
}

void OvSlideShowMFCView::OnVScroll(UINT code, UINT pos, CWnd*) { ScrollWithCode(code, static_cast<int>(pos)); }

void OvSlideShowMFCView::ClearSelection() { core_.ClearSelection(); }

BOOL OvSlideShowMFCView::OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }

// Each stage that takes the command ends the routing: plug-ins, the core, then the cases below.
// What remains goes to the base class, which also offers it to the document.
BOOL OvSlideShowMFCView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (pHandlerInfo == nullptr && (nCode == CN_COMMAND || nCode == CN_UPDATE_COMMAND_UI)) {
        PluginCommandContext context;
        context.source = 1;
        // Points to a CCmdUI only for update notices, so it may be used only on those branches.
        auto* ui = static_cast<CCmdUI*>(pExtra);
        if (nCode == CN_COMMAND ? RunPluginCommand(nID, &context) != 0
                                : UpdatePluginCommandUi(nID, ui, &context) != 0)
            return TRUE;
        if (nCode == CN_COMMAND ? core_.RunCommand(nID) : core_.UpdateCommand(nID, ui))
            return TRUE;
        switch (nID) {
        case kCommandPrintSlideGrid:
            if (nCode == CN_COMMAND)
                core_.PrintGrid(0);
            else
                EnableUi(ui, core_.GetModel() != nullptr && core_.GetModel()->HasSlides() != 0);
            return TRUE;
        // Both are shown disabled, and as commands they are swallowed so that the framework's own
        // handlers do not run.
        case ID_FILE_PRINT:
        case ID_WINDOW_NEW:
            if (nCode != CN_COMMAND)
                EnableUi(ui, false);
            return TRUE;
        case ID_FILE_PRINT_DIRECT: return TRUE;
        case 33168:
            if (nCode != CN_COMMAND)
                EnableUi(ui, core_.GetCurrentSlide() > 0);
            return TRUE;
        case 33169: return TRUE;
        default: break;
        }
    }
    return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- Drops ---------------------------------------------------------------------------------

namespace {

// The view accepts only drags started inside this application; the OLE data object is ignored by
// all three drop handlers.
bool InternalDragActive()
{
    InternalDrag* drag = GetApplicationInternalDrag();
    return drag != nullptr && drag->IsActive();
}

} // namespace

DROPEFFECT OvSlideShowMFCView::OnDragEnter(COleDataObject*, DWORD, CPoint)
{
    return InternalDragActive() ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

// Records the latest client position on every move and lets the core follow it. The active test
// must come first, because the drag object is used without a null check afterwards.
DROPEFFECT OvSlideShowMFCView::OnDragOver(COleDataObject*, DWORD, CPoint point)
{
    if (!InternalDragActive())
        return DROPEFFECT_NONE;
    DragRecord* record = GetApplicationInternalDrag()->Info();
    record->dropX = Narrow(point.x);
    record->dropY = Narrow(point.y);
    core_.TrackDropPoint(POINT{point.x, point.y});
    return DROPEFFECT_COPY;
}

// Inserts no slide itself: it writes the place, kind and target of the drop into the shared drag
// record and accepts.
BOOL OvSlideShowMFCView::OnDrop(COleDataObject*, DROPEFFECT, CPoint point)
{
    if (!InternalDragActive())
        return FALSE;
    DragRecord* record = GetApplicationInternalDrag()->Info();
    record->dropX = Narrow(point.x);
    record->dropY = Narrow(point.y);
    record->dropKind = kDropOnSlideShow;
    // Points to a member of this view, so the record's target is valid only while the view exists.
    record->target = static_cast<SlideShowViewCore*>(&core_);
    return TRUE;
}

// ---- Frame ---------------------------------------------------------------------------------

OvSlideShowFrameWnd::OvSlideShowFrameWnd() { SetStripPresent(false); }

// Before the first activation the frame has no active view, so the first pane's window is tried as
// well. Null means the view does not exist yet or is of another class.
SlideShowViewCore* OvSlideShowFrameWnd::GetViewCore() const
{
    auto* view = dynamic_cast<OvSlideShowMFCView*>(GetActiveView());
    if (view == nullptr)
        view = dynamic_cast<OvSlideShowMFCView*>(GetDescendantWindow(static_cast<int>(AFX_IDW_PANE_FIRST), TRUE));
    return view != nullptr ? view->GetCore() : nullptr;
}

// Paints a portion of the cells per call. The empty message keeps the message loop from going to
// sleep while cells are pending; once none are left no more is posted and the loop can rest.
void OvSlideShowFrameWnd::FrameIdle(LONG)
{
    SlideShowViewCore* core = GetViewCore();
    if (core == nullptr)
        return;
    core->OnIdle(0);
    // Cells still to paint ask for another idle round.
    HWND window = core->GetDisplayTarget()->window;
    if (core->HasPendingCells() && window != nullptr)
        ::PostMessage(window, WM_NULL, 0, 0);
}

// Shrinks the rectangle to the grid that fits in it. The scroll bar's width is taken off before
// the layout and added back after: with a 17-pixel bar, 500 becomes 483, and a grid of 460 gives
// 477. The result starts at 0, 0 whatever the origin was.
void OvSlideShowFrameWnd::AdjustViewRect(RECT* rect)
{
    SlideShowViewCore* core = GetViewCore();
    if (core == nullptr || rect == nullptr)
        return;
    const int bar = ::GetSystemMetrics(SM_CXVSCROLL);
    int16_t width = Narrow(rect->right - rect->left - bar);
    int16_t height = Narrow(rect->bottom - rect->top);
    core->LayoutGrid(&width, &height);
    *rect = RECT{0, 0, width + bar, height};
}

// The bounds hold one cell with a gap on either side. Before there is a view, a fixed square is
// used.
void OvSlideShowFrameWnd::GetContentBounds(RECT* out)
{
    if (GetViewCore() == nullptr) {
        *out = RECT{0, 0, 138, 138};
        return;
    }
    *out = RECT{0, 0, 2 * kSlideGapX + kSlideCellWidth,
                2 * kSlideGapY + kSlideCellHeight - ::GetSystemMetrics(SM_CYHSCROLL)};
}

// Works outwards from the grid to the window's outer size: view edges, sizing frame and, for the
// height, the caption.
void OvSlideShowFrameWnd::FitToView()
{
    if (GetViewCore() == nullptr)
        return;
    RECT client{};
    GetClientRect(&client);
    const bool newShell = UseNewShellLook() != 0;
    const int edgeX = ::GetSystemMetrics(newShell ? SM_CXEDGE : SM_CXBORDER);
    const int edgeY = ::GetSystemMetrics(newShell ? SM_CYEDGE : SM_CYBORDER);
    // The view's window takes the grid with the light edge around it (the
    // frame's layout adds the edge outside the adjusted rectangle).
    RECT fitted = client;
    AdjustViewRect(&fitted);
    // The fitted rectangle starts at 0, so its right side is its width. With the new look, an edge
    // of 2 and a frame of 4, a grid of 477 gives 477 + 4 + 8 + 2 = 491.
    const int width = fitted.right + 2 * edgeX + 2 * ::GetSystemMetrics(SM_CXFRAME) + 2 + (newShell ? 0 : 2);
    const int height =
        fitted.bottom + 2 * edgeY + 2 * ::GetSystemMetrics(SM_CYFRAME) + ::GetSystemMetrics(SM_CYCAPTION) + 2;
    // The zeros for the position are ignored because of SWP_NOMOVE; only the size changes.
    SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    MarkLaidOut();
}

void OvSlideShowFrameWnd::FitToViewUnlessMaximised(UINT type)
{
    CMDIFrameWnd* main = GetMDIFrame();
    BOOL maximised = FALSE;
    if (main != nullptr)
        main->MDIGetActive(&maximised);
    // Resizing sends another size message from within FitToView, and sizing_ stops that from
    // fitting again without end. Minimised and maximised windows keep their size, as does this
    // frame while the active child is maximised.
    if (!sizing_ && type != SIZE_MAXIMIZED && type != SIZE_MINIMIZED && !IsIconic() && !IsZoomed() && !maximised) {
        sizing_ = true;
        FitToView();
        sizing_ = false;
    }
}

// Fitting re-enters this handler with the new size; the inner call skips the fit and goes straight
// to the base class.
void OvSlideShowFrameWnd::OnSize(UINT type, int cx, int cy)
{
    FitToViewUnlessMaximised(type);
    OvToolbarFrameWnd::OnSize(type, cx, cy);
}

// Answers null when memory runs out, so the caller must check. The template creates document,
// frame and view through their runtime classes, which therefore must support dynamic creation.
CMultiDocTemplate* CreateSlideShowTemplate(UINT resourceId)
{
    return new (std::nothrow) CMultiDocTemplate(resourceId, RUNTIME_CLASS(OvSlideShowMFCDoc),
                                                RUNTIME_CLASS(OvSlideShowFrameWnd), RUNTIME_CLASS(OvSlideShowMFCView));
}
