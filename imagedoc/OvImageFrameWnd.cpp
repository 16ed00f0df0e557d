#include "imagedoc/OvImageFrameWnd.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "model/WindowPositioner.h"
#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/ImageFileCommands.h"
#include "imagedoc/ImageViewCore.h"
#include "imagedoc/ImageZoom.h"
#include "imagedoc/ScrolledImageViewCore.h"
#include "imagedoc/OvImageDocSrvrItem.h"
#include "imagedoc/OvImageMFCDoc.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "model/ImagingAppServices.h"
#include "model/InternalDragHolder.h"
#include "platform/framework/Dc.h"
#include "platform/framework/Module.h"
#include "platform/framework/View.h"
#include "platform/framework/WinApp.h"
#include "platform/win/CommonControls.h"
#include "services/CursorShape.h"
#include "services/DibResources.h"
#include "services/SystemEnvironment.h"
#include "tools/ViewDispatchCalls.h"

namespace {

// A frame never reduces its image below this when it sizes itself.
constexpr int kLeastSizingRatio = 8;

int16_t Clamp16(LONG value) { return static_cast<int16_t>(std::clamp<LONG>(value, INT16_MIN, INT16_MAX)); }

int CeilDiv(int value, int divisor) { return (value + divisor - 1) / divisor; }

} // namespace

// ---- OvImageFrameWnd ----------------------------------------------------------------------

OvImageFrameWnd::OvImageFrameWnd()
{
    SetStripPresent(true);
    SetStripMode(kStripClickMode);
}

ImageViewCore* OvImageFrameWnd::ActiveCore() const
{
    CView* view = GetActiveView();
    if (view == nullptr)
        view = DynamicDowncast<CView>(GetDescendantWindow(static_cast<int>(AFX_IDW_PANE_FIRST), TRUE));
    auto* host = dynamic_cast<ImageViewCoreHost*>(view);
    return host != nullptr ? host->GetViewCore() : nullptr;
}

int OvImageFrameWnd::GetInitialWindowRect(RECT* rect)
{
    ImagingAppServices* services = GetAppServices();
    if (services == nullptr || rect == nullptr)
        return 0;
    services->CreateWindowPositioner();
    WindowPositioner* positioner = services->GetWindowPositioner();
    if (positioner == nullptr)
        return 0;
    positioner->PlaceWindow(rect, this);
    return 1;
}

void OvImageFrameWnd::FrameIdle(LONG count)
{
    if (ImageViewCore* core = ActiveCore())
        core->OnIdle(count);
}

void OvImageFrameWnd::OnMouseMove(UINT flags, CPoint point)
{
    OvToolbarFrameWnd::OnMouseMove(flags, point);
    if (Dragging())
        return;
    ImageViewCore* core = ActiveCore();
    ImageWindowRecord* window = core != nullptr ? core->GetImageWindow() : nullptr;
    if (window != nullptr)
        GetViewDispatchCalls().updateColorReadout(window, ShortPoint(-1, -1));
}

void OvImageFrameWnd::OnUpdateFrameTitle(BOOL addToTitle)
{
    const auto* core = dynamic_cast<const ScrolledImageViewCore*>(ActiveCore());
    const std::string own = core != nullptr ? core->TitleText() : std::string();
    if (!addToTitle || !(GetStyle() & FWS_ADDTOTITLE) || own.empty()) {
        OvToolbarFrameWnd::OnUpdateFrameTitle(addToTitle);
        return;
    }
    // The window's own ratio, also once it is the picture's only window:
    // the document's title is that of whichever window set it last.
    const CString text = (m_nWindow > 0 ? own + ":" + std::to_string(m_nWindow) : own).c_str();
    if (GetWindowText() != text)
        SetWindowText(text);
    CMDIFrameWnd* main = GetMDIFrame();
    if (main != nullptr && main->MDIGetActive() == this)
        main->OnUpdateFrameTitle(TRUE);
}

void OvImageFrameWnd::AdjustViewRect(RECT* rect)
{
    ImageViewCore* core = ActiveCore();
    ImageWindowRecord* window = core != nullptr ? core->GetImageWindow() : nullptr;
    if (rect == nullptr || window == nullptr || window->image == nullptr)
        return;
    const LONG width = rect->right - rect->left, height = rect->bottom - rect->top;
    // Nothing fits into an empty area: the fit would divide by its size.
    if (width <= 0 || height <= 0)
        return;
    // The fit (in fit-in-window mode) is the core's, with the scroll origin
    // at the top left; either way the view is no larger than the image.
    ShortRect area(0, 0, Clamp16(width), Clamp16(height));
    const int16_t numerator = window->zoomNumerator, denominator = window->zoomDenominator;
    core->FitLayout(&area);
    // A fit into a new area (the frame maximised, restored or resized) is
    // a new ratio, which the title shows.
    if (window->zoomNumerator != numerator || window->zoomDenominator != denominator)
        core->UpdateTitle();
    // An image that needs scrolling in either direction gets the whole
    // area: its scroll bars then run along the frame's edges, not beside a
    // view cut to the image (a quarter turn makes a wide image tall).
    if (window->zoomedWidth > width || window->zoomedHeight > height)
        area = ShortRect(0, 0, Clamp16(width), Clamp16(height));
    *rect = RECT{0, 0, area.right, area.bottom};
}

