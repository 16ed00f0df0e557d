// Choose Font: the faces of the layer's font enumeration, four styles, a
// size list (any size may be typed), the effects (strikeout, underline and
// a colour) and a sample drawn in the chosen font. A caller's template
// replaces the dialog; the hook sees the dialog's messages first.
#include "platform/win/gdi/Gdi.h"
#include "platform/win/commdlg/CommonDialogCore.h"
#include "platform/win/gdi/GdiFont.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace vl::platform::commdlg {

namespace {

constexpr const char* kStateProp = "VlFontDialog";
constexpr int kScreenDpi = 96;

// A copy of what the enumeration reports, since the LOGFONT passed to CollectFace need not outlive
// that call.
struct Face {
    std::string name;
    BYTE pitchAndFamily = 0;
    DWORD type = 0; // the font type the enumeration reported
};

struct NamedColor {
    const char* name;
    COLORREF color;
};
constexpr NamedColor kColors[] = {
    {"Black", RGB(0, 0, 0)},        {"Maroon", RGB(128, 0, 0)},     {"Green", RGB(0, 128, 0)},
    {"Olive", RGB(128, 128, 0)},    {"Navy", RGB(0, 0, 128)},       {"Purple", RGB(128, 0, 128)},
    {"Teal", RGB(0, 128, 128)},     {"Gray", RGB(128, 128, 128)},   {"Silver", RGB(192, 192, 192)},
    {"Red", RGB(255, 0, 0)},        {"Lime", RGB(0, 255, 0)},       {"Yellow", RGB(255, 255, 0)},
    {"Blue", RGB(0, 0, 255)},       {"Fuchsia", RGB(255, 0, 255)},  {"Aqua", RGB(0, 255, 255)},
    {"White", RGB(255, 255, 255)},
};
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// Style names in the order of the style box: bit 0 italic, bit 1 bold.
constexpr const char* kStyles[] = {"Regular", "Italic", "Bold", "Bold Italic"};

struct FontDialog {
    CHOOSEFONT* cf = nullptr;
    HWND dialog = nullptr;
    // In the order of the face box: FaceName uses the box's selected position as an index here, so
    // neither may be reordered alone.
    std::vector<Face> faces;
    // Owned by the dialog while the sample control draws with it. UpdateSample replaces it and
    // WM_NCDESTROY deletes the last one.
    HFONT sample = nullptr;
    // The colour the sample is painted with and OnOk returns. UpdateSample refreshes it from the
    // colour box.
    COLORREF color = 0;
    bool done = false;
    bool chosen = false;
    UINT help = 0;
};

FontDialog* StateOf(HWND dialog) { return static_cast<FontDialog*>(GetProp(dialog, kStateProp)); }

int CollectFace(const LOGFONT* font, const TEXTMETRIC*, DWORD type, LPARAM data)
{
    auto* faces = reinterpret_cast<std::vector<Face>*>(data);
    faces->push_back({font->lfFaceName, font->lfPitchAndFamily, type});
    // A nonzero answer keeps the enumeration going.
    return 1;
}

std::vector<Face> ListFaces(DWORD flags)
{
    std::vector<Face> all;
    HDC screen = GetDC(nullptr);
    EnumFontFamilies(screen, nullptr, CollectFace, reinterpret_cast<LPARAM>(&all));
    ReleaseDC(nullptr, screen);
    std::vector<Face> out;
    for (const Face& f : all) {
        if (f.name.empty())
            continue;
        // The low two bits hold the pitch and the rest the family, so the family has to be masked
        // off before comparing.
        if ((flags & CF_FIXEDPITCHONLY) && (f.pitchAndFamily & 3) != FIXED_PITCH)
            continue;
        if ((flags & CF_TTONLY) && !(f.type & TRUETYPE_FONTTYPE))
            continue;
        if ((flags & (CF_SCALABLEONLY | CF_TTONLY)) && (f.type & RASTER_FONTTYPE))
            continue;
        // Duplicates are checked after the filters, so a rejected variant of a face does not keep
        // out a later one that passes. The first accepted spelling stays.
        bool seen = std::any_of(out.begin(), out.end(),
                                [&](const Face& o) { return strcasecmp(o.name.c_str(), f.name.c_str()) == 0; });
        if (!seen)
            out.push_back(f);
    }
    std::sort(out.begin(), out.end(),
              [](const Face& a, const Face& b) { return strcasecmp(a.name.c_str(), b.name.c_str()) < 0; });
    return out;
}

// The size typed or chosen, in tenths of a point; 0 when it is no number.
int SizeTenths(HWND dialog)
{
    std::string text = ItemText(dialog, cmb3);
    // With no text in the box, the selected list entry is read instead. An entry too long for the
    // buffer leaves it empty and so counts as no number.
    if (text.empty()) {
        HWND box = GetDlgItem(dialog, cmb3);
        LRESULT at = box != nullptr ? SendMessage(box, CB_GETCURSEL, 0, 0) : CB_ERR;
        if (at >= 0) {
            char buffer[32] = {};
            if (SendMessage(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0) < static_cast<LRESULT>(sizeof buffer))
                SendMessage(box, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(buffer));
            text = buffer;
        }
    }
    if (text.empty() || text.size() > 16)
        return 0;
    char* end = nullptr;
    double points = std::strtod(text.c_str(), &end);
    while (end != nullptr && *end == ' ')
        ++end;
    // The whole text must be a number, apart from spaces at the end: "10.5" passes, "12pt" stops
    // at the p and gives 0. Writing the test as !(points > 0) also catches NaN, and the upper
    // bound catches infinity.
    if (end == nullptr || *end != '\0' || !(points > 0) || points > 3000)
        return 0;
    // Rounds to the nearest tenth, so "10.5" gives 105. A size below 0.05 rounds to 0 and is then
    // treated as no number.
    return static_cast<int>(std::lround(points * 10));
}

int StyleIndex(HWND dialog)
{
    LRESULT at = SendDlgItemMessage(dialog, cmb2, CB_GETCURSEL, 0, 0);
    // No selection, or a box missing from a caller's template, counts as Regular.
    return at >= 0 && at < 4 ? static_cast<int>(at) : 0;
}

// The selected face comes first, then the caller's own face name, then the first face in the list.
// The later two serve when nothing is selected or a caller's template has no face box.
std::string FaceName(FontDialog& s)
{
    HWND box = GetDlgItem(s.dialog, cmb1);
    LRESULT at = box != nullptr ? SendMessage(box, CB_GETCURSEL, 0, 0) : CB_ERR;
    if (at >= 0 && static_cast<size_t>(at) < s.faces.size())
        return s.faces[static_cast<size_t>(at)].name;
    if (s.cf->lpLogFont != nullptr && s.cf->lpLogFont->lfFaceName[0] != '\0')
        return s.cf->lpLogFont->lfFaceName;
    return s.faces.empty() ? std::string() : s.faces.front().name;
}

// The font the controls describe; the size as given.
LOGFONT Described(FontDialog& s, int tenths)
{
    LOGFONT lf{};
    // Tenths of a point to pixels: 720 tenths make an inch, so 120 tenths at 96 dpi give 16. The
    // minus sign asks for character height rather than cell height.
    lf.lfHeight = -MulDiv(tenths, kScreenDpi, 720);
    int style = StyleIndex(s.dialog);
    lf.lfWeight = (style & 2) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (style & 1) ? 1 : 0;
    // Without CF_EFFECTS the check boxes are ignored and both effects come back off, whatever the
    // caller's LOGFONT had.
    if (s.cf->Flags & CF_EFFECTS) {
        lf.lfUnderline = IsDlgButtonChecked(s.dialog, chx2) == BST_CHECKED ? 1 : 0;
        lf.lfStrikeOut = IsDlgButtonChecked(s.dialog, chx1) == BST_CHECKED ? 1 : 0;
    }
    std::string face = FaceName(s);
    // Copies at most LF_FACESIZE - 1 bytes; the last byte stays zero from the initialisation, so a
    // long name is still terminated.
    std::strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    for (const Face& f : s.faces)
        if (f.name == face)
            lf.lfPitchAndFamily = f.pitchAndFamily;
    return lf;
}

// Reads the controls again and gives the sample a new font and colour. It runs after each change
// and once more from OnOk.
void UpdateSample(FontDialog& s)
{
    HWND sample = GetDlgItem(s.dialog, kFontSampleId);
    if (sample == nullptr)
        return;
    int tenths = SizeTenths(s.dialog);
    // While the size box holds no number, the sample is drawn at 10 points.
    if (tenths <= 0)
        tenths = 100;
    // The sample is limited to 72 points. OnOk calls Described again with the full size, so the
    // limit does not reach the caller.
    LOGFONT lf = Described(s, std::min(tenths, 720));
    HFONT font = CreateFontIndirect(&lf);
    // The control gets the new font before the old one is deleted, so that it does not keep a
    // deleted handle.
    SendMessage(sample, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (s.sample != nullptr)
        DeleteObject(s.sample);
    s.sample = font;
    if (HWND colors = GetDlgItem(s.dialog, cmb4)) {
        LRESULT at = SendMessage(colors, CB_GETCURSEL, 0, 0);
        if (at >= 0)
            s.color = static_cast<COLORREF>(SendMessage(colors, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    }
    // WM_SETFONT asked for a redraw before s.color was read, so the control is invalidated again
    // to be painted in the new colour.
    InvalidateRect(sample, nullptr, TRUE);
}

// Points from a LOGFONT height: negative is the character height, positive
// the cell height (the internal leading taken off).
int PointsOf(const LOGFONT& lf)
{
    // The reverse of the step in Described: a height of -16 gives 16 * 72 / 96 = 12 points.
    if (lf.lfHeight < 0)
        return MulDiv(-lf.lfHeight, 72, kScreenDpi);
    // Height 0 asks for a default size, shown here as 10 points.
    if (lf.lfHeight == 0)
        return 10;
    HDC screen = GetDC(nullptr);
    // The internal leading is known only once the font exists, so it is created and measured. With
    // a cell height of 20 and a leading of 4, 16 pixels remain, which is 12 points.
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(screen, font);
    TEXTMETRIC tm{};
    GetTextMetrics(screen, &tm);
    // The old font goes back first, because a font should not be deleted while a device context
    // has it selected.
    SelectObject(screen, old);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    return std::max(1, MulDiv(lf.lfHeight - tm.tmInternalLeading, 72, kScreenDpi));
}

void SelectSize(HWND dialog, int points)
{
    HWND box = GetDlgItem(dialog, cmb3);
    if (box == nullptr)
        return;
    std::string text = std::to_string(points);
    LRESULT at = SendMessage(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    // For a size not in the list, such as 13, at is negative and this clears the selection. The
    // text must be set afterwards, since clearing also empties the edit field.
    SendMessage(box, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    if (at < 0)
        SetWindowText(box, text.c_str());
}

void Initialise(FontDialog& s, HWND dialog)
{
    s.dialog = dialog;
    // Attached before the controls are filled, so that FontProc can find the state for messages
    // they cause.
    SetProp(dialog, kStateProp, &s);
    CHOOSEFONT* cf = s.cf;
    HWND faces = GetDlgItem(dialog, cmb1);
    for (const Face& f : s.faces)
        if (faces != nullptr)
            SendMessage(faces, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.name.c_str()));
    for (const char* style : kStyles)
        SendDlgItemMessage(dialog, cmb2, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(style));
    for (int size : kSizes) {
        if ((cf->Flags & CF_LIMITSIZE) && (size < cf->nSizeMin || size > cf->nSizeMax))
            continue;
        std::string text = std::to_string(size);
        SendDlgItemMessage(dialog, cmb3, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    if (HWND colors = GetDlgItem(dialog, cmb4)) {
        LRESULT chosen = -1;
        for (const NamedColor& c : kColors) {
            LRESULT at = SendMessage(colors, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.name));
            SendMessage(colors, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(c.color));
            // The top byte of a COLORREF is not part of the colour, so it is masked off before
            // comparing.
            if (c.color == (cf->rgbColors & 0xFFFFFF))
                chosen = at;
        }
        // A colour outside the table gets an entry of its own, so that OK without a choice returns
        // it unchanged.
        if (chosen < 0) {
            chosen = SendMessage(colors, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Custom"));
            SendMessage(colors, CB_SETITEMDATA, static_cast<WPARAM>(chosen), static_cast<LPARAM>(cf->rgbColors & 0xFFFFFF));
        }
        SendMessage(colors, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
    }
    s.color = cf->rgbColors & 0xFFFFFF;
    if (!(cf->Flags & CF_EFFECTS))
        for (int id : {grp1, chx1, chx2, stc4, cmb4})
            ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
    // A caller's template places its own help button; ours shows it on request.
    if (!(cf->Flags & CF_SHOWHELP) && !(cf->Flags & CF_ENABLETEMPLATE))
        ShowWindow(GetDlgItem(dialog, pshHelp), SW_HIDE);

    // Without a face of the caller's, the sans face that unknown names get.
    int face = 0;
    // A later match replaces an earlier one, so "Liberation Sans" wins when both are installed.
    // With neither, the first face in the list stays selected.
    for (const char* preferred : {"DejaVu Sans", "Liberation Sans"})
        for (size_t i = 0; i < s.faces.size(); ++i)
            if (strcasecmp(s.faces[i].name.c_str(), preferred) == 0)
                face = static_cast<int>(i);
    int style = 0;
    int points = 10;
    if ((cf->Flags & CF_INITTOLOGFONTSTRUCT) && cf->lpLogFont != nullptr) {
        const LOGFONT& lf = *cf->lpLogFont;
        // A classic name that is not installed shows as the family it is
        // drawn with, so that OK without a choice keeps the look.
        const std::string drawn = gdi::MappedFamily(lf);
        // The caller's own name is tried last and therefore wins over the mapped family when it is
        // installed.
        for (const std::string& name : {drawn, std::string(lf.lfFaceName)})
            for (size_t i = 0; i < s.faces.size(); ++i)
                if (strcasecmp(s.faces[i].name.c_str(), name.c_str()) == 0)
                    face = static_cast<int>(i);
        // Builds the index into kStyles: italic with weight 700 gives 1 | 2 = 3, "Bold Italic".
        // Other weights are reduced to bold or regular, and Described returns just those two.
        style = (lf.lfItalic ? 1 : 0) | (lf.lfWeight >= 600 ? 2 : 0);
        points = PointsOf(lf);
        CheckDlgButton(dialog, chx1, lf.lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, chx2, lf.lfUnderline ? BST_CHECKED : BST_UNCHECKED);
    }
    // A style name from the caller overrides the style taken from the LOGFONT; an unknown name
    // changes nothing.
    if ((cf->Flags & CF_USESTYLE) && cf->lpszStyle != nullptr)
        for (int i = 0; i < 4; ++i)
            if (strcasecmp(cf->lpszStyle, kStyles[i]) == 0)
                style = i;
    if (faces != nullptr)
        SendMessage(faces, CB_SETCURSEL, static_cast<WPARAM>(face), 0);
    SendDlgItemMessage(dialog, cmb2, CB_SETCURSEL, static_cast<WPARAM>(style), 0);
    SelectSize(dialog, points);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the first sample has to be requested here, once the
    // selections it reads are in place.
    UpdateSample(s);
    if (faces != nullptr)
        SetFocus(faces);
}

// Checks everything before writing to the caller's structure. On a problem the structure stays
// untouched and the dialog stays open with the focus on the size box.
void OnOk(FontDialog& s)
{
    CHOOSEFONT* cf = s.cf;
    int tenths = SizeTenths(s.dialog);
    std::string problem;
    if (tenths <= 0)
        problem = "Size must be a number.";
    else if ((cf->Flags & CF_LIMITSIZE) && (tenths < cf->nSizeMin * 10 || tenths > cf->nSizeMax * 10))
        problem = "Size must be between " + std::to_string(cf->nSizeMin) + " and " + std::to_string(cf->nSizeMax) +
                  " points.";
    else if (FaceName(s).empty())
        problem = "There is no font with that name.";
    if (!problem.empty()) {
        Ask(s.dialog, problem, MB_OK | MB_ICONWARNING);
        if (HWND size = GetDlgItem(s.dialog, cmb3))
            SetFocus(size);
        return;
    }
    // Brings s.color up to date with the colour box before it is returned below.
    UpdateSample(s);
    LOGFONT lf = Described(s, tenths);
    if (cf->lpLogFont != nullptr)
        *cf->lpLogFont = lf;
    // Given in tenths of a point: 12 points come back as 120.
    cf->iPointSize = tenths;
    if (cf->Flags & CF_EFFECTS)
        cf->rgbColors = s.color;
    int style = StyleIndex(s.dialog);
    cf->nFontType = static_cast<WORD>(SCREEN_FONTTYPE | ((style & 2) ? BOLD_FONTTYPE : 0) |
                                      ((style & 1) ? ITALIC_FONTTYPE : 0) | (style == 0 ? REGULAR_FONTTYPE : 0));
    // strncpy pads with zeros, so LF_FACESIZE - 1 bytes are written however short the name is. The
    // caller's buffer must be writable and at least that large.
    if ((cf->Flags & CF_USESTYLE) && cf->lpszStyle != nullptr)
        std::strncpy(cf->lpszStyle, kStyles[style], LF_FACESIZE - 1);
    s.chosen = true;
    s.done = true;
}

INT_PTR FontProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        FontDialog& s = *reinterpret_cast<FontDialog*>(lParam);
        Initialise(s, dialog);
        // The hook runs after the controls are filled, so its changes to them are kept. It gets
        // the CHOOSEFONT as lParam, not the dialog's own state, and its answer is not used.
        if ((s.cf->Flags & CF_ENABLEHOOK) && s.cf->lpfnHook != nullptr)
            s.cf->lpfnHook(dialog, WM_INITDIALOG, wParam, reinterpret_cast<LPARAM>(s.cf));
        return FALSE;
    }
    FontDialog* sp = StateOf(dialog);
    if (sp == nullptr)
        return FALSE;
    FontDialog& s = *sp;
    // Handled ahead of the hook, which therefore does not see this message, so the property and
    // the sample font are released whatever the hook would answer.
    if (msg == WM_NCDESTROY) {
        RemoveProp(dialog, kStateProp);
        if (s.sample != nullptr)
            DeleteObject(s.sample);
        s.sample = nullptr;
        return FALSE;
    }
    if ((s.cf->Flags & CF_ENABLEHOOK) && s.cf->lpfnHook != nullptr) {
        // A nonzero answer means the hook dealt with the message, and the dialog's own handling is
        // skipped.
        if (INT_PTR r = static_cast<INT_PTR>(s.cf->lpfnHook(dialog, msg, wParam, lParam)))
            return r;
        // The hook may have destroyed the dialog, and then there are no controls left to work on.
        if (!IsWindow(dialog))
            return TRUE;
    }
    switch (msg) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: OnOk(s); return TRUE;
        case IDCANCEL: s.done = true; return TRUE;
        case pshHelp:
            // Help goes to the owner as the registered message, with the dialog and the
            // CHOOSEFONT. Without an owner the button does nothing.
            if (s.cf->hwndOwner != nullptr)
                SendMessage(s.cf->hwndOwner, s.help, reinterpret_cast<WPARAM>(dialog), reinterpret_cast<LPARAM>(s.cf));
            return TRUE;
        case cmb1:
        case cmb2:
        case cmb3:
        case cmb4:
            // CBN_EDITCHANGE covers a size being typed, CBN_SELCHANGE a choice from a list.
            if (HIWORD(wParam) == CBN_SELCHANGE || HIWORD(wParam) == CBN_EDITCHANGE)
                UpdateSample(s);
            return TRUE;
        case chx1:
        case chx2: UpdateSample(s); return TRUE;
        default: return FALSE;
        }
    case WM_CTLCOLORSTATIC:
        // Each static control asks for its colours through this message, so the labels are left to
        // the default. The returned brush belongs to the system and must not be deleted.
        if (reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, kFontSampleId)) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, s.color);
            SetBkMode(dc, TRANSPARENT);
            return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
        }
        return FALSE;
    default: return FALSE;
    }
}

DialogTemplate FontTemplate()
{
    TemplateBuilder b("Font", 298, 100, DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    b.Static(stc1, "&Font:", 7, 7, 100, 8);
    // No CBS_SORT here or on the style box: FaceName and StyleIndex read a position as an index,
    // so the order of insertion must hold.
    b.Add("COMBOBOX", cmb1, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 7, 17, 100, 100);
    b.Static(stc2, "Font st&yle:", 114, 7, 70, 8);
    b.Add("COMBOBOX", cmb2, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 114, 17, 70, 60);
    b.Static(stc3, "&Size:", 191, 7, 40, 8);
    // CBS_DROPDOWN gives this box an edit field for typed sizes; the other boxes allow a choice
    // from the list only.
    b.Add("COMBOBOX", cmb3, "", CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 191, 17, 40, 100);
    b.Button(chx1, "Stri&keout", BS_AUTOCHECKBOX, 13, 50, 80, 10);
    b.Button(chx2, "&Underline", BS_AUTOCHECKBOX, 13, 62, 80, 10);
    b.Static(stc4, "&Color:", 13, 78, 28, 8);
    b.Add("COMBOBOX", cmb4, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 42, 76, 60, 100);
    b.Add("STATIC", kFontSampleId, "AaBbYyZz", SS_CENTER | SS_NOPREFIX, 120, 50, 105, 38);
    b.Button(IDOK, "OK", BS_DEFPUSHBUTTON, 240, 7, 50, 14);
    b.Button(IDCANCEL, "Cancel", BS_PUSHBUTTON, 240, 24, 50, 14);
    b.Button(pshHelp, "&Help", BS_PUSHBUTTON, 240, 41, 50, 14);
    // The frames come last, below the controls they hold, so that clicks
    // reach those controls.
    b.Add("BUTTON", grp1, "Effects", BS_GROUPBOX, 7, 38, 100, 56);
    b.Add("BUTTON", grp2, "Sample", BS_GROUPBOX, 114, 38, 117, 56);
    return b.Template();
}

} // namespace

} // namespace vl::platform::commdlg

