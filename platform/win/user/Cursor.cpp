// Cursors: system shapes and cursors named by a module's resources. The
// presenter reads the current one to show the matching shape.
#include "platform/win/Cursor.h"

#include "platform/win/Resources.h"
#include "platform/win/ResourceTemplates.h"
#include "platform/win/user/WindowState.h"

#include <deque>

namespace vl::platform::user {
namespace {

// Hands out cursor handles, tracks the current cursor and show count, and decodes module cursors
// into pixels. A handle is the address of a record in one shared deque, which only grows at its
// end, so handles stay valid and repeated loads find the same record. LoadCursor only records
// where a cursor comes from; GetCursorImage reads the resource when the picture is wanted. System
// shapes have no picture here and are told apart by CursorShapeId.
struct CursorObject {
    uintptr_t systemId = 0;   // 32512... for system shapes
    // Null for a system shape, which is how GetCursorImage knows there is no resource to read.
    HINSTANCE module = nullptr;
    uintptr_t resourceId = 0;
    std::string resourceName;
};

struct CursorState {
    std::deque<CursorObject> cursors;  // stable addresses: the handles point here
    HCURSOR current = nullptr;
    // Starts at 0 and is not clamped: two hides give -2, and two shows are needed to return to 0.
    int showCount = 0;
};

CursorState& C()
{
    static CursorState s;
    return s;
}

bool IsSystemShape(uintptr_t id)
{
    return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651);
}

HCURSOR Handle(CursorObject& o) { return reinterpret_cast<HCURSOR>(&o); }

// Bytes of one DIB row of `width` pixels at `bits` a pixel, padded to 4.
size_t RowBytes(int width, int bits) { return ((static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32) * 4; }

// The colour of pixel x of a bottom-up DIB row, as 0x00RRGGBB.
uint32_t DibPixel(const vl::platform::DibView& dib, const BYTE* row, int x)
{
    const int bits = dib.header.biBitCount;
    // Direct-colour pixels are stored blue, green, red; the fourth byte of a 32-bit pixel is
    // ignored.
    if (bits == 24 || bits == 32) {
        const BYTE* p = row + static_cast<size_t>(x) * static_cast<size_t>(bits / 8);
        return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
    }
    // Packed pixels start at the high bits of a byte. At 4 bits pixel 5 is the low half of byte 2;
    // at 1 bit pixel 10 is bit 5 of byte 1.
    size_t index = 0;
    if (bits == 8)
        index = row[x];
    else if (bits == 4)
        index = (row[x / 2] >> ((x & 1) ? 0 : 4)) & 15;
    else if (bits == 1)
        index = (row[x / 8] >> (7 - (x & 7))) & 1;
    // An index past the end of the colour table reads as black instead of running off it.
    if (index >= dib.colors.size())
        return 0;
    const RGBQUAD& c = dib.colors[index];
    return (static_cast<uint32_t>(c.rgbRed) << 16) | (static_cast<uint32_t>(c.rgbGreen) << 8) | c.rgbBlue;
}

} // namespace
} // namespace vl::platform::user

namespace vl::platform {

// The handle is compared with the known addresses and not dereferenced, so an unknown one gives 0,
// as a module cursor does.
uintptr_t CursorShapeId(HCURSOR cursor)
{
    for (auto& o : user::C().cursors)
        if (user::Handle(o) == cursor)
            return o.systemId;
    return 0;
}

int CursorShowCount() { return user::C().showCount; }

bool GetCursorImage(HCURSOR cursor, CursorImage* image)
{
    if (image == nullptr)
        return false;
    const user::CursorObject* object = nullptr;
    for (auto& o : user::C().cursors)
        if (user::Handle(o) == cursor)
            object = &o;
    if (object == nullptr || object->module == nullptr)
        return false;
    LPCSTR name = object->resourceName.empty() ? MAKEINTRESOURCE(object->resourceId) : object->resourceName.c_str();
    CursorView view;
    if (!ReadCursorResource(object->module, name, &view))
        return false;
    // These are the depths DibPixel can decode; any other would come out as colour 0 throughout.
    const int bits = view.image.header.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return false;
    // Both strides are padded to 4 bytes: a cursor 32 pixels wide at 4 bits has 16-byte colour
    // rows and 4-byte mask rows.
    const size_t colourRow = user::RowBytes(view.width, bits), maskRow = user::RowBytes(view.width, 1);
    // The picture is built aside and moved out at the end, so a failure leaves the caller's image
    // untouched.
    CursorImage out;
    out.width = view.width;
    out.height = view.height;
    out.hotSpot = view.hotSpot;
    out.pixels.resize(static_cast<size_t>(view.width) * static_cast<size_t>(view.height));
    for (int y = 0; y < view.height; ++y) {
        // The DIB's rows run bottom-up.
        const size_t from = static_cast<size_t>(view.height - 1 - y);
        const BYTE* colour = view.colorBits + from * colourRow;
        const BYTE* mask = view.maskBits + from * maskRow;
        for (int x = 0; x < view.width; ++x) {
            const bool screenShows = ((mask[x / 8] >> (7 - (x & 7))) & 1) != 0;
            const uint32_t rgb = user::DibPixel(view.image, colour, x);
            uint32_t pixel = 0xFF000000u | rgb;
            // Where the mask lets the screen show, black means transparent. Any other colour would
            // invert the screen, which a plain picture cannot do, so it becomes opaque black.
            if (screenShows)
                pixel = rgb == 0 ? 0 : 0xFF000000u; // kept as it is, or inverted
            out.pixels[static_cast<size_t>(y) * static_cast<size_t>(view.width) + static_cast<size_t>(x)] = pixel;
        }
    }
    *image = std::move(out);
    return true;
}

} // namespace vl::platform

using namespace vl::platform::user;

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name)
{
    if (name == nullptr)
        return nullptr;
    CursorState& s = C();
    if (instance == nullptr) {
        if (!IS_INTRESOURCE(name))
            return nullptr;
        uintptr_t id = reinterpret_cast<uintptr_t>(name);
        if (!IsSystemShape(id))
            return nullptr;
        for (auto& o : s.cursors)
            if (o.systemId == id)
                return Handle(o);
        s.cursors.push_back(CursorObject{id, nullptr, 0, {}});
        return Handle(s.cursors.back());
    }
    // A module cursor: the same name from the same module gives the same handle.
    bool isId = IS_INTRESOURCE(name);
    // Null was refused above, so a numeric id is at least 1 and cannot match the 0 held by a
    // record loaded by name.
    uintptr_t rid = isId ? reinterpret_cast<uintptr_t>(name) : 0;
    for (auto& o : s.cursors)
        if (o.module == instance && (isId ? o.resourceId == rid : o.resourceName == name))
            return Handle(o);
    s.cursors.push_back(CursorObject{0, instance, rid, isId ? std::string() : std::string(name)});
    return Handle(s.cursors.back());
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR old = C().current;
    C().current = cursor;
    return old;
}

HCURSOR GetCursor() { return C().current; }

int ShowCursor(BOOL show)
{
    C().showCount += show ? 1 : -1;
    return C().showCount;
}
