/*
 * Connects the thumbnail grid's core to a window: the view turns messages, keys, scrolling and
 * commands into core calls, and the core draws, measures and scrolls through the view's window.
 * The view owns the core, but the document's content is attached only in OnInitialUpdate, so
 * OnSize and OnDraw test for it. A command is offered to the plug-ins first, then looked up in the
 * core's table, then left to the framework. Label settings and sort order live in the
 * application's profile, and the catalog view swaps in its own core at construction.
 */
#include "catalog/ContactSheetViews.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "catalog/CatalogContentBase.h"
#include "catalog/CatalogDocument.h"
#include "catalog/ContactSheetContent.h"
#include "catalog/ContactSheetDocument.h"
#include "catalog/ContactSheetLabels.h"
#include "catalog/SortKey.h"
#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/OvImageDocSrvrItem.h"
#include "imagedoc/OvImageMFCDoc.h"
#include "model/DocumentTemplates.h"
#include "model/DragRecord.h"
#include "model/FileFormatCalls.h"
#include "model/CommandUiState.h"
#include "model/ImagingAppServices.h"
#include "model/InternalDragHolder.h"
#include "model/MediaFile.h"
#include "model/PluginHostCalls.h"
#include "model/PrintingCalls.h"
#include "platform/framework/Dc.h"
#include "platform/framework/Frame.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Mdi.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Profile.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiText.h"
#include "services/DibResources.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"
#include "services/SystemEnvironment.h"


