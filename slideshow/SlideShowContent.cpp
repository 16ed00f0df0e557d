/*
 * Keeps a slide show in one file: a header, a table of slots, then picture and thumbnail blocks
 * appended behind it. Creating or opening a show fills the table in memory; slots are then
 * allocated and given blocks and properties, and WriteTable must follow for those entries to reach
 * the file. The file is closed between operations, so reads and writes reopen it by its path. A
 * block is either raw 24-bit rows or a smaller JPEG stream, told apart by a flag in its entry.
 * Temporary files are also recorded in the application profile, from which leftovers can be
 * deleted later.
 */
#include "slideshow/SlideShowContent.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "catalog/CatalogFile.h"
#include "formats/codec/FormatOptionBits.h"
#include "formats/codec/ImageCodecContext.h"
#include "formats/codec/JpegCodec.h"
#include "formats/save/SaveOptions.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Files.h"
#include "platform/win/Memory.h"
#include "services/ProgressWindow.h"

namespace {

// Temporary files over the whole program: the number of the last one made
// and how many are recorded in the profile now.
uint32_t g_tempNumber = 0;
// While this is above zero the profile section describes files in use, so the leftover sweep does
// nothing. When it returns to zero the section is deleted and numbering restarts.
int g_tempRecorded = 0;

// File numbers are little-endian whatever the machine: bytes 34 12 (hex) read as 0x1234.
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t GetU32(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift, because a top byte of 0x80 or more
    // shifted by 24 would not fit a signed int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Gives the size of tightly packed 24-bit rows, without row padding; 240 by 160 makes 115200.
// Sides that are zero or negative give 0, and the largest 16-bit sides, 32767 each, make
// 3221028867, which still fits 32 bits.
uint32_t RawBytes(int16_t width, int16_t height)
{
    return width > 0 && height > 0 ? static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 3u : 0u;
}

// Both figures are in KB, so their quotient is a page count. A page size below 1 KB would make the
// divisor 0, and the result is then 0.
uint16_t ResidentPages()
{
    uint32_t residentKB = 0;
    GetTiledMemoryUsage(&residentKB, nullptr, nullptr);
    const uint32_t pageKB = TmmGetStatusBlock()->pageSize / 1024;
    return static_cast<uint16_t>(pageKB != 0 ? residentKB / pageKB : 0);
}

// Gives tiled-memory pages back before a picture buffer is allocated, so
// that a slide write does not push the program over its memory budget: the
// resident-page limit drops by the buffer in whole pages (to 2 pages when
// fewer than 3 would be left) and comes back when the write is over.
class ResidentRoom {
public:
    // Works in whole pages, rounding the buffer up. With a limit of 100 and a buffer of 30 pages
    // the limit becomes 70; with a limit of 20 and 18 pages, 2 would be left, so the floor of 2
    // applies. A limit already at 1 stays 1, since the floor never raises it.
    explicit ResidentRoom(uint32_t bytes)
    {
        TmmStatusBlock* status = TmmGetStatusBlock();
        saved_ = status->residentPageLimit;
        const uint32_t pages = (bytes + kTmmPageSize - 1) / kTmmPageSize;
        uint32_t limit = saved_ > pages ? saved_ - pages : 0;
        if (limit < 3)
            limit = std::min<uint32_t>(2, saved_);
        status->residentPageLimit = static_cast<uint16_t>(limit);
        // Pages are released one at a time until the count is within the new limit or none can be
        // released. The count is a 16-bit number, so the guard covers the largest possible one and
        // still ends the loop if the count fails to drop.
        for (int guard = 0; guard < 65536 && ResidentPages() > limit; ++guard)
            if (TmmFreeOneMemoryPage() != kTmmOk)
                break;
        TmmApplyMemoryLimit();
    }
    // Restores the saved limit on every way out of the scope, then applies it.
    ~ResidentRoom()
    {
        TmmGetStatusBlock()->residentPageLimit = saved_;
        TmmApplyMemoryLimit();
    }
    ResidentRoom(const ResidentRoom&) = delete;
    ResidentRoom& operator=(const ResidentRoom&) = delete;

private:
    uint16_t saved_ = 0;
};

// A moveable block, freed with the object.
class MoveableBlock {
public:
    // Zero bytes, a failed allocation and a failed lock all end with Bits() null, so that one test
    // covers them.
    explicit MoveableBlock(size_t bytes) : handle_(bytes != 0 ? GlobalAlloc(GMEM_MOVEABLE, bytes) : nullptr)
    {
        if (handle_ != nullptr)
            bits_ = static_cast<uint8_t*>(GlobalLock(handle_));
    }
    ~MoveableBlock()
    {
        if (handle_ == nullptr)
            return;
        // The block stays locked for the object's whole life, so a pointer from Bits() must not be
        // kept beyond it.
        GlobalUnlock(handle_);
        GlobalFree(handle_);
    }
    MoveableBlock(const MoveableBlock&) = delete;
    MoveableBlock& operator=(const MoveableBlock&) = delete;
    uint8_t* Bits() const { return bits_; }

private:
    HGLOBAL handle_ = nullptr;
    uint8_t* bits_ = nullptr;
};

// Keeps the progress display quiet while the codec runs.
class QuietCodec {
public:
    QuietCodec() { SetProgressSuppressed(1); }
    // Tied to the scope, so the returns after the codec has run turn the progress display back on
    // as well.
    ~QuietCodec() { SetProgressSuppressed(0); }
    QuietCodec(const QuietCodec&) = delete;
    QuietCodec& operator=(const QuietCodec&) = delete;
};

// A registered 24-bit image holding rows of width x 3 bytes.
class RowsImage {
public:
    // Can stop after any step: no descriptor, no pixels, or rows not stored. Ready() is true only
    // when the rows went in, and the destructor releases whatever had been obtained by then.
    RowsImage(const uint8_t* bits, int16_t width, int16_t height)
    {
        image_ = AllocateImageDescriptor();
        if (image_ == nullptr)
            return;
        ImagePlaneDescriptor& plane = image_->planes[0];
        // The image and its plane 0 each carry depth, type, size and resolution, and both sets are
        // filled alike. The pixel allocation and the codec are handed the plane.
        image_->depth = plane.depth = 24;
        image_->type = plane.type = 3;
        image_->width = plane.width = width;
        image_->height = plane.height = height;
        image_->xResolution = image_->yResolution = plane.xResolution = plane.yResolution = 72;
        image_->currentPlane = 1;
        plane.rowBytes = width * 3;
        if (AllocateImagePixels(&plane, 0, image_->serial) <= 0 || TmmSelectImage(plane.tmmImage) < 0)
            return;
        filled_ = TmmPutPixelRect(bits, 0, 0, height, width, 0x07) >= 0;
    }
    ~RowsImage()
    {
        if (image_ == nullptr)
            return;
        // The pixels go before the descriptor, because the plane that refers to them lives inside
        // it.
        if (image_->planes[0].tmmImage > 0)
            FreeImagePixels(&image_->planes[0], 0, image_->serial);
        FreeImageDescriptor(image_);
    }
    RowsImage(const RowsImage&) = delete;
    RowsImage& operator=(const RowsImage&) = delete;
    bool Ready() const { return filled_; }
    // Dereferences the descriptor unchecked, so Ready() has to be tested first.
    const ImagePlaneDescriptor& Plane() const { return image_->planes[0]; }

private:
    ImageDescriptorRecord* image_ = nullptr;
    bool filled_ = false;
};

// A block's place in the file, for the overlap check.
struct Extent {
    // A half-open range: end is the first byte after the block. Both are 64-bit so that a 32-bit
    // offset plus a 32-bit size cannot wrap.
    uint64_t start;
    uint64_t end;
};

// Whether a stored block of `size` bytes at `offset` fits the rules: the
// raw size exactly, or a smaller compressed one; after the table and inside
// the file.
bool BlockFits(uint32_t offset, uint32_t size, bool compressed, uint32_t raw, uint64_t tableEnd, uint64_t fileSize)
{
    // For a 240 by 160 picture, 115200 bytes raw, an uncompressed block must be exactly 115200
    // bytes and a compressed one from 1 to 115199. The size alone therefore has to agree with the
    // flag.
    if (compressed ? (size == 0 || size >= raw) : size != raw)
        return false;
    // The sum is made in 64 bits; in 32 bits a large offset could wrap round to a small number and
    // pass the test.
    return offset >= tableEnd && static_cast<uint64_t>(offset) + size <= fileSize;
}

CWinApp* ProfileApp() { return AfxGetApp(); }

} // namespace

int GetSlideTempFileCount() { return g_tempRecorded; }

// Walks the numbered profile keys and deletes the files they name, returning how many went. It has
// to run before this program run makes its first temporary file, since a recorded one makes it
// return at once.
int RemoveLeftoverSlideTempFiles()
{
    CWinApp* app = ProfileApp();
    if (app == nullptr || g_tempRecorded != 0)
        return 0;
    // The keys run from 1 to the last number recorded; a value beyond what
    // five digits name is not believed.
    const UINT last = std::min<UINT>(app->GetProfileInt(kSlideTempSection, "TempMax", 0), 99999u);
    int removed = 0;
    for (UINT number = 1; number <= last; ++number) {
        char key[32];
        std::snprintf(key, sizeof key, "Temp%05u", number);
        const std::string path = static_cast<LPCSTR>(app->GetProfileString(kSlideTempSection, key, ""));
        // The profile is text that may hold anything, so a path is used only if it is absolute and
        // its last part starts with SHW, the prefix MakeTempFile gives. A missing key reads as
        // empty and is skipped.
        const size_t slash = path.find_last_of('/');
        if (path.empty() || path[0] != '/' || slash == std::string::npos || path.compare(slash + 1, 3, "SHW") != 0)
            continue;
        struct stat info {};
        // lstat looks at the name itself and does not follow a symbolic link, so a link is
        // skipped, as are directories and files of another user.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid())
            continue;
        if (::unlink(path.c_str()) == 0)
            ++removed;
    }
    // A null key deletes the whole section, TempMax included.
    app->WriteProfileString(kSlideTempSection, nullptr, nullptr);
    return removed;
}

// Lays the entry out at fixed offsets, independent of how the compiler pads the struct. The buffer
// must have room for kSlideFileEntryBytes. DecodeSlideFileEntry uses the same offsets, so the two
// must change together.
void EncodeSlideFileEntry(const SlideFileEntry& e, uint8_t* b)
{
    // Clearing first keeps the bytes that no field covers, such as 28 to 31 and 72 to 79, at zero
    // in the file.
    std::memset(b, 0, kSlideFileEntryBytes);
    PutU16(b + 0, e.flags);
    PutU16(b + 2, static_cast<uint16_t>(e.seconds));
    PutU16(b + 4, static_cast<uint16_t>(e.autoAdvance));
    PutU16(b + 6, static_cast<uint16_t>(e.transition));
    PutU32(b + 8, e.thumbSize);
    PutU32(b + 12, e.thumbOffset);
    PutU32(b + 16, e.pictureSize);
    PutU32(b + 20, e.pictureOffset);
    PutU32(b + 24, static_cast<uint32_t>(e.property2));
    std::memcpy(b + 32, e.caption, sizeof e.caption);
    b[63] = 0;
    PutU16(b + 64, static_cast<uint16_t>(e.property3));
    PutU16(b + 66, static_cast<uint16_t>(e.property4));
    PutU32(b + 68, static_cast<uint32_t>(e.property1));
    PutU32(b + 80, static_cast<uint32_t>(e.property5));
}

SlideFileEntry DecodeSlideFileEntry(const uint8_t* b)
{
    SlideFileEntry e;
    e.flags = GetU16(b + 0);
    e.seconds = static_cast<int16_t>(GetU16(b + 2));
    e.autoAdvance = static_cast<int16_t>(GetU16(b + 4));
    e.transition = static_cast<int16_t>(GetU16(b + 6));
    e.thumbSize = GetU32(b + 8);
    e.thumbOffset = GetU32(b + 12);
    e.pictureSize = GetU32(b + 16);
    e.pictureOffset = GetU32(b + 20);
    e.property2 = static_cast<int32_t>(GetU32(b + 24));
    std::memcpy(e.caption, b + 32, sizeof e.caption);
    // Ends the caption whatever the file held, so that later readers of the string cannot run past
    // the array.
    e.caption[sizeof e.caption - 1] = 0;
    e.property3 = static_cast<int16_t>(GetU16(b + 64));
    e.property4 = static_cast<int16_t>(GetU16(b + 66));
    e.property1 = static_cast<int32_t>(GetU32(b + 68));
    e.property5 = static_cast<int32_t>(GetU32(b + 80));
    return e;
}

// ---- Life
// -----------------------------------------------------------------------------------

SlideShowContent::SlideShowContent() { ResetFields(); }

SlideShowContent::~SlideShowContent()
{
    // A temporary show takes its file with it. The registered_ test also catches one whose setup
    // stopped before valid_ was set.
    if (mode_ == kSlideFileTemporary && (valid_ || registered_))
        Close(1);
    else
        CloseFile();
    // ResetFields changes the mode but leaves registered_ alone, so a profile record can outlast
    // the temporary mode. After Close(1) the flag is already false and this is skipped.
    if (registered_)
        ForgetTempFile();
}

// Returns the show to an empty, opened-mode state. The path, tempKey_ and registered_ are left as
// they are: Open relies on the path when called with a null one, and ForgetTempFile on the other
// two.
void SlideShowContent::ResetFields()
{
    valid_ = 0;
    capacity_ = used_ = 0;
    open_ = 0;
    slideWidth_ = slideHeight_ = thumbWidth_ = thumbHeight_ = 0;
    table_.clear();
    mode_ = kSlideFileOpened;
}

void SlideShowContent::SetSlideSize(int16_t width, int16_t height)
{
    slideWidth_ = width;
    slideHeight_ = height;
}

void SlideShowContent::SetThumbnailSize(int16_t width, int16_t height)
{
    thumbWidth_ = width;
    thumbHeight_ = height;
}

// ---- Temporary files
// ------------------------------------------------------------------------

int SlideShowContent::MakeTempFile(std::string* path)
{
    // The slide temporary folder is the catalogs' one; the name is made in
    // it directly, without changing the working folder.
    std::string folder = GetCatalogTempFolder();
    if (folder.empty() || path == nullptr)
        return 0;
    if (folder.back() != '/')
        folder += '/';
    std::string name = vl::platform::AbsolutePath((folder + "SHWXXXXXX").c_str());
    if (name.empty())
        return 0;
    // mkstemp replaces the six X's in place with a name that was free and creates the file in the
    // same step, so no other program can take the name in between. The handle is closed at once,
    // as CreateTemporary opens the file through its own path.
    const int file = ::mkstemp(name.data());
    if (file < 0)
        return 0;
    ::close(file);
    *path = name;
    // Numbers start at 1, which leaves 0 to mean no record. The third file is stored under
    // Temp00003 with TempMax 3, the upper bound RemoveLeftoverSlideTempFiles counts to.
    tempKey_ = static_cast<int32_t>(++g_tempNumber);
    ++g_tempRecorded;
    registered_ = true;
    if (CWinApp* app = ProfileApp()) {
        char key[32];
        std::snprintf(key, sizeof key, "Temp%05u", static_cast<unsigned>(tempKey_));
        app->WriteProfileString(kSlideTempSection, key, name.c_str());
        app->WriteProfileInt(kSlideTempSection, "TempMax", tempKey_);
    }
    return 1;
}

// Removes the profile record but not the file, so a caller that wants the file gone deletes it as
// well. A second call does nothing, which keeps the shared count from dropping twice for one file.
void SlideShowContent::ForgetTempFile()
{
    if (!registered_)
        return;
    registered_ = false;
    CWinApp* app = ProfileApp();
    if (tempKey_ != 0 && app != nullptr) {
        char key[32];
        std::snprintf(key, sizeof key, "Temp%05u", static_cast<unsigned>(tempKey_));
        app->WriteProfileString(kSlideTempSection, key, nullptr);
    }
    tempKey_ = 0;
    // Keys of other live shows stay until the count reaches zero; restarting the numbers earlier
    // could reuse a key that is still theirs.
    if (g_tempRecorded > 0 && --g_tempRecorded == 0) {
        // The last one gone: the section goes and the numbers start again.
        if (app != nullptr)
            app->WriteProfileString(kSlideTempSection, nullptr, nullptr);
        g_tempNumber = 0;
    }
}

// ---- Opening and creating
// -------------------------------------------------------------------

int SlideShowContent::WriteHeaderAndTable(int16_t count)
{
    // The table takes up room for the full capacity from the start, so blocks appended later never
    // have to move when more slots come into use.
    const size_t bytes = kSlideFileHeaderBytes + static_cast<size_t>(capacity_) * kSlideFileEntryBytes;
    std::vector<uint8_t> out;
    try {
        out.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::memcpy(out.data(), "SSHW", 4);
    PutU16(out.data() + 4, kSlideFileVersion);
    PutU16(out.data() + 6, static_cast<uint16_t>(capacity_));
    // The count is written here and not by WriteTable, which starts after the header. A named file
    // gets its final count on creation; a temporary one keeps 0.
    PutU16(out.data() + 8, static_cast<uint16_t>(count));
    // Height comes before width in the header, for the slide and the thumbnail alike; Open reads
    // them in that order.
    PutU16(out.data() + 14, static_cast<uint16_t>(slideHeight_));
    PutU16(out.data() + 16, static_cast<uint16_t>(slideWidth_));
    PutU16(out.data() + 18, static_cast<uint16_t>(thumbHeight_));
    PutU16(out.data() + 20, static_cast<uint16_t>(thumbWidth_));
    for (int16_t i = 0; i < capacity_; ++i)
        EncodeSlideFileEntry(table_[i], out.data() + kSlideFileHeaderBytes + static_cast<size_t>(i) * kSlideFileEntryBytes);
    SeekFile(0);
    return WriteToFile(out.data(), static_cast<UINT>(bytes)) == bytes ? 1 : 0;
}

int SlideShowContent::CreateTemporary(int16_t capacity, int16_t width, int16_t height, int16_t thumbWidth,
                                      int16_t thumbHeight)
{
    // Resetting also sets the opened mode, so the temporary mode has to be set after it.
    ResetFields();
    mode_ = kSlideFileTemporary;
    if (capacity < 0)
        return 0;
    SetSlideSize(width, height);
    SetThumbnailSize(thumbWidth, thumbHeight);
    std::string path;
    if (!MakeTempFile(&path))
        return 0;
    SetPath(FilePath(path.c_str()));
    // On failure the file mkstemp made is deleted along with its record. Once the file is open,
    // the later failures leave both to Close(1).
    if (!OpenFile(kEntryOpenCreate | kEntryOpenReadWrite)) {
        DeleteFile();
        ForgetTempFile();
        return 0;
    }
    open_ = 1;
    capacity_ = capacity;
    try {
        table_.assign(static_cast<size_t>(capacity), SlideFileEntry{});
    } catch (const std::bad_alloc&) {
        Close(1);
        return 0;
    }
    if (!WriteHeaderAndTable(0)) {
        Close(1);
        return 0;
    }
    used_ = 0;
    valid_ = 1;
    // From here the file is reopened for each access; valid_ says that the path and the table can
    // be used.
    CloseFile();
    open_ = 0;
    return 1;
}

// Makes the file a save writes into. The count given becomes both capacity and stored count, so
// every slot is part of the table that Open will read. The slots still start out free and have to
// be allocated before they are filled.
int SlideShowContent::CreateNamed(int16_t count, const char* path, int16_t width, int16_t height, int16_t thumbWidth,
                                  int16_t thumbHeight)
{
    ResetFields();
    mode_ = kSlideFileNamed;
    if (count < 0 || path == nullptr)
        return 0;
    SetSlideSize(width, height);
    SetThumbnailSize(thumbWidth, thumbHeight);
    SetPath(FilePath(path));
    if (!OpenFile(kEntryOpenCreate | kEntryOpenReadWrite))
        return 0;
    open_ = 1;
    capacity_ = count;
    bool good = true;
    try {
        table_.assign(static_cast<size_t>(count), SlideFileEntry{});
    } catch (const std::bad_alloc&) {
        good = false;
    }
    good = good && WriteHeaderAndTable(count);
    // Closed before the result is examined, so that the failure branch deletes a file that is no
    // longer open.
    CloseFile();
    open_ = 0;
    if (!good) {
        DeleteFile();
        table_.clear();
        capacity_ = 0;
        return 0;
    }
    used_ = 0;
    valid_ = 1;
    return 1;
}

// Reads and checks a whole show, then closes the file and keeps just the table and sizes. A null
// path opens the path already set. The size pointers are optional and are filled only on success;
// a file that breaks a rule gives 0 and an empty table.
int SlideShowContent::Open(const char* path, int16_t* width, int16_t* height, int16_t* thumbWidth,
                           int16_t* thumbHeight)
{
    if (open_ && mode_ == kSlideFileOpened)
        return valid_;
    if (path != nullptr)
        SetPath(FilePath(path));
    ResetFields();
    if (!OpenFile(kEntryOpenRead))
        return 0;
    open_ = 1;
    // One exit for every check below. valid_ needs no clearing here, since ResetFields did that
    // and it is set only at the very end.
    auto fail = [this]() {
        CloseFile();
        open_ = 0;
        table_.clear();
        capacity_ = used_ = 0;
        return 0;
    };
    // The end position serves as the file size against which every offset is measured.
    const LONG end = SeekFile(-1);
    if (end < static_cast<LONG>(kSlideFileHeaderBytes))
        return fail();
    const uint64_t fileSize = static_cast<uint64_t>(end);
    SeekFile(0);
    uint8_t header[kSlideFileHeaderBytes];
    if (ReadFromFile(header, sizeof header) != sizeof header)
        return fail();
    if (std::memcmp(header, "SSHW", 4) != 0 || GetU16(header + 4) != kSlideFileVersion)
        return fail();
    const uint16_t capacity = GetU16(header + 6);
    const uint16_t count = GetU16(header + 8);
    const uint16_t h = GetU16(header + 14), w = GetU16(header + 16);
    const uint16_t th = GetU16(header + 18), tw = GetU16(header + 20);
    // Everything is checked before anything is allocated.
    if (capacity > 0x7FFF || count > capacity)
        return fail();
    // Rules out empty pictures and bounds the raw sizes computed further down. With no side 0,
    // neither raw size can be 0.
    for (uint16_t side : {h, w, th, tw})
        if (side == 0 || side > kSlideFileMaxSide)
            return fail();
    // The table must be there for the full capacity, not just for the stored count. This ties the
    // allocations that follow to bytes the file really has.
    const uint64_t tableEnd = kSlideFileHeaderBytes + static_cast<uint64_t>(capacity) * kSlideFileEntryBytes;
    if (tableEnd > fileSize)
        return fail();
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(count) * kSlideFileEntryBytes);
        // Only the first count entries are read from the file; those from count up to capacity
        // keep their default values.
        table_.assign(capacity, SlideFileEntry{});
    } catch (const std::bad_alloc&) {
        return fail();
    }
    if (!bytes.empty() && ReadFromFile(bytes.data(), static_cast<UINT>(bytes.size())) != bytes.size())
        return fail();
    const uint32_t pictureRaw = RawBytes(static_cast<int16_t>(w), static_cast<int16_t>(h));
    const uint32_t thumbRaw = RawBytes(static_cast<int16_t>(tw), static_cast<int16_t>(th));
    std::vector<Extent> blocks;
    blocks.reserve(static_cast<size_t>(count) * 2);
    // Counted from the flags, as the stored count includes free entries.
    int16_t inUse = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const SlideFileEntry e = DecodeSlideFileEntry(bytes.data() + static_cast<size_t>(i) * kSlideFileEntryBytes);
        table_[i] = e;
        if (!(e.flags & kSlideEntryInUse)) {
            // A free entry holds no picture.
            if (e.thumbSize != 0 || e.pictureSize != 0)
                return fail();
            continue;
        }
        ++inUse;
        if (!BlockFits(e.thumbOffset, e.thumbSize, e.flags & kSlideEntryThumbnailCompressed, thumbRaw, tableEnd,
                       fileSize) ||
            !BlockFits(e.pictureOffset, e.pictureSize, e.flags & kSlideEntryPictureCompressed, pictureRaw, tableEnd,
                       fileSize))
            return fail();
        blocks.push_back({e.thumbOffset, static_cast<uint64_t>(e.thumbOffset) + e.thumbSize});
        blocks.push_back({e.pictureOffset, static_cast<uint64_t>(e.pictureOffset) + e.pictureSize});
    }
    // No two blocks share bytes, and the last one ends the file (the table
    // does in a show without slides).
    std::sort(blocks.begin(), blocks.end(), [](const Extent& a, const Extent& b) { return a.start < b.start; });
    // Sorted by start, comparing neighbours is enough to find any overlap. A block from 1000 to
    // 1500 may be followed by one at 1500 but not at 1499. A gap is accepted, such as a replaced
    // block leaves; bytes after the last block are not.
    uint64_t largestEnd = tableEnd;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i > 0 && blocks[i].start < blocks[i - 1].end)
            return fail();
        largestEnd = std::max(largestEnd, blocks[i].end);
    }
    if (largestEnd != fileSize)
        return fail();
    // A compressed block is a JPEG stream: it starts with the image marker.
    for (uint16_t i = 0; i < count; ++i) {
        const SlideFileEntry& e = table_[i];
        if (!(e.flags & kSlideEntryInUse))
            continue;
        // Checks the thumbnail, then the picture, of each slot in use. Raw blocks have no marker
        // and are passed over.
        for (int k = 0; k < 2; ++k) {
            const bool thumbnail = k == 0;
            if (!(e.flags & (thumbnail ? kSlideEntryThumbnailCompressed : kSlideEntryPictureCompressed)))
                continue;
            const uint32_t offset = thumbnail ? e.thumbOffset : e.pictureOffset;
            uint8_t marker[3] = {};
            if ((thumbnail ? e.thumbSize : e.pictureSize) < sizeof marker ||
                SeekFile(static_cast<LONG>(offset)) != static_cast<LONG>(offset) ||
                ReadFromFile(marker, sizeof marker) != sizeof marker || marker[0] != 0xFF || marker[1] != 0xD8 ||
                marker[2] != 0xFF)
                return fail();
        }
    }
    CloseFile();
    open_ = 0;
    capacity_ = static_cast<int16_t>(capacity);
    used_ = inUse;
    SetSlideSize(static_cast<int16_t>(w), static_cast<int16_t>(h));
    SetThumbnailSize(static_cast<int16_t>(tw), static_cast<int16_t>(th));
    if (width != nullptr)
        *width = slideWidth_;
    if (height != nullptr)
        *height = slideHeight_;
    if (thumbWidth != nullptr)
        *thumbWidth = thumbWidth_;
    if (thumbHeight != nullptr)
        *thumbHeight = thumbHeight_;
    mode_ = kSlideFileOpened;
    valid_ = 1;
    return 1;
}

