/*
 * Lets a journal file stand as a media entry. IdentifyFile reads the file into a new journal
 * document and closes it; GetThumbnailBits takes the thumbnail's sizes from that document and
 * opens the file again for the pixels, so it needs an identification first.
 */
#include "imagedoc/LoadedImageEntry.h"

#include <new>

#include "imagedoc/JournalDocument.h"
#include "model/FileFormatCalls.h"
#include "platform/win/Memory.h"

LoadedImageEntry::LoadedImageEntry()
{
    SetKind(kEntryKindJournal);
    image_ = NewImageEntry("");
    journal_ = new (std::nothrow) JournalDocument;
    // Without a journal the image entry goes too, so both pointers are null together.
    if (journal_ == nullptr) {
        delete image_;
        image_ = nullptr;
    }
}

LoadedImageEntry::LoadedImageEntry(const char* path) : LoadedImageEntry() { SetFileName(path); }

LoadedImageEntry::~LoadedImageEntry()
{
    delete journal_;
    delete image_;
}

int LoadedImageEntry::IdentifyFile()
{
    if (!OpenFile(kEntryOpenRead))
        return 0;
    // A fresh document each time, so that an earlier reading leaves nothing.
    JournalDocument* journal = JournalDocument::ConstructFromFileHandle(GetFileHandle());
    CloseFile();
    if (journal == nullptr)
        return 0;
    delete journal_;
    // A document with a failed status still replaces the old one, so the result, not a non-null
    // journal, tells success.
    journal_ = journal;
    return journal_->GetStatus() == 0 ? 1 : 0;
}

HGLOBAL LoadedImageEntry::GetThumbnailBits(int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth)
{
    if (journal_ == nullptr)
        return nullptr;
    int16_t w = 0, bpr = 0, h = 0, d = 0;
    journal_->GetThumbnailInfo(&w, &bpr, &h, &d);
    // The words are widened as unsigned: -1 counts as 65535 instead of turning into a huge size_t.
    const size_t bytes = static_cast<size_t>(static_cast<uint16_t>(bpr)) * static_cast<uint16_t>(h);
    if (bytes == 0 || !OpenFile(kEntryOpenRead))
        return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, bytes);
    void* pixels = block != nullptr ? GlobalLock(block) : nullptr;
    const bool read = pixels != nullptr && journal_->ReadThumbnailPixels(pixels, GetFileHandle()) == 0;
    if (pixels != nullptr)
        GlobalUnlock(block);
    CloseFile();
    if (!read) {
        if (block != nullptr)
            GlobalFree(block);
        return nullptr;
    }
    // The outputs are written only on success, and the block is not kept here: the caller has to
    // free it.
    if (width != nullptr)
        *width = w;
    if (rowBytes != nullptr)
        *rowBytes = bpr;
    if (height != nullptr)
        *height = h;
    if (depth != nullptr)
        *depth = d;
    return block;
}

MediaFile* MakeLoadedImageEntry(const char* path)
{
    auto* entry = new (std::nothrow) LoadedImageEntry(path);
    if (entry != nullptr && !entry->IdentifyFile()) {
        delete entry;
        entry = nullptr;
    }
    return entry;
}
