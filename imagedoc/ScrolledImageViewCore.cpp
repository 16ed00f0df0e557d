/*
 * Keeps a view's window record, scroll position, frame layout and title in step with the
 * document's image. Size and image changes go through RefreshGeometry, which refreshes the record,
 * lays out the frame, brings the visible part back onto the image and passes the result to the
 * view. ScrollBy moves the visible part within the same limits. The titled variant adds the
 * modified mark and retitles the document from idle time.
 */
#include "imagedoc/ScrolledImageViewCore.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/OvImageMFCView.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageWindows.h"
#include "model/WindowPixelLayout.h"
#include "platform/framework/Document.h"
#include "platform/framework/Frame.h"
#include "platform/framework/Module.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Menu.h"
#include "prefs/PreferencesBlock.h"

namespace {

// numerator x 100 / denominator as the 16-bit percentage of the title.
int16_t ZoomPercent(const ImageWindowRecord* window)
{
    // The division drops the fraction: 1:3 gives 33. The denominator must not be 0, which both
    // callers check first.
    return static_cast<int16_t>(window->zoomNumerator * 100 / window->zoomDenominator);
}

std::string DocumentName(ImageDocumentData* data)
{
    // Held in a local so that it outlives the copy of its text into the returned string.
    const DynString name = data->GetName();
    return name.Text() != nullptr ? name.Text() : "";
}

} // namespace

// ---- ScrolledImageViewCore ---------------------------------------------------------------------

void ScrolledImageViewCore::OnIdle(LONG count) { ImageViewCore::OnIdle(count); }

void ScrolledImageViewCore::Invalidate(const ShortRect* rect)
{
    if (view_ == nullptr || view_->m_hWnd == nullptr)
        return;
    if (rect == nullptr) {
        view_->InvalidateRect(nullptr, TRUE);
        return;
    }
    const RECT r{rect->left, rect->top, rect->right, rect->bottom};
    view_->InvalidateRect(&r, TRUE);
}

void ScrolledImageViewCore::OnSize(int, int) { RefreshGeometry(); }

void ScrolledImageViewCore::RefreshGeometry()
{
    // Needs the record, the view and the document data; it returns without changes if one is
    // missing. A document without an image still gets its title, layout and scroll sizes.
    ImageWindowRecord* window = imageWindow_;
    if (window == nullptr || view_ == nullptr || documentData_ == nullptr)
        return;
    ImageDescriptorRecord* image = documentData_->GetImage();
    window->image = image;
    if (image != nullptr) {
        if (image->width != cachedWidth_ || image->height != cachedHeight_) {
            cachedWidth_ = image->width;
            cachedHeight_ = image->height;
        }
        // The channel choice is reset only when the type differs from the cached one, so a mere
        // size change keeps the channels the user picked.
        if (image->type != cachedType_) {
            cachedType_ = image->type;
            // All the new type's channels; the mask overlay stays as the
            // display flags (and the View menu's check) have it, as on
            // every other window, and so do the window's own view bits
            // (fit in window, averaging).
            window->viewMask = WithViewedPlanes(window->viewMask, AllPlanesViewCode(image->depth));
            // An indexed image shows through its own colours.
            PrepareWindowPalette(window);
        }
    }
    UpdateTitle();
    // Comes before the display size is read below, because the layout moves the view and can
    // change that size.
    if (CFrameWnd* frame = view_->GetParentFrame())
        frame->RecalcLayout();

    // The origin comes back so that the display area stays on the image.
    const LONG displayWidth = window->clientRect.right - window->clientRect.left;
    const LONG displayHeight = window->clientRect.bottom - window->clientRect.top;
    // With a zoomed width of 500, a display width of 300 and left at 350, 500 is less than 650, so
    // left becomes 200 and right 500. If the image is only 200 wide, left is 0 and right 200.
    if (window->zoomedWidth < window->visible.left + displayWidth) {
        window->visible.left = std::max<LONG>(0, window->zoomedWidth - displayWidth);
        window->visible.right = std::min<LONG>(window->visible.left + displayWidth, window->zoomedWidth);
    }
    if (window->zoomedHeight < window->visible.top + displayHeight) {
        window->visible.top = std::max<LONG>(0, window->zoomedHeight - displayHeight);
        window->visible.bottom = std::min<LONG>(window->visible.top + displayHeight, window->zoomedHeight);
    }
    // The scroll sizes must be set first, as ScrollViewTo keeps the point within the scroll range.
    view_->ResetScrollSizes();
    view_->ScrollViewTo(POINT{window->visible.left, window->visible.top});
    view_->InvalidateRect(nullptr, TRUE);
}

void ScrolledImageViewCore::ImageSizeChanged(int32_t, int32_t, int32_t) { RefreshGeometry(); }

