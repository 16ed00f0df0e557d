/*
 * Keeps an ordered list of buttons and turns it into geometry, painting, tool tips and commands.
 * GetItemRect is the one place that works out where a button lies; hit testing, drawing,
 * repainting and tips all ask it, so they agree. The mouse handlers share m_iButtonCapture, which
 * holds the pressed button from mouse down to mouse up, and a completed click goes out as
 * WM_COMMAND. State changes from clicks and from command updates both pass through SetButtonStyle,
 * which repaints a button only when its style really changed.
 */
#include "platform/framework/ToolBar.h"

#include "platform/framework/Dc.h"
#include "platform/framework/Module.h"
#include "platform/win/BoundedReader.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/Resources.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr COLORREF kTransparentGrey = RGB(192, 192, 192);
// A tool-bar resource holds at most this many buttons.
constexpr WORD kMaxResourceButtons = 1024;

// The command-update object of a tool-bar button.
class CToolCmdUI : public CCmdUI {
public:
    // Not owned. OnUpdateCmdUI sets it before the first DoUpdate; Enable and SetCheck dereference
    // it without a test.
    CToolBar* bar = nullptr;
    void Enable(BOOL on) override
    {
        m_bEnableChanged = TRUE;
        UINT style = bar->GetButtonStyle(static_cast<int>(m_nIndex));
        UINT updated = on ? (style & ~TBBS_DISABLED) : (style | TBBS_DISABLED);
        // A button disabled while held down must not stay drawn as pushed in, so the pressed state
        // goes too.
        if (!on)
            updated &= ~TBBS_PRESSED;
        if (updated != style)
            bar->SetButtonStyle(static_cast<int>(m_nIndex), updated);
    }
    void SetCheck(int check) override
    {
        // Both check bits are cleared first, so that checked and indeterminate can't be set
        // together. Any value other than 1 or 2 leaves the button unchecked.
        UINT style = bar->GetButtonStyle(static_cast<int>(m_nIndex)) & ~(TBBS_CHECKED | TBBS_INDETERMINATE);
        if (check == 1)
            style |= TBBS_CHECKED;
        else if (check == 2)
            style |= TBBS_INDETERMINATE;
        // The comparison is made before TBBS_CHECKBOX is added, so a button whose check state
        // stays the same is neither changed nor repainted. The first real change makes it a check
        // box, and from then on OnLButtonUp toggles it on a click.
        if (style != bar->GetButtonStyle(static_cast<int>(m_nIndex)))
            bar->SetButtonStyle(static_cast<int>(m_nIndex), style | TBBS_CHECKBOX);
    }
    void SetRadio(BOOL on) override { SetCheck(on ? 1 : 0); }
    // Buttons show only an image, so a text from an update handler is dropped.
    void SetText(const char*) override {}
};

} // namespace

CToolBar::CToolBar()
{
    m_cxLeftBorder = 4;
    m_cxRightBorder = 4;
    m_cyTopBorder = 2;
    m_cyBottomBorder = 2;
}

CToolBar::~CToolBar()
{
    // The bar owns its image list: LoadBitmap creates it, and it is freed here or when another
    // strip replaces it.
    if (m_hImages != nullptr)
        ImageList_Destroy(m_hImages);
}

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id)
{
    return CreateBar(nullptr, style, parent, id);
}

void CToolBar::SetSizes(SIZE button, SIZE image)
{
    m_sizeButton = button;
    m_sizeImage = image;
    if (m_hWnd != nullptr)
        Invalidate();
}

// Zero, which negative heights become as well, means no fixed height. CalcFixedLayout uses the
// value for a horizontal bar only.
void CToolBar::SetHeight(int cy)
{
    m_cyFixed = std::max(0, cy);
}

// Builds the new image list completely before the old one is given up, so on failure the bar keeps
// the images it had. SetSizes must come first, because m_sizeImage decides how the strip is cut.
BOOL CToolBar::LoadBitmap(LPCSTR name)
{
    HIMAGELIST images = ImageList_LoadBitmap(AfxGetResourceHandle(), name, m_sizeImage.cx, 0, kTransparentGrey);
    if (images == nullptr)
        return FALSE;
    int cx = 0;
    int cy = 0;
    ImageList_GetIconSize(images, &cx, &cy);
    // The strip is cut by width alone; its height comes from the bitmap and has to match the
    // height that DrawButton centres.
    if (cy != m_sizeImage.cy) {
        ImageList_Destroy(images);
        return FALSE;
    }
    if (m_hImages != nullptr)
        ImageList_Destroy(m_hImages);
    m_hImages = images;
    if (m_hWnd != nullptr)
        Invalidate();
    return TRUE;
}