// With remove 0 this closes the file but keeps the table and valid_, so later calls can reopen it.
// With remove set the file and its profile record go too, and the cleared valid_ stops further
// block writes.
void SlideShowContent::Close(int remove)
{
    CloseFile();
    open_ = 0;
    if (remove) {
        DeleteFile();
        ForgetTempFile();
        valid_ = 0;
    }
}

// ---- Slots
// ---------------------------------------------------------------------------------------

int16_t SlideShowContent::AllocateSlot()
{
    // Takes the lowest free slot, so a slot that was freed is used again before higher ones; -1
    // means the show is full.
    for (int16_t i = 0; i < capacity_; ++i)
        if (AllocateSlotAt(i))
            return i;
    return -1;
}

int SlideShowContent::AllocateSlotAt(int16_t slot)
{
    if (slot < 0 || slot >= capacity_ || (table_[slot].flags & kSlideEntryInUse))
        return 0;
    // The entry is emptied before it is flagged, so the new slide starts with no blocks and no
    // caption from an earlier one.
    table_[slot] = SlideFileEntry{};
    table_[slot].flags = kSlideEntryInUse;
    ++used_;
    return 1;
}

void SlideShowContent::FreeSlot(int16_t slot)
{
    // Only an entry in use counts down, so that a slot freed twice cannot
    // take another slide's place in the count.
    if (slot < 0 || slot >= capacity_ || !(table_[slot].flags & kSlideEntryInUse))
        return;
    // Clears the table entry alone; the blocks it pointed to stay in the file. The sizes become 0
    // with it, as Open demands of a free entry.
    table_[slot] = SlideFileEntry{};
    --used_;
}

