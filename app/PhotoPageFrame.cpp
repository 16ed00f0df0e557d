/*
 * Frames a photo page view with a strip of tool, alignment and text controls, and keeps that strip
 * in step with the current text layer. Button clicks go through OnCommand to RunStripCommand and
 * list picks through SelectItem to ApplyFontName or ApplyFontSize. In the other direction, a timer
 * started in OnCreate runs Tick, which reads the layer and updates the controls. BuildStrip has to
 * come before anything that places or refreshes controls, and RecalcLayout centres the view in the
 * room below the strip.
 */
#include "app/PhotoPageFrame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/VellunaFrame.h"
#include "imaging/image/ImageWindows.h"
#include "model/HsbColor.h"
#include "platform/framework/Dc.h"
#include "platform/framework/Mdi.h"
#include "platform/framework/String.h"
#include "platform/win/Controls.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiFont.h"
#include "platform/win/User.h"
#include "prefs/PreferencesBlock.h"
#include "services/DibResources.h"
#include "services/DynString.h"
#include "services/SystemEnvironment.h"
#include "templates/OvPhotoPageMFCDoc.h"
#include "templates/OvPhotoPageMFCView.h"
#include "templates/TemplateDatabase.h"
#include "tools/ColorPicker.h"
#include "tools/CurrentEngineTool.h"
#include "tools/TextEditBox.h"
#include "tools/TextLayer.h"

