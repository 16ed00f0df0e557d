// The zoom tool's option page: the zoom direction of the tool and the list
// of ratios that follows the active window.
#include <string>
#include <vector>

#include "imagedoc/ImageViewCore.h"
#include "imagedoc/ImageZoom.h"
#include "imaging/image/ImageWindows.h"
#include "panel/EnhancePageController.h"
#include "panel/PanelShellCalls.h"
#include "panel/ToolOptionPage.h"
#include "tools/ToolRegistry.h"
#include "tools/ViewDispatchTool.h"

namespace {

constexpr int kOneToOneEntry = 4;

struct ZoomEntry {
    int numerator;
    int denominator;
    int preset;
};
constexpr ZoomEntry kZoomEntries[kZoomRatioCount] = {
    {1, 8, 3}, {1, 4, 4}, {1, 3, 5}, {1, 2, 6}, {1, 1, 7}, {2, 1, 8}, {4, 1, 10}, {8, 1, 12},
};

// The engine's active window is the one the user has in front only while a
// picture or a photo page is the active view: behind a contact sheet, a
// slide show or a movie it is the last picture window still.
ImageWindowRecord* FrontImageWindow()
{
    const int kind = PanelActiveViewKind();
    return kind == 1 || kind == 5 ? GetActiveImageWindow() : nullptr;
}

// The active window when it is an ordinary picture window (a view of a
// picture document) in front; null otherwise.
ImageWindowRecord* ZoomableWindow()
{
    ImageWindowRecord* window = FrontImageWindow();
    if (window == nullptr || window->image == nullptr || window->owner == nullptr)
        return nullptr;
    if (dynamic_cast<ImageViewCore*>(static_cast<ViewCoreBase*>(window->owner)) == nullptr)
        return nullptr;
    return window;
}

} // namespace

int ZoomRatioIndex(int numerator, int denominator)
{
    for (int i = 0; i < kZoomRatioCount; ++i)
        if (i != kOneToOneEntry && kZoomEntries[i].numerator == numerator && kZoomEntries[i].denominator == denominator)
            return i;
    return kOneToOneEntry;
}

int ZoomPresetOfEntry(int index)
{
    if (index < 0 || index >= kZoomRatioCount)
        return kZoomEntries[kOneToOneEntry].preset;
    return kZoomEntries[index].preset;
}

// ---- The ratio list ---------------------------------------------------------------------------

CZoomDropDownList::~CZoomDropDownList()
{
    if (ownerPage_ != nullptr && m_hWnd != nullptr && ::IsWindow(m_hWnd))
        KillTimer(kZoomListTimer);
}

void CZoomDropDownList::SelectItem(int16_t index)
{
    if (index != selectedItem_)
        if (ImageWindowRecord* window = ZoomableWindow())
            SetZoomPreset(window, ZoomPresetOfEntry(index));
    CRemoteControlDropDownList::SelectItem(index);
}

void CZoomDropDownList::SetUpZoomList(CWnd* page)
{
    ownerPage_ = page;
    if (m_hWnd == nullptr && !AutoLoadWithPrompt(static_cast<UINT>(optionitem::kZoomList), page, -1))
        return;
    std::vector<std::string> ratios;
    for (int i = 0; i < kZoomRatioCount; ++i) {
        // Entries 6 and 7 skip the strings of the ratios the list leaves out.
        const UINT id = kFirstZoomRatioString + static_cast<UINT>(i <= 5 ? i : i == 6 ? 7 : 9);
        ratios.emplace_back(PanelString(id).c_str());
    }
    SetItems(ratios);
    FollowActiveWindow();
    SetTimer(kZoomListTimer, kZoomListPeriodMs, nullptr);
}

void CZoomDropDownList::FollowActiveWindow()
{
    ImageWindowRecord* window = FrontImageWindow();
    if (window == nullptr)
        return;
    const int index = ZoomRatioIndex(window->zoomNumerator, window->zoomDenominator);
    // Showing the window's ratio changes no zoom.
    if (index != selectedItem_)
        CRemoteControlDropDownList::SelectItem(static_cast<int16_t>(index));
}

void CZoomDropDownList::OnTimer(UINT_PTR id)
{
    if (id == kZoomListTimer && ownerPage_ != nullptr)
        FollowActiveWindow();
    CRemoteControlDropDownList::OnTimer(id);
}

// ---- The page ---------------------------------------------------------------------------------

ZoomOptionPage::ZoomOptionPage(EnhancePageController* owner, MainToolGrid* grid)
    : ToolOptionPage(static_cast<UINT>(kZoomOptionTemplate), owner, grid)
{
}

void ZoomOptionPage::BuildControls()
{
    if (m_hWnd == nullptr)
        return;
    if (zoomIn_.m_hWnd == nullptr) {
        if (zoomIn_.AutoLoad(static_cast<UINT>(optionitem::kZoomIn), this)) {
            zoomIn_.SetGroup(&zoomGroup_);
            MoveControl(&zoomIn_, 0, 0);
        }
        if (zoomOut_.AutoLoad(static_cast<UINT>(optionitem::kZoomOut), this)) {
            zoomOut_.SetGroup(&zoomGroup_);
            MoveControl(&zoomOut_, ControlRect(&zoomIn_).right, 0);
        }
        zoomList_.SetUpZoomList(this);
        MoveControl(&zoomList_, ControlRect(&zoomOut_).right, 0);
    }
    if (GetToolRegistry() == nullptr)
        return;
    auto* zoom = dynamic_cast<ZoomTool*>(CurrentTool());
    const bool out = zoom != nullptr && zoom->IsZoomOut() != 0;
    (out ? zoomOut_ : zoomIn_).SetState(ButtonState::Selected);
}

BOOL ZoomOptionPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id == optionitem::kZoomOut || id == optionitem::kZoomIn)
        if (CurrentToolId() == kZoomToolId)
            if (auto* zoom = dynamic_cast<ZoomTool*>(CurrentTool()))
                zoom->SetZoomOut(id == optionitem::kZoomOut ? 1 : 0);
    return ToolOptionPage::OnCommand(wParam, lParam);
}
