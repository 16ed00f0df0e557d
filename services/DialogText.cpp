/*
 * Draws text and numbers into dialogs and loads the strings they show. Each drawing call borrows
 * the device context of its reference through a scoped holder, erases the background where its
 * flags, mode or target ask for it, then hands the text to DrawText with a translated format.
 * Without a device context a call draws nothing. The string loaders all end in LoadResourceString
 * and differ in how they work out the id and the buffer size.
 */
#include "services/DialogText.h"

#include <cstdio>
#include <cstring>

#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiText.h"
#include "services/DialogItems.h"
#include "services/DrawingWrappers.h"
#include "services/EngineServices.h"
#include "services/Units.h"

namespace {

// The longest resource string the text calls draw.
constexpr int kDrawnStringSize = 256;
// The base unit the fitted texts were laid out for.
constexpr int16_t kDesignBaseUnit = 8;

// Holds the drawing context for one call, so that early returns also release it. It may be empty,
// so test it before drawing.
class TextContext {
public:
    explicit TextContext(WindowRef ref) : ref_(ref), dc_(GetDrawDC(ref)) {}
    ~TextContext()
    {
        if (dc_ != nullptr)
            ReleaseDrawDC(ref_, dc_);
    }
    // A copy would release the same context twice.
    TextContext(const TextContext&) = delete;
    TextContext& operator=(const TextContext&) = delete;
    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    WindowRef ref_;
    HDC dc_;
};

RECT ToRect(const ShortRect& rect) { return RECT{rect.left, rect.top, rect.right, rect.bottom}; }

void Erase(HDC dc, const ShortRect& rect) { EraseRectToFaceColor(dc, rect.left, rect.top, rect.right, rect.bottom); }

// The rectangle is a copy: with kTextMeasureOnly DrawText writes the measured size into it, and
// the caller's rectangle stays as it was.
void Draw(HDC dc, const char* text, RECT rect, uint16_t flags)
{
    ::DrawText(dc, text != nullptr ? text : "", -1, &rect, MakeDrawTextFormat(flags));
}

// Compares record indexes only, so two references to one record match even if they differ
// otherwise.
bool IsOffscreenRecord(WindowRef ref)
{
    const WindowRef offscreen = GetOffscreenDrawingRef();
    return offscreen != kNoWindowRef && WindowRefIndex(ref) == WindowRefIndex(offscreen);
}

} // namespace

UINT MakeDrawTextFormat(uint16_t flags)
{
    UINT format = DT_LEFT;
    // Centring wins over both other alignments. Flags 0x0014 give DT_RIGHT with DT_WORDBREAK,
    // while 0x0006 stays left aligned because DT_LEFT is zero.
    if ((flags & kTextCentred) != 0)
        format |= DT_CENTER;
    else if ((flags & kTextRight) != 0 && (flags & kTextLeft) == 0)
        format |= DT_RIGHT;
    if ((flags & kTextWordWrap) != 0)
        format |= DT_WORDBREAK;
    if ((flags & kTextMeasureOnly) != 0)
        format |= DT_CALCRECT;
    return format;
}

void DrawDialogText(WindowRef ref, const char* text, const ShortRect& rect, uint16_t flags, int16_t mode)
{
    TextContext dc(ref);
    if (!dc)
        return;
    SetBkColor(dc.get(), RGB(192, 192, 192));
    if (mode == kTextModeErase)
        Erase(dc.get(), rect);
    Draw(dc.get(), text, ToRect(rect), flags);
}

void DrawDialogString(WindowRef ref, uint16_t id, const ShortRect& rect, uint16_t flags)
{
    // Starts empty, so an absent string draws no text, though the rectangle is still erased.
    char text[kDrawnStringSize] = "";
    LoadResourceString(id, text, sizeof text);
    TextContext dc(ref);
    if (!dc)
        return;
    if (!IsOffscreenRecord(ref))
        Erase(dc.get(), rect);
    Draw(dc.get(), text, ToRect(rect), flags);
}

