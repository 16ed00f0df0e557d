// Cursors: system shapes and cursors named by a module's resources. The
// presenter reads the current one to show the matching shape.
#include "platform/win/Cursor.h"

#include "platform/win/user/WindowState.h"

#include <deque>

namespace vl::platform::user {
namespace {

struct CursorObject {
    uintptr_t systemId = 0;   // 32512... for system shapes
    HINSTANCE module = nullptr;
    uintptr_t resourceId = 0;
    std::string resourceName;
};

struct CursorState {
    std::deque<CursorObject> cursors;  // stable addresses: the handles point here
    HCURSOR current = nullptr;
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

} // namespace
} // namespace vl::platform::user

namespace vl::platform {

uintptr_t CursorShapeId(HCURSOR cursor)
{
    for (auto& o : user::C().cursors)
        if (user::Handle(o) == cursor)
            return o.systemId;
    return 0;
}

int CursorShowCount() { return user::C().showCount; }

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