namespace {

// Raised by one at each activation of a catalog view and stored in that view's document, so the
// document with the highest stamp is the one activated last.
int32_t g_catalogActivations = 0;

// Clamps instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536 and turn a
// far right coordinate into a far left one.
int16_t Narrow(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

CWinApp* App() { return AfxGetApp(); }

// The operations a command id routes to, and its update.
struct CoreCommand {
    UINT id;
    void (ThumbnailGrid::*run)();
    void (ThumbnailGrid::*update)(CommandUiState*);
    bool catalogOnly;
};

// RouteToCore takes the first row that fits, and the save ids appear twice. In a catalog view
// kCommandSaveEntries reaches SaveCollectionCommand; in a folder view that row is skipped and the
// later one runs SaveSelectedAs. Moving the catalog rows below the others would make them
// unreachable for these ids.
const CoreCommand kCoreCommands[] = {
    // The collection commands of the catalog views come first: they replace
    // the folder view's save commands.
    {kCommandSaveEntries, &ThumbnailGrid::SaveCollectionCommand, &ThumbnailGrid::UpdateSave, true},
    {kCommandSaveEntriesAs, &ThumbnailGrid::SaveSelectedAs, &ThumbnailGrid::UpdateSaveAs, true},
    {kCommandRemoveEntries, &ThumbnailGrid::DeleteSelectedEntries, &ThumbnailGrid::UpdateRemove, true},
    {kCommandCutEntries, &ThumbnailGrid::CutSelectedEntries, &ThumbnailGrid::UpdateCut, true},
    {kCommandCopyEntries, &ThumbnailGrid::CopyEntriesCommand, &ThumbnailGrid::UpdateCopy, true},
    {kCommandPasteEntries, &ThumbnailGrid::PasteEntries, &ThumbnailGrid::UpdatePaste, true},
    {kCommandUndoEntries, &ThumbnailGrid::UndoCommand, &ThumbnailGrid::UpdateUndo, true},
    {kCommandRedoEntries, &ThumbnailGrid::RedoCommand, &ThumbnailGrid::UpdateRedo, true},
    {kCommandSendToCompanion, &ThumbnailGrid::SendSelectionToCompanion, &ThumbnailGrid::UpdateSendToCompanion, true},
    // Every view.
    {kCommandPrintSelectedEntries, &ThumbnailGrid::PrintSelectedEntries, &ThumbnailGrid::UpdatePrintSelected, false},
    {kCommandDeleteSelectedFiles, &ThumbnailGrid::DeleteSelectedFiles, &ThumbnailGrid::UpdateDeleteFiles, false},
    {kCommandSaveEntries, &ThumbnailGrid::ThumbnailListBase::SaveSelectedAs, &ThumbnailGrid::ThumbnailListBase::UpdateSaveAs, false},
    {kCommandSaveEntriesAs, &ThumbnailGrid::ThumbnailListBase::SaveSelectedAs, &ThumbnailGrid::ThumbnailListBase::UpdateSaveAs, false},
    {kCommandMailEntries, &ThumbnailGrid::MailSelectedEntries, &ThumbnailGrid::UpdateMail, false},
    {kCommandEntryInfo, &ThumbnailGrid::ShowInfo, &ThumbnailGrid::UpdateInfo, false},
    {kCommandSelectAllEntries, &ThumbnailGrid::SelectAllEntries, &ThumbnailGrid::UpdateSelectAll, false},
    {kCommandSelectNoEntries, &ThumbnailGrid::SelectNone, &ThumbnailGrid::UpdateSelectNone, false},
    {kCommandRefreshThumbnails, &ThumbnailGrid::RefreshSelectedThumbnails, &ThumbnailGrid::UpdateRefreshThumbnails, false},
    {kCommandSortByName, &ThumbnailGrid::SortByName, &ThumbnailGrid::UpdateSortByName, false},
    {kCommandSortByDate, &ThumbnailGrid::SortByDate, &ThumbnailGrid::UpdateSortByDate, false},
    {kCommandSortBySize, &ThumbnailGrid::SortBySize, &ThumbnailGrid::UpdateSortBySize, false},
    {kCommandSortByType, &ThumbnailGrid::SortByType, &ThumbnailGrid::UpdateSortByType, false},
    {kCommandRenameEntry, &ThumbnailGrid::RenameSelectedEntry, &ThumbnailGrid::UpdateRename, false},
    {kCommandMoveFiles, &ThumbnailGrid::MoveSelectedFiles, &ThumbnailGrid::UpdateMoveFiles, false},
    {kCommandCopyFiles, &ThumbnailGrid::CopySelectedFiles, &ThumbnailGrid::UpdateCopyFiles, false},
};

// A range test, so the sort ids have to stay consecutive, with name lowest and type highest.
// Otherwise AfterSort would miss a sort or run after some other command.
bool IsSortCommand(UINT id) { return id >= kCommandSortByName && id <= kCommandSortByType; }

// The state applied by hand where no core update exists.
void ApplyState(CCmdUI* ui, bool enabled)
{
    CommandUiState state;
    state.commandUi = ui;
    ApplyCommandEnabled(&state, enabled);
}

} // namespace

int32_t LastCatalogActivation() { return g_catalogActivations; }

// ---- Display settings ---------------------------------------------------------------

COLORREF ParseHighlightColour(const char* text)
{
    // The %i conversion also reads hexadecimal and octal, so "0xFF 0 0" is valid. Fewer than three
    // numbers or a negative one give red, while values above 255 are cut: "0 300 0" becomes 0,
    // 255, 0.
    int red = -1, green = -1, blue = -1;
    if (text == nullptr || std::sscanf(text, "%i %i %i", &red, &green, &blue) != 3 || red < 0 || green < 0 ||
        blue < 0)
        return RGB(255, 0, 0);
    return RGB(std::min(red, 255), std::min(green, 255), std::min(blue, 255));
}

void ReadContactSheetDisplaySettings()
{
    CWinApp* app = App();
    if (app == nullptr)
        return;
    const int size = static_cast<int>(app->GetProfileInt(kContactSheetSection, "Size", 1));
    const int number = static_cast<int>(app->GetProfileInt(kContactSheetSection, "Number", 0));
    const int name = static_cast<int>(app->GetProfileInt(kContactSheetSection, "Filename", 1));
    const CString highlight = app->GetProfileString(kContactSheetSection, "Highlight", "255 0 0");
    // The profile's Size is 1 for large thumbnails, the reverse of the size switch, so the value
    // is turned round here and again when it is written.
    SetContactSheetLabelSettings(size == 0 ? 1 : 0, number, name, ParseHighlightColour(highlight.c_str()));
}

void WriteContactSheetDisplaySettings()
{
    CWinApp* app = App();
    if (app == nullptr)
        return;
    int32_t small = 0, number = 0, name = 0;
    COLORREF colour = 0;
    GetContactSheetLabelSettings(&small, &number, &name, &colour);
    app->WriteProfileInt(kContactSheetSection, "Size", small != 0 ? 0 : 1);
    app->WriteProfileInt(kContactSheetSection, "Number", number != 0 ? 1 : 0);
    app->WriteProfileInt(kContactSheetSection, "Filename", name != 0 ? 1 : 0);
    char text[32];
    std::snprintf(text, sizeof text, "%d %d %d", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    app->WriteProfileString(kContactSheetSection, "Highlight", text);
}

std::string FitLabelText(const std::string& text, int width, const std::function<int(const std::string&)>& measure)
{
    // Each round drops four characters and adds three dots, which makes the text one shorter:
    // "Landscape.jpg" becomes "Landscape...", then "Landscap...". Cutting stops at seven
    // characters even if the text is still too wide, so a very narrow label can exceed its width.
    std::string fitted = text;
    while (measure(fitted) > width && fitted.size() >= 8) {
        fitted.resize(fitted.size() - 4);
        fitted += "...";
    }
    return fitted;
}

// ---- Cores ----------------------------------------------------------------------------

void ContactSheetViewCore::Invalidate(const ShortRect*)
{
    // The rectangle passed in is not used; the whole window is marked for erasing and drawing.
    if (view_ != nullptr && view_->GetSafeHwnd() != nullptr)
        ::InvalidateRect(view_->GetSafeHwnd(), nullptr, TRUE);
}

void ContactSheetViewCore::RecalculateLayout()
{
    if (view_ == nullptr || view_->GetSafeHwnd() == nullptr)
        return;
    if (CFrameWnd* frame = view_->GetParentFrame())
        frame->RecalcLayout();
    // A frame that kept its size leaves the view's size as it was: lay the
    // grid out again for the new cells.
    RECT client{};
    view_->GetClientRect(&client);
    if (GetContent() != nullptr)
        OnSize(client.right, client.bottom);
    Invalidate(nullptr);
}

void ContactSheetViewCore::UpdateView()
{
    if (view_ != nullptr && view_->GetSafeHwnd() != nullptr)
        ::UpdateWindow(view_->GetSafeHwnd());
}

int ContactSheetViewCore::SendEntriesByMail(MediaFile** entries, int count)
{
    return SendDocumentsByMail(entries, count);
}

void ContactSheetViewCore::UpdateScrollBar()
{
    if (view_ == nullptr || view_->GetSafeHwnd() == nullptr)
        return;
    const HWND window = view_->GetSafeHwnd();
    // With all rows in view the bar is disabled but stays in place. Returning before
    // SetScrollRange matters, since an empty range would hide the bar and so change the client
    // width the columns are laid out in. Otherwise the range ends at the last useful first row: 12
    // rows with 5 visible give 0 to 7.
    if (GetTotalRowCount() <= GetVisibleRowCount()) {
        ::EnableScrollBar(window, SB_VERT, ESB_DISABLE_BOTH);
        return;
    }
    ::EnableScrollBar(window, SB_VERT, ESB_ENABLE_BOTH);
    ::SetScrollRange(window, SB_VERT, 0, GetTotalRowCount() - GetVisibleRowCount(), TRUE);
}

// Moves the grid's rows, the position noted in the view and the scroll bar together, so that the
// three agree.
void ContactSheetViewCore::ScrollToRow(int row)
{
    ThumbnailGrid::ScrollToRow(row);
    if (view_ == nullptr)
        return;
    view_->NoteScrollPosition(row);
    if (view_->GetSafeHwnd() != nullptr)
        ::SetScrollPos(view_->GetSafeHwnd(), SB_VERT, row, TRUE);
}

// Moves the rows alone, for callers that have just read or set the scroll bar themselves.
void ContactSheetViewCore::SetDrawingRows(int firstRow) { ThumbnailGrid::ScrollToRow(firstRow); }

void ContactSheetViewCore::DrawAlignedLabel(const char* text, const ShortRect& rect, int alignment)
{
    if (view_ == nullptr || view_->GetSafeHwnd() == nullptr || text == nullptr)
        return;
    const HWND window = view_->GetSafeHwnd();
    HDC dc = ::GetDC(window);
    if (dc == nullptr)
        return;
    HFONT font = view_->GetViewFont();
    HGDIOBJ old = font != nullptr ? ::SelectObject(dc, font) : nullptr;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, LabelColour());
    RECT area{rect.left, rect.top, rect.right, rect.bottom};
    // Measured only after the view's font is selected; before that, the widths would be those of
    // the device context's default font and the text would be cut at the wrong place.
    const std::string fitted = FitLabelText(text, area.right - area.left, [dc](const std::string& s) {
        SIZE size{};
        ::GetTextExtentPoint32(dc, s.c_str(), static_cast<int>(s.size()), &size);
        return static_cast<int>(size.cx);
    });
    // DT_NOPREFIX keeps an ampersand in a file name as it is; DrawText would otherwise swallow it
    // and underline the next letter.
    UINT format = DT_SINGLELINE | DT_NOPREFIX;
    format |= alignment == 1 ? DT_CENTER : alignment == 2 ? DT_RIGHT : DT_LEFT;
    ::DrawText(dc, fitted.c_str(), -1, &area, format);
    if (old != nullptr)
        ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
}

void ContactSheetViewCore::DrawCardPicture(const ShortRect& cell)
{
    if (view_ == nullptr || view_->GetSafeHwnd() == nullptr)
        return;
    HDC dc = ::GetDC(view_->GetSafeHwnd());
    if (dc == nullptr)
        return;
    BlitResourceBitmap(dc, kGridCardBitmap, cell.left, cell.top);
    ::ReleaseDC(view_->GetSafeHwnd(), dc);
}

// The height of the view's font measured on a screen device context, or 12 when there is no view,
// no font or no measurement.
int16_t ContactSheetViewCore::GetTextLineHeight() const
{
    if (view_ == nullptr)
        return 12;
    HFONT font = view_->GetViewFont();
    if (font == nullptr)
        return 12;
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, font);
    TEXTMETRIC metrics{};
    const BOOL measured = ::GetTextMetrics(dc, &metrics);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    return measured ? Narrow(metrics.tmHeight) : 12;
}

