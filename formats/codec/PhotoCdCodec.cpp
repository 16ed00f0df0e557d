/*
 * Reads Photo CD pictures through PhotoCdPack and finds the overview of the disc they lie on. In a
 * full read, BeginPhotoCdRead picks a size and describes the image, ReadPhotoCdRows hands out rows
 * from a band decoded ahead, and EndPhotoCdRead frees the state. For a disc, a picture's folder
 * leads to the mount point and from there to the overview pack and the information file. Open
 * overviews sit in one process-wide map under integer handles until they are closed. Thumbnails
 * are tried from the overview first and then from the picture's own pack.
 */
#include "formats/codec/PhotoCdCodec.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "formats/codec/CodecFrame.h"
#include "formats/codec/PhotoCdPack.h"
#include "imaging/image/CurrentFilePath.h"
#include "imaging/image/ImageDescriptor.h"
#include "model/FileTypeCodes.h"
#include "model/PhotoCdReader.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Drives.h"
#include "platform/win/Files.h"
#include "platform/win/Memory.h"
#include "services/Status.h"

namespace {

// The library's error number for a read that fails after the pack opened
// (the file changed or went away under it).
constexpr int kPackReadError = 1;

// Band rows from bandNext up to bandFilled are still to be handed out. nextRow counts the rows
// decoded so far, not those delivered.
struct PhotoCdReadState {
    PhotoCdPack pack;
    int width = 0;
    int height = 0;
    int bandRows = 0;
    std::vector<uint8_t> band;
    int bandFilled = 0; // rows in the band
    int bandNext = 0;   // the band row the next output row takes
    int nextRow = 0;    // the picture row the next band starts at
};

PhotoCdReadState* StateOf(ImageCodecContext* c) { return CodecStateOf<PhotoCdReadState>(c); }

// The pack is opened by path and not through the context's file. The record's path comes first,
// which lets DescribePhotoCdImage name a file other than the current one.
const char* PackPath(const ImageCodecContext* c)
{
    if (c->record != nullptr && c->record->path[0] != '\0')
        return c->record->path;
    return CurrentFilePath();
}

// Frees the state, clears the context's pointer and passes the status through. A missing state is
// allowed, since deleting null does nothing.
int16_t Drop(ImageCodecContext* c, int16_t status)
{
    delete StateOf(c);
    SetCodecState<PhotoCdReadState>(c, nullptr);
    return status;
}

int16_t Nothing(ImageCodecContext*) { return 0; }

// ---- Open overviews ------------------------------------------------------------

std::map<int32_t, std::unique_ptr<PhotoCdPack>>& Overviews()
{
    // The map holds the packs by unique_ptr, so a pointer from OverviewOf stays valid while other
    // overviews are opened, until its own handle is erased.
    static std::map<int32_t, std::unique_ptr<PhotoCdPack>> overviews;
    return overviews;
}
int32_t g_nextOverview = 1;

PhotoCdPack* OverviewOf(int32_t handle)
{
    auto found = Overviews().find(handle);
    return found != Overviews().end() ? found->second.get() : nullptr;
}

bool SameText(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

std::string FolderOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* back = std::strrchr(path, '\\');
    if (back != nullptr && (slash == nullptr || back > slash))
        slash = back;
    return slash != nullptr ? std::string(path, static_cast<size_t>(slash - path + 1)) : std::string();
}

// Takes the picture as width x height R, G, B rows and makes the thumbnail
// block of every factor-th pixel of every factor-th row.
int MakeThumbnailBlock(PhotoCdPack& pack, int factor, ImagePlaneDescriptor* out, HGLOBAL* block)
{
    const int width = pack.OutputWidth();
    const int height = pack.OutputHeight();
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    if (width <= 0 || height <= 0 || !pack.ReadRows(0, height, rgb.data(), static_cast<size_t>(width) * 3))
        return 0;
    // A 192 x 128 picture at factor 2 becomes 96 x 64, with 288 bytes a row and no padding. What
    // the division leaves over is cut off at the right and bottom.
    const int tw = width / factor;
    const int th = height / factor;
    const size_t rowBytes = static_cast<size_t>(tw) * 3;
    HGLOBAL made = GlobalAlloc(GMEM_MOVEABLE, rowBytes * th);
    if (made == nullptr)
        return 0;
    auto* bits = static_cast<uint8_t*>(GlobalLock(made));
    for (int y = 0; y < th; ++y) {
        const uint8_t* in = rgb.data() + static_cast<size_t>(y) * factor * width * 3;
        uint8_t* row = bits + static_cast<size_t>(y) * rowBytes;
        for (int x = 0; x < tw; ++x)
            std::memcpy(row + x * 3, in + static_cast<size_t>(x) * factor * 3, 3);
    }
    GlobalUnlock(made);
    if (out != nullptr) {
        *out = ImagePlaneDescriptor{};
        out->width = static_cast<int16_t>(tw);
        out->height = static_cast<int16_t>(th);
        out->depth = 24;
        out->type = kImageTypeRgb;
        out->rowBytes = static_cast<int32_t>(rowBytes);
    }
    *block = made;
    // The block now belongs to the caller. It is stored on success alone, so the null that the
    // callers put there first survives a failure.
    return 1;
}

// Index 0 when the pack has it, else index 1 at every second pixel.
bool SelectThumbnailSize(PhotoCdPack& pack, int* factor)
{
    *factor = 1;
    if (pack.SelectResolution(kPhotoCdIndexBelowBase16))
        return true;
    *factor = 2;
    return pack.SelectResolution(kPhotoCdIndexBase16);
}

int ReadInfoForReader(const char* path, ImagePlaneDescriptor* out) { return DescribePhotoCdImage(path, out); }

} // namespace

