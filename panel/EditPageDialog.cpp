/*
 * Gives the full-window edit pages their common frame: placing them over the main window, painting
 * their background art, and drawing and tracking their buttons and labels. RunPageDialog opens the
 * dialog, whose init function registers the page through InstallOpenPage; from then on the
 * dialog's hooks and button callbacks find it through OpenPage(). There is one such state and one
 * window object, so only one page can be open at a time. LayOut must run before anything is
 * placed, as it works out the origins that ContentRect and ArtRect add. RunPageDialog deletes the
 * page once the dialog is over.
 */
#include "panel/EditPageDialog.h"

#include <algorithm>
#include <strings.h>
#include <iterator>

#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageDescriptor.h"
#include "model/JournalOperationRecord.h"
#include "operations/editdialog/EffectPreviewPane.h"
#include "operations/panels/OperationPanel.h"
#include "panel/FiveStateButton.h"
#include "panel/PanelShellCalls.h"
#include "platform/framework/BitmapButton.h"
#include "platform/framework/Wnd.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Dialogs.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "services/DialogItems.h"
#include "services/DialogRunner.h"
#include "services/DibResources.h"
#include "services/ProgressWindow.h"

namespace {

// Page items: OK, Cancel, Reset, then the labels.
constexpr PageItemFacts kPageItems[kPageItemCount] = {
    {IDOK, 13}, {IDCANCEL, 12}, {kEditRevertItem, 11}, {kPageBeforeLabelItem, 14}, {kPageAfterLabelItem, 15},
    // The detail pane's label has a string of its own: 16 is the file
    // overwrite question.
    {kPageDetailLabelItem, 16758}, {kPageCorrectionLabelItem, 14}, {kPageDetailLabelItem, 15},
};

constexpr COLORREF kLabelWhite = RGB(255, 255, 255);
constexpr COLORREF kLabelGrey = RGB(128, 128, 128);
constexpr COLORREF kLabelBlack = RGB(0, 0, 0);

// The pictures of the page buttons on palette screens, by state: made
// afresh for each drawing. A disabled button shows the up picture.
constexpr const char* kPaletteButtonArt[5] = {"rmbuttu", "rmbuttf", "rmbutto", "rmbuttd", "rmbuttu"};
// The preloaded pictures by state: U, F, O, D, X.
constexpr char kStateLetters[5] = {'U', 'F', 'O', 'D', 'X'};

// A null or unreadable bitmap counts as 0 by 0, which lets PaintPage carry on without its art.
SIZE SizeOfBitmap(HBITMAP bitmap)
{
    BITMAP info{};
    if (bitmap == nullptr || GetObject(bitmap, sizeof info, &info) == 0)
        return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

// Takes a null page as well, so PageEraseHook can test the page and its window at once.
HWND PageWindow(const EditPageDialog* page) { return page != nullptr ? GetDialogWindow(page->dialog) : nullptr; }

// Bits per pixel times planes, since a screen may spread its depth over several planes: 4 planes
// of 1 bit give 4. Without a screen context the answer is 24, which counts as a deep screen.
int ScreenDepth()
{
    HDC screen = GetDC(nullptr);
    const int bits = screen != nullptr ? GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES) : 24;
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    return bits;
}

bool IsButton(int index) { return index >= 0 && index < kPageButtonCount; }

// The kit's callbacks know their button by the function bound.
template <int Index>
struct PageButtonCalls {
    static void Draw(ShortRect)
    {
        if (EditPageDialog* page = OpenPage().page)
            page->DrawPageItem(Index);
    }
    // The press is drawn and recorded before the page hears of it, so the button already looks
    // pressed while a long job runs inside OnPageButtonPressed.
    static void Press(uint32_t, ShortPoint)
    {
        EditPageDialog* page = OpenPage().page;
        if (page == nullptr || page->ButtonState(Index) == PageButtonState::Disabled)
            return;
        page->SetPageButtonState(Index, PageButtonState::Down);
        OpenPage().pressedButton = Index;
        page->OnPageButtonPressed(Index);
    }
    static void Enter(uint32_t, ShortPoint)
    {
        EditPageDialog* page = OpenPage().page;
        if (page == nullptr || page->ButtonState(Index) == PageButtonState::Disabled)
            return;
        if (OpenPage().pressedButton != Index)
            page->SetPageButtonState(Index, PageButtonState::Over);
    }
    static void Release(uint32_t, ShortPoint)
    {
        EditPageDialog* page = OpenPage().page;
        if (page == nullptr || page->ButtonState(Index) == PageButtonState::Disabled)
            return;
        // The up picture is drawn before the page acts, because OnOK may close the dialog, and the
        // drawing needs its window.
        page->SetPageButtonState(Index, PageButtonState::Up);
        if (Index == kPageOkIndex)
            page->OnOK();
        else if (Index == kPageCancelIndex)
            page->CancelPage();
        else
            page->OnRevert();
    }
};

template <int Index>
void DrawLabel(ShortRect)
{
    if (EditPageDialog* page = OpenPage().page)
        page->DrawPageItem(Index);
}

// Indexed like kPageItems. The three buttons have no entry here because BindPageButton gives them
// their own drawing function.
constexpr ItemPaintProc kLabelDrawers[kPageItemCount] = {
    nullptr, nullptr, nullptr, DrawLabel<3>, DrawLabel<4>, DrawLabel<5>, DrawLabel<6>, DrawLabel<7>,
};

// The dialog window seen as a framework window: owner-drawn children draw
// through their objects, the kit's procedure does the rest.
class CPageWindow : public CWnd {
public:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Owner-draw messages go to the parent window, with the control's id in wParam; an id of 0
        // stands for a menu and is left to the default. Only children with a framework object
        // attached are found, and what they do not handle falls through as well.
        if ((msg == WM_DRAWITEM || msg == WM_MEASUREITEM || msg == WM_COMPAREITEM || msg == WM_DELETEITEM) &&
            wParam != 0) {
            CWnd* child = FromHandlePermanent(::GetDlgItem(m_hWnd, static_cast<int>(wParam)));
            LRESULT result = TRUE;
            if (child != nullptr && child->OnChildNotify(msg, wParam, lParam, &result))
                return result;
        }
        return DefWindowProc(msg, wParam, lParam);
    }
};

