// The tool bar: a row of buttons drawn from one bitmap strip (an image per
// button, separators between groups). A click sends the button's command
// to the frame; in idle time the buttons take their enabled and checked
// state from the command routing.
#pragma once

#include "platform/framework/ControlBar.h"
#include "platform/win/CommonControls.h"

#include <vector>

// Button styles and states.
constexpr UINT TBBS_BUTTON = 0x0000;
constexpr UINT TBBS_SEPARATOR = 0x0001;
constexpr UINT TBBS_CHECKBOX = 0x0002;
constexpr UINT TBBS_GROUP = 0x0004;
constexpr UINT TBBS_CHECKGROUP = TBBS_GROUP | TBBS_CHECKBOX;
constexpr UINT TBBS_CHECKED = 0x00010000;
constexpr UINT TBBS_PRESSED = 0x00020000;
constexpr UINT TBBS_DISABLED = 0x00040000;
constexpr UINT TBBS_INDETERMINATE = 0x00080000;

// Tool-bar resources (type 241): words version (1), image width, image
// height, button count, then the command of each button (0: separator).
#define RT_TOOLBAR MAKEINTRESOURCE(241)

// The width of a separator.
constexpr int kToolSeparatorWidth = 8;

class CToolBar : public CControlBar {
    VL_RUNTIME_CLASS(CToolBar, CControlBar)
public:
    CToolBar();
    ~CToolBar() override;

    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
    // Button size (image plus its frame) and image size; the default is
    // 23 x 22 buttons with 16 x 15 images.
    void SetSizes(SIZE button, SIZE image);
    // A fixed bar height instead of the buttons' height plus the borders.
    void SetHeight(int cy);
    // The strip of images, cut into images of the image width. Light grey
    // (192, 192, 192) is the transparent colour.
    BOOL LoadBitmap(LPCSTR name);
    BOOL LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCE(id)); }
    // The bitmap and the buttons of a tool-bar resource of the same id.
    BOOL LoadToolBar(LPCSTR name);
    BOOL LoadToolBar(UINT id) { return LoadToolBar(MAKEINTRESOURCE(id)); }
    // One button per command (ID_SEPARATOR: a separator); the buttons take
    // the images in order. A null list makes `count` empty buttons.
    BOOL SetButtons(const UINT* ids, int count);

    int GetCount() const { return static_cast<int>(m_buttons.size()); }
    int CommandToIndex(UINT id) const;
    UINT GetItemID(int index) const;
    void GetItemRect(int index, LPRECT rect) const;
    UINT GetButtonStyle(int index) const;
    void SetButtonStyle(int index, UINT style);
    void GetButtonInfo(int index, UINT& id, UINT& style, int& image) const;
    void SetButtonInfo(int index, UINT id, UINT style, int image);
    // The button under a client point, -1 for none (separators included).
    int HitTest(CPoint point) const;

    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;

    struct Button {
        UINT nID = 0;
        UINT nStyle = 0;
        int iImage = 0; // the image; a separator's width
    };

protected:
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void DrawButton(HDC dc, int index) const;
    void InvalidateButton(int index);
    // Gives every button its tool tip again after the layout changed.
    void UpdateTools();

    std::vector<Button> m_buttons;
    HIMAGELIST m_hImages = nullptr;
    CSize m_sizeButton{23, 22};
    CSize m_sizeImage{16, 15};
    int m_cyFixed = 0;
    int m_iButtonCapture = -1;
};
