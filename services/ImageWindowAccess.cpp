#include "services/ImageWindowAccess.h"

namespace {

ImageWindowAccess g_access{};

} // namespace

void SetImageWindowAccess(const ImageWindowAccess* access) { g_access = access ? *access : ImageWindowAccess{}; }

HWND GetImageWindowHandle(const ImageWindowRecord* record)
{
    return record && g_access.window ? g_access.window(record) : nullptr;
}

HDC GetImageWindowDc(const ImageWindowRecord* record) { return record && g_access.dc ? g_access.dc(record) : nullptr; }