int SlideShowContent::IsSlotUsed(int16_t slot) const
{
    return slot >= 0 && slot < capacity_ && (table_[slot].flags & kSlideEntryInUse) ? 1 : 0;
}

// Returns free slots too, unlike the other getters, so the in-use flag is the caller's to check.
// The pointer goes stale when the table is rebuilt by opening or creating a show.
const SlideFileEntry* SlideShowContent::GetEntry(int16_t slot) const
{
    return slot >= 0 && slot < capacity_ ? &table_[slot] : nullptr;
}

int SlideShowContent::WriteTable()
{
    if (mode_ != kSlideFileTemporary && mode_ != kSlideFileNamed)
        return 0;
    // The entries up to the last one in use: the first `used` ones when the
    // slots are packed from 0, as a save leaves them, and none lost when a
    // freed slot left a gap.
    int16_t entries = 0;
    // With slots 0, 1 and 3 in use this gives 4, and slot 2 is written as a free entry. Counting
    // the used slots would give 3 and lose the last slide.
    for (int16_t i = 0; i < capacity_; ++i)
        if (table_[i].flags & kSlideEntryInUse)
            entries = static_cast<int16_t>(i + 1);
    // Opened without the create flag, because the blocks already in the file must survive.
    if (!OpenFile(kEntryOpenReadWrite))
        return 0;
    open_ = 1;
    std::vector<uint8_t> out(static_cast<size_t>(entries) * kSlideFileEntryBytes);
    for (int16_t i = 0; i < entries; ++i)
        EncodeSlideFileEntry(table_[i], out.data() + static_cast<size_t>(i) * kSlideFileEntryBytes);
    bool ok = SeekFile(kSlideFileHeaderBytes) == static_cast<LONG>(kSlideFileHeaderBytes);
    // A show with no slot in use writes nothing and still succeeds.
    ok = ok && (out.empty() || WriteToFile(out.data(), static_cast<UINT>(out.size())) == out.size());
    CloseFile();
    open_ = 0;
    return ok ? 1 : 0;
}

