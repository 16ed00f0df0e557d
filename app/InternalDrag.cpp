// The drag operations of the application object (declared in
// ImagingAppBase.h): acceptance tests over the photo-page and contact-sheet
// views and the drops themselves.
#include "app/InternalDrag.h"

#include "app/ImagingAppBase.h"
#include "app/MainFrame.h"
#include "catalog/ThumbnailGrid.h"
#include "model/DocumentTemplates.h"
#include "model/MediaFile.h"
#include "platform/framework/Mdi.h"
#include "platform/framework/View.h"
#include "services/CursorShape.h"
#include "slideshow/SlideShowDocument.h"
#include "imagedoc/ImageFileCommands.h"
#include "imagedoc/JournalDocument.h"
#include "templates/PhotoPageView.h"
#include "templates/TemplateDatabase.h"
#include "templates/TmplImage.h"

#include <new>

namespace {

// The view of one of the template's documents that is this window.
CView* FindViewOfWindow(CDocTemplate* docTemplate, HWND window)
{
    if (window == nullptr)
        return nullptr;
    return FindTemplateView(docTemplate, [window](CView* view) { return view->m_hWnd == window; });
}

// The photo-page view whose core this is.
CView* FindPhotoPageViewOfCore(PhotoPageViewCore* core)
{
    if (core == nullptr)
        return nullptr;
    return FindTemplateView(GetDocumentTemplates().photoPage, [core](CView* view) {
        auto* page = dynamic_cast<PhotoPageView*>(view);
        return page != nullptr && page->GetPhotoPageViewCore() == core;
    });
}

PhotoPageViewCore* PageCoreOf(CView* view)
{
    auto* page = dynamic_cast<PhotoPageView*>(view);
    return page != nullptr ? page->GetPhotoPageViewCore() : nullptr;
}

TemplateDatabase* DatabaseOf(PhotoPageViewCore* core)
{
    return core != nullptr ? core->GetTemplateDatabase() : nullptr;
}

// The photo-page view under the window, its point in client coordinates.
struct PageUnderPoint {
    CView* view = nullptr;
    POINT point{};
};

PageUnderPoint FindPage(HWND window, POINT screenPoint)
{
    PageUnderPoint found;
    found.view = FindViewOfWindow(GetDocumentTemplates().photoPage, window);
    if (found.view != nullptr) {
        found.point = screenPoint;
        found.view->ScreenToClient(&found.point);
    }
    return found;
}

void Accept(DragRecord* drag, void* core, int16_t kind, POINT point)
{
    drag->dropX = static_cast<int16_t>(point.x);
    drag->dropY = static_cast<int16_t>(point.y);
    drag->target = core;
    drag->dropKind = kind;
}

// The window under the point, when the framework knows it.
HWND FrameworkWindowAt(POINT screenPoint)
{
    HWND window = WindowFromPoint(screenPoint);
    return window != nullptr && CWnd::FromHandlePermanent(window) != nullptr ? window : nullptr;
}

} // namespace

int CImagingAppBase::DropOnPageOrSheet(POINT screenPoint, DragRecord* drag)
{
    if (drag == nullptr)
        return 0;
    HWND window = FrameworkWindowAt(screenPoint);
    if (window != nullptr) {
        const PageUnderPoint page = FindPage(window, screenPoint);
        if (page.view != nullptr) {
            PhotoPageViewCore* core = PageCoreOf(page.view);
            TemplateDatabase* database = DatabaseOf(core);
            bool takes = false;
            // A picture needs a frame under the point to go into.
            if (database != nullptr && drag->imageFlag == 1 && drag->placementFlag == 1)
                takes = database->HasItemAtPoint(page.point) != 0 && database->CanDropPictureAt(page.point) != 0;
            if (database != nullptr && drag->pageItem != nullptr && !takes)
                takes = database->HasItemAtPoint(page.point) != 0;
            if (takes) {
                SetDragCursor(1);
                Accept(drag, core, kDropOnPhotoPage, page.point);
                ShowStatusMessage(kDropOnPageStatus);
                return 1;
            }
            SetDragCursor(0);
            ShowStatusMessage(kDragRefusedStatus);
            return 0;
        }
        if (CView* view = FindViewOfWindow(GetDocumentTemplates().contactSheet, window)) {
            POINT point = screenPoint;
            view->ScreenToClient(&point);
            auto* sheet = dynamic_cast<ThumbnailGridView*>(view);
            SetDragCursor(1);
            Accept(drag, sheet != nullptr ? sheet->GetThumbnailGrid() : nullptr, kDropOnContactSheet, point);
            ShowStatusMessage(kDropOnSheetStatus);
            return 1;
        }
        // A picture dropped on a slide show becomes a slide at the point;
        // dragged catalog pictures and pages are loaded when they are
        // delivered, one slide each.
        const bool picture = drag->imageFlag == 1 && drag->sourceImage != nullptr;
        const bool entries = drag->catalogEntries != 0 && drag->sourceImage == nullptr &&
                             (drag->firstKind == kEntryKindImage || drag->firstKind == kEntryKindPhotoPage);
        if (CView* view = FindViewOfWindow(GetDocumentTemplates().fifth, window);
            view != nullptr && (picture || entries)) {
            POINT point = screenPoint;
            view->ScreenToClient(&point);
            auto* shows = dynamic_cast<OvSlideShowMFCView*>(view);
            SlideShowViewCore* core = shows != nullptr ? shows->GetCore() : nullptr;
            if (core != nullptr)
                core->TrackDropPoint(point);
            SetDragCursor(1);
            Accept(drag, core, kDropOnSlideShow, point);
            return 1;
        }
    }
    SetDragCursor(0);
    ShowStatusMessage(kDragRefusedStatus);
    return 0;
}

