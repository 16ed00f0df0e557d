// The status bar: a row of panes along the bottom of a frame. The first
// pane shows prompts (fly-by texts and messages); the others show
// indicators, each named by a string of its command id.
#pragma once

#include "platform/framework/ControlBar.h"

#include <vector>

// Pane styles.
constexpr UINT SBPS_NORMAL = 0x0000;
constexpr UINT SBPS_NOBORDERS = 0x0100;
constexpr UINT SBPS_POPOUT = 0x0200;
constexpr UINT SBPS_OWNERDRAW = 0x1000;
constexpr UINT SBPS_DISABLED = 0x04000000;
constexpr UINT SBPS_STRETCH = 0x08000000;

// Pane geometry: a one-pixel frame, a margin inside it, a gap between panes.
constexpr int kStatusPaneBorder = 1;
constexpr int kStatusPaneMargin = 2;
constexpr int kStatusPaneGap = 2;

class CStatusBar : public CControlBar {
    VL_RUNTIME_CLASS(CStatusBar, CControlBar)
public:
    CStatusBar();

    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
    // One pane per id; ID_SEPARATOR makes an empty pane, any other id a
    // pane as wide as string `id`, which it shows. A first separator pane
    // stretches and has no frame.
    BOOL SetIndicators(const UINT* ids, int count);

    int CommandToIndex(UINT id) const;
    UINT GetItemID(int index) const;
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    // The pane's rectangle in the bar's client area (frame included).
    void GetItemRect(int index, LPRECT rect) const;
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    UINT GetPaneStyle(int index) const;
    void SetPaneStyle(int index, UINT style);
    CString GetPaneText(int index) const;
    BOOL SetPaneText(int index, LPCSTR text, BOOL update = TRUE);

    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    struct Pane {
        UINT nID = 0;
        UINT nStyle = 0;
        int cxText = 0;
        CString strText;
    };

protected:
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    HFONT Font() const;
    int TextWidth(const char* text) const;
    int TextHeight() const;
    // The rectangles of every pane for the current client size.
    std::vector<CRect> LayoutPanes() const;

    std::vector<Pane> m_panes;
};