// ---- Pictures
// ------------------------------------------------------------------------------------

int64_t SlideShowContent::AllocateSpace(uint32_t size)
{
    // Space is always taken at the end of the file. Entries store 32-bit offsets, so a block that
    // would end beyond that range is refused; the 64-bit result keeps -1 apart from any real
    // offset.
    const LONG end = SeekFile(-1);
    if (end < 0 || static_cast<uint64_t>(end) + size > 0xFFFFFFFFull)
        return -1;
    return end;
}

// Expects the file to be open for writing already. The caller records the returned offset, so
// until then no entry refers to the new bytes.
int64_t SlideShowContent::AppendBlock(const uint8_t* buffer, uint32_t size)
{
    const int64_t offset = AllocateSpace(size);
    if (offset < 0)
        return -1;
    // When the seek or the write falls short, the extent is handed to FreeSpace and the failure
    // passed on.
    if (SeekFile(static_cast<LONG>(offset)) != offset || WriteToFile(buffer, size) != size) {
        FreeSpace(static_cast<uint32_t>(offset), size);
        return -1;
    }
    return offset;
}

// Stores one picture or thumbnail from packed rows of exactly the show's size and returns 0 or an
// error status. The entry changes only in memory. Writing a slot again appends a second block and
// redirects the entry to it, leaving the first in place.
int16_t SlideShowContent::WriteBlock(int16_t slot, const uint8_t* bits, int16_t width, int16_t height, bool thumbnail)
{
    const int16_t w = thumbnail ? thumbWidth_ : slideWidth_, h = thumbnail ? thumbHeight_ : slideHeight_;
    if (!IsSlotUsed(slot) || bits == nullptr || width != w || height != h || !valid_)
        return kSlideStatusFileError;
    if (!OpenFile(kEntryOpenReadWrite))
        return kSlideStatusFileError;
    open_ = 1;
    const uint32_t raw = RawBytes(w, h);
    int16_t status = 0;
    {
        // Declared before the buffer, so that it is destroyed after it: the room is made before
        // the allocation, and the old limit returns once the buffer is freed.
        ResidentRoom room(raw);
        MoveableBlock block(raw);
        // The entry has not been touched at this point, so running out of memory leaves an earlier
        // block of the slot readable.
        if (block.Bits() == nullptr) {
            status = kSlideStatusNoMemory;
        } else {
            uint32_t size = 0;
            if (CompressionEnabled())
                size = EncodeJpegPicture(bits, w, h, block.Bits(), raw);
            // Zero means that compression is off, failed, or did not save space; the rows are then
            // stored as they came. A codec failure is thus not an error of the write.
            if (size == 0) {
                std::memcpy(block.Bits(), bits, raw);
                size = raw;
            }
            SlideFileEntry& e = table_[slot];
            const uint16_t bit = thumbnail ? kSlideEntryThumbnailCompressed : kSlideEntryPictureCompressed;
            const int64_t offset = AppendBlock(block.Bits(), size);
            uint32_t& entryOffset = thumbnail ? e.thumbOffset : e.pictureOffset;
            uint32_t& entrySize = thumbnail ? e.thumbSize : e.pictureSize;
            if (offset < 0) {
                // The slot stays in use but without a block. Its size of 0 matches no raw size, so
                // a later ReadBlock fails instead of returning stale rows.
                entryOffset = entrySize = 0;
                e.flags = static_cast<uint16_t>(e.flags & ~bit);
                status = kSlideStatusFileError;
            } else {
                entryOffset = static_cast<uint32_t>(offset);
                entrySize = size;
                // With 115200 raw bytes, a stream of 20000 sets the bit and a raw copy clears it.
                // Clearing matters when a slot that held a compressed block is written again.
                e.flags = static_cast<uint16_t>(size != raw ? (e.flags | bit) : (e.flags & ~bit));
            }
        }
    }
    CloseFile();
    open_ = 0;
    return status;
}