using namespace vl::platform;
using namespace vl::platform::commdlg;

BOOL ChooseFont(CHOOSEFONT* cf)
{
    SetExtendedError(0);
    // Two structure sizes are accepted, the current one and the classic one; any other is refused
    // before further fields are read.
    if (cf == nullptr || (cf->lStructSize != sizeof(CHOOSEFONT) && cf->lStructSize != CHOOSEFONT_CLASSIC_SIZE)) {
        SetExtendedError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    if ((cf->Flags & CF_ENABLEHOOK) && cf->lpfnHook == nullptr) {
        SetExtendedError(CDERR_NOHOOK);
        return FALSE;
    }
    if ((cf->Flags & CF_LIMITSIZE) && cf->nSizeMax < cf->nSizeMin) {
        SetExtendedError(CFERR_MAXLESSTHANMIN);
        return FALSE;
    }
    // Templates passed as a handle are not supported and are reported as a missing template.
    if (cf->Flags & CF_ENABLETEMPLATEHANDLE) {
        SetExtendedError(CDERR_NOTEMPLATE);
        return FALSE;
    }
    FontDialog s;
    s.cf = cf;
    s.help = RegisterWindowMessage(HELPMSGSTRING);
    // Collected before the dialog opens, because Initialise fills the face box from it and an
    // empty list ends the call without a window.
    s.faces = ListFaces(cf->Flags);
    if (s.faces.empty()) {
        SetExtendedError(CFERR_NOFONTS);
        return FALSE;
    }
    DialogTemplate t;
    if (cf->Flags & CF_ENABLETEMPLATE) {
        if (!LoadCallerTemplate(cf->hInstance, cf->lpTemplateName, &t))
            return FALSE;
    } else {
        t = FontTemplate();
    }
    if (!RunCommonDialog(cf->hInstance, t, cf->hwndOwner, FontProc, reinterpret_cast<LPARAM>(&s), &s.done)) {
        // The general failure code is set only when no more exact error was recorded on the way.
        if (CommDlgExtendedError() == 0)
            SetExtendedError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    // Cancel also answers FALSE but sets no error here, so callers tell it from a failure with
    // CommDlgExtendedError.
    return s.chosen ? TRUE : FALSE;
}