// Reads the four header words and then one command word per button. The header and the commands
// are read in full before the bar is touched, so a short or malformed resource changes nothing.
BOOL CToolBar::LoadToolBar(LPCSTR name)
{
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC found = ::FindResource(module, name, RT_TOOLBAR);
    if (found == nullptr)
        return FALSE;
    DWORD size = ::SizeofResource(module, found);
    const BYTE* data = static_cast<const BYTE*>(::LockResource(::LoadResource(module, found)));
    if (data == nullptr)
        return FALSE;
    vl::platform::BoundedReader r(data, size);
    WORD version = r.U16();
    WORD width = r.U16();
    WORD height = r.U16();
    WORD count = r.U16();
    // The reader is asked once after all four reads. The count is limited before it sizes the
    // vector below.
    if (!r.ok() || version != 1 || width == 0 || height == 0 || count > kMaxResourceButtons)
        return FALSE;
    std::vector<UINT> ids(count);
    for (UINT& id : ids)
        id = r.U16();
    if (!r.ok())
        return FALSE;
    // A button is its image plus 7 pixels each way: a 16 x 15 image gives a 23 x 22 button. This
    // precedes LoadBitmap, which cuts and checks the strip by the new image size.
    SetSizes(CSize(width + 7, height + 7), CSize(width, height));
    if (!LoadBitmap(name))
        return FALSE;
    return SetButtons(ids.data(), count);
}

// Replaces all buttons and their states. A negative count is refused before the old list is
// cleared.
BOOL CToolBar::SetButtons(const UINT* ids, int count)
{
    if (count < 0)
        return FALSE;
    m_buttons.clear();
    int image = 0;
    for (int i = 0; i < count; i++) {
        Button button;
        if (ids != nullptr) {
            button.nID = ids[i];
            if (button.nID == ID_SEPARATOR) {
                button.nStyle = TBBS_SEPARATOR;
                button.iImage = kToolSeparatorWidth;
            } else {
                // Separators use up no image. The commands A, separator, B get iImage 0, 8 (the
                // separator's width) and 1.
                button.iImage = image++;
            }
        }
        m_buttons.push_back(button);
    }
    if (m_hWnd != nullptr) {
        UpdateTools();
        Invalidate();
    }
    return TRUE;
}

// Returns the first button with this command when several share it. All separators carry
// ID_SEPARATOR, so that id finds the first of them.
int CToolBar::CommandToIndex(UINT id) const
{
    for (size_t i = 0; i < m_buttons.size(); i++)
        if (m_buttons[i].nID == id)
            return static_cast<int>(i);
    return -1;
}

UINT CToolBar::GetItemID(int index) const
{
    return index >= 0 && index < GetCount() ? m_buttons[static_cast<size_t>(index)].nID : 0;
}

// Adds up the extents of the buttons before this one, in client coordinates. With default sizes, a
// horizontal bar of button, separator, button puts the third at 23 + 8 = 31 pixels from the inner
// left edge. An index out of range gives an empty rectangle.
void CToolBar::GetItemRect(int index, LPRECT rect) const
{
    ::SetRectEmpty(rect);
    if (index < 0 || index >= GetCount())
        return;
    CRect inside;
    GetClientRect(&inside);
    CalcInsideRect(inside, (m_dwStyle & CBRS_ORIENT_VERT) == 0);
    bool vertical = (m_dwStyle & CBRS_ORIENT_VERT) != 0;
    // Buttons sit at the top of the space inside the borders; a bar made
    // higher than its buttons centres them.
    int top = inside.top;
    // With 30 pixels inside the borders and 22-pixel buttons, the row moves down by (30 - 22) / 2
    // = 4.
    if (!vertical && inside.Height() > m_sizeButton.cy)
        top += (inside.Height() - m_sizeButton.cy) / 2;
    int pos = vertical ? inside.top : inside.left;
    for (int i = 0; i < index; i++) {
        const Button& b = m_buttons[static_cast<size_t>(i)];
        pos += (b.nStyle & TBBS_SEPARATOR) ? b.iImage : (vertical ? m_sizeButton.cy : m_sizeButton.cx);
    }
    const Button& b = m_buttons[static_cast<size_t>(index)];
    int extent = (b.nStyle & TBBS_SEPARATOR) ? b.iImage : (vertical ? m_sizeButton.cy : m_sizeButton.cx);
    if (vertical)
        *rect = CRect(inside.left, pos, inside.left + m_sizeButton.cx, pos + extent);
    else
        *rect = CRect(pos, top, pos + extent, top + m_sizeButton.cy);
}