int16_t SlideShowContent::WritePicture(int16_t slot, const uint8_t* bits, int16_t width, int16_t height)
{
    return WriteBlock(slot, bits, width, height, false);
}

int16_t SlideShowContent::WriteThumbnail(int16_t slot, const uint8_t* bits, int16_t width, int16_t height)
{
    return WriteBlock(slot, bits, width, height, true);
}

// Stores bytes that are already in file form, without looking inside them. Being smaller than the
// raw size is what marks them as compressed, so a smaller buffer has to be a JPEG stream for
// ReadBlock to decode it.
int SlideShowContent::WriteRawBlock(int16_t slot, const uint8_t* buffer, uint32_t size, bool thumbnail)
{
    if (!IsSlotUsed(slot) || buffer == nullptr || size == 0 || !valid_)
        return 0;
    const uint32_t raw = thumbnail ? RawBytes(thumbWidth_, thumbHeight_) : RawBytes(slideWidth_, slideHeight_);
    // A stored form larger than the raw one is no slide of this file.
    if (size > raw)
        return 0;
    if (!OpenFile(kEntryOpenReadWrite))
        return 0;
    open_ = 1;
    const int64_t offset = AppendBlock(buffer, size);
    CloseFile();
    open_ = 0;
    SlideFileEntry& e = table_[slot];
    const uint16_t bit = thumbnail ? kSlideEntryThumbnailCompressed : kSlideEntryPictureCompressed;
    uint32_t& entryOffset = thumbnail ? e.thumbOffset : e.pictureOffset;
    uint32_t& entrySize = thumbnail ? e.thumbSize : e.pictureSize;
    // The slot loses its former block reference here too, as in WriteBlock.
    if (offset < 0) {
        entryOffset = entrySize = 0;
        e.flags = static_cast<uint16_t>(e.flags & ~bit);
        return 0;
    }
    entryOffset = static_cast<uint32_t>(offset);
    entrySize = size;
    e.flags = static_cast<uint16_t>(size != raw ? (e.flags | bit) : (e.flags & ~bit));
    return 1;
}