int CImagingAppBase::DropOnPhotoPage(POINT screenPoint, DragRecord* drag)
{
    if (drag == nullptr)
        return 0;
    HWND window = FrameworkWindowAt(screenPoint);
    if (window == nullptr) {
        SetDragCursor(0);
        return 0;
    }
    const PageUnderPoint page = FindPage(window, screenPoint);
    if (page.view == nullptr) {
        SetDragCursor(0);
        ShowStatusMessage(kDragRefusedStatus);
        return 0;
    }
    PhotoPageViewCore* core = PageCoreOf(page.view);
    TemplateDatabase* database = DatabaseOf(core);
    if (database != nullptr && drag->imageFlag == 1 && database->HasItemAtPoint(page.point) != 0) {
        SetDragCursor(1);
        Accept(drag, core, kDropOnPhotoPage, page.point);
        return 1;
    }
    SetDragCursor(0);
    return 0;
}

int CImagingAppBase::DropOutsideTargets(POINT, DragRecord*)
{
    SetDragCursor(0);
    ShowStatusMessage(kDragRefusedStatus);
    return 0;
}

int CImagingAppBase::PerformDrop(DragRecord* drag)
{
    if (drag == nullptr)
        return 0;
    if (drag->dropKind == kDropOnPhotoPage) {
        auto* core = static_cast<PhotoPageViewCore*>(drag->target);
        // A picture from an image window keeps that window's journal (it
        // names the picture's file), which is what a saved page stores of
        // it, and what its prints load; a bare image is copied. Changes the
        // file does not hold yet are saved first, or the picture stays off
        // the page.
        if (SaveChangesBeforePlacing(drag) == 0)
            return 0;
        JournalDocument* journal = drag->loadedDocument;
        ITmplImage* picture =
            journal != nullptr && journal->ArePixelsLoaded()
                ? new (std::nothrow) ITmplImage(journal, kDroppedPictureResolution, kDroppedPictureResolution)
                : new (std::nothrow)
                      ITmplImage(drag->sourceImage, kDroppedPictureResolution, kDroppedPictureResolution, 0);
        if (picture == nullptr)
            return 0;
        if (picture->GetStatus() != 0) {
            picture->Release();
            return 0;
        }
        const POINT point{drag->dropX, drag->dropY};
        if (TemplateDatabase* database = DatabaseOf(core))
            database->DropPicture(picture, point);
        else
            picture->Release();
        // The page comes to the front in the main window.
        CView* view = FindPhotoPageViewOfCore(core);
        CFrameWnd* frame = view != nullptr ? view->GetParentFrame() : nullptr;
        auto* main = dynamic_cast<CMDIFrameWnd*>(static_cast<CWnd*>(m_pMainWnd));
        if (frame != nullptr && main != nullptr && main->m_hWndMDIClient != nullptr)
            ::SendMessage(main->m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(frame->m_hWnd), 0);
        return 1;
    }
    if (drag->dropKind == kDropOnContactSheet) {
        auto* grid = static_cast<ThumbnailGrid*>(drag->target);
        if (grid == nullptr)
            return 0;
        // The collection's entry is the picture's file, its thumbnail made
        // from the picture's pixels: the two agree only once the file holds
        // the window's changes.
        if (SaveChangesBeforePlacing(drag, kStringSaveBeforeCollecting) == 0)
            return 0;
        return grid->TakeInternalDrop(drag);
    }
    if (drag->dropKind == kDropOnSlideShow) {
        // A drop no slide-show view took is answered as other kinds are.
        if (auto* core = static_cast<SlideShowViewCore*>(drag->target))
            return core->AddDroppedImage(drag);
    }
    return 1;
}

void CImagingAppBase::PerformLayerDrop(DragRecord* drag)
{
    if (drag == nullptr || drag->dropKind != kDropOnPhotoPage)
        return;
    if (TemplateDatabase* database = DatabaseOf(static_cast<PhotoPageViewCore*>(drag->target)))
        database->DropItemOnItem(drag->pageItem, POINT{drag->dropX, drag->dropY});
}

void CImagingAppBase::SetDragCursor(int allowed)
{
    SetCursorShape(allowed != 0 ? kCursorDragAllowed : kCursorDragRefused);
}

int CImagingAppBase::BeginInternalDrag(const DragRecord* record)
{
    return record != nullptr ? internalDrag_.Begin(*record) : 0;
}

void CImagingAppBase::EndInternalDrag() { internalDrag_.End(); }

int32_t CImagingAppBase::IsInternalDragActive() const { return internalDrag_.IsActive(); }

DragRecord* CImagingAppBase::GetInternalDragInfo() { return internalDrag_.Info(); }