// An index out of range gives 0, which is also the style of a plain enabled button, so the mouse
// handlers check the index from HitTest first.
UINT CToolBar::GetButtonStyle(int index) const
{
    return index >= 0 && index < GetCount() ? m_buttons[static_cast<size_t>(index)].nStyle : 0;
}

void CToolBar::SetButtonStyle(int index, UINT style)
{
    // Stopping when nothing changes matters because idle updates and mouse moves come here often;
    // without it each would repaint the button.
    if (index < 0 || index >= GetCount() || m_buttons[static_cast<size_t>(index)].nStyle == style)
        return;
    m_buttons[static_cast<size_t>(index)].nStyle = style;
    InvalidateButton(index);
}

void CToolBar::GetButtonInfo(int index, UINT& id, UINT& style, int& image) const
{
    id = GetItemID(index);
    style = GetButtonStyle(index);
    image = index >= 0 && index < GetCount() ? m_buttons[static_cast<size_t>(index)].iImage : 0;
}

void CToolBar::SetButtonInfo(int index, UINT id, UINT style, int image)
{
    if (index < 0 || index >= GetCount())
        return;
    Button& b = m_buttons[static_cast<size_t>(index)];
    b.nID = id;
    b.nStyle = style;
    b.iImage = image;
    // All of the bar is repainted, not one button: turning a button into a separator or changing a
    // separator's width shifts every button after it.
    if (m_hWnd != nullptr) {
        UpdateTools();
        Invalidate();
    }
}

// Separators are found like buttons, so the mouse handlers test TBBS_SEPARATOR themselves.
int CToolBar::HitTest(CPoint point) const
{
    for (int i = 0; i < GetCount(); i++) {
        CRect rect;
        GetItemRect(i, &rect);
        if (rect.PtInRect(point))
            return i;
    }
    return -1;
}

// Adds the buttons to the size the base class reports. Three default buttons and one separator add
// 3 * 23 + 8 = 77 to the width of a horizontal bar. When stretching, the length along the bar is
// left as the base class gave it.
CSize CToolBar::CalcFixedLayout(BOOL stretch, BOOL horz)
{
    CSize size = CControlBar::CalcFixedLayout(stretch, horz);
    int length = 0;
    for (const Button& b : m_buttons)
        length += (b.nStyle & TBBS_SEPARATOR) ? b.iImage : (horz ? m_sizeButton.cx : m_sizeButton.cy);
    if (horz) {
        size.cy += m_sizeButton.cy;
        if (!stretch)
            size.cx += length;
        if (m_cyFixed > 0)
            size.cy = m_cyFixed;
    } else {
        size.cx += m_sizeButton.cx;
        if (!stretch)
            size.cy += length;
    }
    return size;
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler)
{
    CToolCmdUI state;
    state.bar = this;
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(m_buttons.size());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; state.m_nIndex++) {
        const Button& b = m_buttons[state.m_nIndex];
        // A separator has no command to route, and its iImage is a width.
        if (b.nStyle & TBBS_SEPARATOR)
            continue;
        state.m_nID = b.nID;
        state.DoUpdate(target, disableIfNoHandler);
    }
}

void CToolBar::InvalidateButton(int index)
{
    if (m_hWnd == nullptr)
        return;
    CRect rect;
    GetItemRect(index, &rect);
    InvalidateRect(&rect);
}

// Tips are tied to rectangles, so they are all dropped and added again whenever the buttons or the
// layout change. Without CBRS_TOOLTIPS nothing is registered.
void CToolBar::UpdateTools()
{
    if (!(m_dwStyle & CBRS_TOOLTIPS))
        return;
    ClearTools();
    for (int i = 0; i < GetCount(); i++) {
        const Button& b = m_buttons[static_cast<size_t>(i)];
        if ((b.nStyle & TBBS_SEPARATOR) || b.nID == 0)
            continue;
        CRect rect;
        GetItemRect(i, &rect);
        AddTool(b.nID, rect);
    }
}

void CToolBar::OnSize(UINT, int, int)
{
    // The button rectangles are computed from the client area, so the tips registered for the old
    // size could be out of place.
    UpdateTools();
    Invalidate();
}