int SlideShowContent::WritePictureRaw(int16_t slot, const uint8_t* buffer, uint32_t size)
{
    return WriteRawBlock(slot, buffer, size, false);
}

int SlideShowContent::WriteThumbnailRaw(int16_t slot, const uint8_t* buffer, uint32_t size)
{
    return WriteRawBlock(slot, buffer, size, true);
}

// Opens, reads and closes for a single block. The buffer must hold size bytes, and a short read
// counts as failure, though part of the buffer may have been overwritten by then.
int SlideShowContent::ReadRawAt(uint32_t offset, uint8_t* buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0 || !OpenFile(kEntryOpenRead))
        return 0;
    open_ = 1;
    const bool ok = SeekFile(static_cast<LONG>(offset)) == static_cast<LONG>(offset) &&
                    ReadFromFile(buffer, size) == size;
    CloseFile();
    open_ = 0;
    return ok ? 1 : 0;
}

// The buffer has to hold GetPictureSize bytes. What arrives is the stored form, so a compressed
// picture comes back as its JPEG stream.
int SlideShowContent::ReadPictureRaw(int16_t slot, uint8_t* buffer)
{
    if (!IsSlotUsed(slot))
        return 0;
    return ReadRawAt(table_[slot].pictureOffset, buffer, table_[slot].pictureSize);
}

int SlideShowContent::ReadThumbnailRaw(int16_t slot, uint8_t* buffer)
{
    if (!IsSlotUsed(slot))
        return 0;
    return ReadRawAt(table_[slot].thumbOffset, buffer, table_[slot].thumbSize);
}

// The stored size, not the size of the decoded rows; 0 means a free slot, a slot number out of
// range or a slot without a picture.
uint32_t SlideShowContent::GetPictureSize(int16_t slot) const
{
    return IsSlotUsed(slot) ? table_[slot].pictureSize : 0;
}

uint32_t SlideShowContent::GetThumbnailSize(int16_t slot) const
{
    return IsSlotUsed(slot) ? table_[slot].thumbSize : 0;
}