void OvImageFrameWnd::SizeToImage()
{
    ImageViewCore* core = ActiveCore();
    ImageWindowRecord* window = core != nullptr ? core->GetImageWindow() : nullptr;
    if (window == nullptr || window->image == nullptr)
        return;
    RECT client{};
    GetClientRect(&client);
    const int clientWidth = client.right - client.left, clientHeight = client.bottom - client.top;
    if (clientWidth <= 0 || clientHeight <= 0)
        return;
    const int imageWidth = window->image->width, imageHeight = window->image->height;
    int denominator = 1;
    if (imageWidth > clientWidth || imageHeight > clientHeight)
        denominator = std::min(kLeastSizingRatio, std::max(CeilDiv(imageHeight, clientHeight),
                                                           CeilDiv(imageWidth, clientWidth)));
    ApplyZoom(window, 0, 0, 1, static_cast<int16_t>(denominator));
    const int zoomedWidth = ZoomedSide(imageWidth, 1, denominator);
    const int zoomedHeight = ZoomedSide(imageHeight, 1, denominator);
    int width = std::min(clientWidth, zoomedWidth);
    int height = std::min(clientHeight, zoomedHeight);
    // A picture still wider (or taller) than the area scrolls that way: its
    // scroll bar comes on top of the other side, which would otherwise be
    // all scroll bar for a picture a few pixels high.
    if (zoomedWidth > clientWidth)
        height = std::min(clientHeight, height + ::GetSystemMetrics(SM_CYHSCROLL));
    if (zoomedHeight > clientHeight)
        width = std::min(clientWidth, width + ::GetSystemMetrics(SM_CXVSCROLL));

    const bool newShell = UseNewShellLook() != 0;
    const int edgeX = ::GetSystemMetrics(newShell ? SM_CXEDGE : SM_CXBORDER);
    const int edgeY = ::GetSystemMetrics(newShell ? SM_CYEDGE : SM_CYBORDER);
    const int caption = ::GetSystemMetrics(SM_CYCAPTION);
    const int frame = ::GetSystemMetrics(SM_CYFRAME);
    const int frameWidth = width + edgeX + frame + 4;
    const int frameHeight = height + edgeY + caption + frame + 4 + (HasStrip() ? caption : 0);

    OvToolbarFrameWnd::MarkLaidOut();
    SetWindowPos(nullptr, 0, 0, frameWidth, frameHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    core->UpdateTitle();
}

int OvImageFrameWnd::PrepareImageDrag(DragRecord* record)
{
    ImageViewCore* core = ActiveCore();
    ImageDocumentData* data = core != nullptr ? core->GetDocumentData() : nullptr;
    if (record == nullptr || data == nullptr || data->GetImage() == nullptr)
        return 0;
    const ImageDescriptorRecord* image = data->GetImage();
    // An untitled image goes out only with a file of its own, a picture of
    // a page being edited always.
    if (image->untitledNumber != 0 && image->pictureEdit == nullptr) {
        if (AfxMessageBox(kStringSaveBeforeDrag, MB_YESNO | MB_ICONQUESTION, 0) != IDYES)
            return 0;
        if (SaveAsForTransfer(*data) == 0)
            return 0;
    }
    JournalDocument* journal = data->GetJournalDocument();
    record->loadedDocument = journal;
    record->sourceImage = data->GetImage();
    return 1;
}

void OvImageFrameWnd::StripClicked()
{
    DragRecord record = StripDragRecord();
    if (PrepareImageDrag(&record) == 0)
        return;
    SetStripDragRecord(record);
    BeginImageDrag();
}

void OvImageFrameWnd::BeginImageDrag()
{
    ImageViewCore* core = ActiveCore();
    auto* document = DynamicDowncast<OvImageMFCDoc>(GetActiveDocument());
    if (core == nullptr || document == nullptr)
        return;
    std::unique_ptr<OvImageDocSrvrItem> item(new OvImageDocSrvrItem(document));
    CSize extent(0, 0);
    item->OnGetExtent(DVASPECT_CONTENT, extent);
    // Hundredths of a millimetre to points.
    const RECT itemRect{0, 0, extent.cx * 72 / 2540, extent.cy * 72 / 2540};

    DragRecord record = StripDragRecord();
    record.sourceView = GetActiveView();
    record.target = nullptr;
    record.dropKind = 0;
    record.firstKind = kInternalDragKindImage;
    record.imageFlag = 1;
    InternalDrag* internal = GetApplicationInternalDrag();
    if (internal != nullptr)
        internal->Begin(record);
    const DROPEFFECT effect = item->DoDragDrop(&itemRect, CPoint(0, 0), TRUE, DROPEFFECT_COPY);
    if (internal != nullptr) {
        record = *internal->Info();
        internal->End();
    }
    // Copied into another window: the application hands the image over.
    if (effect == DROPEFFECT_COPY && record.target != core) {
        record.loadedDocument = document->GetJournalDocument();
        record.sourceImage = document->GetImage();
        record.firstKind = kInternalDragKindImage;
        SetStripDragRecord(record);
        if (ImagingAppServices* services = GetAppServices())
            services->PerformDrop(&record);
        return;
    }
    SetStripDragRecord(record);
}
