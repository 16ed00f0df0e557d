#include "formats/MediaEntryFactory.h"

#include <string>
#include <new>
#include <strings.h>

#include "formats/ImageEntry.h"
#include "formats/MediaFile.h"
#include "services/FilePath.h"

namespace {

MediaEntryLookup g_lookup = nullptr;

// File-type codes of the image formats.
constexpr int16_t kTypeTiff = 0;
constexpr int16_t kTypePcx = 2;
constexpr int16_t kTypeEps = 3;
constexpr int16_t kTypePict = 4;
constexpr int16_t kTypePaint = 5;
constexpr int16_t kTypeGif = 6;
constexpr int16_t kTypeBmp = 7;
constexpr int16_t kTypeScitex = 10;
constexpr int16_t kTypeJpeg = 11;
constexpr int16_t kTypePhotoCd = 20;
constexpr int16_t kTypeJournal = 21;
constexpr int16_t kTypePsd = 24;
constexpr int16_t kTypeTarga = 26;
constexpr int16_t kTypeFlashPix = 28;

struct ImageExtension {
    const char* extension;
    int16_t fileType;
};

// The extensions image entries are made for first.
constexpr ImageExtension kImageExtensions[] = {
    {".bmp", kTypeBmp}, {".ct", kTypeScitex}, {".eps", kTypeEps},   {".dcs", kTypeEps},
    {".fpx", kTypeFlashPix}, {".gif", kTypeGif}, {".jpg", kTypeJpeg}, {".pcd", kTypePhotoCd},
    {".pct", kTypePict}, {".pcx", kTypePcx}, {".pnt", kTypePaint},  {".psd", kTypePsd},
    {".tga", kTypeTarga}, {".tif", kTypeTiff},
};

struct KindExtension {
    const char* extension;
    int32_t kind;
};

// The other kinds, in the order they are tried: journals, catalogs and
// collections, sounds, movies.
constexpr KindExtension kOtherExtensions[] = {
    {".jnl", kEntryKindJournal}, {".cat", kEntryKindCatalog}, {".col", kEntryKindCatalog},
    {".wav", kEntryKindSound},   {".avi", kEntryKindMovie},
};

bool SameExtension(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// The entry when it accepts its file, else null (the entry is deleted).
MediaFile* Accepted(MediaFile* entry)
{
    if (entry == nullptr)
        return nullptr;
    if (entry->IdentifyFile())
        return entry;
    delete entry;
    return nullptr;
}

MediaFile* TryImage(const char* path, int16_t fileType)
{
    auto* entry = new (std::nothrow) ImageEntry(path);
    if (entry != nullptr)
        entry->SetFileType(fileType);
    return Accepted(entry);
}

} // namespace

void SetMediaEntryLookup(MediaEntryLookup lookup) { g_lookup = lookup; }

MediaFile* CreateMediaEntryForPath(const char* path)
{
    if (path == nullptr || *path == '\0')
        return nullptr;
    if (g_lookup != nullptr) {
        if (MediaFile* entry = g_lookup(path))
            return entry;
    }
    const FilePath name(path);
    if (name.IsCompanionFile())
        return nullptr;
    const std::string extension = name.GetExtension();

    bool imageTried = false;
    for (const ImageExtension& image : kImageExtensions) {
        if (SameExtension(extension.c_str(), image.extension)) {
            if (MediaFile* entry = TryImage(path, image.fileType))
                return entry;
            imageTried = true;
            break;
        }
    }
    for (const KindExtension& other : kOtherExtensions) {
        if (!SameExtension(extension.c_str(), other.extension))
            continue;
        MediaFile* entry = nullptr;
        if (other.kind == kEntryKindJournal) {
            auto* journal = new (std::nothrow) ImageEntry(path);
            if (journal != nullptr) {
                journal->SetKind(kEntryKindJournal);
                journal->SetFileType(kTypeJournal);
            }
            entry = journal;
        } else {
            entry = new (std::nothrow) MediaFile();
            if (entry != nullptr) {
                entry->SetFileName(path);
                entry->SetKind(other.kind);
            }
        }
        if (MediaFile* accepted = Accepted(entry))
            return accepted;
        break;
    }
    // A file no extension names is tried as an image last.
    return imageTried ? nullptr : TryImage(path, kFileTypeUnknown);
}
