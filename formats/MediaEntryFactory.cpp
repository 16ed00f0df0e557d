#include "formats/MediaEntryFactory.h"

#include <initializer_list>
#include <new>
#include <strings.h>
#include <sys/stat.h>

#include "formats/ImageEntry.h"
#include "model/FileTypeCodes.h"
#include "model/MediaFile.h"
#include "services/FilePath.h"

namespace {

MediaEntryLookup g_lookup = nullptr;

struct ImageExtension {
    const char* extension;
    int16_t fileType;
};

// The extensions image entries are made for first.
constexpr ImageExtension kImageExtensions[] = {
    {".bmp", kFileTypeBmp}, {".ct", kFileTypeCt}, {".eps", kFileTypeEps},   {".dcs", kFileTypeEps},
    {".fpx", kFileTypeFlashPix}, {".gif", kFileTypeGif}, {".jpg", kFileTypeJpeg}, {".pcd", kFileTypePhotoCd},
    {".pct", kFileTypePict}, {".pcx", kFileTypePcx}, {".pnt", kFileTypePnt},  {".psd", kFileTypePsd},
    {".tga", kFileTypeTga}, {".tif", kFileTypeTiff},
};

MediaEntryMakers g_makers;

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

// The kinds whose subsystems have installed no maker yet take a file by its
// extension when it opens.
MediaFile* MakeByExtension(const char* path, std::initializer_list<const char*> extensions, int32_t kind)
{
    const FilePath name(path);
    const char* extension = name.GetExtension();
    bool listed = false;
    for (const char* candidate : extensions)
        listed = listed || SameExtension(extension, candidate);
    if (!listed)
        return nullptr;
    auto* entry = new (std::nothrow) MediaFile();
    if (entry == nullptr)
        return nullptr;
    entry->SetFileName(path);
    entry->SetKind(kind);
    return Accepted(entry);
}

MediaFile* MakeCatalog(const char* path)
{
    return g_makers.catalog != nullptr ? g_makers.catalog(path)
                                       : MakeByExtension(path, {".cat", ".col"}, kEntryKindCatalog);
}
MediaFile* MakeSound(const char* path)
{
    return g_makers.sound != nullptr ? g_makers.sound(path) : MakeByExtension(path, {".wav"}, kEntryKindSound);
}
MediaFile* MakeMovie(const char* path)
{
    return g_makers.movie != nullptr ? g_makers.movie(path) : MakeByExtension(path, {".avi"}, kEntryKindMovie);
}

MediaFile* MakeJournal(const char* path)
{
    const FilePath name(path);
    if (!SameExtension(name.GetExtension(), ".jnl"))
        return nullptr;
    return g_makers.journal != nullptr ? g_makers.journal(path) : MakeByExtension(path, {".jnl"}, kEntryKindJournal);
}

MediaFile* MakePhotoPage(const char* path) { return Accepted(new (std::nothrow) ImageFileEntry(path)); }

bool IsSpecialFile(const char* path)
{
    struct stat info {};
    if (::stat(path, &info) != 0)
        return false;
    return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode);
}

} // namespace

void SetMediaEntryLookup(MediaEntryLookup lookup) { g_lookup = lookup; }

void SetMediaEntryMakers(const MediaEntryMakers& makers) { g_makers = makers; }

MediaFile* CreateMediaEntryForPath(const char* path) { return CreateMediaEntryForPath(path, false); }

MediaFile* CreateMediaEntryForPath(const char* path, bool entryMode)
{
    if (path == nullptr || *path == '\0')
        return nullptr;
    if (g_lookup != nullptr) {
        if (MediaFile* entry = g_lookup(path))
            return entry;
    }
    // A pipe, socket or device is no picture: opening one to look at it
    // could wait for a writer for ever, or read without end.
    if (IsSpecialFile(path))
        return nullptr;
    const FilePath name(path);
    if (name.IsCompanionFile())
        return nullptr;
    const char* extension = name.GetExtension();

    bool imageTried = false;
    for (const ImageExtension& image : kImageExtensions) {
        if (SameExtension(extension, image.extension)) {
            if (MediaFile* entry = TryImage(path, image.fileType))
                return entry;
            imageTried = true;
            break;
        }
    }
    if (!entryMode) {
        // A journal opens as the picture it replays, but it is no picture
        // file an entry can read (Paste from File, a pattern tile, a
        // picture frame): there it is refused, and the dialog says so.
        if (MediaFile* entry = MakeJournal(path))
            return entry;
        if (MediaFile* entry = MakePhotoPage(path))
            return entry;
        if (MediaFile* entry = MakeCatalog(path))
            return entry;
    }
    if (MediaFile* entry = MakeSound(path))
        return entry;
    if (MediaFile* entry = MakeMovie(path))
        return entry;
    // A slide show opens in a window of its own, never into an entry
    // chosen for a picture (Paste from File, a pattern tile, a picture
    // frame): there it is a file that holds no picture, and is said so.
    if (!entryMode) {
        if (MediaFile* entry = MakeByExtension(path, {".shw"}, kEntryKindSlideShow))
            return entry;
    }
    // A file no image extension names is tried as an image last; one that
    // was tried already is not read a second time.
    return imageTried ? nullptr : TryImage(path, kFileTypeUnknown);
}
