// Dropped-file blocks (a DROPFILES header, then the names) as another
// program or a damaged block could hand them over, read with the drag
// calls; and the same bytes as text from the desktop's clipboard, converted
// to and from 16-bit units.
#include "platform/win/DropFiles.h"
#include "platform/win/Memory.h"
#include "platform/win/TextEncoding.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size);
    if (mem == nullptr)
        return 0;
    if (size > 0) {
        std::memcpy(GlobalLock(mem), data, size);
        GlobalUnlock(mem);
    }
    auto drop = reinterpret_cast<HDROP>(mem);
    const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count && i < 64; ++i) {
        std::string name(DragQueryFile(drop, i, nullptr, 0), '\0');
        DragQueryFile(drop, i, name.data(), static_cast<UINT>(name.size() + 1));
        char small[4];
        DragQueryFile(drop, i, small, sizeof small);
    }
    POINT pt{};
    DragQueryPoint(drop, &pt);
    DragFinish(drop);

    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::u16string units = vl::platform::Utf8ToUtf16(text);
    vl::platform::Utf16ToUtf8(units);
    std::u16string raw(size / 2, u'\0');
    if (!raw.empty())
        std::memcpy(raw.data(), data, raw.size() * 2);
    vl::platform::Utf16ToUtf8(raw);
    return 0;
}