const CodecCallbackSet kPhotoCdReaderCallbacks{BeginPhotoCdRead, Nothing, ReadPhotoCdRows, Nothing, EndPhotoCdRead};

int PhotoCdIndexForCode(int16_t code)
{
    switch (code) {
    case kPhotoCdBaseOver16:
        return kPhotoCdIndexBase16;
    case kPhotoCdBaseOver4:
        return kPhotoCdIndexBase4;
    case kPhotoCdBaseTimes4:
        return kPhotoCdIndex4Base;
    case kPhotoCdBaseTimes16:
        return kPhotoCdIndex16Base;
    default:
        // The Base size and unknown codes both end here.
        return kPhotoCdIndexBase;
    }
}

// Doubles with each index: 32 for 1, 128 for 3, 512 for 5. Values outside 1 to 5 give 128.
int PhotoCdDotsPerInch(int index) { return index >= 1 && index <= 5 ? 16 << index : 128; }

int PhotoCdBandRows(int index, int height)
{
    // A height of 512 at divisor 4 makes bands of 128 rows, and 2048 at divisor 32 makes 64. A
    // picture lower than the divisor gets bands of one row, because a band of none could not move
    // the read forward.
    const int divisor = index == kPhotoCdIndex4Base ? 16 : (index == kPhotoCdIndex16Base ? 32 : 4);
    const int rows = height / divisor;
    return rows > 0 ? rows : 1;
}