// Fills the caller's buffer with packed 24-bit rows whichever way the block is stored. The size
// must equal the show's own, as nothing is scaled here; for 240 by 160 the buffer needs 115200
// bytes.
int SlideShowContent::ReadBlock(int16_t slot, uint8_t* bits, int16_t width, int16_t height, bool thumbnail)
{
    const int16_t w = thumbnail ? thumbWidth_ : slideWidth_, h = thumbnail ? thumbHeight_ : slideHeight_;
    if (!IsSlotUsed(slot) || bits == nullptr || width != w || height != h)
        return 0;
    const SlideFileEntry& e = table_[slot];
    const uint32_t raw = RawBytes(w, h);
    const uint32_t size = thumbnail ? e.thumbSize : e.pictureSize;
    const uint32_t offset = thumbnail ? e.thumbOffset : e.pictureOffset;
    const bool compressed = e.flags & (thumbnail ? kSlideEntryThumbnailCompressed : kSlideEntryPictureCompressed);
    // The size is checked against the flag again, because entries can also come from writes in
    // this session and not just from Open. A compressed flag with size 0 or the full raw size
    // gives 0.
    if (compressed)
        return size != 0 && size < raw ? DecodeJpegBlock(offset, size, bits, w, h) : 0;
    return size == raw ? ReadRawAt(offset, bits, size) : 0;
}

int SlideShowContent::ReadPicture(int16_t slot, uint8_t* bits, int16_t width, int16_t height)
{
    return ReadBlock(slot, bits, width, height, false);
}

int SlideShowContent::ReadThumbnail(int16_t slot, uint8_t* bits, int16_t width, int16_t height)
{
    return ReadBlock(slot, bits, width, height, true);
}

HGLOBAL SlideShowContent::LoadThumbnailBits(int16_t slot)
{
    const uint32_t raw = RawBytes(thumbWidth_, thumbHeight_);
    if (raw == 0 || !IsSlotUsed(slot))
        return nullptr;
    // The handle is returned unlocked and not kept here, so freeing it falls to the caller. On
    // failure it is freed before null is returned.
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, raw);
    if (handle == nullptr)
        return nullptr;
    auto* bits = static_cast<uint8_t*>(GlobalLock(handle));
    const int read = bits != nullptr && ReadThumbnail(slot, bits, thumbWidth_, thumbHeight_);
    GlobalUnlock(handle);
    if (!read) {
        GlobalFree(handle);
        return nullptr;
    }
    return handle;
}

HGLOBAL SlideShowContent::GetThumbnailBits(int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth)
{
    // The show is represented by slot 0, so a show whose first slot is free gives null even when
    // later slots hold slides. The outputs are then left unset.
    HGLOBAL bits = LoadThumbnailBits(0);
    if (bits == nullptr)
        return nullptr;
    if (width != nullptr)
        *width = thumbWidth_;
    if (rowBytes != nullptr)
        *rowBytes = static_cast<int16_t>(thumbWidth_ * 3);
    if (height != nullptr)
        *height = thumbHeight_;
    if (depth != nullptr)
        *depth = 24;
    return bits;
}

// Copies plane 0 of a tiled image into packed rows. The size passed in must match the plane
// exactly, which keeps the copy inside the buffer. A failure partway leaves the earlier bands in
// it.
int SlideShowContent::CopyPixels(ImageDescriptorRecord* image, uint8_t* buffer, uint32_t size)
{
    if (image == nullptr || buffer == nullptr)
        return 0;
    const ImagePlaneDescriptor& plane = image->planes[0];
    const uint32_t rowBytes = static_cast<uint32_t>(plane.width) * 3;
    if (plane.depth != 24 || plane.width <= 0 || plane.height <= 0 ||
        static_cast<uint64_t>(rowBytes) * static_cast<uint32_t>(plane.height) != size ||
        TmmSelectImage(plane.tmmImage) < 0)
        return 0;
    // A band is as many rows as fit in 16384 bytes, from 1 to 8. A width of 640 has 1920-byte rows
    // and gives 8, 1000 has 3000-byte rows and gives 5, and at 6000 one row alone is larger, so
    // the minimum of 1 keeps the loop advancing.
    const int band = std::max<int>(1, std::min<int>(8, static_cast<int>(16384 / rowBytes)));
    for (int top = 0; top < plane.height; top += band) {
        // The last band is cut to the rows that are left: 20 rows in bands of 8 go as 8, 8 and 4.
        const int rows = std::min(band, plane.height - top);
        if (TmmGetPixelRect(buffer + static_cast<size_t>(top) * rowBytes, static_cast<int16_t>(top), 0,
                            static_cast<int16_t>(rows), plane.width, 0x07) != kTmmOk)
            return 0;
    }
    return 1;
}

int16_t SlideShowContent::WritePictureImage(int16_t slot, ImageDescriptorRecord* image)
{
    const uint32_t raw = RawBytes(slideWidth_, slideHeight_);
    // Compared with the show's slide size before the buffer is allocated. CopyPixels goes on to
    // check the depth.
    if (image == nullptr || image->planes[0].width != slideWidth_ || image->planes[0].height != slideHeight_)
        return kSlideStatusFileError;
    std::vector<uint8_t> rows;
    try {
        rows.resize(raw);
    } catch (const std::bad_alloc&) {
        return kSlideStatusNoMemory;
    }
    if (!CopyPixels(image, rows.data(), raw))
        return kSlideStatusNoMemory;
    return WritePicture(slot, rows.data(), slideWidth_, slideHeight_);
}

int SlideShowContent::GetTiming(int16_t slot, int16_t* seconds, int16_t* autoAdvance, int16_t* transition) const
{
    if (!IsSlotUsed(slot))
        return 0;
    if (seconds != nullptr)
        *seconds = table_[slot].seconds;
    if (autoAdvance != nullptr)
        *autoAdvance = table_[slot].autoAdvance;
    if (transition != nullptr)
        *transition = table_[slot].transition;
    return 1;
}

int SlideShowContent::SetTiming(int16_t slot, int16_t seconds, int16_t autoAdvance, int16_t transition)
{
    if (!IsSlotUsed(slot))
        return 0;
    // Changes the table in memory; the file has the new timing after the next WriteTable.
    table_[slot].seconds = seconds;
    table_[slot].autoAdvance = autoAdvance;
    table_[slot].transition = transition;
    return 1;
}

