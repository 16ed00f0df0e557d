/*
 * Lets the user type text straight on a picture, in an edit control placed over the image window.
 * BeginTextEdit commits any open box and CreateEditBox builds a new one; CommitTextEdit closes it,
 * and CloseEditBox reads the text into the shared default style and hands that on as new text or
 * as a change to the selected one. g_box holds the state of the single box, and its controls work
 * on that same style. Closed controls are not deleted at once but retired, because a box can be
 * closed from inside its own key handler.
 */
#include "tools/TextEditBox.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "model/SelectionOutline.h"
#include "platform/framework/ControlWrappers.h"
#include "platform/framework/Frame.h"
#include "platform/framework/Module.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Menu.h"
#include "platform/win/TextEncoding.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiDc.h"
#include "platform/win/gdi/GdiText.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "tools/TextLayer.h"
#include "tools/TextStyle.h"

namespace textlayer {

namespace {

// Without WS_VISIBLE the controls are created hidden, and CreateEditBox shows one of them. Without
// ES_AUTOHSCROLL long lines wrap at the width of the formatting rectangle.
constexpr DWORD kEditStyle = WS_CHILD | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
constexpr const char* kEditAccelerators = "IDR_EDITBOX";
constexpr const char* kCharMessageName = "OvTEXTCHARMSG";
// The box takes no more than the record keeps: a character typed past that
// would be dropped when the text is stored.
constexpr int kTextLimit = kTextStyleMaxText;
constexpr int kEscape = 27;

class TextEditControl;

// One box for the program.
struct EditBoxState {
    // One control per alignment, left, centre, right: the alignment of an edit control is settled
    // by its creation style, so a change of alignment means a change of control.
    TextEditControl* controls[3] = {};
    TextEditControl* active = nullptr;
    HFONT font = nullptr;
    CWnd* parent = nullptr;
    CFrameWnd* frame = nullptr;
    HACCEL savedAccelerators = nullptr;
    HACCEL editAccelerators = nullptr;
    bool acceleratorsSwapped = false;
    ImageWindowRecord* entryWindow = nullptr;
    ImageWindowRecord* window = nullptr; // the window the open box stands on
    ShortPoint entryPoint;
    int16_t mode = kTextEntryMode;
    int outlineState = 0;
    int open = 0;
    int commitExisting = 0;
    // Nonzero while a commit runs, so that a second one started from within it returns at once.
    int guard = 0;
    bool firstUseDone = false;
};

EditBoxState g_box;

// Zero and negative zoom terms count as 1; both serve as divisors further down.
int32_t ZoomNumerator(const ImageWindowRecord* w) { return w->zoomNumerator > 0 ? w->zoomNumerator : 1; }
int32_t ZoomDenominator(const ImageWindowRecord* w) { return w->zoomDenominator > 0 ? w->zoomDenominator : 1; }

int32_t ImageHeight(const ImageWindowRecord* w)
{
    return w != nullptr && w->image != nullptr ? w->image->height : 0;
}

// The stored bytes are Windows-1252; the control holds UTF-8.
std::string ToStoredBytes(const std::string& utf8)
{
    static constexpr char32_t kHigh[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178,
    };
    std::string out;
    for (char32_t c : vl::platform::DecodeUtf8(utf8.data(), utf8.size())) {
        // These codes have the same value in Windows-1252. The 32 in between are found by their
        // place in kHigh: U+2019 stands at index 18 and becomes 0x92. What is in neither range
        // turns into a question mark, so every character gives one byte.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        const char32_t* hit = std::find(std::begin(kHigh), std::end(kHigh), c);
        out += hit != std::end(kHigh) ? static_cast<char>(0x80 + (hit - std::begin(kHigh))) : '?';
    }
    return out;
}

// The edit font: the style's logical font at the window's zoom.
HFONT MakeEditFont(const ImageWindowRecord* window, const TextStyle& style)
{
    LOGFONT font = style.logFont.ToLogFont();
    const int64_t h = ImageHeight(window);
    // Multiplied out in 64 bits before dividing. At a zoom of 3:2, an image height of 600 and a
    // logical height of -17 this is -30600 / 2 / 600 = -25, truncated toward zero; the image
    // height cancels out.
    if (h > 0)
        font.lfHeight = static_cast<LONG>(ZoomNumerator(window) * h * font.lfHeight / ZoomDenominator(window) / h);
    else
        font.lfHeight = static_cast<LONG>(int64_t{ZoomNumerator(window)} * font.lfHeight / ZoomDenominator(window));
    font.lfWeight = style.bold.Get() != 0 ? FW_BOLD : FW_NORMAL;
    font.lfItalic = style.italic.Get() != 0 ? 1 : 0;
    font.lfUnderline = style.underline.Get() != 0 ? 1 : 0;
    return CreateFontIndirect(&font);
}

// The control's formatting rectangle: the text's box on the window, narrowed
// the way the text drawing narrows it, so that both break lines alike and
// the text stands where it will be drawn; the control itself stands 2 pixels
// outside the box, and further right and down on an object opened for
// editing. Its bottom is the client area's, which the box grows with.
void SetFormatRect(HWND control)
{
    RECT r{};
    ::GetClientRect(control, &r);
    const ImageWindowRecord* window = g_box.window;
    const TextStyle& style = DefaultTextStyle();
    if (window != nullptr && window->window != nullptr && !style.box.Get().IsEmpty()) {
        ShortRect box;
        style.ToWindowRect(window, &box);
        POINT corners[2] = {{box.left, box.top}, {box.right, box.top}};
        for (POINT& p : corners) {
            ::ClientToScreen(window->window, &p);
            ::ScreenToClient(control, &p);
        }
        // A box that comes out without width, or no box at all, leaves the whole client area as
        // the rectangle.
        if (corners[0].x < corners[1].x) {
            r.left = std::clamp<LONG>(corners[0].x, r.left, r.right);
            r.right = std::clamp<LONG>(corners[1].x, r.left, r.right);
            r.top = std::clamp<LONG>(corners[0].y, r.top, r.bottom);
        }
    }
    HDC dc = ::GetDC(control);
    if (dc != nullptr) {
        // The inset is measured with the edit font, which has to be in the DC for it; the old font
        // goes back before the DC is released.
        HGDIOBJ old = SelectObject(dc, g_box.font);
        InsetByHalfAverageChar(&r, dc);
        SelectObject(dc, old);
        ::ReleaseDC(control, dc);
    }
    ::SendMessage(control, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
}

void SwapInAccelerators()
{
    auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    // A second swap would save the edit table as the one to go back to.
    if (frame == nullptr || g_box.acceleratorsSwapped)
        return;
    g_box.frame = frame;
    g_box.savedAccelerators = frame->m_hAccelTable;
    g_box.editAccelerators = ::LoadAccelerators(AfxGetResourceHandle(), kEditAccelerators);
    frame->m_hAccelTable = g_box.editAccelerators;
    g_box.acceleratorsSwapped = true;
}

void RestoreAccelerators()
{
    if (!g_box.acceleratorsSwapped)
        return;
    // The main window is compared before the frame is touched, as the frame may be gone by now. A
    // table that someone else has set in the meantime stays in place.
    if (g_box.frame != nullptr && AfxGetMainWnd() == g_box.frame &&
        g_box.frame->m_hAccelTable == g_box.editAccelerators)
        g_box.frame->m_hAccelTable = g_box.savedAccelerators;
    if (g_box.editAccelerators != nullptr)
        ::DestroyAcceleratorTable(g_box.editAccelerators);
    g_box.editAccelerators = nullptr;
    g_box.savedAccelerators = nullptr;
    g_box.frame = nullptr;
    g_box.acceleratorsSwapped = false;
}

// Made once and kept: the brush answered to WM_CTLCOLOREDIT is not freed by the system, and a new
// one for each message would pile up.
HBRUSH WhiteBrush()
{
    static HBRUSH brush = CreateSolidBrush(RGB(255, 255, 255));
    return brush;
}

// The edit control of the box. It writes to a style it does not own, which the three controls of a
// box share, and counts its running key handlers so that it is not deleted under one.
class TextEditControl : public CEdit {
public:
    TextEditControl(ImageWindowRecord* window, TextStyle* style) : style_(style), window_(window)
    {
        // StoreTextInStyle takes the text only while this is set; Escape clears it to drop the
        // edit.
        style_->editing.Set(1);
        SetTextColor(RGB(style_->textColor[0], style_->textColor[1], style_->textColor[2]));
        charMessage_ = ::RegisterWindowMessage(kCharMessageName);
    }

    void SetTextColor(COLORREF color) { color_ = color; }
    bool InHandler() const { return inHandler_ != 0; }

    // Reads the typed text into the style: 1 when the style was being
    // edited and the control has a line.
    int StoreTextInStyle()
    {
        if (style_->editing.Get() == 0 || m_hWnd == nullptr || GetLineCount() < 1)
            return 0;
        // With EM_FMTLINES on, the control returns each wrapped line end as CR CR LF, so the
        // stored text keeps the line breaks seen on screen.
        SendMessage(EM_FMTLINES, TRUE);
        std::string stored = ToStoredBytes(ReadText());
        if (stored.size() > static_cast<size_t>(kTextStyleMaxText)) {
            // With its soft breaks the text passes the record: it is kept
            // without them rather than lose its end.
            SendMessage(EM_FMTLINES, FALSE);
            stored = ToStoredBytes(ReadText());
            SendMessage(EM_FMTLINES, TRUE);
        }
        if (stored.size() > static_cast<size_t>(kTextStyleMaxText))
            stored.resize(kTextStyleMaxText);
        style_->SetText(stored.c_str());
        style_->lineCount.Set(GetLineCount());
        if (stored.empty()) {
            // An empty edit control still reports one line, so the count is corrected here and the
            // rectangle emptied.
            style_->lineCount.Set(0);
            style_->SetRect(ShortRect());
        }
        return 1;
    }

    void LoadTextFromStyle()
    {
        if (style_->IsEmpty() != 0 || m_hWnd == nullptr)
            return;
        // Soft breaks and lone carriage returns are not text of the control.
        std::string text;
        const char* t = style_->GetText();
        for (size_t i = 0; t[i] != '\0'; ++i) {
            // All three bytes of a soft break are skipped. The text ab CR CR LF cd CR LF ef loads
            // as abcd CR LF ef: the wrap is left to form anew, the typed line break stays.
            if (t[i] == '\r' && t[i + 1] == '\r' && t[i + 2] == '\n') {
                i += 2;
                continue;
            }
            if (t[i] == '\r' && t[i + 1] != '\n')
                continue;
            text += t[i];
        }
        ::SetWindowText(m_hWnd, TextForDrawing(text.c_str()).c_str());
        SetSel(0, -1);
        SendMessage(EM_SCROLLCARET);
    }

    BOOL PreTranslateMessage(MSG* msg) override
    {
        // Keys go to the control, never to the frames' shortcuts, except
        // those of the table the main frame holds while the box is open.
        if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST)
            return FALSE;
        // Ctrl+F4 and Ctrl+F6 are the document windows' own keys, no
        // shortcuts of a table: they go on to the frames, which close the
        // picture or go to the next one.
        if (msg->message == WM_KEYDOWN && (msg->wParam == VK_F4 || msg->wParam == VK_F6) &&
            ::GetKeyState(VK_CONTROL) < 0 && ::GetKeyState(VK_MENU) >= 0)
            return FALSE;
        if (g_box.frame != nullptr && g_box.frame->m_hAccelTable != nullptr &&
            ::TranslateAccelerator(g_box.frame->m_hWnd, g_box.frame->m_hAccelTable, msg))
            return TRUE;
        ::TranslateMessage(msg);
        ::DispatchMessage(msg);
        // The message has been dispatched here, and TRUE keeps the framework from dispatching it a
        // second time.
        return TRUE;
    }

    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (msg != WM_CTLCOLOREDIT)
            return CEdit::OnChildNotify(msg, wParam, lParam, result);
        HDC dc = reinterpret_cast<HDC>(wParam);
        RealizeViewPalette(window_);
        ::SetTextColor(dc, PALETTERGB(GetRValue(color_), GetGValue(color_), GetBValue(color_)));
        ::SetBkColor(dc, PALETTERGB(255, 255, 255));
        if (result != nullptr)
            *result = reinterpret_cast<LRESULT>(WhiteBrush());
        return TRUE;
    }

protected:
    void OnChar(UINT ch, UINT repeat, UINT flags) override
    {
        // HandleChar can close the box on Escape. The count keeps ReleaseRetiredControls from
        // deleting this object before the decrement below has run.
        ++inHandler_;
        HandleChar(ch, repeat, flags);
        --inHandler_;
    }

private:
    void HandleChar(UINT ch, UINT repeat, UINT flags)
    {
        if (g_box.parent != nullptr && g_box.parent->m_hWnd != nullptr)
            ::SendMessage(g_box.parent->m_hWnd, charMessage_, ch, 0);
        // Escape abandons the edit. With editing cleared, StoreTextInStyle answers 0 and
        // CloseEditBox stores nothing. The commit also destroys this control's window, hence the
        // return straight after it.
        if (ch == kEscape) {
            SetSel(0, -1);
            SendMessage(EM_SCROLLCARET);
            SendMessage(WM_CLEAR);
            style_->editing.Set(0);
            textlayer::CommitTextEdit(window_);
            return;
        }
        CEdit::OnChar(ch, repeat, flags);
        Grow();
    }