// Each failure, lack of memory included, returns kStatusNotSupported and leaves no state on the
// context.
int16_t BeginPhotoCdRead(ImageCodecContext* c)
{
    auto* state = new (std::nothrow) PhotoCdReadState;
    if (state == nullptr)
        return kStatusNotSupported;
    SetCodecState(c, state);
    PhotoCdPack& pack = state->pack;
    if (pack.Open(PackPath(c), false) != 0)
        return Drop(c, kStatusNotSupported);
    pack.SetToneTable(PhotoCdToneTable());
    const uint32_t mask = pack.ResolutionMask();
    // The wanted size, else each smaller one down to Base/4; Base/16 only
    // when it is what is wanted.
    const int wanted = PhotoCdIndexForCode(GetPhotoCdResolution());
    const int lowest = wanted == kPhotoCdIndexBase16 ? kPhotoCdIndexBase16 : kPhotoCdIndexBase4;
    // Bit i of the mask stands for index i. When 16Base is wanted and the pack has just Base and
    // Base/4, the search settles on Base. 0 can mean "none found" because the search stops at
    // Base/16 or above.
    int index = 0;
    for (int i = wanted; i >= lowest; --i)
        if ((mask & (1u << i)) != 0) {
            index = i;
            break;
        }
    if (index == 0 || !pack.SelectResolution(index))
        return Drop(c, kStatusNotSupported);
    // Set before the output size is read, so that the width, the height and the band buffer fit
    // the turned picture.
    pack.SetOutputRotation(pack.StoredRotation());
    state->width = pack.OutputWidth();
    state->height = pack.OutputHeight();
    state->bandRows = PhotoCdBandRows(index, state->height);
    try {
        state->band.resize(static_cast<size_t>(state->width) * state->bandRows * 3);
    } catch (const std::bad_alloc&) {
        return Drop(c, kStatusNotSupported);
    }

    ImagePlaneDescriptor& image = c->image;
    image = ImagePlaneDescriptor{};
    image.width = static_cast<int16_t>(state->width);
    image.height = static_cast<int16_t>(state->height);
    image.xResolution = image.yResolution = static_cast<uint16_t>(PhotoCdDotsPerInch(index));
    image.depth = 24;
    image.type = kImageTypeRgb;
    image.rowBytes = state->width * 3;
    c->pageCount = 1;
    c->pages[0].Assign(image);
    c->pageLayouts[0] = kPageLayoutRgb;
    return 0;
}

// Copies row by row and decodes a new band whenever the held one is used up, so the band height
// the caller asks for need not match the state's.
int16_t ReadPhotoCdRows(ImageCodecContext* c)
{
    PhotoCdReadState* s = StateOf(c);
    if (s == nullptr || c->rows == nullptr)
        return -1;
    const size_t rowBytes = static_cast<size_t>(s->width) * 3;
    for (int i = 0; i < c->bandRows; ++i) {
        // Also true on the first call, as both counters start at 0.
        if (s->bandNext >= s->bandFilled) {
            // The last band may be short: 514 rows in bands of 128 leave 2. Asking for rows past
            // the picture's end gives 0 here and is treated as a read error.
            const int rows = std::min(s->bandRows, s->height - s->nextRow);
            if (rows <= 0 || !s->pack.ReadRows(s->nextRow, s->nextRow + rows, s->band.data(), rowBytes)) {
                char text[64];
                std::snprintf(text, sizeof text, "Photo CD Tookit Error (%d)", kPackReadError);
                AfxMessageBox(text, MB_OK, 0);
                // The user has already seen the message, which this status tells the caller; a
                // missing state or row buffer returns -1 without one.
                return kStatusAlreadyReported;
            }
            s->nextRow += rows;
            s->bandFilled = rows;
            s->bandNext = 0;
        }
        std::memcpy(c->rows + static_cast<size_t>(i) * rowBytes, s->band.data() + s->bandNext * rowBytes, rowBytes);
        ++s->bandNext;
    }
    return c->bandRows;
}

int16_t EndPhotoCdRead(ImageCodecContext* c) { return Drop(c, 0); }

int DescribePhotoCdImage(const char* path, ImagePlaneDescriptor* out)
{
    // Runs a real open and close on a context of its own, so the size described is the one a full
    // read would choose at the current resolution setting. The image lies in the context and not
    // in the state, and therefore outlives EndPhotoCdRead.
    auto context = std::unique_ptr<ImageCodecContext>(new (std::nothrow) ImageCodecContext);
    if (!context || path == nullptr)
        return 0;
    auto record = std::unique_ptr<ImageDescriptorRecord>(new (std::nothrow) ImageDescriptorRecord);
    if (!record)
        return 0;
    std::strncpy(record->path, path, sizeof record->path - 1);
    context->record = record.get();
    const bool read = BeginPhotoCdRead(context.get()) == 0;
    if (read)
        EndPhotoCdRead(context.get());
    if (!read)
        return 0;
    if (out != nullptr)
        out->Assign(context->image);
    return 1;
}

// ---- Discs -------------------------------------------------------------------

std::string PhotoCdDiscRoot(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return {};
    std::string folder = FolderOf(path);
    // A bare file name has no folder, and so no disc can be found for it.
    if (folder.empty())
        return {};
    vl::platform::MountPoint mount;
    if (!vl::platform::FindMountPoint(folder, &mount))
        return {};
    return mount.path;
}