int ContactSheetViewCore::IsPointInView(ShortPoint screen)
{
    if (view_ == nullptr || view_->GetSafeHwnd() == nullptr)
        return 0;
    // Asks for the topmost window at the point, so a place where another window covers the view
    // counts as outside.
    return ::WindowFromPoint(POINT{screen.x, screen.y}) == view_->GetSafeHwnd() ? 1 : 0;
}

namespace {

// Hundredths of a millimetre to points.
constexpr double kHimetricToPoints = 72.0 / 2540.0;

// The picture's document, opened without a window and without reading its
// pixels (the item draws the outline until then); the entry goes to it.
OvImageMFCDoc* OpenDocumentForDrag(MediaFile* entry)
{
    CDocTemplate* images = GetDocumentTemplates().image;
    if (images == nullptr) {
        delete entry;
        return nullptr;
    }
    FilePath path;
    entry->GetPath(path);
    // The entry travels to the new document through this pending slot, not as an argument. The
    // slot and the deferral have to be set before OpenDocumentFile, and the deferral is cancelled
    // right after it so that it cannot carry over to a later open.
    SetPendingOpenEntry(entry);
    SetPendingOpenArea(nullptr);
    DeferNextImageLoad();
    CDocument* opened = images->OpenDocumentFile(path.GetPath(), FALSE);
    CancelDeferredImageLoad();
    auto* document = dynamic_cast<OvImageMFCDoc*>(opened);
    if (document == nullptr) {
        if (opened != nullptr)
            opened->OnCloseDocument();
        // An entry no document took is released with the slot.
        if (GetPendingOpenEntry() == entry)
            SetPendingOpenEntry(nullptr);
        return nullptr;
    }
    document->EndDeferredLoad();
    return document;
}

} // namespace