CPageWindow& PageWindowObject()
{
    // A single object serves each page in turn, which is why AttachPageWindow first detaches it
    // from the window before.
    static CPageWindow window;
    return window;
}

} // namespace

CWnd* AttachPageWindow(HWND window)
{
    DetachPageWindow();
    if (window == nullptr || !PageWindowObject().SubclassWindow(window))
        return nullptr;
    return &PageWindowObject();
}

CWnd* GetPageWindowObject() { return PageWindowObject().m_hWnd != nullptr ? &PageWindowObject() : nullptr; }

void DetachPageWindow()
{
    CPageWindow& object = PageWindowObject();
    if (object.m_hWnd == nullptr)
        return;
    // Unsubclassing needs a living window. When the window is already destroyed, only the object's
    // handle is let go, so that the next page can attach.
    if (IsWindow(object.m_hWnd))
        object.UnsubclassWindow();
    object.Detach();
}

// An index outside the table gives the nearest entry: the first below 0, the last beyond the end.
const PageItemFacts& GetPageItemFacts(int index) { return kPageItems[std::clamp(index, 0, kPageItemCount - 1)]; }

OpenPageState& OpenPage()
{
    static OpenPageState state;
    return state;
}

// The left edge that puts content of the given breadth against the right side of the client area.
// For breadth 639, a client 800 wide gives 161. A client no wider than the content gives 0 as long
// as the screen can hold it; on a screen 600 wide it gives -39, so the left part is cut off and
// the right column stays in view.
int ComputePageContentOffset(int clientWidth, int breadth, int screenWidth)
{
    if (clientWidth > breadth)
        return clientWidth - breadth;
    return std::min(0, screenWidth - breadth);
}