// Takes over the descriptive fields and leaves flags, sizes and offsets alone, so it can come
// before or after the blocks are written.
int SlideShowContent::WriteProperties(int16_t slot, const SlideProperties& p)
{
    if (!IsSlotUsed(slot))
        return 0;
    SlideFileEntry& e = table_[slot];
    e.seconds = p.seconds;
    e.autoAdvance = p.autoAdvance;
    // The entry has 16 bits for this, as for property3 and property4, so a value has to fit that
    // range to come back unchanged from ReadProperties.
    e.transition = static_cast<int16_t>(p.transition);
    e.property1 = p.property1;
    e.property2 = p.property2;
    std::memcpy(e.caption, p.caption, sizeof e.caption);
    // A caption that fills the array loses its last byte to the terminator.
    e.caption[sizeof e.caption - 1] = 0;
    e.property3 = static_cast<int16_t>(p.property3);
    e.property4 = static_cast<int16_t>(p.property4);
    e.property5 = p.property5;
    return 1;
}

int SlideShowContent::ReadProperties(int16_t slot, SlideProperties* p)
{
    if (!IsSlotUsed(slot) || p == nullptr)
        return 0;
    const SlideFileEntry& e = table_[slot];
    p->seconds = e.seconds;
    p->autoAdvance = e.autoAdvance;
    p->transition = e.transition;
    p->property1 = e.property1;
    p->property2 = e.property2;
    std::memcpy(p->caption, e.caption, sizeof p->caption);
    p->caption[sizeof p->caption - 1] = 0;
    p->property3 = e.property3;
    p->property4 = e.property4;
    p->property5 = e.property5;
    return 1;
}

int SlideShowContent::CopyStoredPictures(int16_t slot, SlideStore* target, int16_t targetSlot)
{
    // The cast gives null for a null target and for any other kind of store. Both shows must have
    // equal sizes, because the target judges by its own raw size whether a block is compressed.
    auto* other = dynamic_cast<SlideShowContent*>(target);
    if (other == nullptr || !IsSlotUsed(slot) || !other->IsSlotUsed(targetSlot) ||
        other->slideWidth_ != slideWidth_ || other->slideHeight_ != slideHeight_ ||
        other->thumbWidth_ != thumbWidth_ || other->thumbHeight_ != thumbHeight_)
        return 0;
    // Held by value, so the source offsets stay put while the target's table changes, even when
    // the target is this same show.
    const SlideFileEntry e = table_[slot];
    if (e.thumbSize == 0 || e.pictureSize == 0)
        return 0;
    // One buffer serves every copy of a save; it grows to the largest block.
    std::vector<uint8_t>& buffer = copyBuffer_;
    try {
        // Grows but never shrinks, and is sized for the larger block because the thumbnail and
        // then the picture pass through it.
        if (buffer.size() < std::max(e.thumbSize, e.pictureSize))
            buffer.resize(std::max(e.thumbSize, e.pictureSize));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // The stored bytes go across as they are: a compressed entry stays so.
    return ReadRawAt(e.thumbOffset, buffer.data(), e.thumbSize) &&
                   other->WriteThumbnailRaw(targetSlot, buffer.data(), e.thumbSize) &&
                   ReadRawAt(e.pictureOffset, buffer.data(), e.pictureSize) &&
                   other->WritePictureRaw(targetSlot, buffer.data(), e.pictureSize)
               ? 1
               : 0;
}

// ---- Compressed pictures
// -----------------------------------------------------------------------

uint32_t SlideShowContent::EncodeJpegPicture(const uint8_t* bits, int16_t width, int16_t height, uint8_t* buffer,
                                             uint32_t capacity)
{
    if (bits == nullptr || buffer == nullptr || width <= 0 || height <= 0)
        return 0;
    // The codec reads from a tiled image, so the caller's rows are copied into a temporary one.
    // The region buffer below works on that image and is declared after it, and is therefore
    // released first.
    RowsImage image(bits, width, height);
    if (!image.Ready())
        return 0;
    ScopedTmmRegionBuffer region(image.Plane().tmmImage, 16384, kRegionStoredLayout);
    if (!region)
        return 0;
    auto context = std::make_unique<ImageCodecContext>();
    context->image.Assign(image.Plane());
    // A remembered quality outside 1 to 100 is replaced by 75.
    int quality = GetRememberedJpegQuality();
    if (quality < 1 || quality > 100)
        quality = 75;
    context->options = JpegQualityBits(quality) | kJpegOptionMemory;
    context->region = region.get();
    SetJpegMemoryBlock(context.get(), buffer, capacity);
    QuietCodec quiet;
    int16_t status = JpegWriterOpen(context.get());
    // The writer is closed only if it opened, whether or not the rows succeeded. The memory result
    // is fetched after that.
    if (status == 0) {
        status = JpegWriterWriteRows(context.get());
        JpegWriterClose(context.get());
    }
    const JpegMemoryResult result = GetJpegMemoryResult(context.get());
    // The capacity passed by WriteBlock is the raw size, so a stream of that size or more is
    // dropped. This keeps a size equal to raw meaning an uncompressed block. Returning 0 makes the
    // caller store the rows instead.
    if (status != kCodecRowsDone || result.overflow || result.used == 0 || result.used >= capacity)
        return 0;
    return result.used;
}

// Decodes straight from the open file into the caller's buffer, which must hold width times height
// times 3 bytes. Returns 1 only when all rows were read.
int SlideShowContent::DecodeJpegBlock(uint32_t offset, uint32_t size, uint8_t* bits, int16_t width, int16_t height)
{
    const uint32_t raw = RawBytes(width, height);
    if (bits == nullptr || raw == 0 || size == 0 || !OpenFile(kEntryOpenRead))
        return 0;
    open_ = 1;
    int decoded = 0;
    if (SeekFile(static_cast<LONG>(offset)) == static_cast<LONG>(offset)) {
        auto context = std::make_unique<ImageCodecContext>();
        // The codec reads through this object's file handle from its current position, so the seek
        // has to come first and the file has to stay open until the reader is closed.
        context->file = GetFileHandle();
        context->options = kJpegOptionMemory;
        SetJpegMemoryBlock(context.get(), bits, raw);
        QuietCodec quiet;
        if (JpegReaderOpen(context.get()) == 0) {
            const ImagePlaneDescriptor& image = context->image;
            // Only a stream of exactly the slide's size and depth is read:
            // the rows then fit the caller's buffer.
            if (image.width == width && image.height == height && image.depth == 24)
                decoded = JpegReaderReadRows(context.get()) == kCodecRowsDone ? 1 : 0;
            // Closes the reader also when the size did not match and no row was read.
            JpegReaderClose(context.get());
        }
    }
    CloseFile();
    open_ = 0;
    return decoded;
}
