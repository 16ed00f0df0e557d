// Resource directories as a module exports them (8-byte size, then the
// directory), and every entry through the decoder of each resource kind.
#include "platform/win/ResourceDirectory.h"
#include "platform/win/ResourceTemplates.h"
#include "platform/win/Resources.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vl::platform;
    std::vector<ResourceEntry> entries;
    if (!ReadExportedDirectory(data, size, &entries))
        return 0;
    // The entry's kind is not consulted, so a decoder also gets bytes meant for the others and may
    // refuse them; fresh outputs keep one entry's results out of the next.
    for (const ResourceEntry& e : entries) {
        MenuTemplate menu;
        DialogTemplate dialog;
        std::vector<ACCEL> table;
        DibView dib;
        CursorView cursor;
        const char* text = nullptr;
        size_t length = 0;
        DecodeMenu(e.data, e.size, &menu);
        DecodeDialog(e.data, e.size, &dialog);
        DecodeAccelerators(e.data, e.size, &table);
        // At bitsSize 0 there is no last byte, and the index bitsSize - 1 would fall outside the
        // bits.
        if (DecodeDib(e.data, e.size, &dib) && dib.bitsSize > 0)
            (void)dib.bits[dib.bitsSize - 1];
        if (DecodeCursor(e.data, e.size, &cursor) && cursor.maskSize > 0)
            (void)cursor.maskBits[cursor.maskSize - 1];
        // A string block holds 16 strings, so 0 to 15 covers it; empty ones have no last character
        // to read.
        for (UINT i = 0; i < 16; ++i) {
            if (ReadStringBlockEntry(e.data, e.size, i, &text, &length) && length > 0)
                (void)text[length - 1];
        }
    }
    return 0;
}