void PlacePageOverMainWindow(HWND window)
{
    // The hook takes itself out at its first call, so the main window is moved at most once for
    // each time it is set.
    SetProgressPlacementHook(nullptr);
    HWND main = vl::platform::GetMainWindow();
    if (window == nullptr || main == nullptr || !IsWindow(main))
        return;
    // A main window that reaches past the right or bottom edge of the screen is pulled back first.
    // With a width of 800 at left 400 on a screen 1024 wide, left becomes 224; a window wider than
    // the screen goes to 0. A maximised one stays where it is.
    if (!IsZoomed(main)) {
        RECT r{};
        GetWindowRect(main, &r);
        const int width = r.right - r.left;
        const int height = r.bottom - r.top;
        const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
        const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
        int left = r.left;
        int top = r.top;
        if (r.right > screenWidth)
            left = std::max(0, screenWidth - width);
        if (r.bottom > screenHeight)
            top = std::max(0, screenHeight - height);
        if (left != r.left || top != r.top)
            MoveWindow(main, left, top, width, height, TRUE);
    }
    RECT client{};
    GetClientRect(main, &client);
    // SetWindowPos gets screen coordinates here, so the client area's corner is converted first.
    POINT corner{0, 0};
    ClientToScreen(main, &corner);
    SetWindowPos(window, nullptr, corner.x, corner.y, client.right - client.left, client.bottom - client.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- The page ---------------------------------------------------------------------------

EditPageDialog::EditPageDialog(ImageDescriptorRecord* image, WindowRef ref, int breadth)
    : EditDialog(image, ref, kEditIncreaseItem, kEditDecreaseItem), breadth_(breadth)
{
    // The starting states for a plain page; a derived page may set others in its constructor, as
    // the correction pages do for Reset.
    buttonStates[kPageOkIndex] = PageButtonState::Disabled;
    buttonStates[kPageResetIndex] = PageButtonState::Disabled;
}

EditPageDialog::~EditPageDialog()
{
    // The first handle is deleted first but keeps its value, since each later entry is compared
    // with it: a state without a picture of its own holds the same handle, which must not be
    // deleted twice.
    for (HBITMAP& picture : pictures_) {
        if (picture != nullptr && (&picture == &pictures_[0] || picture != pictures_[0]))
            DeleteObject(picture);
    }
    // The fall-backs share the U picture: it went above.
    if (labelFont_ != nullptr)
        DeleteObject(labelFont_);
    delete thirdPane;
    // The shared state is cleared only if it still points here, so deleting a page cannot
    // unregister another one.
    if (OpenPage().page == this)
        OpenPage() = OpenPageState{};
}

// Replaces the five state pictures by those named base plus U, F, O, D and X. Only U is required:
// without it the result is 0 and all five are null.
int EditPageDialog::LoadPageButtonBitmaps(const char* baseName)
{
    // States 1 to 4 go before state 0, because the test for a shared handle needs the value of
    // pictures_[0].
    for (int i = 1; i < 5; ++i) {
        if (pictures_[i] != nullptr && pictures_[i] != pictures_[0])
            DeleteObject(pictures_[i]);
        pictures_[i] = nullptr;
    }
    if (pictures_[0] != nullptr)
        DeleteObject(pictures_[0]);
    pictures_[0] = nullptr;
    const std::string base = baseName != nullptr ? baseName : "";
    pictures_[0] = AfxLoadResourceBitmap((base + 'U').c_str());
    if (pictures_[0] == nullptr)
        return 0;
    buttonSize_ = SizeOfBitmap(pictures_[0]);
    for (int i = 1; i < 5; ++i) {
        HBITMAP loaded = AfxLoadResourceBitmap((base + kStateLetters[i]).c_str());
        // Down has no fall-back of its own; a missing one shows the up picture too.
        pictures_[i] = loaded != nullptr ? loaded : pictures_[0];
    }
    return 1;
}

UINT EditPageDialog::ChosenArt() const
{
    // The deep art needs a screen of 16 bits or more and no engine palette; at 15 bits or fewer
    // the plain art is used.
    if (GetEnginePalette() == nullptr && ScreenDepth() > 15)
        return DeepPageArt();
    return PageArt();
}

// Shifts only sideways: content keeps its distance from the top, whatever the window's width.
ShortRect EditPageDialog::ContentRect(int left, int top, int right, int bottom) const
{
    return ShortRect(static_cast<int16_t>(left + contentOffset_), static_cast<int16_t>(top),
                     static_cast<int16_t>(right + contentOffset_), static_cast<int16_t>(bottom));
}

ShortRect EditPageDialog::ArtRect(int left, int top, int right, int bottom) const
{
    return ShortRect(static_cast<int16_t>(left + artOrigin_.x), static_cast<int16_t>(top + artOrigin_.y),
                     static_cast<int16_t>(right + artOrigin_.x), static_cast<int16_t>(bottom + artOrigin_.y));
}

void EditPageDialog::ComputePageOrigins()
{
    HWND main = vl::platform::GetMainWindow();
    RECT client{};
    if (main != nullptr)
        GetClientRect(main, &client);
    const int width = client.right - client.left;
    contentOffset_ = ComputePageContentOffset(width, breadth_, GetSystemMetrics(SM_CXSCREEN));
    HWND window = PageWindow(this);
    HDC dc = GetDC(window);
    HBITMAP art = CreateBitmapFromResource(dc, MAKEINTRESOURCE(kPageMeasureArt));
    if (dc != nullptr)
        ReleaseDC(window, dc);
    if (art != nullptr) {
        // The art stands against the right edge: in a client 800 wide, art 170 wide starts at 630.
        // If the picture can't be loaded, the origin stays as it was.
        artOrigin_ = POINT{width - SizeOfBitmap(art).cx, 0};
        DeleteObject(art);
    }
}

void EditPageDialog::MakeLabelFont()
{
    if (labelFont_ != nullptr)
        DeleteObject(labelFont_);
    labelFont_ = nullptr;
    const PanelFontStrings strings = ButtonFontStrings();
    CFont font;
    // Detach takes the handle out of the local CFont, which would otherwise delete it on return.
    // The page then owns it. If no font can be made, labelFont_ stays null and DrawPageItem uses
    // the font already in the context.
    if (CFiveStateButton::CreatePanelFont(PanelString(strings.face), PanelString(strings.size), &font))
        labelFont_ = static_cast<HFONT>(font.Detach());
}

// Derived pages call this before they place anything; the origins computed here go into every
// rectangle from ContentRect and ArtRect.
void EditPageDialog::LayOut()
{
    MakeLabelFont();
    ComputePageOrigins();
}

void EditPageDialog::PlaceItem(int16_t item, const ShortRect& rect)
{
    // The dialog kit moves the items it knows; for others the control itself is moved, without a
    // repaint.
    if (MoveDialogItem(dialog, item, rect) != 0)
        return;
    if (HWND window = PageWindow(this))
        MoveWindow(GetDlgItem(window, item), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   FALSE);
}

void EditPageDialog::PlaceButtonColumn(const int16_t* items, int count)
{
    // The first button's pictures are loaded now because their size sets the spacing. With buttons
    // 20 high, the tops are 334, 355 and so on, one pixel apart.
    LoadPageButtonBitmaps(buttonBases[0]);
    loadedSet = 0;
    const SIZE button = ButtonSize();
    const int step = button.cy + 1;
    for (int i = 0; i < count; ++i)
        PlaceItem(items[i], ArtRect(20, 334 + i * step, 20 + button.cx, 334 + i * step + button.cy));
}

void EditPageDialog::DrawPageItem(int index)
{
    if (index < 0 || index >= kPageItemCount)
        return;
    HWND window = PageWindow(this);
    ShortRect r;
    if (window == nullptr || GetDialogItemRect(dialog, kPageItems[index].dialogItem, &r) == 0)
        return;
    HDC dc = GetDC(window);
    if (dc == nullptr)
        return;
    RECT area{r.left, r.top, r.right, r.bottom};
    const auto state = static_cast<int>(buttonStates[index]);
    if (IsButton(index)) {
        // Only one button's pictures are held at a time. Drawing another button whose base name is
        // set loads its set first, and loadedSet saves the reload when the same one is drawn
        // again.
        if (loadedSet != index && buttonBases[index] != nullptr) {
            if (LoadPageButtonBitmaps(buttonBases[index]) != 0)
                loadedSet = index;
        }
        if (GetEnginePalette() != nullptr) {
            HBITMAP picture = CreateBitmapFromResource(dc, kPaletteButtonArt[std::clamp(state, 0, 4)]);
            CopyPanelBitmap(dc, picture, area);
            if (picture != nullptr)
                DeleteObject(picture);
        } else {
            CopyPanelBitmap(dc, pictures_[std::clamp(state, 0, 4)], area);
        }
    }
    const CString text = PanelString(kPageItems[index].labelString);
    HGDIOBJ oldFont = labelFont_ != nullptr ? SelectObject(dc, labelFont_) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    // Labels are black whatever their state; a button's text is white, or grey in state 4,
    // disabled.
    SetTextColor(dc, !IsButton(index) ? kLabelBlack : state == 4 ? kLabelGrey : kLabelWhite);
    DrawText(dc, text.c_str(), -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The font must be out of the context before the release, since the page deletes labelFont_
    // itself later.
    if (oldFont != nullptr)
        SelectObject(dc, oldFont);
    ReleaseDC(window, dc);
}

void EditPageDialog::SetPageButtonState(int index, PageButtonState state)
{
    if (index < 0 || index >= kPageItemCount)
        return;
    OpenPageState& open = OpenPage();
    if (state == PageButtonState::Over) {
        // Only a button that is up can light up, so a pointer passing over never replaces the down
        // or disabled look.
        if (buttonStates[index] != PageButtonState::Up)
            return;
        const int before = open.overButton;
        // At most one button is lit: the one lit before goes back to up before the new one is
        // remembered with its rectangle.
        if (before >= 0 && before != index && buttonStates[before] == PageButtonState::Over) {
            buttonStates[before] = PageButtonState::Up;
            DrawPageItem(before);
        }
        open.overButton = index;
        ShortRect r;
        if (GetDialogItemRect(dialog, kPageItems[index].dialogItem, &r) != 0)
            open.overRect = RECT{r.left, r.top, r.right, r.bottom};
    }
    buttonStates[index] = state;
    DrawPageItem(index);
}

void EditPageDialog::OnPagePointer(ShortPoint point)
{
    OpenPageState& open = OpenPage();
    if (open.overButton < 0)
        return;
    const POINT p{point.x, point.y};
    // Nothing changes while the pointer stays inside the lit button's rectangle. Once it leaves,
    // each button in the over state goes back to up; a button that is down is not touched.
    if (PtInRect(&open.overRect, p))
        return;
    for (int i = 0; i < kPageButtonCount; ++i) {
        if (buttonStates[i] == PageButtonState::Over) {
            buttonStates[i] = PageButtonState::Up;
            DrawPageItem(i);
        }
    }
    open.overButton = -1;
}

void EditPageDialog::PaintPage(HDC dc)
{
    HWND window = PageWindow(this);
    if (dc == nullptr || window == nullptr)
        return;
    RECT client{};
    GetClientRect(window, &client);
    HBITMAP art = CreateBitmapFromResource(dc, MAKEINTRESOURCE(ChosenArt()));
    const SIZE size = SizeOfBitmap(art);
    // Without art the size is 0 by 0 and this rectangle is empty. With the origin at the top, the
    // two strips below then cover the whole client area.
    const RECT artArea{artOrigin_.x, artOrigin_.y, artOrigin_.x + size.cx, artOrigin_.y + size.cy};
    if (art != nullptr) {
        CopyPanelBitmap(dc, art, artArea);
        DeleteObject(art);
    }
    // The frame's backdrop left of the art and below it.
    const RECT left{client.left, client.top, std::max(client.left, static_cast<LONG>(artArea.left)), client.bottom};
    const RECT below{std::max(client.left, static_cast<LONG>(artArea.left)), artArea.bottom, client.right,
                     client.bottom};
    if (left.right > left.left)
        PaintPanelBackdrop(window, dc, &left);
    if (below.bottom > below.top)
        PaintPanelBackdrop(window, dc, &below);
}

void EditPageDialog::EraseGrid(int grow)
{
    HWND window = PageWindow(this);
    ShortRect r;
    if (window == nullptr || GetDialogItemRect(dialog, kEditPanelItem, &r) == 0)
        return;
    // A positive grow widens the area by that many pixels on each side.
    const RECT area{r.left - grow, r.top - grow, r.right + grow, r.bottom + grow};
    HDC dc = GetDC(window);
    PaintPanelBackdrop(window, dc, &area);
    ReleaseDC(window, dc);
}

void EditPageDialog::RedrawPage(PreviewPane* const* panes, int count)
{
    // A redraw does nothing before the page is initialised, while another redraw is still running,
    // or while the panel applies its operation.
    if (initialized == 0 || pageRedrawing_ || (panel != nullptr && panel->applying != 0))
        return;
    pageRedrawing_ = true;
    SetProgressSuppressed(1);
    for (int i = 0; i < count; ++i)
        if (panes[i] != nullptr)
            panes[i]->Draw();
    if (panel != nullptr && cellsValid != 0) {
        EraseGrid(0);
        // A zero result means the cells were not completed: what was drawn is erased, and clearing
        // cellsValid keeps later redraws from trying again until it is set anew.
        if (panel->RenderCells() == 0) {
            cellsValid = 0;
            EraseGrid(0);
        }
        // Erasing the grid also wipes labels that stand inside it, so they are drawn last.
        DrawLabelsOnGrid();
    }
    SetProgressSuppressed(0);
    // Clicks and keys made while a long redraw ran must not act afterwards
    // (paints stay: they are what the page still owes the screen).
    if (HWND window = PageWindow(this)) {
        MSG msg;
        while (PeekMessage(&msg, window, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE | PM_NOYIELD) ||
               PeekMessage(&msg, window, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE | PM_NOYIELD)) {
        }
    }
    pageRedrawing_ = false;
}

// ---- The kit's side ------------------------------------------------------------------------

void BindPageButton(WindowRef ref, int index)
{
    const int16_t item = kPageItems[index].dialogItem;
    // The callbacks are templates over the index, which must be known when compiling; hence one
    // case for each button instead of passing index on.
    switch (index) {
    case kPageOkIndex:
        BindUserItem(ref, item, nullptr, PageButtonCalls<0>::Draw, PageButtonCalls<0>::Release,
                     PageButtonCalls<0>::Press, nullptr, PageButtonCalls<0>::Enter);
        break;
    case kPageCancelIndex:
        BindUserItem(ref, item, nullptr, PageButtonCalls<1>::Draw, PageButtonCalls<1>::Release,
                     PageButtonCalls<1>::Press, nullptr, PageButtonCalls<1>::Enter);
        break;
    case kPageResetIndex:
        BindUserItem(ref, item, nullptr, PageButtonCalls<2>::Draw, PageButtonCalls<2>::Release,
                     PageButtonCalls<2>::Press, nullptr, PageButtonCalls<2>::Enter);
        break;
    default: break;
    }
}

void BindPageLabel(WindowRef ref, int index)
{
    // Button indices are refused, because they have no label drawing function and are bound by
    // BindPageButton.
    if (index < kPageButtonCount || index >= kPageItemCount)
        return;
    BindUserItem(ref, kPageItems[index].dialogItem, nullptr, kLabelDrawers[index], nullptr, nullptr, nullptr,
                 nullptr);
}

void PageEraseHook()
{
    EditPageDialog* page = OpenPage().page;
    HWND window = PageWindow(page);
    if (window == nullptr)
        return;
    // Only the area the paint owes is erased (the kit's erase context is
    // clipped to it): the page's buttons and labels are drawn again only
    // where they meet that area, so the art must not cover them elsewhere.
    const DialogRecord* record = GetDialogRecord(page->dialog);
    HDC erase = record != nullptr ? record->drawingContext : nullptr;
    // Outside a kit erase there is no drawing context to borrow; one fetched here must also be
    // released here, while the kit's own is left alone.
    HDC dc = erase != nullptr ? erase : GetDC(window);
    page->PaintPage(dc);
    if (erase == nullptr)
        ReleaseDC(window, dc);
    // The panel buttons on the art do not erase: the art goes under them
    // first, then they draw over it (every one of them, since a box shown
    // in the place of a hidden one covers what the erase context leaves
    // out). The effect list paints its own ground. So do the device list
    // and an opaque text plate: they are asked to erase as well, so that
    // they keep the ground they painted when the page was first shown.
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        char kind[16] = "";
        GetClassName(child, kind, sizeof kind);
        if (!IsWindowVisible(child) || strcasecmp(kind, "Button") != 0)
            continue;
        RECT r{};
        GetWindowRect(child, &r);
        POINT corner{r.left, r.top};
        ScreenToClient(window, &corner);
        HDC under = GetDC(child);
        // The origin is moved so that page coordinates work in the child's context: for a button
        // at 630, 194 the page's point 630, 194 falls on the button's own 0, 0, and the art lines
        // up with its surroundings.
        SetViewportOrgEx(under, -corner.x, -corner.y, nullptr);
        page->PaintPage(under);
        ReleaseDC(child, under);
        InvalidateRect(child, nullptr, TRUE);
    }
}

void PagePaintHook()
{
    if (EditPageDialog* page = OpenPage().page)
        page->Redraw();
}

void PageMouseMoveHook(uint32_t, ShortPoint point)
{
    if (EditPageDialog* page = OpenPage().page)
        page->OnPagePointer(point);
}

int RunPageDialog(ImageDescriptorRecord* image, int16_t templateId, void (*init)())
{
    static bool running = false;
    // A second page cannot open while one runs, since they would share the open page state and the
    // window object.
    if (image == nullptr || running)
        return 0;
    // A non-zero result ends the call before running is set and is handed to the caller; no page
    // opens then.
    if (const int16_t placed = PlaceFloatingSelectionForEdit(image); placed != 0)
        return placed;
    running = true;
    if (image->journal != nullptr)
        static_cast<JournalOperationRecord*>(image->journal)->MarkCurrentEntry();
    const WindowRef ref = OpenDialogRecord(0, templateId, init);
    if (ref != kNoWindowRef) {
        // A page's OnOK may already have closed the record, so it is closed here only if it still
        // exists.
        if (RunModalDialog(ref, templateId) == 0 && GetDialogRecord(ref) != nullptr)
            CloseDialogRecord(ref);
    }
    // The page's framework controls go with it, before the window object
    // lets go of the window.
    delete OpenPage().page;
    OpenPage() = OpenPageState{};
    DetachPageWindow();
    // Takes the hook away in case it was set but never called; otherwise it would act on a window
    // after the page is gone.
    SetProgressPlacementHook(nullptr);
    running = false;
    return 0;
}

namespace {

void PageCloseHook()
{
    if (EditPageDialog* page = OpenPage().page)
        page->CancelPage();
}

} // namespace

CWnd* InstallOpenPage(EditPageDialog* page, DialogRecord* record)
{
    // Starts from a fresh state, so no lit or pressed button is carried over from an earlier page.
    // The page is registered even when the record is null, and RunPageDialog can still delete it.
    OpenPage() = OpenPageState{};
    OpenPage().page = page;
    if (record == nullptr)
        return nullptr;
    record->eraseHook = PageEraseHook;
    record->mouseMoveHook = PageMouseMoveHook;
    record->paintHook = PagePaintHook;
    record->closeHook = PageCloseHook;
    return AttachPageWindow(record->window);
}

void PreparePageWindow(HWND window, const int16_t* items, int count)
{
    if (window == nullptr)
        return;
    // Items that the template lacks get an empty, invisible control, so that there is something to
    // place under their ids. With a count of 0 the list is not read and may be null.
    for (int i = 0; i < count; ++i) {
        if (GetDlgItem(window, items[i]) == nullptr)
            CreateWindowEx(0, "STATIC", "", WS_CHILD, 0, 0, 0, 0, window,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(items[i])), nullptr, nullptr);
    }
    // The page draws its grid, panes, labels and buttons itself, over the
    // backdrop: their placeholder controls stay hidden, so that they
    // neither paint a face nor clip the drawing.
    static constexpr int16_t kDrawnItems[] = {kEditPanelItem,       kEditBeforePaneItem,   kEditAfterPaneItem,
                                              kPageDetailPaneItem,  kPageSeparatorItem,    kPageBeforeLabelItem,
                                              kPageAfterLabelItem,  kPageDetailLabelItem,  kPageCorrectionLabelItem,
                                              IDOK,                 IDCANCEL,              kEditRevertItem};
    HidePageControls(window, kDrawnItems, static_cast<int>(std::size(kDrawnItems)));
    // A page has neither caption nor frame: it covers the main window's client area.
    const LONG style = GetWindowLong(window, GWL_STYLE);
    // WS_CLIPCHILDREN keeps painting on the page out of its visible controls, which is why
    // PageEraseHook paints the art under each button separately.
    SetWindowLong(window, GWL_STYLE,
                  (style & ~(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_BORDER | WS_DLGFRAME)) |
                      WS_POPUP | WS_CLIPCHILDREN);
    SetWindowLong(window, GWL_EXSTYLE, GetWindowLong(window, GWL_EXSTYLE) & ~WS_EX_DLGMODALFRAME);
    // A style change shows only once the frame is worked out again, which SWP_FRAMECHANGED asks
    // for; position, size and order stay.
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

void HidePageControls(HWND window, const int16_t* items, int count)
{
    for (int i = 0; i < count; ++i) {
        if (HWND control = GetDlgItem(window, items[i]))
            ShowWindow(control, SW_HIDE);
    }
}

int EditPageDialog::Reorient(int mirrorH, int mirrorV, int degrees)
{
    RefreshAfterPane();
    if (thirdPane != nullptr) {
        // The third pane is given the current base plane before its buffer is rebuilt, or the
        // rebuild would use the old one.
        thirdPane->SetPlane(*basePlane);
        thirdPane->RebuildPreviewBuffer();
    }
    if (mirrorH != 0 || mirrorV != 0 || degrees != 0) {
        // The pane tells its owner of the moved sample; the page redraws
        // only for a change in place.
        if (afterPane != nullptr) {
            // The flag must surround the call, because the pane reports the moved sample while the
            // call is still running.
            orienting_ = true;
            afterPane->ApplyOrientation(mirrorH != 0, mirrorV != 0, degrees);
            orienting_ = false;
        }
    } else {
        // With no turn or mirror the picture changed in place, so the sample is passed on and the
        // page redrawn here.
        if (panel != nullptr && beforePane != nullptr)
            panel->SetSampleRect(beforePane->SampleRect());
        Redraw();
    }
    const int turned = rotation + degrees;
    // Two mirrorings along the same axis cancel out, so each call flips the flag.
    mirroredH = static_cast<int16_t>(mirroredH ^ (mirrorH != 0 ? 1 : 0));
    mirroredV = static_cast<int16_t>(mirroredV ^ (mirrorV != 0 ? 1 : 0));
    // Kept within 0 to 359, also for negative turns: 270 plus 180 is 450, stored as 90 with 1
    // returned for the full turn, while 0 minus 90 is stored as 270 and returns 0.
    rotation = static_cast<int16_t>((turned % 360 + 360) % 360);
    return turned / 360;
}