namespace {

constexpr DWORD kPageControlStyle = 0x5000000b; // child, visible, owner drawn
constexpr const char* kPageBackBitmap = "PPBACK";
// Shared by the frames and raised before each use, so the first timer gets 0x5001 and frames do
// not share an id.
UINT_PTR g_nextTimer = 0x5000;
// When set, BuildStrip leaves out the zoom-in button; StripHeightNow then answers 0, and
// RecalcLayout neither places controls nor reserves room for them.
bool g_withoutZoomIn = false;

struct StripTip {
    UINT id;
    UINT tip;
};
// OnCreate walks this table once the controls exist; the first number is looked up through
// Control.
constexpr StripTip kStripTips[] = {
    {kPageZoomInButton, 21030},     {kPageZoomOutButton, 21031},    {kPageHandButton, 21032},
    {kPageTextButton, 21033},       {kPageAlignLeftButton, 21034},  {kPageAlignCentreButton, 21035},
    {kPageAlignRightButton, 21036}, {kPageBoldButton, 21037},       {kPageItalicButton, 21038},
    {kPageUnderlineButton, 21039},  {kPageColourButton, 21040},     {kPageSizeList, 21041},
    {kPageFontList, 21042},
};

// Called once for each font enumerated, with the name vector passed through data. A face already
// listed is skipped, and the nonzero answer keeps the enumeration going.
int AddFamilyName(const LOGFONT* font, const TEXTMETRIC*, DWORD, LPARAM data)
{
    auto* names = reinterpret_cast<std::vector<std::string>*>(data);
    if (std::find(names->begin(), names->end(), font->lfFaceName) == names->end())
        names->emplace_back(font->lfFaceName);
    return 1;
}

SIZE WindowSize(CWnd* control)
{
    RECT r{};
    control->GetWindowRect(&r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// Moves the control to (x, y) at its own size; answers its width.
int Place(CWnd* control, int x, int y)
{
    // A control that could not be created takes no width, so the ones after it move left, and only
    // the caller's gap remains.
    if (control == nullptr || control->GetSafeHwnd() == nullptr)
        return 0;
    const SIZE size = WindowSize(control);
    control->MoveWindow(x, y, size.cx, size.cy, TRUE);
    return size.cx;
}

// The size a control's art gives it (its "U" picture), else the default.
SIZE ArtSize(const char* name, SIZE fallback)
{
    // For example, "zoomi" looks up the picture "zoomiU".
    std::string art = std::string(name) + "U";
    HBITMAP picture = LoadBitmapFromLibrary(art.c_str());
    if (picture == nullptr)
        return fallback;
    BITMAP info{};
    ::GetObject(picture, sizeof info, &info);
    ::DeleteObject(picture);
    return SIZE{info.bmWidth, info.bmHeight};
}

} // namespace

// ---- Text colour button ---------------------------------------------------------------

void CTextColorButton::BindView(CView* view)
{
    // RefreshTextControls binds the view on every tick, so an unchanged view must not cause a
    // repaint.
    if (view_ == view)
        return;
    view_ = view;
    if (GetSafeHwnd() != nullptr)
        Invalidate(TRUE);
}

// Reads the colour from the text layer each time. Black stands in when no photo page view is bound
// or it has no current window.
COLORREF CTextColorButton::GetColor() const
{
    auto* page = dynamic_cast<OvPhotoPageMFCView*>(view_);
    ImageWindowRecord* window = page != nullptr ? page->GetCurrentImageWindow() : nullptr;
    if (window == nullptr)
        return RGB(0, 0, 0);
    uint32_t colour = 0;
    textlayer::GetTextColor(window, &colour);
    // Keeps the low 24 bits, the red, green and blue of a COLORREF.
    return static_cast<COLORREF>(colour & 0xFFFFFF);
}

void CTextColorButton::Refresh()
{
    const COLORREF now = GetColor();
    // Tick calls this repeatedly; comparing with the colour last shown avoids repainting and
    // resetting the foreground colour when nothing has changed.
    if (now == shown_)
        return;
    shown_ = now;
    const BYTE rgb[4] = {GetRValue(now), GetGValue(now), GetBValue(now), 0};
    SetForegroundColor(rgb);
    if (GetSafeHwnd() != nullptr)
        Invalidate(TRUE);
}

void CTextColorButton::SetColor(const uint8_t rgb[3])
{
    const BYTE colour[4] = {rgb[0], rgb[1], rgb[2], 0};
    // The foreground colour has to be set first, because SetTextColorFromCurrent is given no
    // colour and takes the current one.
    SetForegroundColor(colour);
    auto* page = dynamic_cast<OvPhotoPageMFCView*>(view_);
    if (ImageWindowRecord* window = page != nullptr ? page->GetCurrentImageWindow() : nullptr)
        textlayer::SetTextColorFromCurrent(window, 1);
    // Reads the colour back from the layer, so the swatch shows what the layer holds and not
    // merely what was asked for.
    Refresh();
}

namespace {
// The button waiting for the picker's answer. The callback has no parameter to carry it, so it is
// kept here, one at a time.
CTextColorButton* g_picking = nullptr;
void OnTextColourPicked(const uint8_t* rgb, const uint8_t*)
{
    if (g_picking != nullptr && rgb != nullptr)
        g_picking->SetColor(rgb);
    // Cleared even when no colour came back, so a later call cannot reach this button by mistake.
    g_picking = nullptr;
}
// Held at file level so that the pointers given to the picker stay valid after ChooseColor
// returns.
uint8_t g_pickRgb[4];
uint8_t g_pickCmyk[4];
} // namespace

void CTextColorButton::ChooseColor()
{
    const COLORREF now = GetColor();
    g_pickRgb[0] = GetRValue(now);
    g_pickRgb[1] = GetGValue(now);
    g_pickRgb[2] = GetBValue(now);
    g_pickRgb[3] = 0;
    // Its CMYK form too: a CMYK picture opens the picker on that.
    CmykFromRgb(g_pickRgb[0], g_pickRgb[1], g_pickRgb[2], &g_pickCmyk[0], &g_pickCmyk[1], &g_pickCmyk[2],
                &g_pickCmyk[3]);
    // Set before the picker starts, so that the callback finds the button however early it is
    // called.
    g_picking = this;
    // An answer of 0 drops the button again.
    if (RunColorPicker(g_pickRgb, g_pickCmyk, OnTextColourPicked, 1, GetSafeHwnd()) == 0)
        g_picking = nullptr;
}

void CTextColorButton::OnLButtonUp(UINT flags, CPoint point)
{
    CRemoteControlButton::OnLButtonUp(flags, point);
    ChooseColor();
}

void CTextColorButton::DrawItem(DRAWITEMSTRUCT* item)
{
    CRemoteControlButton::DrawItem(item);
    if (item == nullptr || item->hDC == nullptr)
        return;
    // Paints over the button's own art with the colour from the last Refresh. FillRect leaves out
    // the right and bottom edges, so the swatch is 14 by 12 pixels.
    HBRUSH brush = ::CreateSolidBrush(shown_);
    const RECT swatch{6, 5, 20, 17};
    ::FillRect(item->hDC, &swatch, brush);
    ::DeleteObject(brush);
}

// ---- Font and size lists --------------------------------------------------------------

void CPhotoPageFontDropDown::FillFamilies()
{
    std::vector<std::string> names;
    HDC screen = ::GetDC(m_hWnd);
    // With no family named, Windows reports one font for each available family, and AddFamilyName
    // collects the names.
    EnumFontFamilies(screen, nullptr, AddFamilyName, reinterpret_cast<LPARAM>(&names));
    ::ReleaseDC(m_hWnd, screen);
    // The sort compares character codes, so capital letters come before small ones.
    std::sort(names.begin(), names.end());
    SetItems(names);
}

void CPhotoPageFontDropDown::SelectItem(int16_t index)
{
    // The base call comes first, because ApplyFontName reads the selection back from the list.
    // RefreshTextControls goes round this override when it only wants to show a font.
    CFontDropDown::SelectItem(index);
    if (frame_ != nullptr)
        frame_->ApplyFontName();
}

void CPhotoPageFontSizeDropDown::SelectItem(int16_t index)
{
    // The base stores the selection first, so GetSelectedSize already answers the new size.
    CFontSizeDropDown::SelectItem(index);
    if (frame_ != nullptr)
        frame_->ApplyFontSize(GetSelectedSize());
}

// ---- Frame -----------------------------------------------------------------------------

VLPhotoPageFrame::VLPhotoPageFrame() : fontList_(this), sizeList_(this) {}

VLPhotoPageFrame::~VLPhotoPageFrame()
{
    // The timer goes before the controls it refreshes.
    if (timer_ != 0 && GetSafeHwnd() != nullptr)
        KillTimer(timer_);
    // OnDestroy normally clears the timer earlier; the zero keeps the id from being used again.
    timer_ = 0;
    DeleteControls();
}

void VLPhotoPageFrame::SetBuildWithoutZoomInForTests(bool without) { g_withoutZoomIn = without; }

void VLPhotoPageFrame::DeleteControls()
{
    // The groups are emptied first, so that they do not go on referring to buttons deleted below.
    tools_.RemoveAll();
    alignments_.RemoveAll();
    for (CWnd** control : {reinterpret_cast<CWnd**>(&zoomIn_), reinterpret_cast<CWnd**>(&zoomOut_),
                           reinterpret_cast<CWnd**>(&hand_), reinterpret_cast<CWnd**>(&text_),
                           reinterpret_cast<CWnd**>(&alignLeft_), reinterpret_cast<CWnd**>(&alignCentre_),
                           reinterpret_cast<CWnd**>(&alignRight_), reinterpret_cast<CWnd**>(&bold_),
                           reinterpret_cast<CWnd**>(&italic_), reinterpret_cast<CWnd**>(&underline_)}) {
        // The window goes before its C++ object. Each slot is then nulled, which makes a second
        // call harmless and lets Control answer null. The colour button and both lists are members
        // of the frame, so they are not deleted here.
        if (*control != nullptr && (*control)->GetSafeHwnd() != nullptr)
            (*control)->DestroyWindow();
        delete *control;
        *control = nullptr;
    }
}

// Null means either an id that is not the strip's or a button that could not be created. The
// colour button and the lists always give a pointer, so callers must still check for a window.
CFiveStateButton* VLPhotoPageFrame::Control(UINT id)
{
    switch (id) {
    case kPageZoomInButton: return zoomIn_;
    case kPageZoomOutButton: return zoomOut_;
    case kPageHandButton: return hand_;
    case kPageTextButton: return text_;
    case kPageAlignLeftButton: return alignLeft_;
    case kPageAlignCentreButton: return alignCentre_;
    case kPageAlignRightButton: return alignRight_;
    case kPageBoldButton: return bold_;
    case kPageItalicButton: return italic_;
    case kPageUnderlineButton: return underline_;
    case kPageColourButton: return &colour_;
    case kPageSizeList: return &sizeList_;
    case kPageFontList: return &fontList_;
    default: return nullptr;
    }
}

OvPhotoPageMFCView* VLPhotoPageFrame::GetPageView() const
{
    auto* view = dynamic_cast<OvPhotoPageMFCView*>(GetActiveView());
    // When the active view is not a photo page view, or there is none, the first pane's window is
    // tried instead.
    if (view == nullptr && GetSafeHwnd() != nullptr)
        view = dynamic_cast<OvPhotoPageMFCView*>(GetDescendantWindow(static_cast<int>(AFX_IDW_PANE_FIRST), TRUE));
    return view;
}

// Null when there is no view or the view has no current window; the callers test for this.
ImageWindowRecord* VLPhotoPageFrame::GetWorkWindow() const
{
    OvPhotoPageMFCView* view = GetPageView();
    return view != nullptr ? view->GetCurrentImageWindow() : nullptr;
}

// The zoom-in button stands for the whole strip: without its window no height is reserved, even if
// other controls exist.
int VLPhotoPageFrame::StripHeightNow() const
{
    return zoomIn_ != nullptr && zoomIn_->GetSafeHwnd() != nullptr ? kPageStripHeight : 0;
}

void VLPhotoPageFrame::BuildStrip()
{
    // The control classes have to be registered before the first Create below.
    vl::platform::RegisterControlClasses();
    tools_.RemoveAll();
    alignments_.RemoveAll();
    const SIZE button{22, 18};
    // Check buttons belong to a group, within which ReleaseOthers leaves one selected. The tools
    // and the alignments use separate groups, so choosing in one does not release the other. A
    // failed Create leaves the slot null, which the rest of the frame tests for.
    auto makeCheck = [&](CCustomCheckButton*& slot, const char* art, CheckButtonGroup* group, UINT id) {
        slot = new CCustomCheckButton(art, group);
        const SIZE size = ArtSize(art, button);
        if (!slot->Create("", kPageControlStyle, RECT{0, 0, size.cx, size.cy}, this, id)) {
            delete slot;
            slot = nullptr;
            return;
        }
        slot->LoadIconBitmap();
    };
    // Toggles have no group, so bold, italic and underline can be on together.
    auto makeToggle = [&](CCustomToggleButton*& slot, const char* art, UINT id) {
        slot = new CCustomToggleButton();
        const SIZE size = ArtSize(art, button);
        if (!slot->Create(art, kPageControlStyle, RECT{0, 0, size.cx, size.cy}, this, id)) {
            delete slot;
            slot = nullptr;
        }
    };
    if (!g_withoutZoomIn)
        makeCheck(zoomIn_, "zoomi", &tools_, kPageZoomInButton);
    makeCheck(zoomOut_, "zoomo", &tools_, kPageZoomOutButton);
    makeCheck(hand_, "hand", &tools_, kPageHandButton);
    makeCheck(text_, "text", &tools_, kPageTextButton);
    makeCheck(alignLeft_, "pptxlf", &alignments_, kPageAlignLeftButton);
    makeCheck(alignCentre_, "pptxct", &alignments_, kPageAlignCentreButton);
    makeCheck(alignRight_, "pptxrt", &alignments_, kPageAlignRightButton);
    makeToggle(bold_, "pptxbl", kPageBoldButton);
    makeToggle(italic_, "pptxit", kPageItalicButton);
    makeToggle(underline_, "pptxun", kPageUnderlineButton);
    const SIZE colourSize = ArtSize("pptxclr", SIZE{26, 22});
    colour_.Create("pptxclr", kPageControlStyle, RECT{0, 0, colourSize.cx, colourSize.cy}, this, kPageColourButton);
    const SIZE sizeSize = ArtSize("sdrop", SIZE{48, 20});
    sizeList_.Create("sdrop", kPageControlStyle, RECT{0, 0, sizeSize.cx, sizeSize.cy}, this, kPageSizeList);
    const SIZE fontSize = ArtSize("drop", SIZE{120, 20});
    fontList_.Create("drop", kPageControlStyle, RECT{0, 0, fontSize.cx, fontSize.cy}, this, kPageFontList);
    fontList_.FillFamilies();
    fontList_.SetSizeList(&sizeList_);
    // The hand starts selected to match mode 9, which the first Tick with a page sets.
    if (hand_ != nullptr) {
        hand_->SetState(ButtonState::Selected);
        tools_.ReleaseOthers(hand_);
    }
}

int VLPhotoPageFrame::OnCreate(CREATESTRUCT* cs)
{
    if (OvToolbarFrameWnd::OnCreate(cs) == -1)
        return -1;
    // The strip comes first: the refresh, the layout and the tool tips below all work on its
    // controls.
    BuildStrip();
    timer_ = SetTimer(++g_nextTimer, kPageRefreshMilliseconds);
    RefreshTextControls();
    RecalcLayout();
    EnableToolTips(TRUE);
    for (const StripTip& t : kStripTips)
        if (CFiveStateButton* control = Control(t.id); control != nullptr && control->GetSafeHwnd() != nullptr)
            control->SetToolTipId(t.tip);
    return 0;
}

void VLPhotoPageFrame::OnDestroy()
{
    // The timer is stopped while the window still exists. With timer_ at zero, OnTimer ignores a
    // late message and the destructor does not stop it again.
    if (timer_ != 0)
        KillTimer(timer_);
    timer_ = 0;
    OvToolbarFrameWnd::OnDestroy();
}

RECT VLPhotoPageFrame::FitClientRect(const RECT& area) { return FitPhotoPageClientRect(GetPageView(), area); }

void VLPhotoPageFrame::GetContentBounds(RECT* out)
{
    *out = RECT{0, 0, kPageLeastClientWidth, kPageLeastClientHeight};
}

// Places the strip's controls in two rows, then centres the view in what is left. Before the
// window exists there is nothing to measure, so it returns.
void VLPhotoPageFrame::RecalcLayout(BOOL)
{
    if (GetSafeHwnd() == nullptr)
        return;
    RECT client{};
    GetClientRect(&client);
    const int strip = StripHeightNow();
    if (strip > 0) {
        int x = 2;
        x += Place(zoomIn_, x, 2) + 1;
        x += Place(zoomOut_, x, 2) + 1;
        x += Place(hand_, x, 2) + 12;
        x += Place(text_, x, 2) + 2;
        // The style buttons form a second row under the alignment buttons, so the x where those
        // begin is kept.
        const int row2x = x;
        x += Place(alignLeft_, x, 2) + 1;
        x += Place(alignCentre_, x, 2) + 1;
        const int rightWidth = Place(alignRight_, x, 2);
        // The second row starts just below the first: with alignment buttons 18 high, at 2 + 18 =
        // 20.
        const int row2y = 2 + (alignRight_ != nullptr ? WindowSize(alignRight_).cy : 0);
        x += rightWidth + 2;
        int x2 = row2x;
        x2 += Place(bold_, x2, row2y) + 1;
        x2 += Place(italic_, x2, row2y) + 1;
        x2 += Place(underline_, x2, row2y) + 4;
        x += Place(&colour_, x, 2) + 2;
        x += Place(&sizeList_, x, 2) + 2;
        Place(&fontList_, x, 2);
    }
    // In a client area lower than the strip, the top stops at the bottom edge, so the height does
    // not become negative.
    client.top = std::min<LONG>(client.top + strip, client.bottom);
    const bool newShell = UseNewShellLook() != 0;
    const int edgeX = ::GetSystemMetrics(newShell ? SM_CXEDGE : SM_CXBORDER);
    const int edgeY = ::GetSystemMetrics(newShell ? SM_CYEDGE : SM_CYBORDER);
    // The fit is made for the area within the view's edges, and the edges are added back when the
    // view is placed. With a client 400 wide, edges of 2 and a fitted width of 300, left is 50 and
    // the view goes to 48 with a width of 304.
    const RECT inside{client.left + edgeX, client.top + edgeY, client.right - edgeX, client.bottom - edgeY};
    const RECT fitted = FitClientRect(inside);
    const int width = fitted.right - fitted.left, height = fitted.bottom - fitted.top;
    const int left = (client.right - client.left - width) / 2 + client.left;
    const int top = (client.bottom - client.top - height) / 2 + client.top;
    if (CView* view = GetActiveView() != nullptr ? GetActiveView() : GetPageView())
        view->MoveWindow(left - edgeX, top - edgeY, width + 2 * edgeX, height + 2 * edgeY, TRUE);
}

void VLPhotoPageFrame::ActivateFrame(int cmdShow)
{
    OvToolbarFrameWnd::ActivateFrame(cmdShow);
    // Laid out again after the base call, so that the view fits the frame as it is now shown.
    RecalcLayout();
}

// Changes the page or the text layer, not the button: the alignment and style buttons follow at
// the next RefreshTextControls. With no page or window, the command changes nothing there.
void VLPhotoPageFrame::RunStripCommand(UINT id)
{
    SetImageMouseMode(0);
    OvPhotoPageMFCView* view = GetPageView();
    TemplateDatabase* page = view != nullptr ? view->GetCurrentDatabase() : nullptr;
    ImageWindowRecord* window = GetWorkWindow();
    switch (id) {
    case kPageZoomInButton:
    case kPageZoomOutButton:
    case kPageHandButton:
    case kPageTextButton: {
        // The zoom-in, zoom-out, hand and text buttons give modes 7, 8, 9 and 11.
        const int32_t mode = id == kPageZoomInButton ? 7 : id == kPageZoomOutButton ? 8 : id == kPageHandButton ? 9 : 11;
        if (page != nullptr)
            page->SetToolMode(mode);
        break;
    }
    case kPageAlignLeftButton:
    case kPageAlignCentreButton:
    case kPageAlignRightButton:
        // Left, centre and right are 1, 2 and 3, the numbering RefreshTextControls uses when it
        // reads the alignment back.
        if (window != nullptr)
            textlayer::SetTextAlignment(window, id == kPageAlignLeftButton ? 1 : id == kPageAlignCentreButton ? 2 : 3, 1);
        break;
    case kPageBoldButton:
        // The new state is the opposite of the layer's own, not of the button's look, which may
        // lag until the next tick. Italic and underline work the same way.
        if (window != nullptr)
            textlayer::SetTextBold(window, textlayer::GetTextBold(window) != 0 ? 0 : 1, 1);
        break;
    case kPageItalicButton:
        if (window != nullptr)
            textlayer::SetTextItalic(window, textlayer::GetTextItalic(window) != 0 ? 0 : 1, 1);
        break;
    case kPageUnderlineButton:
        if (window != nullptr)
            textlayer::SetTextUnderline(window, textlayer::GetTextUnderline(window) != 0 ? 0 : 1, 1);
        break;
    default: break;
    }
}

BOOL VLPhotoPageFrame::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // The lists and the colour button act through SelectItem and OnLButtonUp, so their
    // notifications go to the base class. Those of the other strip buttons end here, and only a
    // click runs a command.
    if (Control(id) != nullptr && id != kPageFontList && id != kPageSizeList && id != kPageColourButton) {
        if (HIWORD(wParam) == BN_CLICKED)
            RunStripCommand(id);
        return FALSE;
    }
    return OvToolbarFrameWnd::OnCommand(wParam, lParam);
}

// Shows the current text layer's font, size, alignment and styles in the strip. It runs on every
// tick, so the lists are touched only when their text differs.
void VLPhotoPageFrame::RefreshTextControls()
{
    ImageWindowRecord* window = GetWorkWindow();
    CMDIFrameWnd* main = GetMDIFrame();
    const bool activeChild = main != nullptr && main->MDIGetActive() == this;
    // While text is being edited in a frame that is not the active child, the controls stay as
    // they are.
    if (window != nullptr && textlayer::IsTextEditOpen(window) != 0 && !activeChild)
        return;
    DynString face;
    int16_t points = 0;
    std::string name;
    if (window != nullptr && textlayer::GetTextFont(window, &face, &points) != 0 && face.Text() != nullptr)
        name = face.Text();
    // Without a layer or a face name, the list shows a placeholder text, and the zero size makes
    // the size list do the same below.
    if (name.empty()) {
        CString none;
        none.LoadString(kNoFontString);
        name = none.c_str();
        points = 0;
    }
    // A classic face the screen lacks (the default Times New Roman) shows as
    // the family it is drawn with, so that its sizes are offered, as the
    // side panel's text page shows it.
    const auto listed = [this](const std::string& text) {
        const std::vector<std::string>& items = fontList_.Items();
        return std::find(items.begin(), items.end(), text) != items.end();
    };
    if (!listed(name)) {
        LOGFONT probe{};
        // At most 31 characters are copied; the zeroed structure supplies the terminator.
        std::strncpy(probe.lfFaceName, name.c_str(), LF_FACESIZE - 1);
        const std::string drawn = vl::platform::gdi::MappedFamily(probe);
        if (listed(drawn))
            name = drawn;
    }
    colour_.BindView(GetPageView());
    CString shown;
    // The base version is named on purpose: the override would call ApplyFontName and write the
    // font back to the layer during a mere refresh. A name not found selects -1.
    if (fontList_.GetSelectedText(shown) == 0 || name != shown.c_str())
        fontList_.CFontDropDown::SelectItem(static_cast<int16_t>(std::max(-1, fontList_.SelectString(name.c_str()))));
    std::string sizeText;
    if (points > 0) {
        sizeText = std::to_string(points);
    } else {
        CString format;
        format.LoadString(kNoSizeString);
        char text[64] = {};
        // The loaded text goes in as an argument, so a percent sign in it is not read as a
        // conversion; it is cut to 63 characters.
        std::snprintf(text, sizeof text, "%s", format.c_str());
        sizeText = text;
    }
    CString shownSize;
    if (sizeList_.GetSelectedText(shownSize) == 0 || sizeText != shownSize.c_str())
        sizeList_.SelectString(sizeText.c_str());
    // With no layer, the alignment and style buttons keep their last look.
    if (window == nullptr)
        return;
    const int alignment = textlayer::GetTextAlignment(window);
    // Any alignment other than 1 or 2 shows as right.
    CCustomCheckButton* pressed = alignment == 1 ? alignLeft_ : alignment == 2 ? alignCentre_ : alignRight_;
    if (pressed != nullptr && pressed->GetSafeHwnd() != nullptr) {
        pressed->SetState(ButtonState::Selected);
        alignments_.ReleaseOthers(pressed);
    }
    struct Style {
        CCustomToggleButton* button;
        int on;
    };
    const Style styles[] = {{bold_, textlayer::GetTextBold(window)},
                            {italic_, textlayer::GetTextItalic(window)},
                            {underline_, textlayer::GetTextUnderline(window)}};
    for (const Style& s : styles) {
        // A disabled button is passed over, since setting its state would enable it in effect.
        if (s.button == nullptr || s.button->GetSafeHwnd() == nullptr || s.button->State() == ButtonState::Disabled)
            continue;
        s.button->SetState(s.on != 0 ? ButtonState::Selected : ButtonState::Up);
    }
}

// Face and size are set together, so the size now selected goes with the new face. Nothing is
// applied while either is missing.
void VLPhotoPageFrame::ApplyFontName()
{
    CString name;
    const int size = sizeList_.GetSelectedSize();
    if (fontList_.GetSelectedText(name) == 0 || size == 0)
        return;
    if (ImageWindowRecord* window = GetWorkWindow())
        textlayer::SetTextFont(window, DynString(name.c_str()), static_cast<int16_t>(size), 1);
}

// The size comes from the caller and the face from the font list; with no face selected, nothing
// is applied.
void VLPhotoPageFrame::ApplyFontSize(int size)
{
    CString name;
    if (fontList_.GetSelectedText(name) == 0 || size <= 0)
        return;
    if (ImageWindowRecord* window = GetWorkWindow())
        textlayer::SetTextFont(window, DynString(name.c_str()), static_cast<int16_t>(size), 1);
}

void VLPhotoPageFrame::Tick()
{
    RefreshTextControls();
    colour_.Refresh();
    OvPhotoPageMFCView* view = GetPageView();
    // Bit 0 is set only once a page was found, so the starting mode is tried at each tick until
    // then and never again, leaving the user's later choice of tool alone.
    if ((flags_ & 1) == 0 && view != nullptr) {
        if (TemplateDatabase* page = view->GetCurrentDatabase()) {
            page->SetToolMode(9);
            flags_ |= 1;
        }
    }
}

void VLPhotoPageFrame::OnTimer(UINT_PTR id)
{
    // Timers other than the frame's own belong to the base class.
    if (id != timer_ || timer_ == 0) {
        OvToolbarFrameWnd::OnTimer(id);
        return;
    }
    Tick();
}

BOOL VLPhotoPageFrame::OnEraseBkgnd(CDC* dc)
{
    RECT client{};
    GetClientRect(&client);
    HDC target = dc->GetSafeHdc();
    int band = 0;
    if (HBITMAP picture = LoadBitmapFromLibrary(kPageBackBitmap)) {
        BITMAP info{};
        ::GetObject(picture, sizeof info, &info);
        band = info.bmHeight;
        // The dark fill spans the full width and the picture is drawn once at the left, so the
        // dark shows to its right when the frame is wider.
        FillDarkBackground(target, RECT{client.left, client.top, client.right, client.top + band});
        HDC memory = ::CreateCompatibleDC(target);
        HGDIOBJ old = ::SelectObject(memory, picture);
        ::BitBlt(target, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
        ::SelectObject(memory, old);
        ::DeleteDC(memory);
        ::DeleteObject(picture);
    } else {
        // Without the picture, the band takes the strip's height, or none when there is no strip.
        band = StripHeightNow();
        FillDarkBackground(target, RECT{client.left, client.top, client.right, client.top + band});
    }
    RECT rest{client.left, client.top + band, client.right, client.bottom};
    HBRUSH grey = ::CreateSolidBrush(RGB(192, 192, 192));
    ::FillRect(target, &rest, grey);
    ::DeleteObject(grey);
    // Tells Windows that the background is done, so it does not erase it again.
    return TRUE;
}

// The background is drawn in OnEraseBkgnd, but the paint DC is still needed: it validates the
// window, without which WM_PAINT would keep coming.
void VLPhotoPageFrame::OnPaint() { CPaintDC paint(this); }

void VLPhotoPageFrame::OnGetMinMaxInfo(MINMAXINFO* info)
{
    CMDIChildWnd::OnGetMinMaxInfo(info);
    // A maximised frame keeps the limits the base call gave.
    if (IsZoomed())
        return;
    // The limits apply to the whole window, so the borders and room for a scroll bar are added to
    // the least client size. With borders of 4 and a scroll bar of 17, the width grows by 25.
    info->ptMinTrackSize.x =
        kPageLeastClientWidth + 2 * ::GetSystemMetrics(SM_CXFRAME) + ::GetSystemMetrics(SM_CXVSCROLL);
    info->ptMinTrackSize.y = kPageLeastClientHeight + 2 * ::GetSystemMetrics(SM_CYFRAME) +
                             ::GetSystemMetrics(SM_CYCAPTION) + ::GetSystemMetrics(SM_CYHSCROLL);
}

void VLPhotoPageFrame::OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd)
{
    // The scope object lives through the base call and ends with the method.
    MdiClientEdgeScope scope(this);
    OvToolbarFrameWnd::OnMDIActivate(activate, activateWnd, deactivateWnd);
}

void VLPhotoPageFrame::OnWindowPosChanging(WINDOWPOS* pos)
{
    MdiClientEdgeScope scope(this);
    OvToolbarFrameWnd::OnWindowPosChanging(pos);
}

LRESULT VLPhotoPageFrame::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_MOVING && lParam != 0) {
        // The proposed rectangle is adjusted in place, and TRUE tells Windows that the message was
        // handled; the base class does not see it.
        KeepMovingFrameInsideClient(this, reinterpret_cast<RECT*>(lParam));
        return TRUE;
    }
    return OvToolbarFrameWnd::WindowProc(msg, wParam, lParam);
}