    std::string ReadText() const
    {
        const int length = ::GetWindowTextLength(m_hWnd);
        std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
        const int got = ::GetWindowText(m_hWnd, text.data(), static_cast<int>(text.size()));
        text.resize(static_cast<size_t>(std::max(got, 0)));
        return text;
    }

    // A line typed past the bottom grows the box and the control by one
    // line, while the window has room below.
    void Grow()
    {
        if (m_hWnd == nullptr || window_ == nullptr)
            return;
        const int32_t h = style_->metrics.height.Get() + style_->metrics.externalLeading.Get();
        const int32_t n = ZoomNumerator(window_), d = ZoomDenominator(window_);
        // The line height in window pixels, rounded up: 15 image pixels at 1:2 give (15 + 1) / 2 =
        // 8.
        const int32_t hw = (n * h + d - 1) / d;
        if (h <= 0 || hw <= 0)
            return;
        RECT format{};
        SendMessage(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
        const int lines = GetLineCount();
        // Growth starts when the lines fill the rectangle. With lines of 16 in a height of 40, two
        // take 32 and fit, a third makes 48 and adds one line. Each character adds one line at
        // most, so several lines pasted at once are made up for over the next keys.
        if (lines * hw < format.bottom - format.top)
            return;
        RECT control{};
        GetWindowRect(&control);
        RECT parentClient{};
        HWND parent = ::GetParent(m_hWnd);
        ::GetClientRect(parent, &parentClient);
        POINT bottom{0, parentClient.bottom};
        ::ClientToScreen(parent, &bottom);
        if (bottom.y < control.bottom + hw)
            return;
        ShortRect box = style_->box.Get();
        // The box is kept in image pixels and grows by h, the control by hw; they must grow
        // together, or the text would be drawn in a smaller box than it was typed in.
        box.bottom = static_cast<int16_t>(box.bottom + h);
        style_->box.Set(box);
        SetWindowPos(nullptr, 0, 0, control.right - control.left, control.bottom - control.top + hw,
                     SWP_NOZORDER | SWP_NOMOVE);
        SetFormatRect(m_hWnd);
    }

    TextStyle* style_;
    ImageWindowRecord* window_;
    UINT charMessage_ = 0;
    COLORREF color_ = 0;
    int inHandler_ = 0;
};

// Controls whose windows are gone, kept until no handler of theirs runs.
std::vector<TextEditControl*> g_retired;

void ReleaseRetiredControls()
{
    std::erase_if(g_retired, [](TextEditControl* c) {
        // A control is freed when its window is gone and no handler of it is on the stack; others
        // stay listed for a later call.
        if (c->m_hWnd != nullptr || c->InHandler())
            return false;
        delete c;
        return true;
    });
}

// Alignment 2 is centre and 3 is right; every other value falls to left. The indexes match kAlign
// in CreateEditBox.
int IndexForAlignment(int alignment) { return alignment == 2 ? 1 : (alignment == 3 ? 2 : 0); }

void DeleteEditFont()
{
    if (g_box.font != nullptr)
        DeleteObject(g_box.font);
    g_box.font = nullptr;
}

// Window pixels to image pixels: left and top truncating, right and bottom up.
ShortRect ToImageRect(const ImageWindowRecord* window, const ShortRect& r)
{
    // The scroll offset is added in window pixels, before the zoom is undone. At 2:1 with an
    // offset of 10, left 5 gives 15 / 2 = 7 and right 9 gives (19 + 1) / 2 = 10, so partly covered
    // pixels are included.
    const int32_t n = ZoomNumerator(window), d = ZoomDenominator(window);
    const int32_t sx = window->visible.left, sy = window->visible.top;
    return ShortRect(static_cast<int16_t>((r.left + sx) * d / n), static_cast<int16_t>((r.top + sy) * d / n),
                     static_cast<int16_t>(((r.right + sx) * d + n - 1) / n),
                     static_cast<int16_t>(((r.bottom + sy) * d + n - 1) / n));
}

} // namespace

int IsTextEditOpen(const ImageWindowRecord*) { return g_box.open; }

int IsCommitRunning() { return g_box.guard; }

ImageWindowRecord* TextEditWindow() { return g_box.open != 0 ? g_box.window : nullptr; }

void CommitTextEditOfImage(const ImageDescriptorRecord* image)
{
    if (ImageWindowRecord* typing = TextEditWindow(); typing != nullptr && image != nullptr && typing->image == image)
        CommitTextEdit(typing);
}

void SetEditCommitFlag(int existing) { g_box.commitExisting = existing != 0 ? 1 : 0; }

HWND ActiveEditControl() { return g_box.active != nullptr ? g_box.active->m_hWnd : nullptr; }

HFONT EditBoxFont() { return g_box.font; }

// The open flag is set only after the box exists, so a failed creation leaves nothing for
// CommitTextEdit to close.
void BeginTextEdit(ImageWindowRecord* window, const ShortRect& windowRect, const ShortRect& imageRect,
                   const TextStyle* object)
{
    textlayer::CommitTextEdit(window);
    g_box.open = CreateEditBox(window, windowRect, imageRect, object) != 0 ? 1 : 0;
}

int CommitTextEdit(ImageWindowRecord* window)
{
    if (g_box.guard != 0)
        return 0;
    g_box.guard = 1;
    if (g_box.open != 0) {
        // Cleared before closing, so code called during the close already sees the box as shut.
        g_box.open = 0;
        // Handles hidden for the edit come back with the repaint that
        // closing the box makes, also when no press ended the edit.
        textlayer::EndHandleSuppression();
        // The text belongs to the picture it was typed on, whichever
        // window asks for the commit.
        ImageWindowRecord* own = g_box.window != nullptr ? g_box.window : window;
        g_box.window = nullptr;
        CloseEditBox(own, g_box.commitExisting, 0);
    }
    g_box.guard = 0;
    return 0;
}

// Lets the control find the character itself by posting it a left button press at the point. The
// press is handled after the current message. Its position is packed with y in the high word: (12,
// 5) becomes 0x0005000C.
void PlaceEditCaret(ImageWindowRecord* window, POINT point)
{
    HWND control = ActiveEditControl();
    if (control == nullptr || window == nullptr || window->window == nullptr)
        return;
    // From the image window's client area to the control's.
    ::ClientToScreen(window->window, &point);
    ::ScreenToClient(control, &point);
    ::PostMessage(control, WM_LBUTTONDOWN, MK_LBUTTON,
                  static_cast<LPARAM>((point.x & 0xFFFF) | ((point.y & 0xFFFF) << 16)));
}

void PrepareTextEntry(ImageWindowRecord* window, ShortPoint point, ShortPoint, int16_t mode)
{
    if (window == nullptr || window->image == nullptr)
        return;
    if (textlayer::CanAddTextObject(window->image) == 0) {
        ReportErrorCode(kStatusNoRoomForText, kStatusNoRoomForText);
        return;
    }
    g_box.mode = mode;
    const ImagePlaneDescriptor& plane = window->image->planes[0];
    if (point.x < plane.width && point.y < plane.height) {
        g_box.entryPoint = point;
        g_box.entryWindow = window;
        // The first entry of the program run gives the shared style its default font; later
        // entries do not reset it.
        if (!g_box.firstUseDone) {
            DefaultTextStyle().SetDefaultFont();
            g_box.firstUseDone = true;
        }
        g_box.outlineState = ShowSelectionOutline(window->image, 0);
    }
}

int CreateEditBox(ImageWindowRecord* window, const ShortRect& windowRect, const ShortRect& imageRect,
                  const TextStyle* object)
{
    if (window == nullptr || window->image == nullptr || window->window == nullptr)
        return 0;
    // The style shared with the controls and SetFormatRect. An existing object is copied into it,
    // so the object itself is untouched while the user types.
    TextStyle& style = DefaultTextStyle();
    if (object != nullptr) {
        style = *object;
    } else {
        if (textlayer::CanAddTextObject(window->image) == 0) {
            ReportErrorCode(kStatusNoRoomForText, kStatusNoRoomForText);
            return 0;
        }
        const BYTE* fore = GetForegroundColor();
        if (fore != nullptr)
            std::memcpy(style.textColor, fore, 4);
        style.SetText("");
        PrepareTextEntry(window, ShortPoint(windowRect.left, windowRect.top),
                         ShortPoint(imageRect.left, imageRect.top), kTextEntryMode);
        style.box.Set(ToImageRect(window, windowRect));
    }
    g_box.parent = CWnd::FromHandle(window->window);
    for (TextEditControl*& control : g_box.controls) {
        control = new (std::nothrow) TextEditControl(window, &style);
        if (control == nullptr) {
            DestroyEditBoxes();
            return 0;
        }
    }
    g_box.parent->ModifyStyle(0, WS_CLIPCHILDREN);
    ShortRect r = windowRect;
    r.Inflate(2, 2);
    const RECT place{r.left, r.top, r.right, r.bottom};
    static constexpr DWORD kAlign[3] = {ES_LEFT, ES_CENTER, ES_RIGHT};
    for (int i = 0; i < 3; ++i) {
        if (!g_box.controls[i]->Create(kEditStyle | kAlign[i], place, g_box.parent, kTextEditControlId)) {
            DestroyEditBoxes();
            return 0;
        }
    }
    g_box.active = g_box.controls[IndexForAlignment(style.alignment.Get())];
    g_box.window = window;
    style.referenceHeight.Set(window->image->height);
    DeleteEditFont();
    g_box.font = MakeEditFont(window, style);
    TextEditControl* active = g_box.active;
    // The font comes before the text and the formatting rectangle: wrapping and inset both depend
    // on it.
    active->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(g_box.font), TRUE);
    active->LimitText(kTextLimit);
    active->ShowWindow(SW_SHOW);
    active->SetFocus();
    active->SendMessage(EM_FMTLINES, TRUE);
    active->LoadTextFromStyle();
    SwapInAccelerators();
    SetFormatRect(active->m_hWnd);
    return 1;
}