// Runs the whole drag of a single selected picture: opens its document without a window, offers it
// as an OLE item, and returns only when the drag loop is over. 0 means no drag was started; 1
// means the loop ran, whatever became of the drop.
int ContactSheetViewCore::StartEntryDrag()
{
    if (content_ == nullptr || selectedCount_ != 1 || selection_ == nullptr || view_ == nullptr)
        return 0;
    const int entry = selection_[0];
    MediaFile* item = content_->GetItem(entry);
    if (item == nullptr || content_->GetItemKind(entry) != kEntryKindImage)
        return 0;
    FilePath path;
    item->GetPath(path);
    MediaFile* open = MakeEntryToOpen(path, kEntryKindImage);
    if (open == nullptr)
        return 0;
    ImageEntryFacts facts;
    // The facts are read first because the next call takes over the entry and may delete it.
    const bool known = GetImageEntryFacts(open, &facts) != 0;
    OvImageMFCDoc* document = OpenDocumentForDrag(open);
    if (document == nullptr)
        return 0;
    {
        // The enclosing braces end this server item before the document it was built on is closed
        // below. Inside them the name hides the MediaFile pointer of the outer scope.
        OvImageDocSrvrItem item(document);
        if (known)
            item.SetItemExtent(facts.width, facts.height, facts.xResolution, facts.yResolution);
        item.SetItemEntry(document->GetMediaEntry());
        CSize extent(0, 0);
        item.OnGetExtent(DVASPECT_CONTENT, extent);
        // The extent comes in hundredths of a millimetre and the fraction is cut off: 1000 makes
        // 28.35 points, stored as 28.
        const RECT itemRect{0, 0, static_cast<LONG>(extent.cx * kHimetricToPoints),
                            static_cast<LONG>(extent.cy * kHimetricToPoints)};
        const ShortPoint press = GetLastClientPoint();

        PrepareHandOver();
        // The drag works on a copy of the hand-over record with the target and drop kind cleared,
        // so a drop kind other than 0 afterwards proves that a receiving view filled it in.
        DragRecord record = HandOver();
        record.sourceView = view_;
        record.target = nullptr;
        record.dropKind = 0;
        InternalDrag* internal = GetApplicationInternalDrag();
        if (internal != nullptr)
            internal->Begin(record);
        // Opening the picture's document without a window still moved the
        // activation, which has every window painted again; the drag's loop
        // gives no idle time, so the cells are drawn now instead of staying
        // blank until the button is let go.
        if (CWnd* main = AfxGetMainWnd())
            ::RedrawWindow(main->GetSafeHwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        DrawDirtyCellsNow();
        const DROPEFFECT effect = item.DoDragDrop(&itemRect, CPoint(press.x, press.y), TRUE, DROPEFFECT_COPY);
        if (internal != nullptr) {
            // The receiving view's OnDrop writes its target, point and kind into the shared
            // record, so that record is copied back before End closes the drag.
            record = *internal->Info();
            internal->End();
        }
        // A drop on this same view hands nothing over.
        if (effect == DROPEFFECT_COPY && record.target != static_cast<ThumbnailGrid*>(this) &&
            record.dropKind != 0) {
            // A drop in another program can also answer with a copy, but it leaves the drop kind
            // at 0 and does not get here. The drop is only recorded and flagged at this point, not
            // carried out.
            HandOver() = record;
            pendingDelivery_ = 1;
        }
    }
    document->OnCloseDocument();
    // Opening the picture's document moved the activation away, so it is given back to this view's
    // frame once that document is closed.
    if (CFrameWnd* frame = view_->GetParentFrame())
        if (auto* child = dynamic_cast<CMDIChildWnd*>(frame))
            child->MDIActivate();
    if (ImagingAppServices* services = GetAppServices())
        services->SetActiveViewKind(kContactSheetViewKind);
    SetDragPointer(0);
    return 1;
}

int CatalogViewCore::ReadVellunaInstallPath()
{
    char path[260] = {};
    ::GetPrivateProfileString("Install", "Path", "", path, sizeof path, "VELLUNA.INI");
    if (path[0] == '\0') {
        // An empty path clears the companion path, so a value from an earlier read does not stay
        // in use.
        SetCompanionPath(nullptr);
        return 0;
    }
    SetCompanionPath(std::make_unique<DynString>(path));
    return 1;
}

int CatalogViewCore::HasVellunaInstallPath()
{
    const DynString* path = GetCompanionPath();
    return path != nullptr && path->Text() != nullptr && path->Text()[0] != '\0' ? 1 : 0;
}

// ---- The view -------------------------------------------------------------------------

OvContactSheetMFCView::OvContactSheetMFCView()
{
    core_ = std::make_unique<ContactSheetViewCore>(this);
    core_->SetContent(nullptr);
    // The core's own order serves as the default, so a profile without the entry leaves the order
    // unchanged.
    if (CWinApp* app = App())
        core_->SetSortOrder(static_cast<int32_t>(
            app->GetProfileInt(kContactSheetSection, "SortOrder", core_->GetSortOrder())));
}

OvContactSheetMFCView::~OvContactSheetMFCView()
{
    if (font_ != nullptr)
        ::DeleteObject(font_);
}

void OvContactSheetMFCView::InstallCore(std::unique_ptr<ContactSheetViewCore> core)
{
    // The base constructor has already read the sort order from the profile into the first core,
    // so it is carried over before that core is destroyed. The new core starts without content,
    // which is why the exchange belongs before OnInitialUpdate attaches it.
    const int32_t order = core_ != nullptr ? core_->GetSortOrder() : kSortByName;
    core_ = std::move(core);
    core_->SetContent(nullptr);
    core_->SetSortOrder(order);
}

HFONT OvContactSheetMFCView::GetViewFont()
{
    if (font_ != nullptr)
        return font_;
    HDC dc = ::GetDC(nullptr);
    const int dpi = dc != nullptr ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc != nullptr)
        ::ReleaseDC(nullptr, dc);
    // A negative height asks for the character height without internal leading. Adding 36 rounds
    // the division by 72: 8 points at 96 dpi are (768 + 36) / 72 = 11 pixels instead of 10. The
    // font is made once and kept until the destructor.
    font_ = ::CreateFont(-((8 * dpi + 36) / 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_TT_PRECIS,
                         CLIP_CHARACTER_PRECIS, PROOF_QUALITY, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
    return font_;
}

int OvContactSheetMFCView::OnCreate(CREATESTRUCT* cs)
{
    if (CView::OnCreate(cs) == -1)
        return -1;
    dropTarget_.Register(this);
    SetTimer(kOutsideCheckTimer, kOutsideCheckWakeMs, nullptr);
    return 0;
}

void OvContactSheetMFCView::OnDestroy()
{
    // The timer and the drop registration both hang on the window handle, so they go before the
    // base class finishes the destruction.
    KillTimer(kOutsideCheckTimer);
    dropTarget_.Revoke();
    CView::OnDestroy();
}

void OvContactSheetMFCView::OnTimer(UINT_PTR id)
{
    if (id != kOutsideCheckTimer) {
        CView::OnTimer(id);
        return;
    }
    // Timer ticks do not bring the idle work back; a posted message does, so
    // that files changed by other programs are noticed while nobody touches
    // the program. A catalog whose checking stopped for good needs none.
    auto* catalog = dynamic_cast<CatalogContentBase*>(core_ != nullptr ? core_->GetContent() : nullptr);
    if (core_ != nullptr && core_->GetContent() != nullptr && (catalog == nullptr || catalog->GetCheckCursor() >= 0))
        ::PostMessage(GetSafeHwnd(), WM_NULL, 0, 0);
}

void OvContactSheetMFCView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    auto* document = dynamic_cast<OvContactSheetMFCDoc*>(GetDocument());
    core_->SetContent(document != nullptr ? document->GetContent() : nullptr);
    // OnSize recorded this size while there was no content to lay out, so the grid receives it
    // now. It is laid out once more below with the current client size, after the display settings
    // have been read.
    const ShortRect& area = core_->DrawingRecord().clientRect;
    core_->OnSize(area.right - area.left, area.bottom - area.top);
    ReadContactSheetDisplaySettings();
    core_->PrepareForDrawing();
    core_->DrawingRecord().window = GetSafeHwnd();
    RECT client{};
    GetClientRect(&client);
    core_->OnSize(client.right, client.bottom);
    if (CFrameWnd* frame = GetParentFrame())
        frame->RecalcLayout();
}

void OvContactSheetMFCView::OnUpdate(CView*, LPARAM, CObject*)
{
    // The document's list changed: new arrays, laid out again.
    if (core_->GetContent() != nullptr && GetSafeHwnd() != nullptr) {
        // The arrays are rebuilt before the layout, because the rows have to be worked out from
        // the new list and not from the old one.
        core_->RebuildEntryArrays();
        RECT client{};
        GetClientRect(&client);
        core_->OnSize(client.right, client.bottom);
    }
    Invalidate(TRUE);
}

void OvContactSheetMFCView::OnActivateView(BOOL activate, CView* activateView, CView* deactiveView)
{
    CView::OnActivateView(activate, activateView, deactiveView);
    ImagingAppServices* services = GetAppServices();
    if (activate) {
        core_->Activate();
        if (services != nullptr)
            services->SetActiveViewKind(kContactSheetViewKind);
    } else {
        core_->Deactivate();
        // Only a view that was active clears the kind. A deactivation sent to a view that was not
        // active would otherwise wipe out the kind another view has set.
        if (active_ && services != nullptr)
            services->SetActiveViewKind(0);
    }
    active_ = activate ? 1 : 0;
}

void OvContactSheetMFCView::OnPrepareDC(CDC* dc, CPrintInfo* info)
{
    CView::OnPrepareDC(dc, info);
    // The scroll bar decides the first row drawn. When all rows fit, the disabled bar can still
    // hold an older position, so row 0 is used instead.
    const bool allVisible = core_->GetVisibleRowCount() >= core_->GetTotalRowCount();
    core_->SetDrawingRows(allVisible ? 0 : ::GetScrollPos(GetSafeHwnd(), SB_VERT));
}

void OvContactSheetMFCView::OnPaint()
{
    RECT update{};
    // The update rectangle has to be read before CView::OnPaint, which begins painting and so
    // marks the area as valid. OnDraw then redraws just paintRect_; an empty update counts as the
    // whole client area.
    if (!::GetUpdateRect(GetSafeHwnd(), &update, FALSE) || ::IsRectEmpty(&update))
        GetClientRect(&update);
    paintRect_ = ShortRect(Narrow(update.left), Narrow(update.top), Narrow(update.right), Narrow(update.bottom));
    CView::OnPaint();
}

void OvContactSheetMFCView::OnDraw(CDC*)
{
    const bool allVisible = core_->GetVisibleRowCount() >= core_->GetTotalRowCount();
    core_->SetDrawingRows(allVisible ? 0 : ::GetScrollPos(GetSafeHwnd(), SB_VERT));
    if (core_->GetContent() != nullptr)
        core_->RedrawRect(&paintRect_);
}

BOOL OvContactSheetMFCView::OnEraseBkgnd(CDC* dc)
{
    RECT client{};
    GetClientRect(&client);
    const COLORREF face = UseNewShellLook() ? ::GetSysColor(COLOR_BTNFACE) : RGB(192, 192, 192);
    HBRUSH brush = ::CreateSolidBrush(face);
    ::FillRect(dc->GetSafeHdc(), &client, brush);
    ::DeleteObject(brush);
    // TRUE tells Windows that the background is done, so the class brush does not paint over it.
    return TRUE;
}

void OvContactSheetMFCView::OnSize(UINT type, int cx, int cy)
{
    CView::OnSize(type, cx, cy);
    core_->DrawingRecord().clientRect = ShortRect(0, 0, Narrow(cx), Narrow(cy));
    if (core_->GetContent() != nullptr)
        core_->OnSize(cx, cy);
}

namespace {

ViewMouseMessage MouseMessage(CPoint point, uint16_t message, uint16_t flags)
{
    ViewMouseMessage m;
    m.point = ShortPoint(Narrow(point.x), Narrow(point.y));
    m.message = message;
    m.flags = flags;
    return m;
}

void ToggleSelected(ContactSheetViewCore& core, int entry)
{
    const auto e = static_cast<int16_t>(entry);
    if (core.IsEntrySelected(e))
        core.RemoveFromSelection(e);
    else
        core.AddToSelection(e);
}

uint16_t ShiftFlag(UINT flags) { return (flags & MK_SHIFT) != 0 ? kPointerShift : 0; }

ShortPoint ScreenPoint(HWND window, CPoint point)
{
    POINT p{point.x, point.y};
    ::ClientToScreen(window, &p);
    return ShortPoint(Narrow(p.x), Narrow(p.y));
}

} // namespace

void OvContactSheetMFCView::OnLButtonDown(UINT flags, CPoint point)
{
    // A press brings the keyboard back to the view: a button of the frame's
    // strip keeps it after its own press, and no activation comes to a view
    // whose frame is active already.
    if (::GetFocus() != GetSafeHwnd())
        SetFocus();
    // A press sets both stored points. Moves and releases pass the old client point back in and
    // renew only the screen point, so the client point stays where the button went down, and
    // StartEntryDrag hands it on as the start of the drag.
    core_->SetLastPoints(ScreenPoint(GetSafeHwnd(), point), ShortPoint(Narrow(point.x), Narrow(point.y)));
    // The mouse is captured only when the core answers that it wants to follow the press; moves
    // beyond the window's edge then still arrive here.
    if (core_->OnButtonDown(MouseMessage(point, WM_LBUTTONDOWN, ShiftFlag(flags))))
        ::SetCapture(GetSafeHwnd());
}

void OvContactSheetMFCView::OnMouseMove(UINT flags, CPoint point)
{
    core_->SetLastPoints(ScreenPoint(GetSafeHwnd(), point), core_->GetLastClientPoint());
    core_->OnPointerMove(MouseMessage(point, WM_MOUSEMOVE, ShiftFlag(flags)));
}

void OvContactSheetMFCView::OnLButtonUp(UINT flags, CPoint point)
{
    core_->SetLastPoints(ScreenPoint(GetSafeHwnd(), point), core_->GetLastClientPoint());
    ::ReleaseCapture();
    core_->OnButtonUp(MouseMessage(point, WM_LBUTTONUP, ShiftFlag(flags)));
}

void OvContactSheetMFCView::OnLButtonDblClk(UINT flags, CPoint point)
{
    core_->SetLastPoints(ScreenPoint(GetSafeHwnd(), point), core_->GetLastClientPoint());
    uint16_t f = ShiftFlag(flags);
    if ((flags & MK_CONTROL) != 0)
        f |= kPointerControl;
    core_->OnDoubleClick(MouseMessage(point, WM_LBUTTONDBLCLK, f));
}

BOOL OvContactSheetMFCView::OnSetCursor(CWnd*, UINT, UINT)
{
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    return TRUE;
}

// ---- Scrolling and keys ---------------------------------------------------------------------

void OvContactSheetMFCView::ScrollWithCode(UINT code, int position)
{
    // A scroll starts from the position the bar holds, which its range
    // (0 .. total - visible rows) keeps to the rows shown: after End or a
    // page too far, Page Up and the up arrow move the rows seen at once.
    const int p = GetSafeHwnd() != nullptr ? ::GetScrollPos(GetSafeHwnd(), SB_VERT) : scrollPosition_;
    const int total = core_->GetTotalRowCount();
    const int visible = core_->GetVisibleRowCount();
    int next = p;
    switch (code) {
    case SB_LINEUP: next = p - 1; break;
    case SB_LINEDOWN: next = p + 1; break;
    case SB_PAGEUP: next = p - visible; break;
    case SB_PAGEDOWN: next = p + visible; break;
    case SB_THUMBPOSITION: next = position; break;
    case SB_TOP: next = 0; break;
    case SB_BOTTOM: next = total - 1; break;
    // Thumb tracking and the end-of-scroll code land here and leave next equal to p, so the rows
    // move when the thumb is let go and not while it is dragged.
    default: break;
    }
    // This limit is wider than the bar's range, which cuts the value further. With 12 rows and 5
    // visible, End asks for row 11, the bar stops at 7, and scrollPosition_ becomes min(11, 7) =
    // 7.
    next = std::clamp(next, 0, std::max(0, total - 1));
    if (next == p)
        return;
    ::SetScrollPos(GetSafeHwnd(), SB_VERT, next, TRUE);
    // Drawing shows what the bar allows.
    scrollPosition_ = std::min(next, std::max(0, total - visible));
    core_->SetDrawingRows(scrollPosition_);
    Invalidate(TRUE);
}

void OvContactSheetMFCView::OnVScroll(UINT code, UINT pos, CWnd*) { ScrollWithCode(code, static_cast<int>(pos)); }

void OvContactSheetMFCView::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    const int count = core_->GetEntryCount();
    switch (key) {
    case VK_RETURN:
        core_->OpenSelectedEntries(0);
        return;
    case VK_NEXT:
    case VK_PRIOR:
    case VK_HOME:
    case VK_END:
        if (count > 0)
            ScrollWithCode(key == VK_NEXT    ? SB_PAGEDOWN
                           : key == VK_PRIOR ? SB_PAGEUP
                           : key == VK_HOME  ? SB_TOP
                                             : SB_BOTTOM,
                           0);
        return;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
        if (count > 0)
            ArrowKey(key);
        return;
    default:
        CView::OnKeyDown(key, repeat, flags);
    }
}