void DrawFramedString(WindowRef ref, uint16_t id, const ShortRect& rect, uint16_t flags)
{
    char text[kDrawnStringSize] = "";
    LoadResourceString(id, text, sizeof text);
    TextContext dc(ref);
    if (!dc)
        return;
    RECT frame = ToRect(rect);
    FrameRect(dc.get(), &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // Moved only after the frame is drawn: a frame at (20, 30, 120, 50) puts its text in (30, 22,
    // 130, 42).
    OffsetRect(&frame, 10, -8);
    Draw(dc.get(), text, frame, flags);
}

void DrawDialogNumber(WindowRef ref, int16_t value, const ShortRect& rect, uint16_t flags, int16_t divisor,
                      int16_t word)
{
    char text[40] = "";
    FormatDialogNumber(text, value, divisor, word, kUnitNone, kUnitNone, kDefaultItemResolution);
    TextContext dc(ref);
    if (!dc)
        return;
    Erase(dc.get(), rect);
    Draw(dc.get(), text, ToRect(rect), flags);
}

int32_t DrawTextFitted(WindowRef ref, const char* text, ShortRect* rect, uint16_t flags)
{
    TextContext dc(ref);
    if (!dc || rect == nullptr)
        return 0;
    const char* shown = text != nullptr ? text : "";
    SIZE size{};
    // Measures the text as a single line, ignoring word wrap, in the font the context has now.
    GetTextExtentPoint32(dc.get(), shown, static_cast<int>(std::strlen(shown)), &size);
    // Under another base unit the dialog's placeholders are no longer the
    // size the texts were laid out for.
    if (GetDialogKitBaseUnit() != kDesignBaseUnit && (flags & kTextFitRect) != 0) {
        const bool centred = (flags & kTextCentred) != 0;
        const int width = rect->right - rect->left;
        // The rectangle only grows. Centred text 61 wide in a rectangle from 100 to 140 moves left
        // by 21 / 2 = 10 to 90, and right becomes 90 + 61 = 151. Uncentred, left stays at 100 and
        // right becomes 161.
        if (width < size.cx) {
            if (centred)
                rect->left = static_cast<int16_t>(rect->left - (size.cx - width) / 2);
            rect->right = static_cast<int16_t>(rect->left + size.cx);
        }
        const int height = rect->bottom - rect->top;
        if (height < size.cy) {
            if (centred)
                rect->top = static_cast<int16_t>(rect->top - (size.cy - height) / 2);
            rect->bottom = static_cast<int16_t>(rect->top + size.cy);
        }
    }
    // Erasing waits until the rectangle has grown, so the added area is cleared too.
    if ((flags & (kTextEraseFirst | kTextEraseFirstToo)) != 0)
        Erase(dc.get(), *rect);
    Draw(dc.get(), shown, ToRect(*rect), flags);
    // This is the measured width of the text, even where the rectangle is wider or was left too
    // small.
    return size.cx;
}

void DrawGreyText(WindowRef ref, const char* text, const ShortRect& rect, uint16_t flags)
{
    TextContext dc(ref);
    if (!dc)
        return;
    if ((flags & (kTextEraseFirst | kTextEraseFirstToo)) != 0)
        Erase(dc.get(), rect);
    SetTextColor(dc.get(), RGB(128, 128, 128));
    Draw(dc.get(), text, ToRect(rect), flags);
    SetTextColor(dc.get(), RGB(0, 0, 0));
}

// ---- Strings --------------------------------------------------------------------

int LoadDialogString(uint16_t id, char* buffer, int size) { return LoadResourceString(id, buffer, size); }

int LoadDialogStringCompat(uint16_t id, char* buffer, int size, int16_t, int16_t)
{
    return LoadResourceString(id, buffer, size);
}

int LoadStringAtOffset(char* buffer, int16_t offset, int16_t base)
{
    // The size is fixed, so a shorter buffer would be overrun by a long string.
    return LoadResourceString(static_cast<UINT>(base + offset), buffer, kStringAtOffsetSize);
}

int GroupedStringId(int16_t group, int16_t index)
{
    struct Group {
        int16_t group;
        int16_t base;
    };
    static const Group groups[] = {{128, 4100},  {604, 4000},  {3238, 4400}, {3242, 4300},
                                   {3603, 4200}, {5000, 3100}, {5001, 3120}};
    // An unlisted group is its own base: group 604 with index 7 gives 4007, while group 900 with
    // index 3 gives 903. The index is not checked against the next group's range.
    int base = group;
    for (const Group& g : groups)
        if (g.group == group)
            base = g.base;
    return base + index;
}

int LoadGroupedString(char* buffer, int16_t group, int16_t index)
{
    return LoadResourceString(static_cast<UINT>(GroupedStringId(group, index)), buffer, kGroupedStringSize);
}

int QuoteText(char* buffer, size_t size, const char* text)
{
    if (buffer == nullptr || size == 0)
        return 0;
    // snprintf answers the full length even when it cuts. Quoting Size into 6 bytes needs 6
    // characters plus the terminator, so 5 are stored, the closing quote is lost and 5 is
    // answered.
    const int written = std::snprintf(buffer, size, "\"%s\"", text != nullptr ? text : "");
    if (written < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<size_t>(written) < size ? written : static_cast<int>(size - 1);
}