// Reads the text, measures the font and passes the style on. A nonzero existing updates the
// selected text, 0 stores a new one.
int CloseEditBox(ImageWindowRecord* window, int existing, int)
{
    g_box.mode = kTextEntryMode;
    if (g_box.active == nullptr)
        return 0;
    RestoreAccelerators();
    TextStyle& style = DefaultTextStyle();
    ImageDescriptorRecord* image = window != nullptr ? window->image : nullptr;
    // The text must be read while the control still has its window. A 0 means there is nothing to
    // store, so only the box and the outline are put right.
    if (g_box.active->StoreTextInStyle() == 0) {
        DeleteEditFont();
        DestroyEditBoxes();
        if (image != nullptr)
            ShowSelectionOutline(image, g_box.outlineState);
        return 0;
    }
    DestroyEditBoxes();
    DeleteEditFont();
    if (existing == 0 && image != nullptr)
        style.referenceHeight.Set(image->height);
    style.logFont.weight.Set(style.bold.Get() != 0 ? FW_BOLD : FW_NORMAL);
    style.logFont.italic = style.italic.Get() != 0 ? 255 : 0;
    style.logFont.underline = style.underline.Get() != 0 ? 255 : 0;
    style.logFont.strikeOut = style.strikeOut.Get() != 0 ? 255 : 0;
    // The unzoomed font, not the edit font: the metrics kept in the style are in image pixels
    // whatever the zoom of the window.
    const LOGFONT logFont = style.logFont.ToLogFont();
    HFONT font = CreateFontIndirect(&logFont);
    if (font != nullptr) {
        if (HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr)) {
            HGDIOBJ old = SelectObject(screen, font);
            TEXTMETRIC tm{};
            if (GetTextMetrics(screen, &tm)) {
                style.metrics.FromTextMetric(tm);
                style.lineHeight.Set(tm.tmHeight + tm.tmExternalLeading);
                style.maxCharWidth.Set(tm.tmMaxCharWidth);
                style.avgCharWidth.Set(tm.tmAveCharWidth);
                // The Windows flag is inverted: TMPF_FIXED_PITCH set means a variable pitch font.
                style.fixedPitch.Set((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0 ? 1 : 0);
            }
            SelectObject(screen, old);
            DeleteDC(screen);
        }
        if (existing != 0)
            UpdateSelectedText(window, &style);
        else
            StoreEditedText(window, &style);
        DeleteObject(font);
    }
    style.fontHandle.Set(0);
    if (image != nullptr)
        ShowSelectionOutline(image, g_box.outlineState);
    return 0;
}

