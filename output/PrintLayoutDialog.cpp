/*
 * Lets the user arrange a picture, a caption and a date on a drawn page with the mouse.
 * RunPrintLayoutDialog sets a copy of the kept arrangement aside and runs the dialog; the handlers
 * then edit g_layout directly, so PaintPage shows a drag or a ticked box at the next repaint. The
 * two texts are the exception, as they are fetched from their fields only on OK. Cancel, or a
 * dialog that could not run, copies the saved arrangement back.
 */
#include "output/PrintLayoutDialog.h"

#include "imaging/image/ImageDescriptor.h"
#include "platform/win/Dialogs.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/DrawingWrappers.h"
#include "services/EngineServices.h"
#include "services/Status.h"

#include <algorithm>

namespace {

// The page rectangle is 272 by 448 pixels, so at this scale it stands for 8.5 by 14 inches.
constexpr int kPreviewPixelsPerInch = 32;
constexpr int kCaptionWidth = 64, kCaptionHeight = 32, kCaptionGap = 40;
constexpr int kDateWidth = 96, kDateHeight = 16, kDateGap = 24;
constexpr UINT kStringSampleCaption = 21061;
constexpr UINT kStringSampleDate = 21062;

// Clamps before narrowing, so a coordinate past the 16-bit range stops at the limit and does not
// wrap: 40000 becomes 32767.
int16_t S16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

PrintLayoutArrangement g_layout;

struct LayoutDialog {
    WindowRef ref = kNoWindowRef;
    ImageDescriptorRecord* image = nullptr;
    PrintLayoutArrangement saved;
    // Points into g_layout at the box being moved; null while no drag is on.
    ShortRect* dragged = nullptr;
    ShortPoint last;
};
LayoutDialog g_dialog;

ShortRect Box(int left, int top, int width, int height)
{
    return ShortRect(S16(left), S16(top), S16(left + width), S16(top + height));
}

void PlaceTexts(PrintLayoutArrangement* layout)
{
    const ShortRect& i = layout->image;
    // Both texts are centred on the picture. For a picture at (40, 168, 280, 327) the centre is
    // 160, the caption becomes (128, 128, 192, 160) and the date (112, 335, 208, 351): 8 pixels
    // clear of the picture on either side.
    const int centre = (i.left + i.right) / 2;
    layout->caption = Box(centre - kCaptionWidth / 2, i.top - kCaptionGap, kCaptionWidth, kCaptionHeight);
    layout->date = Box(centre - kDateWidth / 2, i.bottom + kDateGap - kDateHeight, kDateWidth, kDateHeight);
}

void Redraw()
{
    HWND dialog = GetDialogWindow(g_dialog.ref);
    if (dialog == nullptr)
        return;
    const RECT page{kPrintLayoutPageRect.left - 16, kPrintLayoutPageRect.top - 16, kPrintLayoutPageRect.right + 16,
                    kPrintLayoutPageRect.bottom + 16};
    // The background is not erased here because PaintPage fills the area with the face colour
    // itself.
    InvalidateRect(dialog, &page, FALSE);
}

void PaintPage(ShortRect rect)
{
    const WindowRef ref = g_dialog.ref;
    BeginDialogDrawing(ref);
    EraseToFaceColor(ref, rect.left, rect.top, rect.right, rect.bottom);
    FillColorRect(ref, ShortRect(kPrintLayoutPageRect.left, kPrintLayoutPageRect.top,
                                 S16(kPrintLayoutPageRect.right - 1), S16(kPrintLayoutPageRect.bottom - 1)),
                  RgbColor{255, 255, 255});
    FrameColorRect(ref, ShortRect(kPrintLayoutPageRect.left, kPrintLayoutPageRect.top,
                                  S16(kPrintLayoutPageRect.right - 1), S16(kPrintLayoutPageRect.bottom - 1)),
                   RgbColor{0, 0, 0}, 1);
    auto box = [ref](const ShortRect& r, const RgbColor& fill) {
        FillColorRect(ref, ShortRect(r.left, r.top, S16(r.right - 1), S16(r.bottom - 1)), fill);
        FrameColorRect(ref, ShortRect(r.left, r.top, S16(r.right - 1), S16(r.bottom - 1)), RgbColor{0, 0, 0}, 1);
    };
    // Painted in the reverse of the order in which BoxAt tests, so where boxes overlap a press
    // takes the one on top.
    box(g_layout.image, RgbColor{128, 128, 128});
    if (g_layout.captionOn)
        box(g_layout.caption, RgbColor{255, 255, 192});
    if (g_layout.dateOn)
        box(g_layout.date, RgbColor{192, 255, 255});
    EndDialogDrawing(ref);
}

// The box under the point: the date first, then the caption, then the
// picture.
ShortRect* BoxAt(ShortPoint point)
{
    if (g_layout.dateOn && g_layout.date.ContainsPoint(point))
        return &g_layout.date;
    if (g_layout.captionOn && g_layout.caption.ContainsPoint(point))
        return &g_layout.caption;
    if (g_layout.image.ContainsPoint(point))
        return &g_layout.image;
    return nullptr;
}

void OnPageDown(uint32_t, ShortPoint point)
{
    // A press outside the boxes stores null, which makes the moves that follow do nothing.
    g_dialog.dragged = BoxAt(point);
    g_dialog.last = point;
}

void OnPageMove(uint32_t, ShortPoint point)
{
    ShortRect* box = g_dialog.dragged;
    if (box == nullptr)
        return;
    const int w = box->right - box->left, h = box->bottom - box->top;
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires, when a box is larger than the page. A date box 96 wide can have its left edge from
    // 24 to 200.
    const ShortRect& page = kPrintLayoutPageRect;
    // Boxes stay on the page.
    const int x = std::clamp(box->left + point.x - g_dialog.last.x, static_cast<int>(page.left),
                             std::max<int>(page.left, page.right - w));
    const int y = std::clamp(box->top + point.y - g_dialog.last.y, static_cast<int>(page.top),
                             std::max<int>(page.top, page.bottom - h));
    // Updated even when the box is held at the page edge, so the box follows at once when the
    // pointer turns back.
    g_dialog.last = point;
    if (x == box->left && y == box->top)
        return;
    *box = Box(x, y, w, h);
    Redraw();
}

void OnPageUp(uint32_t, ShortPoint point)
{
    // Takes in the release point before the drag ends, in case no move was reported there.
    OnPageMove(0, point);
    g_dialog.dragged = nullptr;
}

void EnableTexts()
{
    EnableDialogItem(g_dialog.ref, kPrintLayoutCaptionText, g_layout.captionOn);
    EnableDialogItem(g_dialog.ref, kPrintLayoutDateText, g_layout.dateOn);
}

int32_t Checked(int16_t id)
{
    // An item without a value counts as not ticked.
    const auto* state = static_cast<const int32_t*>(GetDialogItemValue(g_dialog.ref, id));
    return state != nullptr && *state != 0 ? 1 : 0;
}

void OnCaptionBox()
{
    g_layout.captionOn = Checked(kPrintLayoutCaptionBox);
    EnableTexts();
    Redraw();
}

void OnDateBox()
{
    g_layout.dateOn = Checked(kPrintLayoutDateBox);
    EnableTexts();
    Redraw();
}

// Needs no redraw: the preview does not show this setting.
void OnFrameBox() { g_layout.framed = Checked(kPrintLayoutFrameBox); }

void OnArrange()
{
    // Resets the three boxes only; the texts and the ticked boxes stay as the user left them.
    DefaultPrintLayout(*g_dialog.image, &g_layout);
    Redraw();
}

std::string ReadText(int16_t id)
{
    const auto* text = static_cast<const char*>(GetDialogItemValue(g_dialog.ref, id));
    return text != nullptr ? std::string(text) : std::string();
}

void OnLayoutOk()
{
    // The boxes and ticks are already in g_layout; the texts have to be read before the dialog
    // closes.
    g_layout.captionText = ReadText(kPrintLayoutCaptionText);
    g_layout.dateText = ReadText(kPrintLayoutDateText);
    CloseDialogRecord(g_dialog.ref);
}

void OnLayoutCancel()
{
    g_layout = g_dialog.saved;
    CloseDialogRecord(g_dialog.ref);
}

void BindLayoutItems()
{
    const WindowRef ref = g_dialog.ref;
    BindPushButton(ref, IDOK, OnLayoutOk);
    BindPushButton(ref, IDCANCEL, OnLayoutCancel);
    BindPushButton(ref, kPrintLayoutArrange, OnArrange);
    BindCheckBox(ref, kPrintLayoutCaptionBox, g_layout.captionOn, OnCaptionBox);
    BindCheckBox(ref, kPrintLayoutDateBox, g_layout.dateOn, OnDateBox);
    BindCheckBox(ref, kPrintLayoutFrameBox, g_layout.framed, OnFrameBox);
    BindEditText(ref, kPrintLayoutCaptionText, g_layout.captionText.c_str(), nullptr);
    BindEditText(ref, kPrintLayoutDateText, g_layout.dateText.c_str(), nullptr);
    BindUserItem(ref, kPrintLayoutPage, nullptr, PaintPage, OnPageUp, OnPageDown, nullptr, OnPageMove);
    BindUserItem(ref, kPrintLayoutInfo, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // PaintPage draws the page, so its placeholder control is hidden to keep it from covering the
    // drawing. The other item has no handlers and shows nothing.
    for (int16_t id : {kPrintLayoutPage, kPrintLayoutInfo})
        ShowWindow(GetDlgItem(GetDialogWindow(ref), id), SW_HIDE);
    EnableTexts();
}

} // namespace

// Sizes the picture from its resolution, taking 72 where none is given. 3000 by 2000 pixels at 300
// make 320 by 213; seven eighths is still 280 wide, over the page's 272, so six eighths is taken:
// 240 by 159, placed at (40, 168).
void DefaultPrintLayout(const ImageDescriptorRecord& image, PrintLayoutArrangement* layout)
{
    const ShortRect& page = kPrintLayoutPageRect;
    const int pageW = page.right - page.left, pageH = page.bottom - page.top;
    const int dpiX = image.xResolution != 0 ? image.xResolution : 72;
    const int dpiY = image.yResolution != 0 ? image.yResolution : 72;
    const int64_t fullW = static_cast<int64_t>(std::max<int>(image.width, 1)) * kPreviewPixelsPerInch / dpiX;
    const int64_t fullH = static_cast<int64_t>(std::max<int>(image.height, 1)) * kPreviewPixelsPerInch / dpiY;
    int eighths = 8;
    while (eighths > 1 && (fullW * eighths / 8 > pageW || fullH * eighths / 8 > pageH))
        --eighths;
    // A picture still too large at one eighth is cut to the page size on each axis by itself, so
    // its proportions may change. The lower limit keeps a tiny one at least a pixel wide and high.
    const int w = static_cast<int>(std::clamp<int64_t>(fullW * eighths / 8, 1, pageW));
    const int h = static_cast<int>(std::clamp<int64_t>(fullH * eighths / 8, 1, pageH));
    layout->image = Box(page.left + (pageW - w) / 2, page.top + (pageH - h) / 2, w, h);
    PlaceTexts(layout);
    layout->arranged = true;
}

int RunPrintLayoutDialog(ImageDescriptorRecord* image)
{
    if (image == nullptr)
        return 0;
    // Only the first run arranges the page; later runs start from the kept arrangement, even for
    // another picture.
    if (!g_layout.arranged) {
        DefaultPrintLayout(*image, &g_layout);
        g_layout.captionText = LoadResourceText(kStringSampleCaption);
        g_layout.dateText = LoadResourceText(kStringSampleDate);
    }
    g_dialog = LayoutDialog{};
    g_dialog.image = image;
    // Saved after the default is made, so cancelling the first run leaves the default arrangement
    // and not an empty one.
    g_dialog.saved = g_layout;
    const int result = RunKitDialog(&g_dialog.ref, kPrintLayoutTemplate, BindLayoutItems);
    // Neither OK nor Cancel ran in this case, so the arrangement is put back here.
    if (result == kStatusDialogFailed)
        g_layout = g_dialog.saved;
    // Drops the pointer to the caller's picture, which need not outlive the call.
    g_dialog = LayoutDialog{};
    return result;
}

const PrintLayoutArrangement& GetPrintLayoutArrangement() { return g_layout; }

// With arranged false again, the next run makes the default layout and reloads the sample texts.
void vl::output::ForgetPrintLayout() { g_layout = PrintLayoutArrangement{}; }
