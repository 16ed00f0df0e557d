/*
 * Keeps a contact-sheet window sized to whole grid cells and passes idle time on to the view
 * inside it. Both jobs start from the core that GetViewCore finds, and either do nothing or use a
 * fixed least size while there is no view. A resize runs from OnSize through AdjustViewRect, where
 * the core lays out its grid, and then back out to the size of the whole window. That last step
 * sends a nested OnSize, which the sizing_ flag keeps from starting another fit.
 */
#include "catalog/ContactSheetFrame.h"

#include "catalog/CatalogContentBase.h"
#include "catalog/ContactSheetViews.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "services/SystemEnvironment.h"

OvContactSheetFrameWnd::OvContactSheetFrameWnd() { SetStripPresent(false); }

ContactSheetViewCore* OvContactSheetFrameWnd::GetViewCore() const
{
    auto* view = dynamic_cast<OvContactSheetMFCView*>(GetActiveView());
    if (view == nullptr)
        view = dynamic_cast<OvContactSheetMFCView*>(GetDescendantWindow(static_cast<int>(AFX_IDW_PANE_FIRST), TRUE));
    return view != nullptr ? view->GetCore() : nullptr;
}

void IdleContactSheetCore(ContactSheetViewCore* core)
{
    if (core == nullptr)
        return;
    core->OnIdle(0);
    // The framework idles once after input; cells still to draw, and a pass
    // of the outside-change check (one item per idle call) that has items
    // left, ask for another round.
    OvContactSheetMFCView* view = core->GetView();
    auto* catalog = dynamic_cast<CatalogContentBase*>(core->GetContent());
    const bool checking = catalog != nullptr && catalog->IsCheckPassUnderWay() != 0;
    // WM_NULL carries no work of its own; taking it from the queue is what starts the next idle
    // round. Once nothing is left to draw or check, no message is posted and the loop can sleep.
    if ((core->HasDirtyCells() || checking) && view != nullptr && view->GetSafeHwnd() != nullptr)
        ::PostMessage(view->GetSafeHwnd(), WM_NULL, 0, 0);
}

void OvContactSheetFrameWnd::FrameIdle(LONG) { IdleContactSheetCore(GetViewCore()); }

void OvContactSheetFrameWnd::AdjustViewRect(RECT* rect)
{
    ContactSheetViewCore* core = GetViewCore();
    if (core == nullptr || rect == nullptr)
        return;
    const int bar = ::GetSystemMetrics(SM_CXVSCROLL);
    int16_t width = static_cast<int16_t>(rect->right - rect->left - bar);
    int16_t height = static_cast<int16_t>(rect->bottom - rect->top);
    // LayoutGrid writes the size it used back through both pointers. With a 17-pixel bar, a
    // rectangle 500 wide offers 483; if the grid uses 450 of it, the result is 467 wide.
    core->LayoutGrid(&width, &height, 0);
    *rect = RECT{0, 0, width + bar, height};
}

void OvContactSheetFrameWnd::GetContentBounds(RECT* out)
{
    ContactSheetViewCore* core = GetViewCore();
    if (core == nullptr) {
        *out = RECT{0, 0, kContactSheetLeastSide, kContactSheetLeastSide};
        return;
    }
    *out = RECT{0, 0, 2 * core->GetColumnGap() + core->GetCellWidth(),
                2 * core->GetRowGap() + core->GetCellHeight() - ::GetSystemMetrics(SM_CYHSCROLL)};
}

void OvContactSheetFrameWnd::OnSize(UINT type, int cx, int cy)
{
    CMDIFrameWnd* main = GetMDIFrame();
    BOOL maximised = FALSE;
    if (main != nullptr)
        main->MDIGetActive(&maximised);
    // Minimised and maximised windows keep the size the system gave them, and so does a child
    // while the MDI area shows its active child maximised.
    if (!sizing_ && type != SIZE_MINIMIZED && type != SIZE_MAXIMIZED && !IsIconic() && !IsZoomed() && !maximised &&
        GetViewCore() != nullptr) {
        sizing_ = true;
        RECT client{};
        GetClientRect(&client);
        RECT fitted = client;
        AdjustViewRect(&fitted);
        const bool newShell = UseNewShellLook() != 0;
        const int edgeX = ::GetSystemMetrics(newShell ? SM_CXEDGE : SM_CXBORDER);
        const int edgeY = ::GetSystemMetrics(newShell ? SM_CYEDGE : SM_CYBORDER);
        // SetWindowPos takes the outer size, so both edges and both frame borders are added to the
        // fitted client size, and the caption to the height.
        const int width = fitted.right + 2 * edgeX + 2 * ::GetSystemMetrics(SM_CXFRAME) + 2;
        const int height = fitted.bottom + 2 * edgeY + 2 * ::GetSystemMetrics(SM_CYFRAME) +
                           ::GetSystemMetrics(SM_CYCAPTION) + 2;
        SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        sizing_ = false;
    }
    OvToolbarFrameWnd::OnSize(type, cx, cy);
}