void OvContactSheetMFCView::ArrowKey(UINT key)
{
    ContactSheetViewCore& core = *core_;
    const int count = core.GetEntryCount();
    // Without a focus entry, an arrow key of any direction only starts at entry 0: it is focused
    // and selected, and the view scrolls to the top.
    if (!core.HasFocusEntry()) {
        core.SetFocusEntry(0);
        if (!core.IsEntrySelected(0))
            core.AddToSelection(0);
        ScrollWithCode(SB_TOP, 0);
        core.InvalidateView();
        return;
    }
    const int columns = std::max<int>(core.GetColumnCount(), 1);
    // Steps are counted in positions, the order on screen, and turned back into entries for the
    // selection. With 4 columns, position 5 leads to 4, 6, 1 or 9.
    const int e = core.GetPositionOfEntry(core.GetFocusEntry());
    const int t = key == VK_LEFT ? e - 1 : key == VK_RIGHT ? e + 1 : key == VK_UP ? e - columns : e + columns;
    if (t >= 0 && t < count) {
        const auto target = static_cast<int16_t>(core.GetEntryAtPosition(t));
        // GetKeyState is negative while the key is down, so this branch is the one without Shift.
        if (::GetKeyState(VK_SHIFT) >= 0) {
            if (!core.IsEntrySelected(target))
                core.AddToSelection(target);
        } else {
            // The neighbour in the direction of travel tells growing from shrinking. With 4
            // columns, Shift+Down from position 5 finds 6 unselected and toggles 6 to 9. Shift+Up
            // from 9 then finds 8 selected and toggles 9 back to 6, which leaves 5 selected as
            // before.
            const int s = t > e ? 1 : -1;
            if (core.IsEntrySelected(static_cast<int16_t>(core.GetEntryAtPosition(e + s)))) {
                // Back over the selected range: the entries left behind go,
                // from the old focus up to the new one, which stays.
                for (int p = e; p != t; p += s)
                    ToggleSelected(core, core.GetEntryAtPosition(p));
            } else {
                for (int p = e + s;; p += s) {
                    ToggleSelected(core, core.GetEntryAtPosition(p));
                    if (p == t)
                        break;
                }
            }
        }
        core.SetFocusEntry(target);
        core.InvalidateView();
    }
    // A row above the view becomes the first row, the row just below it scrolls by a single line,
    // and one further down becomes the first row. With rows 2 to 4 shown, row 1 goes to the top
    // and row 5 moves the view down by one. A row past the end is limited in ScrollWithCode.
    const int r = t / columns;
    if (r < core.GetFirstVisibleRow())
        ScrollWithCode(SB_THUMBPOSITION, r);
    else if (r == core.GetFirstVisibleRow() + core.GetVisibleRowCount())
        ScrollWithCode(SB_LINEDOWN, 0);
    else if (r > core.GetFirstVisibleRow() + core.GetVisibleRowCount())
        ScrollWithCode(SB_THUMBPOSITION, r);
}

