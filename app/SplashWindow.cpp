/*
 * Runs one dialog template either as a start-up splash or as an About box, as chosen by the
 * constructor. While the window is being created, OnInitDialog sizes it around the picture, moves
 * or hides the controls and stores the rectangle that PaintPicture draws into at each WM_PAINT.
 * Create shows the splash once that layout is done. A splash goes by a click or by Close,
 * whichever comes first.
 */
#include "app/SplashWindow.h"

#include "platform/win/gdi/DibLayout.h"
#include "services/DibResources.h"
#include "services/ResourceBitmapSize.h"

namespace {

// Gives the item's window rectangle in the dialog's client coordinates, or an all-zero one when
// the dialog has no such item. MapWindowPoints treats the RECT as two points, hence the count of
// 2.
RECT ItemRectInDialog(HWND dialog, int id)
{
    RECT r{};
    HWND item = ::GetDlgItem(dialog, id);
    if (item == nullptr)
        return r;
    ::GetWindowRect(item, &r);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void MoveItem(HWND dialog, int id, int x, int y, int width, int height)
{
    if (HWND item = ::GetDlgItem(dialog, id))
        ::MoveWindow(item, x, y, width, height, TRUE);
}

void ShowItem(HWND dialog, int id, int show)
{
    if (HWND item = ::GetDlgItem(dialog, id))
        ::ShowWindow(item, show);
}

} // namespace

SplashWindow::SplashWindow() : splash_(true) {}

SplashWindow::SplashWindow(CWnd* parent) : CDialog(kSplashTemplate, parent), splash_(false) {}

BOOL SplashWindow::Create(CWnd* parent)
{
    if (!CDialog::Create(kSplashTemplate, parent))
        return FALSE;
    // Shown at once, without taking the activation from start-up.
    ShowWindow(SW_SHOWNA);
    // Paints now instead of waiting for a message loop to deliver WM_PAINT.
    UpdateWindow();
    return TRUE;
}

void SplashWindow::Close()
{
    // A click may already have destroyed the window, so the handle is tested first.
    if (splash_ && m_hWnd != nullptr && ::IsWindow(m_hWnd))
        DestroyWindow();
}

BOOL SplashWindow::OnInitDialog()
{
    CDialog::OnInitDialog();
    HWND dialog = m_hWnd;
    if (splash_) {
        // WS_BORDER is left alone, and the sizes below allow for a border on each side. The frame
        // takes up the new style through the SWP_FRAMECHANGED call further down.
        const LONG style = ::GetWindowLong(dialog, GWL_STYLE);
        ::SetWindowLong(dialog, GWL_STYLE, style & ~static_cast<LONG>(WS_DLGFRAME | WS_SYSMENU | DS_MODALFRAME));
        const LONG exStyle = ::GetWindowLong(dialog, GWL_EXSTYLE);
        ::SetWindowLong(dialog, GWL_EXSTYLE, exStyle & ~static_cast<LONG>(WS_EX_DLGMODALFRAME));
    }
    // Both pictures are laid out at the size of the deep-colour one.
    SIZE picture{};
    ResourceBitmapSize(kSplashBitmap, &picture);

    // Measured before anything is moved, because the About layout shifts the items from these
    // positions.
    const RECT frame = ItemRectInDialog(dialog, kSplashPictureItem);
    const RECT ok = ItemRectInDialog(dialog, IDOK);
    const RECT text = ItemRectInDialog(dialog, kSplashTextItem);
    frameSize_ = SIZE{frame.right - frame.left, frame.bottom - frame.top};

    RECT window{};
    ::GetWindowRect(dialog, &window);
    int width = window.right - window.left;
    int height = window.bottom - window.top;
    if (splash_) {
        width = picture.cx + 2 * ::GetSystemMetrics(SM_CXBORDER);
        height = picture.cy + 2 * ::GetSystemMetrics(SM_CYBORDER);
        ::SetWindowPos(dialog, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
        ShowItem(dialog, IDOK, SW_HIDE);
        ShowItem(dialog, kSplashPictureItem, SW_HIDE);
        // The splash shows the picture alone; the About box's line of text
        // would stand across it.
        ShowItem(dialog, kSplashTextItem, SW_HIDE);
        ::SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        RECT client{};
        ::GetClientRect(dialog, &client);
        picture_ = RECT{0, 0, client.right, client.bottom};
    } else {
        // A picture of 300 by 200 in a frame of 100 by 80 gives grow 200 and drop 120: the window
        // gains both, and the button and text move down 120. A smaller picture gives negative
        // values and shrinks the window.
        const int grow = picture.cx - frameSize_.cx;
        const int drop = picture.cy - frameSize_.cy;
        width += grow;
        height += drop;
        ::SetWindowPos(dialog, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
        MoveItem(dialog, IDOK, ok.left, ok.top + drop, ok.right - ok.left, ok.bottom - ok.top);
        MoveItem(dialog, kSplashTextItem, text.left, text.top + drop, text.right - text.left, text.bottom - text.top);
        MoveItem(dialog, kSplashPictureItem, frame.left, frame.top, picture.cx, picture.cy);
        picture_ = RECT{frame.left, frame.top, frame.left + picture.cx, frame.top + picture.cy};
    }
    // Needs the width and height that both branches keep up to date: 400 wide on a 1920 screen
    // gives left 760.
    const int left = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    ::SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowItem(dialog, kSplashExtraItem, SW_HIDE);
    return TRUE;
}

void SplashWindow::PaintPicture(HDC dc)
{
    const bool palette = ::GetDeviceCaps(dc, BITSPIXEL) < 16;
    HGLOBAL resource = LoadBitmapResource(static_cast<int>(palette ? kSplashPaletteBitmap : kSplashBitmap));
    DibLayout layout{};
    if (resource == nullptr || !GetLoadedDib(resource, &layout))
        return;
    // The area was sized for the deep-colour picture, so the palette one may differ: 200 wide in
    // an area of 300 starts 50 in.
    const int areaWidth = picture_.right - picture_.left;
    const int areaHeight = picture_.bottom - picture_.top;
    // Centred where it is smaller; from the corner where it is larger.
    const int x = picture_.left + (layout.width < areaWidth ? (areaWidth - layout.width) / 2 : 0);
    const int y = picture_.top + (layout.height < areaHeight ? (areaHeight - layout.height) / 2 : 0);
    DrawDibResource(dc, resource, x, y, layout.width, layout.height, 0, 0);
}

LRESULT SplashWindow::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = ::BeginPaint(m_hWnd, &paint);
        if (dc != nullptr)
            PaintPicture(dc);
        ::EndPaint(m_hWnd, &paint);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        // The base class runs first and its result is kept, since the window may be gone
        // afterwards.
        const LRESULT result = CDialog::WindowProc(msg, wParam, lParam);
        // A click takes the splash down at once; the About box ignores it.
        if (splash_ && m_hWnd != nullptr)
            DestroyWindow();
        return result;
    }
    default: return CDialog::WindowProc(msg, wParam, lParam);
    }
}