void ScrolledImageViewCore::Relayout()
{
    if (view_ == nullptr)
        return;
    if (CFrameWnd* frame = view_->GetParentFrame())
        frame->RecalcLayout();
    RefreshGeometry();
    UpdateTitle();
    // RefreshGeometry can return early, so the repaint is asked for here in any case.
    Invalidate(nullptr);
}

void ScrolledImageViewCore::SetDocumentTitle(const char* title)
{
    if (view_ != nullptr && view_->GetDocument() != nullptr)
        view_->GetDocument()->SetTitle(title);
}

void ScrolledImageViewCore::UpdateTitle()
{
    if (documentData_ == nullptr || imageWindow_ == nullptr)
        return;
    SetDocumentTitle(TitleText().c_str());
}

std::string ScrolledImageViewCore::TitleText() const
{
    if (documentData_ == nullptr || imageWindow_ == nullptr)
        return {};
    std::string title = DocumentName(documentData_);
    // At equal numerator and denominator the name stands alone; 1:2 adds " (50%)". The zero check
    // guards the division.
    if (imageWindow_->zoomNumerator != imageWindow_->zoomDenominator && imageWindow_->zoomDenominator != 0) {
        char zoom[32];
        std::snprintf(zoom, sizeof zoom, " (%d%%)", ZoomPercent(imageWindow_));
        title += zoom;
    }
    return title;
}

void ScrolledImageViewCore::ScrollBy(int32_t dx, int32_t dy)
{
    ImageWindowRecord* window = imageWindow_;
    if (window == nullptr || view_ == nullptr)
        return;
    const LONG displayWidth = window->clientRect.right - window->clientRect.left;
    const LONG displayHeight = window->clientRect.bottom - window->clientRect.top;
    // Moves first and corrects afterwards. With a display width of 300, a zoomed width of 500 and
    // 100 to 400 visible, dx = -150 gives -50 to 250, corrected to 0 to 300; dx = 150 gives 250 to
    // 550, corrected to 200 to 500.
    window->visible.Offset(dx, dy);
    if (window->visible.left < 0) {
        window->visible.left = 0;
        window->visible.right = displayWidth;
    }
    // Must follow the left check, which sets right to the full display width; for an image
    // narrower than that, this trims right to the image and leaves left at 0.
    if (window->zoomedWidth < window->visible.right) {
        window->visible.right = window->zoomedWidth;
        window->visible.left = std::max<LONG>(0, window->zoomedWidth - displayWidth);
    }
    if (window->visible.top < 0) {
        window->visible.top = 0;
        window->visible.bottom = displayHeight;
    }
    if (window->zoomedHeight < window->visible.bottom) {
        window->visible.bottom = window->zoomedHeight;
        window->visible.top = std::max<LONG>(0, window->zoomedHeight - displayHeight);
    }
    view_->ScrollViewTo(POINT{window->visible.left, window->visible.top});
    view_->InvalidateRect(nullptr, TRUE);
}

void ScrolledImageViewCore::ShowContextMenu(uint32_t point, UINT menuId)
{
    if (view_ == nullptr || view_->m_hWnd == nullptr)
        return;
    // The x is in the low word and the y in the high one, both signed: 0xFFF6 means -10, a point
    // left of or above the client area.
    POINT at{static_cast<int16_t>(point & 0xFFFF), static_cast<int16_t>(point >> 16)};
    view_->ClientToScreen(&at);
    HMENU menu = LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(menuId));
    if (menu == nullptr)
        return;
    if (HMENU popup = GetSubMenu(menu, 0))
        TrackPopupMenu(popup, TPM_LEFTBUTTON, at.x, at.y, 0, vl::platform::GetMainWindow(), nullptr);
    // Destroying the menu also frees its popup, so this waits until TrackPopupMenu has returned.
    DestroyMenu(menu);
}

// ---- TitledImageViewCore -------------------------------------------------------------------------

void TitledImageViewCore::OnIdle(LONG count)
{
    ImageViewCore::OnIdle(count);
    auto* view = dynamic_cast<CVellunaMFCView*>(view_);
    if (view == nullptr || documentData_ == nullptr)
        return;
    const int32_t modified = documentData_->IsModified() ? 1 : 0;
    // The remembered state starts at -1, which equals neither 0 nor 1, so the first pass sets the
    // title. Later passes do so only when the state has changed.
    if (modified != view->RememberedModified()) {
        view->SetRememberedModified(modified);
        UpdateTitle();
    }
}

std::string TitledImageViewCore::TitleText() const
{
    if (documentData_ == nullptr || imageWindow_ == nullptr)
        return {};
    std::string title = DocumentName(documentData_);
    if (documentData_->IsModified())
        title += "*";
    // Unlike the plain core's title, this one shows the zoom at 1:1 too: a modified document reads
    // as its name followed by "*  100%".
    if (imageWindow_->zoomDenominator != 0) {
        char zoom[32];
        std::snprintf(zoom, sizeof zoom, "  %d%%", ZoomPercent(imageWindow_));
        title += zoom;
    }
    return title;
}