// ---- Commands ----------------------------------------------------------------------------------

void OvContactSheetMFCView::AfterSort()
{
    // The order is saved for the constructor of the next view to read, and sent to the parent
    // window as the message's first parameter.
    const int32_t order = core_->GetSortOrder();
    if (CWinApp* app = App())
        app->WriteProfileInt(kContactSheetSection, "SortOrder", order);
    if (CWnd* parent = GetParent())
        parent->SendMessage(kSortOrderChangedMessage, static_cast<WPARAM>(order), 0);
}

// TRUE means the id is dealt with, for a command as well as for a state update, and ends the
// routing; only FALSE lets the framework look further.
BOOL OvContactSheetMFCView::RouteToCore(UINT id, int code, void* extra)
{
    ThumbnailGrid* core = core_.get();
    if (id == kCommandOpenEntries) {
        if (code == CN_COMMAND)
            core->OpenSelectedEntries(0);
        else {
            CommandUiState state;
            state.commandUi = static_cast<CCmdUI*>(extra);
            core->UpdateOpen(&state);
        }
        return TRUE;
    }
    if (id == kCommandPrintContactSheet) {
        if (code == CN_COMMAND)
            core->PrintContactSheet();
        else
            ApplyState(static_cast<CCmdUI*>(extra), core->GetEntryCount() > 0);
        return TRUE;
    }
    // The command itself does nothing here, but the id still counts as handled, so no later
    // handler can enable or run it.
    if (id == kCommandAlwaysDisabled) {
        if (code != CN_COMMAND)
            ApplyState(static_cast<CCmdUI*>(extra), false);
        return TRUE;
    }
    for (const CoreCommand& command : kCoreCommands) {
        if (command.id != id || (command.catalogOnly && !IsCatalogView()))
            continue;
        if (code == CN_COMMAND) {
            (core->*command.run)();
            if (IsSortCommand(id))
                AfterSort();
        } else {
            CommandUiState state;
            state.commandUi = static_cast<CCmdUI*>(extra);
            (core->*command.update)(&state);
        }
        return TRUE;
    }
    return FALSE;
}