// Goes down one folder level per name and gives an empty string as soon as one is not found. The
// first name is appended as it is, so `root` must end with a separator.
std::string FindOnPhotoCd(const std::string& root, const char* const* names, int count)
{
    std::string at = root;
    for (int i = 0; i < count; ++i) {
        WIN32_FIND_DATA data{};
        const std::string pattern = at + names[i];
        HANDLE find = FindFirstFile(pattern.c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            return {};
        bool found = false;
        do {
            if (SameText(data.cFileName, names[i])) {
                found = true;
                break;
            }
        } while (FindNextFile(find, &data));
        FindClose(find);
        if (!found)
            return {};
        // Takes the name as the disc spells it. The match ignores case, but opening the path later
        // may not.
        at += data.cFileName;
        if (i + 1 < count)
            at += '/';
    }
    return at;
}

int PhotoCdImageNumberOf(const char* path)
{
    if (path == nullptr)
        return 0;
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    const char* dot = std::strrchr(name, '.');
    // IMG0012.PCD gives 12. Fewer than four characters before the last dot, or a non-digit among
    // those four, gives 0, as does 0000.
    if (dot == nullptr || dot - name < 4)
        return 0;
    int number = 0;
    for (const char* p = dot - 4; p < dot; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return 0;
        number = number * 10 + (*p - '0');
    }
    return number;
}

int OpenPhotoCdOverview(const char* path, PhotoCdDiscRecord* record)
{
    const std::string root = PhotoCdDiscRoot(path);
    if (root.empty())
        return 0;
    // Only the disc itself and its two Photo CD folders are Photo CD folders.
    const std::string folder = FolderOf(path);
    // For the root /cd/ and the folder /cd/PHOTO_CD/IMAGES/ this is PHOTO_CD/IMAGES/. Backslashes
    // are turned round so that one spelling is enough for the comparison.
    std::string inside = folder.size() >= root.size() ? folder.substr(root.size()) : std::string();
    for (char& ch : inside)
        if (ch == '\\')
            ch = '/';
    if (!(inside.empty() || SameText(inside.c_str(), "PHOTO_CD/") || SameText(inside.c_str(), "PHOTO_CD/IMAGES/")))
        return 0;
    static const char* const kOverview[] = {"PHOTO_CD", "OVERVIEW.PCD"};
    static const char* const kInfo[] = {"PHOTO_CD", "INFO.PCD"};
    const std::string overviewPath = FindOnPhotoCd(root, kOverview, 2);
    if (overviewPath.empty())
        return 0;
    auto pack = std::make_unique<PhotoCdPack>();
    if (pack->Open(overviewPath.c_str(), true) != 0)
        return 0;
    pack->SetToneTable(PhotoCdToneTable());
    PhotoCdDiscRecord disc;
    // The record holds the count in 16 bits, so it is capped here; PhotoCdOverviewImageCount
    // returns the pack's own count.
    disc.imageCount = static_cast<int16_t>(std::min(pack->ImageCount(), 32767));
    char identity[kPhotoCdDiscIdBytes] = {};
    std::vector<uint8_t> info;
    // The information file is optional: when it cannot be read these fields keep their defaults
    // and the overview still opens.
    if (ReadPhotoCdInfoFile(FindOnPhotoCd(root, kInfo, 2).c_str(), identity, &info)) {
        std::memcpy(disc.identity, identity, kPhotoCdDiscIdBytes);
        // Bytes past the end of a short file read as 0, so the fields below need no length checks.
        auto at = [&](size_t i) -> uint32_t { return i < info.size() ? info[i] : 0; };
        disc.version[0] = static_cast<uint8_t>(at(8));
        disc.version[1] = static_cast<uint8_t>(at(9));
        for (int k = 0; k < 2; ++k) {
            // Two big-endian 32-bit values, at bytes 22 and 26: the bytes 00 00 01 02 give 258.
            const size_t o = 22 + 4 * k;
            disc.values[k] = (at(o) << 24) | (at(o + 1) << 16) | (at(o + 2) << 8) | at(o + 3);
        }
        disc.sessionByte = static_cast<uint8_t>(at(37));
    }
    const int32_t handle = g_nextOverview++;
    if (g_nextOverview <= 0)
        g_nextOverview = 1;
    // The map takes over the pack. The caller finds the handle in the record and passes it to
    // ClosePhotoCdOverview when done.
    Overviews()[handle] = std::move(pack);
    disc.overview = handle;
    if (record != nullptr)
        *record = disc;
    return 1;
}

// Destroys the pack, so pointers from OverviewOf end here. An unknown handle is ignored.
void ClosePhotoCdOverview(int32_t handle) { Overviews().erase(handle); }

int PhotoCdOverviewImageCount(int32_t handle)
{
    PhotoCdPack* pack = OverviewOf(handle);
    return pack != nullptr ? pack->ImageCount() : 0;
}

int MakeOverviewThumbnail(ImagePlaneDescriptor* out, HGLOBAL* block, int32_t overview, int number)
{
    if (block == nullptr)
        return 0;
    *block = nullptr;
    PhotoCdPack* pack = OverviewOf(overview);
    int factor = 1;
    // The pack is shared by all calls with this handle, so the image, the size and the rotation
    // are selected anew each time.
    if (pack == nullptr || !pack->SelectImage(number) || !SelectThumbnailSize(*pack, &factor))
        return 0;
    pack->SetOutputRotation(pack->StoredRotation());
    return MakeThumbnailBlock(*pack, factor, out, block);
}

int MakePhotoCdThumbnail(HFILE file, ImagePlaneDescriptor* out, HGLOBAL* block)
{
    if (block == nullptr)
        return 0;
    *block = nullptr;
    const char* path = CurrentFilePath();
    const int number = PhotoCdImageNumberOf(path);
    PhotoCdDiscRecord disc;
    // A numbered file in one of the disc's Photo CD folders can use the overview, which is opened
    // for this one thumbnail and closed whether or not it worked. If no thumbnail came of it, the
    // picture's own pack follows.
    if (number > 0 && OpenPhotoCdOverview(path, &disc)) {
        const int made = MakeOverviewThumbnail(out, block, disc.overview, number);
        ClosePhotoCdOverview(disc.overview);
        if (made)
            return 1;
    }
    // The pack's own smallest size, without the tone table of a full read.
    PhotoCdPack pack;
    // With a file already open the pack is attached to it; otherwise the current path is opened.
    const int16_t opened = file != HFILE_ERROR ? pack.Attach(file, false) : pack.Open(path, false);
    int factor = 1;
    if (opened != 0 || !SelectThumbnailSize(pack, &factor))
        return 0;
    pack.SetOutputRotation(pack.StoredRotation());
    return MakeThumbnailBlock(pack, factor, out, block);
}

int16_t ReadPhotoCdDiscIdentity(const char* path, char identity[13])
{
    // Cleared first, and the file is read into a local array, so the caller finds zeros after a
    // failure.
    std::memset(identity, 0, 13);
    const std::string root = PhotoCdDiscRoot(path);
    if (root.empty())
        return kStatusNotSupported;
    static const char* const kInfo[] = {"PHOTO_CD", "INFO.PCD"};
    char read[kPhotoCdDiscIdBytes] = {};
    if (!ReadPhotoCdInfoFile(FindOnPhotoCd(root, kInfo, 2).c_str(), read, nullptr))
        return kStatusNotSupported;
    std::memcpy(identity, read, kPhotoCdDiscIdBytes);
    return 0;
}

void InstallPhotoCdReader()
{
    // Full reads, thumbnails and the calls for image information and disc identity are hooked up
    // separately, and each goes through its own setter.
    SetCodecReader(kFileTypePhotoCd, &kPhotoCdReaderCallbacks);
    SetPhotoCdThumbnailReader(MakePhotoCdThumbnail);
    PhotoCdAccessCalls calls;
    calls.readImageInfo = ReadInfoForReader;
    calls.readDiscId = ReadPhotoCdDiscIdentity;
    SetPhotoCdAccessCalls(&calls);
}
