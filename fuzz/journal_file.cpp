// Journal files as the program opens them: the header (either layout), the
// thumbnail words, the operation items and the text-object block read into
// a journal document, then the thumbnail read into a buffer of the size
// the document gives for it. Nothing is replayed: the items' replay has a
// target of its own (journal_items).
#include <cstdint>
#include <vector>

#include "fuzz/CodecFuzzEngine.h"
#include "imagedoc/JournalDocument.h"
#include "services/ProgressWindow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vl::fuzz::CodecFuzzEngine engine("journalfile");
    if (!engine.started)
        return 0;
    SetProgressWindowAllowed(0);
    vl::fuzz::FuzzInputFile input("journal", data, size);
    if (!input.ok())
        return 0;
    JournalDocument* journal = JournalDocument::ConstructFromFileHandle(input.get());
    if (journal == nullptr)
        return 0;
    int16_t width = 0, rowBytes = 0, height = 0, depth = 0;
    journal->GetThumbnailInfo(&width, &rowBytes, &height, &depth);
    std::vector<uint8_t> pixels(static_cast<size_t>(static_cast<uint16_t>(rowBytes)) * static_cast<uint16_t>(height));
    journal->ReadThumbnailPixels(pixels.data(), input.get());
    delete journal;
    return 0;
}