BOOL OvContactSheetMFCView::OfferToPlugins(UINT id, int code, void* extra)
{
    ThumbnailGrid* core = core_.get();
    const int selected = core->GetSelectedCount();
    PluginCommandContext context;
    context.source = 1;
    if (code == CN_UPDATE_COMMAND_UI) {
        // With nothing selected the batch fields keep their initial values, so a plug-in's state
        // can depend on whether there are pictures to work on.
        if (selected > 0) {
            context.batchFlags = 1;
            context.batchCount = 1;
            context.selectedCount = static_cast<int16_t>(selected);
        }
        return UpdatePluginCommandUi(id, static_cast<CCmdUI*>(extra), &context) ? TRUE : FALSE;
    }
    context.batchFlags = 1;
    context.batchCount = 1;
    // An acquire module brings in new pictures and reads none: it runs once,
    // whatever is selected, and no entry is loaded for it.
    int kind = 0;
    const bool acquire = GetPluginCommandKind(id, &kind) != 0 && kind == kPluginKindAcquire;
    // The first call carries no picture and finds out whether a plug-in owns the id; 0 passes the
    // command on to the core. After that the plug-in is called again for each selected picture, so
    // three pictures make up to four calls.
    if (!RunPluginCommand(id, &context))
        return FALSE;
    ContactSheetContent* content = core->GetContent();
    if (acquire || selected <= 0 || content == nullptr)
        return TRUE;
    const std::vector<int16_t> chosen(core->GetSelection(), core->GetSelection() + selected);
    // Two steps for each picture, one before and one after its load: three pictures make a stage
    // of 6, and the second one sets 2 and then 3.
    const int16_t level = PushProgressStage(static_cast<int16_t>(2 * chosen.size()));
    BeginProgress(level, 0);
    for (size_t i = 0; i < chosen.size(); ++i) {
        SetProgressStageDone(level, static_cast<int16_t>(2 * i));
        const unsigned toldBefore = vl::platform::UserToldCount();
        JournalDocument* document = LoadItemImageDefault(content, chosen[i], kResolutionRequested);
        if (document == nullptr) {
            // The batch stops on a picture it could not read. The load has
            // mostly said why already (the picture cannot be read, the
            // reader's own report, the question for a missing file): only a
            // load that failed without a word is told here.
            if (vl::platform::UserToldCount() == toldBefore)
                AfxMessageBox(kStringPictureNotLoaded);
            break;
        }
        SetProgressStageDone(level, static_cast<int16_t>(2 * i + 1));
        context.image = document->GetImage();
        context.journal = document;
        context.entryNumber = static_cast<int16_t>(i + 1);
        context.selectedCount = static_cast<int16_t>(chosen.size());
        const int answer = RunPluginCommand(id, &context);
        // The context only borrows the document and its image for one call. Both pointers are
        // cleared before the delete, so the next round does not start with pointers to freed
        // memory.
        context.image = nullptr;
        context.journal = nullptr;
        delete document;
        // An answer of 0 from the plug-in or a cancel in the progress window ends the batch, and
        // the remaining pictures are not loaded.
        if (answer == 0 || UpdateProgress(kProgressUpdateCancellable, 100) == kStatusAlreadyReported)
            break;
    }
    // Reached after a break as well, so the progress stage and its title are closed however the
    // batch ends.
    SetProgressDepth(level);
    SetProgressText("");
    EndProgressTitle();
    UpdateProgress(kProgressEnd, 0);
    return TRUE;
}

