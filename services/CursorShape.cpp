#include "services/CursorShape.h"

#include <array>

#include "platform/win/Dialogs.h"
#include "platform/win/Resources.h"
#include "platform/win/System.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "services/EngineServices.h"
#include "services/SystemEnvironment.h"

namespace {

// One code's cursor: a system shape, or up to two resource cursors tried in
// turn (the move cursor makes do with the drag cursor when its own is
// missing). An entry with neither is the arrow.
struct ShapeEntry {
    uintptr_t system = 0;
    uint16_t resource = 0;
    uint16_t second = 0;
};

uintptr_t Sys(LPCSTR id) { return reinterpret_cast<uintptr_t>(id); }

// Codes 0 to 82; everything past the table is the arrow too.
constexpr int kShapeCount = 83;

std::array<ShapeEntry, kShapeCount> BuildTable()
{
    std::array<ShapeEntry, kShapeCount> t{};
    auto res = [&t](int code, uint16_t id) { t[code].resource = id; };
    t[1].system = Sys(IDC_WAIT);
    const uint16_t zoomAndPaint[] = {102, 104, 105, 106, 107, 108, 109, 110};
    for (int i = 0; i < 8; ++i)
        res(2 + i, zoomAndPaint[i]);
    t[10].system = Sys(IDC_CROSS);
    res(11, 101);
    for (int code = 12; code <= 20; ++code)
        res(code, static_cast<uint16_t>(111 + code - 12));
    res(21, 121);
    res(22, 120);
    t[23].system = Sys(IDC_IBEAM);
    res(24, 122);
    res(27, 103);
    t[30].system = Sys(IDC_SIZENESW);
    t[31].system = Sys(IDC_SIZENS);
    t[32].system = Sys(IDC_SIZENWSE);
    t[33].system = Sys(IDC_SIZEWE);
    res(34, 135);
    res(35, 145); // the system's size-all where the system has one (below)
    res(36, 136);
    const uint16_t frames[] = {126, 127, 128, 129, 131, 130, 132, 133, 134};
    for (int i = 0; i < 9; ++i)
        res(40 + i, frames[i]);
    t[49].resource = 144;
    t[49].second = 108;
    for (int code = 66; code <= 72; ++code)
        res(code, static_cast<uint16_t>(137 + code - 66));
    for (int code = 73; code <= 82; ++code)
        res(code, static_cast<uint16_t>(146 + code - 73));
    return t;
}

const std::array<ShapeEntry, kShapeCount>& Table()
{
    static const std::array<ShapeEntry, kShapeCount> table = BuildTable();
    return table;
}

int16_t g_lastShape = 0;

HCURSOR Arrow() { return LoadCursor(nullptr, IDC_ARROW); }

// A resource cursor, or null when the library has none of that id.
HCURSOR LibraryCursor(int id)
{
    HINSTANCE library = GetEngineResourceInstance();
    if (library == nullptr || id <= 0 || id > 0xFFFF)
        return nullptr;
    LPCSTR name = MAKEINTRESOURCE(id);
    if (FindResource(library, name, RT_CURSOR) == nullptr)
        return nullptr;
    return LoadCursor(library, name);
}

// Systems before version 4 have no size-all cursor of the right look and
// take their own set of resource cursors, 1000 higher.
bool OlderSystem() { return LOBYTE(LOWORD(GetVersion())) < 4; }

} // namespace

HCURSOR CursorForShape(int16_t code)
{
    if (code < 0 || code >= kShapeCount)
        return Arrow();
    const ShapeEntry& e = Table()[code];
    if (e.system != 0)
        return LoadCursor(nullptr, reinterpret_cast<LPCSTR>(e.system));
    if (code == 35) {
        const int platform = GetWindowsPlatform();
        if (platform == 1 || platform == 2)
            return LoadCursor(nullptr, IDC_SIZEALL);
    }
    if (e.resource == 0)
        return Arrow();
    const int ids[2] = {e.resource, e.second};
    // This system's own set first, then the other one; the arrow when the
    // library has neither.
    const int firstOffset = OlderSystem() ? kOlderCursorIdOffset : 0;
    const int secondOffset = OlderSystem() ? -1 : kOlderCursorIdOffset;
    for (int offset : {firstOffset, secondOffset}) {
        if (offset < 0)
            continue;
        for (int id : ids) {
            if (id == 0)
                continue;
            if (HCURSOR cursor = LibraryCursor(id + offset))
                return cursor;
        }
    }
    return Arrow();
}

int16_t SetCursorShape(int16_t code)
{
    SetCursor(CursorForShape(code));
    const int16_t previous = g_lastShape;
    if (code != g_lastShape) {
        POINT at{};
        GetCursorPos(&at);
        SetCursorPos(at.x, at.y);
        g_lastShape = code;
    }
    return previous;
}

int16_t GetCursorShape() { return g_lastShape; }

void SetCursorInWindow(HWND window, int16_t x, int16_t y)
{
    POINT at{x, y};
    ClientToScreen(window, &at);
    SetCursorPos(at.x, at.y);
}

int IsControlKeyDown() { return (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0 ? 1 : 0; }

void PlayAlertBeep() { MessageBeep(MB_OK); }

int ExceedsScreenWidth(int16_t a, int16_t b)
{
    const int width = GetSystemMetrics(SM_CXSCREEN);
    return a > width || b > width ? 1 : 0;
}

void StartEngineTimer(uint16_t id, uint16_t milliseconds)
{
    SetTimer(GetEngineOwnerWindow(), id, milliseconds, nullptr);
}

void StopEngineTimer(uint16_t id) { KillTimer(GetEngineOwnerWindow(), id); }
