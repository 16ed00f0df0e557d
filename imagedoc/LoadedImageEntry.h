// The entry of a journal file: it answers through the journal's header (a
// file is one when it reads as a journal) and its thumbnail. The image a
// journal describes is opened by the image documents, which read the
// journal again and replay it on its source.
#pragma once

#include "model/MediaFile.h"

class JournalDocument;

class LoadedImageEntry : public MediaFile {
public:
    LoadedImageEntry();
    explicit LoadedImageEntry(const char* path);
    ~LoadedImageEntry() override;

    // 1 when the file reads as a journal file.
    int IdentifyFile() override;
    // The journal's thumbnail, in a discardable block of row bytes x height
    // bytes; null when it has none or it cannot be read.
    HGLOBAL GetThumbnailBits(int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth) override;
    LoadedImageEntry* AsLoadedImageEntry() override { return this; }

    // The journal document read by the last identification (null when it
    // could not be made), and the entry of the image file it came with.
    JournalDocument* GetJournalDocument() const { return journal_; }
    MediaFile* GetImageEntry() const { return image_; }

private:
    JournalDocument* journal_ = nullptr;
    MediaFile* image_ = nullptr;
};

// A journal file's entry when the file reads as a journal, else null: the
// maker of journal entries for the entry factory.
MediaFile* MakeLoadedImageEntry(const char* path);
