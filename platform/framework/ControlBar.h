// Control bars: windows along an edge of a frame (tool bars, status bars,
// dialog bars). A bar takes its share of the frame's client area when the
// frame lays out (WM_SIZEPARENT), brings its items up to date in idle time
// through the command routing of its frame, shows prompt texts in the status
// bar as the mouse passes over its items, and hands out tool tips.
#pragma once

#include "platform/framework/Frame.h"

#include <vector>

// Bar styles (kept by the bar, not in its window style).
constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
constexpr DWORD CBRS_BORDER_LEFT = 0x0100;
constexpr DWORD CBRS_BORDER_TOP = 0x0200;
constexpr DWORD CBRS_BORDER_RIGHT = 0x0400;
constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800;
constexpr DWORD CBRS_BORDER_ANY = 0x0F00;
constexpr DWORD CBRS_TOOLTIPS = 0x0010;
constexpr DWORD CBRS_FLYBY = 0x0020;
constexpr DWORD CBRS_NOALIGN = 0x00000000;
constexpr DWORD CBRS_LEFT = CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT;
constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
constexpr DWORD CBRS_RIGHT = CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT;
constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;
constexpr DWORD CBRS_ALL = 0x0040FFFF;
constexpr DWORD CBRS_ORIENT_HORZ = CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM;
constexpr DWORD CBRS_ORIENT_VERT = CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT;

// The width of one border edge of a bar (a shadow line and a light line).
constexpr int kBarBorderEdge = 2;

// Items of tool bars and status bars: a separator has no command.
constexpr UINT ID_SEPARATOR = 0;
// The status bar's indicators.
constexpr UINT ID_INDICATOR_EXT = 0xE700;
constexpr UINT ID_INDICATOR_CAPS = 0xE701;
constexpr UINT ID_INDICATOR_NUM = 0xE702;
constexpr UINT ID_INDICATOR_SCRL = 0xE703;
constexpr UINT ID_INDICATOR_OVR = 0xE704;
// The prompt the status bar shows while nothing else is being pointed at;
// a string of this id in the resource module replaces "Ready".
constexpr UINT AFX_IDS_IDLEMESSAGE = 0xE001;
CString AfxIdleMessage();
// The prompt of command `id`: string `id` up to its first '\n' (the status
// bar text), and the text after it (the tool tip).
CString AfxCommandPrompt(UINT id);
CString AfxCommandTip(UINT id);

class CControlBar : public CWnd {
    VL_RUNTIME_CLASS(CControlBar, CWnd)
public:
    ~CControlBar() override;

    // The bar's own style bits (CBRS_*).
    DWORD GetBarStyle() const { return m_dwStyle; }
    void SetBarStyle(DWORD style);
    // The size the bar wants: with `stretch` it spans the frame's side.
    virtual CSize CalcFixedLayout(BOOL stretch, BOOL horz);
    // Updates the bar's items from the command routing of `target`.
    virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) = 0;
    // The client rectangle less the bar's borders.
    void CalcInsideRect(CRect& rect, BOOL horz) const;
    BOOL IsVisible() const { return IsWindowVisible(); }
    CFrameWnd* GetDockingFrame() const { return m_pDockSite; }
    // The window the bar's commands go to: its frame unless another owner
    // was set (a bar built into another frame for its owner's commands).
    void SetOwner(CWnd* owner) { m_pOwner = owner; }
    CWnd* GetCommandTarget() const;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // The frame the bar lives in.
    CFrameWnd* m_pDockSite = nullptr;
    DWORD m_dwStyle = 0;
    CWnd* m_pOwner = nullptr;
    // Extra space inside the borders (left, top, right, bottom).
    int m_cxLeftBorder = 0;
    int m_cyTopBorder = 0;
    int m_cxRightBorder = 0;
    int m_cyBottomBorder = 0;

protected:
    CControlBar() = default;
    // Creates the child window; the CBRS_* bits of `style` are kept apart.
    BOOL CreateBar(LPCSTR className, DWORD style, CWnd* parent, UINT id);
    // Paints the background and the border edges; `dc` is the bar's.
    void DrawBorders(CDC* dc, CRect& rect) const;
    void OnDestroy() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    // Commands and notifications of the bar's children go to the frame.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Shows the prompt of `id` in the frame's status bar (CBRS_FLYBY), or
    // the idle text for 0. Repeats are ignored.
    void SetFlyBy(UINT id);
    // The tool tip of a bar item: the text after '\n' of its prompt.
    BOOL OnToolTipText(NMHDR* header, LRESULT* result);
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // The tool-tip control of a bar with CBRS_TOOLTIPS (made on demand).
    HWND ToolTips();
    void AddTool(UINT id, const RECT& rect);
    void ClearTools();

    UINT m_nFlyBy = 0;
    HWND m_hToolTips = nullptr;
    std::vector<UINT> m_tools;
};

// The command-update object of bar items that are windows (the controls of
// dialog bars); the base class does that already, this names it.
using CControlBarCmdUI = CCmdUI;

// The saved layout of a frame's bars: for each bar its id, whether it is
// shown, and the bars it holds (none here: bars do not dock in one another).
struct CControlBarInfo {
    UINT m_nBarID = 0;
    BOOL m_bVisible = TRUE;
    UINT m_uMRUDockID = 0;
    std::vector<UINT> m_arrBarID;
};

class CDockState : public CObject {
    VL_RUNTIME_CLASS(CDockState, CObject)
public:
    std::vector<CControlBarInfo> m_arrBarInfo;

    // "<section>-Summary" holds the bar count, "<section>-Bar<n>" each bar.
    void SaveState(LPCSTR section) const;
    void LoadState(LPCSTR section);
    void Clear() { m_arrBarInfo.clear(); }
};