// Draws a one-pixel frame and then the image. Swapping the light and dark edges makes the button
// look sunken, and the image moves one pixel right and down with it. The index must be valid;
// OnPaint passes only existing ones.
void CToolBar::DrawButton(HDC dc, int index) const
{
    const Button& b = m_buttons[static_cast<size_t>(index)];
    if (b.nStyle & TBBS_SEPARATOR)
        return;
    CRect r;
    GetItemRect(index, &r);
    bool down = (b.nStyle & (TBBS_PRESSED | TBBS_CHECKED)) != 0;
    HBRUSH light = ::GetSysColorBrush(COLOR_BTNHIGHLIGHT);
    HBRUSH dark = ::GetSysColorBrush(COLOR_BTNSHADOW);
    RECT top{r.left, r.top, r.right, r.top + 1};
    RECT left{r.left, r.top, r.left + 1, r.bottom};
    RECT bottom{r.left, r.bottom - 1, r.right, r.bottom};
    RECT right{r.right - 1, r.top, r.right, r.bottom};
    ::FillRect(dc, &top, down ? dark : light);
    ::FillRect(dc, &left, down ? dark : light);
    ::FillRect(dc, &bottom, down ? light : dark);
    ::FillRect(dc, &right, down ? light : dark);
    if (m_hImages == nullptr || b.iImage < 0 || b.iImage >= ImageList_GetImageCount(m_hImages))
        return;
    // A 16-pixel image in a 23-pixel button starts (23 - 16) / 2 = 3 pixels from its left edge, or
    // 4 when down.
    int x = r.left + (r.Width() - m_sizeImage.cx) / 2 + (down ? 1 : 0);
    int y = r.top + (r.Height() - m_sizeImage.cy) / 2 + (down ? 1 : 0);
    if (!(b.nStyle & TBBS_DISABLED)) {
        ImageList_Draw(m_hImages, b.iImage, dc, x, y, ILD_TRANSPARENT);
        return;
    }
    // A disabled button shows the image's shape in the shadow colour.
    HDC memory = ::CreateCompatibleDC(dc);
    HBITMAP shape = ::CreateCompatibleBitmap(dc, m_sizeImage.cx, m_sizeImage.cy);
    HGDIOBJ old = ::SelectObject(memory, shape);
    // The mask is black where the image is opaque and white where it is transparent, so the loop
    // below paints just the black pixels.
    ImageList_Draw(m_hImages, b.iImage, memory, 0, 0, ILD_MASK);
    COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
    for (int py = 0; py < m_sizeImage.cy; py++)
        for (int px = 0; px < m_sizeImage.cx; px++)
            if (::GetPixel(memory, px, py) == RGB(0, 0, 0))
                ::SetPixelV(dc, x + px, y + py, shadow);
    ::SelectObject(memory, old);
    ::DeleteObject(shape);
    ::DeleteDC(memory);
}

void CToolBar::OnPaint()
{
    CPaintDC dc(this);
    for (int i = 0; i < GetCount(); i++)
        DrawButton(dc.GetSafeHdc(), i);
}

// Only marks the button and takes the mouse; the command waits for the release. Capture makes the
// release arrive here even when the pointer has left the bar.
void CToolBar::OnLButtonDown(UINT, CPoint point)
{
    int hit = HitTest(point);
    if (hit < 0)
        return;
    UINT style = GetButtonStyle(hit);
    if (style & (TBBS_SEPARATOR | TBBS_DISABLED))
        return;
    m_iButtonCapture = hit;
    SetButtonStyle(hit, style | TBBS_PRESSED);
    SetCapture();
}

void CToolBar::OnMouseMove(UINT, CPoint point)
{
    int hit = HitTest(point);
    if (m_iButtonCapture >= 0) {
        // The captured button looks pressed while the mouse is over it.
        UINT style = GetButtonStyle(m_iButtonCapture);
        UINT updated = hit == m_iButtonCapture ? (style | TBBS_PRESSED) : (style & ~TBBS_PRESSED);
        SetButtonStyle(m_iButtonCapture, updated);
        return;
    }
    // Without a pressed button, moving only reports the command under the pointer; 0 stands for a
    // gap or a separator.
    UINT id = hit >= 0 && !(GetButtonStyle(hit) & TBBS_SEPARATOR) ? GetItemID(hit) : 0;
    SetFlyBy(id);
}

void CToolBar::OnLButtonUp(UINT, CPoint point)
{
    if (m_iButtonCapture < 0)
        return;
    int index = m_iButtonCapture;
    // The press ends before the capture is released and the command is sent, so mouse moves
    // handled during either no longer press this button.
    m_iButtonCapture = -1;
    ::ReleaseCapture();
    UINT style = GetButtonStyle(index) & ~TBBS_PRESSED;
    bool clicked = HitTest(point) == index;
    // Releasing elsewhere cancels the click: the pressed look goes, but neither the check state
    // changes nor a command is sent.
    if (clicked && (style & TBBS_CHECKBOX))
        style ^= TBBS_CHECKED;
    SetButtonStyle(index, style);
    if (!clicked)
        return;
    UINT id = GetItemID(index);
    CWnd* target = GetCommandTarget();
    // A high word and lParam of 0 give the message the form of a menu command, so the same handler
    // serves both.
    if (target != nullptr && target->m_hWnd != nullptr)
        target->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
}