void ReleaseClosedEditBoxes() { ReleaseRetiredControls(); }

void DestroyEditBoxes()
{
    // The objects are deleted at the next opening: Escape closes the box
    // from inside a control's own character handler.
    ReleaseRetiredControls();
    // The controls go into g_retired after the release above, so the ones closed now live on at
    // least until the next call.
    for (TextEditControl*& control : g_box.controls) {
        if (control != nullptr) {
            if (control->m_hWnd != nullptr)
                control->DestroyWindow();
            g_retired.push_back(control);
        }
        control = nullptr;
    }
    g_box.active = nullptr;
}

void SetEditBoxFont(ImageWindowRecord* window, const TextStyle* style, int redraw)
{
    if (g_box.open == 0 || style == nullptr || g_box.active == nullptr || window == nullptr)
        return;
    if (window->image != nullptr)
        const_cast<TextStyle*>(style)->referenceHeight.Set(window->image->height);
    DeleteEditFont();
    g_box.font = MakeEditFont(window, *style);
    TextEditControl* active = g_box.active;
    int start = 0, end = 0;
    // The selection is read before the font change and set again after it, so the caret stays
    // where the user left it.
    active->GetSel(start, end);
    active->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(g_box.font), TRUE);
    active->SetSel(start, end);
    active->SendMessage(EM_SCROLLCARET);
    active->SetFocus();
    SetFormatRect(active->m_hWnd);
    if (redraw != 0)
        active->Invalidate();
}