BOOL OvContactSheetMFCView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // With a handler-info pointer the framework only asks who would handle the command, and
    // nothing may run. Such queries, and other notification codes, go straight to the base class.
    if (pHandlerInfo == nullptr && (nCode == CN_COMMAND || nCode == CN_UPDATE_COMMAND_UI)) {
        if (OfferToPlugins(nID, nCode, pExtra))
            return TRUE;
        if (RouteToCore(nID, nCode, pExtra))
            return TRUE;
    }
    return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- Drops ---------------------------------------------------------------------------------------

namespace {

// True only while a drag begun by another of the program's own views is running. Drags from other
// programs have no active record here, and a drag back onto its own view is turned down as well.
bool DragFromAnotherView(CView* view)
{
    InternalDrag* drag = GetApplicationInternalDrag();
    return drag != nullptr && drag->IsActive() && drag->Info()->sourceView != view;
}

} // namespace

DROPEFFECT OvContactSheetMFCView::OnDragEnter(COleDataObject*, DWORD, CPoint)
{
    // The value 1 is DROPEFFECT_COPY, the one effect StartEntryDrag allows.
    return DragFromAnotherView(this) ? 1 : 0;
}

DROPEFFECT OvContactSheetMFCView::OnDragOver(COleDataObject*, DWORD, CPoint)
{
    return DragFromAnotherView(this) ? 1 : 0;
}

BOOL OvContactSheetMFCView::OnDrop(COleDataObject*, DROPEFFECT, CPoint point)
{
    if (!DragFromAnotherView(this))
        return FALSE;
    // The drop only fills in the shared record, and nothing is copied or added here.
    // StartEntryDrag of the source view reads it once its drag loop returns. The test above has
    // already made sure that the drag and its record exist.
    DragRecord* record = GetApplicationInternalDrag()->Info();
    record->dropX = Narrow(point.x);
    record->dropY = Narrow(point.y);
    record->dropKind = kDropOnContactSheet;
    record->target = static_cast<ThumbnailGrid*>(core_.get());
    return TRUE;
}

// ---- The catalog view -------------------------------------------------------------------------

OvMerrilarkContactSheetMFCView::OvMerrilarkContactSheetMFCView()
{
    // The base constructor has made a plain core by now, since it cannot know the derived class;
    // the catalog core takes its place and inherits its sort order.
    InstallCore(std::make_unique<CatalogViewCore>(this));
}

void OvMerrilarkContactSheetMFCView::OnInitialUpdate()
{
    OvContactSheetMFCView::OnInitialUpdate();
    // This has to follow the base call, which reads the highlight colour from the profile. The out
    // pointers of the other three settings are null because only the colour is needed.
    COLORREF colour = 0;
    GetContactSheetLabelSettings(nullptr, nullptr, nullptr, &colour);
    core_->SetDisplayOptions(1, colour);
    core_->PrepareCompanion();
}

void OvMerrilarkContactSheetMFCView::OnActivateView(BOOL activate, CView* activateView, CView* deactiveView)
{
    OvContactSheetMFCView::OnActivateView(activate, activateView, deactiveView);
    // Only an activation raises the stamp; losing the activation leaves the document's last stamp
    // in place.
    if (!activate)
        return;
    if (auto* document = dynamic_cast<OvMerrilarkContactSheetMFCDoc*>(GetDocument()))
        document->SetActivationStamp(++g_catalogActivations);
}