// Moves the edit to the control with the wanted alignment, carrying over place, text, selection,
// colour and font. With the alignment unchanged both pointers are the same control, and copying
// and hiding are skipped.
void SetEditBoxAlignment(ImageWindowRecord* window, const TextStyle* style, int redraw)
{
    if (g_box.open == 0 || style == nullptr || g_box.active == nullptr)
        return;
    TextEditControl* previous = g_box.active;
    TextEditControl* next = g_box.controls[IndexForAlignment(style->alignment.Get())];
    if (next == nullptr || next->m_hWnd == nullptr)
        return;
    // Switched early, because SetEditBoxTextColor and SetEditBoxFont below act on the active
    // control.
    g_box.active = next;
    RECT place{};
    previous->GetWindowRect(&place);
    g_box.parent->ScreenToClient(&place);
    next->SetWindowPos(nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                       SWP_NOZORDER | SWP_NOREDRAW);
    next->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(g_box.font), FALSE);
    SetFormatRect(next->m_hWnd);
    next->SendMessage(EM_FMTLINES, TRUE);
    next->LimitText(kTextLimit);
    int start = 0, end = 0;
    previous->GetSel(start, end);
    if (next != previous) {
        std::string text(kTextLimit + 1, '\0');
        const int got = ::GetWindowText(previous->m_hWnd, text.data(), static_cast<int>(text.size()));
        text.resize(static_cast<size_t>(std::max(got, 0)));
        ::SetWindowText(next->m_hWnd, text.c_str());
    }
    SetEditBoxTextColor(window, style, redraw);
    SetEditBoxFont(window, style, redraw);
    next->SetSel(start, end);
    next->SendMessage(EM_SCROLLCARET);
    next->ShowWindow(SW_SHOW);
    // The new control has the focus before the old one is hidden, so the keyboard is not left with
    // a hidden window.
    next->SetFocus();
    if (next != previous)
        previous->ShowWindow(SW_HIDE);
}

void SetEditBoxTextColor(ImageWindowRecord*, const TextStyle* style, int redraw)
{
    if (g_box.open == 0 || style == nullptr || g_box.active == nullptr)
        return;
    g_box.active->SetTextColor(RGB(style->textColor[0], style->textColor[1], style->textColor[2]));
    if (redraw != 0)
        g_box.active->Invalidate();
}

} // namespace textlayer
