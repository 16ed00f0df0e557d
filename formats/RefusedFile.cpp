/*
 * Works out why a picture file was turned down and words the answer for the user.
 * ExplainRefusedFile wraps the path in a read callback; ExplainRefusal looks at the start of the
 * file, rules out foreign formats and passes known ones to a check that returns the first obstacle
 * it meets. RefusedFileMessage turns the result into text. Within a known format, Damaged is also
 * what remains when no other reason was found, so a new check has to stand before that last
 * return.
 */
#include "formats/RefusedFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <vector>

#include "model/JournalFileTag.h"
#include "services/EngineServices.h"
#include "services/Limits.h"

namespace {

// The bytes of the file's start that every check looks at.
constexpr size_t kHeadBytes = 4096;

// The bytes a read really delivered, with number readers for both byte orders. Those readers do no
// range check, so a caller must have asked Has about the span first; Is asks for itself.
struct Bytes {
    std::vector<uint8_t> data;
    // Compares by subtraction because a sum of `at` and `n` could wrap round to a small number and
    // pass.
    bool Has(size_t at, size_t n) const { return at <= data.size() && n <= data.size() - at; }
    uint16_t Le16(size_t at) const { return static_cast<uint16_t>(data[at] | (data[at + 1] << 8)); }
    uint16_t Be16(size_t at) const { return static_cast<uint16_t>((data[at] << 8) | data[at + 1]); }
    // The upper half is widened before the shift; as an int, a half of 0x8000 or more would be
    // shifted into the sign bit.
    uint32_t Le32(size_t at) const { return static_cast<uint32_t>(Le16(at)) | (static_cast<uint32_t>(Le16(at + 2)) << 16); }
    uint32_t Be32(size_t at) const { return (static_cast<uint32_t>(Be16(at)) << 16) | Be16(at + 2); }
    bool Is(size_t at, const char* text) const
    {
        const size_t n = std::strlen(text);
        return Has(at, n) && std::memcmp(data.data() + at, text, n) == 0;
    }
};

Bytes ReadAt(const RefusedFileReader& read, uint64_t offset, size_t n)
{
    Bytes b;
    b.data.resize(n);
    // The callback's count becomes the size, so a short read shows up later as a failing Has
    // instead of as zero bytes.
    b.data.resize(read(offset, b.data.data(), n));
    return b;
}

FileRefusal Other(const char* name) { return FileRefusal{RefusalKind::NotAFormatWeRead, name, 0, 0}; }
FileRefusal Variant(std::string name) { return FileRefusal{RefusalKind::Variant, std::move(name), 0, 0}; }
FileRefusal Damaged() { return FileRefusal{RefusalKind::Damaged, {}, 0, 0}; }
FileRefusal Large(int64_t width, int64_t height)
{
    // A BMP height can be negative, so the magnitude is reported: -20000 becomes 20000.
    const auto side = [](int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v < 0 ? -v : v, 0, UINT32_MAX)); };
    return FileRefusal{RefusalKind::TooLarge, {}, side(width), side(height)};
}
// The sides an entry is made for: below 12288 pixels (32767 for 1-bit
// pictures).
constexpr int64_t kLargestSide = kMaxImageSide - 1;
bool Fits(int64_t width, int64_t height, int depth)
{
    // Depth counts just as 1 or not 1, so callers may pass a capped or nominal value for deeper
    // pictures.
    const int64_t limit = depth == 1 ? kMaxBilevelImageSide - 1 : kLargestSide;
    return (width < 0 ? -width : width) <= limit && (height < 0 ? -height : height) <= limit;
}

// Formats the program does not read, by their first bytes.
bool OtherFormat(const Bytes& b, FileRefusal* out)
{
    // The length is kept apart because a signature may hold zero bytes, where strlen would stop;
    // the Windows icon's begins with one.
    struct Magic {
        size_t at;
        const char* bytes;
        size_t length;
        const char* name;
    };
    static const Magic kMagic[] = {
        {0, "\x89PNG\r\n\x1a\n", 8, "PNG picture"},
        {0, "\xff\x0a", 2, "JPEG XL picture"},
        {4, "JXL ", 4, "JPEG XL picture"},
        {4, "jP  ", 4, "JPEG 2000 picture"},
        {0, "\xff\x4f\xff\x51", 4, "JPEG 2000 picture"},
        {0, "%PDF", 4, "PDF document"},
        {0, "\x00\x00\x01\x00", 4, "Windows icon"},
        {0, "v/1\x01", 4, "OpenEXR picture"},
        {0, "DDS ", 4, "DirectDraw texture"},
        {0, "qoif", 4, "QOI picture"},
        {0, "PK\x03\x04", 4, "ZIP archive"},
        {0, "\x1f\x8b", 2, "gzip archive"},
    };
    for (const Magic& m : kMagic)
        if (b.Has(m.at, m.length) && std::memcmp(b.data.data() + m.at, m.bytes, m.length) == 0) {
            *out = Other(m.name);
            return true;
        }
    if (b.Is(0, "RIFF") && b.Is(8, "WEBP")) {
        *out = Other("WebP picture");
        return true;
    }
    // Files of this family share "ftyp" at byte 4 and differ in the four-letter brand after it. A
    // brand not listed here falls through to the later tests.
    if (b.Is(4, "ftyp") && b.Has(8, 4)) {
        const std::string brand(reinterpret_cast<const char*>(b.data.data() + 8), 4);
        if (brand == "avif" || brand == "avis") {
            *out = Other("AVIF picture");
            return true;
        }
        if (brand == "heic" || brand == "heix" || brand == "mif1" || brand == "msf1" || brand == "hevc") {
            *out = Other("HEIF picture");
            return true;
        }
    }
    if (b.Has(0, 2) && b.data[0] == 'P' && b.data[1] >= '1' && b.data[1] <= '7') {
        *out = Other("Netpbm picture");
        return true;
    }
    // An SVG file has no fixed first bytes and may open with an XML declaration or comments, so
    // its tag is searched for in the first 512 bytes. As the loosest test it comes last.
    const std::string text(b.data.begin(), b.data.begin() + static_cast<long>(std::min<size_t>(b.data.size(), 512)));
    if (text.find("<svg") != std::string::npos) {
        *out = Other("SVG drawing");
        return true;
    }
    return false;
}

// ---- TIFF ----------------------------------------------------------------------

std::string TiffCompressionName(uint32_t code)
{
    switch (code) {
    case 3: return "CCITT Group 3 fax compression";
    case 4: return "CCITT Group 4 fax compression";
    case 7: return "JPEG compression of the newer kind (code 7)";
    case 8:
    case 32946: return "ZIP (Deflate) compression";
    case 34712: return "JPEG 2000 compression";
    case 34925: return "LZMA compression";
    case 50000: return "Zstandard compression";
    case 50001: return "WebP compression";
    default: return "compression number " + std::to_string(code);
    }
}

// The caller has matched the first four bytes, so they can be read at once. The first directory is
// walked to collect the tags that matter; then size, compression, sample layout and strip size are
// tested in that order.
FileRefusal ExplainTiff(uint64_t fileSize, const RefusedFileReader& read, const Bytes& head)
{
    const bool little = head.data[0] == 'I';
    // The number 43 instead of 42 marks BigTIFF, whose header continues differently, so this is
    // settled before the 32-bit directory offset is read.
    if (little ? head.Le16(2) == 43 : head.Be16(2) == 43)
        return Variant("BigTIFF files (TIFF for files over 4 GB)");
    if (!head.Has(4, 4))
        return Damaged();
    const uint32_t ifd = little ? head.Le32(4) : head.Be32(4);
    // The header fills bytes 0 to 7, so a directory cannot start before 8.
    if (ifd < 8 || ifd >= fileSize)
        return Damaged();
    // Room for the two-byte count and 512 entries of 12 bytes, 6146 in all. The read may end early
    // in a small file; the check on the count below catches cut-off entries, and a count above 512
    // fails there too.
    const Bytes dir = ReadAt(read, ifd, 2 + 12 * 512);
    if (!dir.Has(0, 2))
        return Damaged();
    const uint16_t count = little ? dir.Le16(0) : dir.Be16(0);
    if (count == 0 || !dir.Has(2, static_cast<size_t>(count) * 12))
        return Damaged();
    // These values stand for tags the file leaves out. Without a rows-per-strip tag the maximum
    // remains, and the later minimum with the height makes the whole picture one strip.
    uint32_t width = 0, height = 0, bits = 1, compression = 1, samples = 1, photometric = 0;
    uint32_t rowsPerStrip = UINT32_MAX;
    for (uint16_t i = 0; i < count; ++i) {
        const size_t at = 2 + static_cast<size_t>(i) * 12;
        const uint16_t tag = little ? dir.Le16(at) : dir.Be16(at);
        const uint16_t type = little ? dir.Le16(at + 2) : dir.Be16(at + 2);
        const uint32_t values = little ? dir.Le32(at + 4) : dir.Be32(at + 4);
        // Types 3 and 4 are the 16-bit and 32-bit unsigned integers; entries of other types are
        // passed over.
        if ((type != 3 && type != 4) || values == 0)
            continue;
        // The first value: in the entry when all fit there, else where the
        // entry points.
        const size_t unit = type == 3 ? 2 : 4;
        Bytes where;
        size_t from = at + 8;
        const Bytes* source = &dir;
        // Three 16-bit values, such as the bits per sample of an RGB picture, take 6 bytes and lie
        // elsewhere; one or two stay in the entry. The 64-bit product keeps a huge count from
        // wrapping.
        if (static_cast<uint64_t>(values) * unit > 4) {
            where = ReadAt(read, little ? dir.Le32(at + 8) : dir.Be32(at + 8), 4);
            source = &where;
            from = 0;
        }
        if (!source->Has(from, unit))
            return Damaged();
        // A 16-bit value sits in the first two of the four bytes in either byte order, so `from`
        // is the same for both.
        const uint32_t value = type == 3 ? (little ? source->Le16(from) : source->Be16(from))
                                         : (little ? source->Le32(from) : source->Be32(from));
        switch (tag) {
        case 256: width = value; break;
        case 257: height = value; break;
        case 258: bits = value; break;
        case 259: compression = value; break;
        case 277: samples = value; break;
        case 262: photometric = value; break;
        case 278: rowsPerStrip = value; break;
        default: break;
        }
    }
    // Neither side has a default, so a missing tag shows up as 0.
    if (width == 0 || height == 0)
        return Damaged();
    // The caps hold the product to 8 * 64 = 512 for wild header values, and they cannot turn
    // another depth into 1.
    const int depth = static_cast<int>(std::min<uint32_t>(samples, 8) * std::min<uint32_t>(bits, 64));
    if (!Fits(width, height, depth))
        return Large(width, height);
    // Uncompressed (1), CCITT run-length (2), LZW (5), the older JPEG kind (6) and PackBits
    // (32773) go on to the layout tests.
    if (compression != 1 && compression != 2 && compression != 5 && compression != 6 && compression != 32773)
        return Variant("TIFF files with " + TiffCompressionName(compression));
    if (bits != 1 && bits != 4 && bits != 8)
        return Variant("TIFF files with " + std::to_string(bits) + " bits per sample");
    if (samples == 0 || samples > 4)
        return Variant("TIFF files with " + std::to_string(samples) + " channels");
    // The reader keeps one bilevel channel, one byte, RGB or four bytes a
    // pixel: a grey or palette picture with an alpha channel (two bytes a
    // pixel, as ImageMagick writes one) is a layout it does not take, not
    // a damaged file. Four-bit samples are read as bytes; a bilevel
    // palette picture takes a byte a pixel, and RGB with an extra sample
    // is read as RGB.
    uint32_t pixelBits = samples * (bits == 4 ? 8 : bits);
    // Photometric 3 marks a palette picture, 2 an RGB one.
    if (pixelBits == 1 && photometric == 3)
        pixelBits = 8;
    if (pixelBits >= 32 && photometric == 2)
        pixelBits = 24;
    if (pixelBits != 1 && pixelBits != 8 && pixelBits != 24 && pixelBits != 32)
        return Variant("TIFF files with " + std::to_string(samples) + " channels" +
                       (bits == 1 ? " of 1 bit" : ""));
    // The LZW decoder takes one strip whole; larger strips are refused.
    constexpr uint64_t kLzwStripLimit = 0x40000;
    const uint64_t rows = std::min<uint64_t>(rowsPerStrip, height);
    // Rows are rounded up to whole bytes before they are multiplied. An 8-bit RGB picture 1000
    // pixels wide has 3000 bytes a row, so a strip of 100 rows holds 300000 bytes, over the limit
    // of 262144, and is reported as 292 KB.
    const uint64_t stripBytes = rows * ((static_cast<uint64_t>(samples) * bits * width + 7) / 8);
    if (compression == 5 && stripBytes > kLzwStripLimit)
        return Variant("TIFF files whose LZW strips hold more than 256 KB (this one's hold " +
                       std::to_string(stripBytes / 1024) + " KB)");
    return Damaged();
}

// ---- BMP -----------------------------------------------------------------------

FileRefusal ExplainBmp(const Bytes& b)
{
    // The information header starts at byte 14 with its own size, which tells the header kinds
    // apart.
    if (!b.Has(14, 4))
        return Damaged();
    const uint32_t headerSize = b.Le32(14);
    int64_t width = 0, height = 0;
    uint32_t bits = 0, compression = 0;
    // The short header keeps 16-bit sides at offsets of its own. This branch returns on every
    // path, so the tests further down see the longer header.
    if (headerSize == 12 && b.Has(14, 12)) {
        width = b.Le16(18);
        height = b.Le16(20);
        bits = b.Le16(24);
        if (width == 0 || height == 0)
            return Damaged();
        if (!Fits(width, height, static_cast<int>(bits)))
            return Large(width, height);
        // The readers take the 40-byte header and its later forms only.
        return Variant("BMP files of the OS/2 kind (12-byte header)");
    } else if (headerSize >= 40 && b.Has(14, 40)) {
        width = static_cast<int32_t>(b.Le32(18));
        // Read as signed because a negative height marks rows stored from the top down. Taken as
        // unsigned, -480 would be 4294966816 and look too large.
        height = static_cast<int32_t>(b.Le32(22));
        bits = b.Le16(28);
        compression = b.Le32(30);
    } else {
        return Damaged();
    }
    if (width == 0 || height == 0)
        return Damaged();
    if (!Fits(width, height, static_cast<int>(bits)))
        return Large(width, height);
    // Compression is judged before the bit depth, so a 32-bit file with bit fields is named by
    // those, and one with compression 0 by its depth.
    switch (compression) {
    case 0: break;
    case 1: return Variant("BMP files with 8-bit run-length compression (RLE8)");
    case 2: return Variant("BMP files with 4-bit run-length compression (RLE4)");
    case 3:
    case 6: return Variant("BMP files with colour bit fields");
    case 4: return Variant("BMP files holding a JPEG picture");
    case 5: return Variant("BMP files holding a PNG picture");
    default: return Variant("BMP files with compression number " + std::to_string(compression));
    }
    // The reader takes 1, 4, 8 and 24 bits per pixel; a 32-bit file (the
    // kind with an alpha byte that ImageMagick and Pillow write) is one it
    // does not take, not a damaged one.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return Variant("BMP files with " + std::to_string(bits) + " bits per pixel");
    // What is left: the rows end past the end of the file, or the header
    // is otherwise out of order.
    return Damaged();
}

// ---- JPEG, GIF, Photoshop, PCX -------------------------------------------------

FileRefusal ExplainJpeg(uint64_t fileSize, const RefusedFileReader& read)
{
    // Walks the markers up to the frame header.
    uint64_t at = 2;
    // The walk starts at 2, past the FF D8 the caller matched, and gives up after 1000 segments.
    // Ten bytes are enough for a frame header up to its component count.
    for (int guard = 0; guard < 1000 && at + 4 <= fileSize; ++guard) {
        const Bytes m = ReadAt(read, at, 10);
        if (!m.Has(0, 4) || m.data[0] != 0xFF)
            return Damaged();
        const uint8_t marker = m.data[1];
        const uint16_t length = m.Be16(2);
        // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // coding conditions).
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (!m.Has(0, 9))
                return Damaged();
            const uint8_t precision = m.data[4];
            const uint16_t height = m.Be16(5);
            const uint16_t width = m.Be16(7);
            // The order of these tests sorts the frame kinds. Lossless ones are spread over the
            // range and go first; what is left from C9 up is arithmetic, then C5 and C6 are
            // hierarchical and C2 progressive, and C0 and C1 go on.
            if (marker == 0xC3 || marker == 0xC7 || marker == 0xCB || marker == 0xCF)
                return Variant("lossless JPEG files");
            if (marker >= 0xC9)
                return Variant("JPEG files with arithmetic coding");
            if (marker >= 0xC5)
                return Variant("hierarchical JPEG files");
            if (marker == 0xC2)
                return Variant("progressive JPEG files");
            if (precision != 8)
                return Variant("JPEG files with " + std::to_string(precision) + "-bit samples");
            if (width == 0 || height == 0)
                return Damaged();
            if (!Fits(width, height, 24))
                return Large(width, height);
            if (m.Has(9, 1)) {
                const uint8_t components = m.data[9];
                if (components == 4)
                    return Variant("CMYK JPEG files");
                if (components != 1 && components != 3)
                    return Variant("JPEG files with " + std::to_string(components) + " colour components");
            }
            return Damaged();
        }
        if (length < 2)
            return Damaged();
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // puts the next marker at 20.
        at += 2 + static_cast<uint64_t>(length);
    }
    return Damaged();
}

// Serves formats with no further header field to judge: a picture that is too large is told apart,
// and both impossible and fitting sides come out as damaged.
FileRefusal ExplainBySides(int64_t width, int64_t height, int depth)
{
    if (width <= 0 || height <= 0)
        return Damaged();
    if (!Fits(width, height, depth))
        return Large(width, height);
    return Damaged();
}

} // namespace

// `read` has to serve offsets beyond the head as well, since a TIFF directory or a JPEG frame
// header may lie far into the file.
FileRefusal ExplainRefusal(uint64_t fileSize, const RefusedFileReader& read)
{
    if (fileSize == 0)
        return Damaged();
    const Bytes head = ReadAt(read, 0, kHeadBytes);
    if (head.data.empty())
        return Damaged();
    // A journal file of the program's own is read whole when its entry is
    // made: one that was refused has lost part of itself.
    if (head.Has(kJournalTagOffset, sizeof kJournalTag) &&
        std::memcmp(head.data.data() + kJournalTagOffset, kJournalTag, sizeof kJournalTag) == 0)
        return Damaged();
    FileRefusal other;
    if (OtherFormat(head, &other))
        return other;
    // The byte-order letters are followed by 42 ('*') or 43 ('+') in that order. 43 is let through
    // so that ExplainTiff can name BigTIFF.
    if (head.Has(0, 4) && ((head.Is(0, "II") && (head.data[2] == '*' || head.data[2] == '+') && head.data[3] == 0) ||
                           (head.Is(0, "MM") && head.data[2] == 0 && (head.data[3] == '*' || head.data[3] == '+'))))
        return ExplainTiff(fileSize, read, head);
    if (head.Is(0, "BM"))
        return ExplainBmp(head);
    if (head.Has(0, 2) && head.data[0] == 0xFF && head.data[1] == 0xD8)
        return ExplainJpeg(fileSize, read);
    if (head.Is(0, "GIF87a") || head.Is(0, "GIF89a")) {
        if (!head.Has(6, 4))
            return Damaged();
        return ExplainBySides(head.Le16(6), head.Le16(8), 8);
    }
    if (head.Is(0, "8BPS")) {
        // 22 bytes from offset 4 reach the end of the colour mode word at 25, which covers the
        // header reads below.
        if (!head.Has(4, 22))
            return Damaged();
        if (head.Be16(4) == 2)
            return Variant("Photoshop large documents (PSB)");
        const uint16_t depth = head.Be16(22);
        if (depth != 1 && depth != 8)
            return Variant("Photoshop documents with " + std::to_string(depth) + "-bit channels");
        // Bitmap, grey, indexed and RGB documents are read; the colour
        // mode word follows the depth.
        switch (head.Be16(24)) {
        case 0:
        case 1:
        case 2:
        case 3: break;
        case 4: return Variant("Photoshop documents in CMYK colour");
        case 7: return Variant("multichannel Photoshop documents");
        case 8: return Variant("duotone Photoshop documents");
        case 9: return Variant("Photoshop documents in Lab colour");
        default: return Variant("Photoshop documents of colour mode " + std::to_string(head.Be16(24)));
        }
        // The header holds the height at 14 and the width at 18, hence the reversed offsets.
        return ExplainBySides(head.Be32(18), head.Be32(14), depth);
    }
    // The one-byte signature is weak, so the version and encoding bytes are tested too, after the
    // formats with longer signatures.
    if (head.Has(0, 12) && head.data[0] == 0x0A && head.data[1] <= 5 && head.data[2] <= 1) {
        // The header stores corners that both belong to the picture, so 0 to 639 is 640 wide.
        // Signed arithmetic lets a reversed pair come out at 0 or below, which ExplainBySides
        // calls damaged.
        const int64_t width = static_cast<int64_t>(head.Le16(8)) - head.Le16(4) + 1;
        const int64_t height = static_cast<int64_t>(head.Le16(10)) - head.Le16(6) + 1;
        return ExplainBySides(width, height, head.data[3]);
    }
    return FileRefusal{};
}

FileRefusal ExplainRefusedFile(const char* path)
{
    if (path == nullptr)
        return Damaged();
    // Only a plain file is looked into: opening a pipe nothing writes into
    // would wait for ever, and a device may never end.
    struct stat info {};
    // A failed stat is passed over, and the open below decides. The empty name makes
    // RefusedFileMessage choose the text that names no format.
    if (::stat(path, &info) == 0 && !S_ISREG(info.st_mode))
        return Other("");
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return Damaged();
    file.seekg(0, std::ios::end);
    const std::streamoff end = file.tellg();
    // tellg gives -1 on failure, so this covers that case along with the empty file.
    if (end <= 0)
        return Damaged();
    const auto size = static_cast<uint64_t>(end);
    return ExplainRefusal(size, [&](uint64_t offset, uint8_t* out, size_t n) -> size_t {
        // Offsets come from the file's own headers and may point past its end; 0 bytes then make
        // the caller's Has fail.
        if (offset >= size)
            return 0;
        // A read that came up short leaves the stream in a failed state, in which the next seek
        // would fail too.
        file.clear();
        file.seekg(static_cast<std::streamoff>(offset));
        file.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(std::min<uint64_t>(n, size - offset)));
        return static_cast<size_t>(std::max<std::streamsize>(file.gcount(), 0));
    });
}

std::string RefusedFileMessage(const char* path)
{
    const FileRefusal why = ExplainRefusedFile(path);
    std::string name = path != nullptr ? path : "";
    // The message shows just the last part of the path: "scans/a.tif" becomes "a.tif". A null path
    // leaves the name empty.
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    // A longer message is cut at 1023 characters. The resource texts serve as format strings, so
    // their placeholders must match the arguments passed below in number, order and type.
    char text[1024] = "";
    switch (why.kind) {
    case RefusalKind::NotAFormatWeRead:
        if (why.name.empty())
            std::snprintf(text, sizeof text, LoadResourceText(kRefusedUnknownString).c_str(), name.c_str());
        else
            std::snprintf(text, sizeof text, LoadResourceText(kRefusedOtherFormatString).c_str(), name.c_str(),
                          why.name.c_str());
        break;
    case RefusalKind::Variant:
        std::snprintf(text, sizeof text, LoadResourceText(kRefusedVariantString).c_str(), name.c_str(),
                      why.name.c_str());
        break;
    case RefusalKind::TooLarge:
        std::snprintf(text, sizeof text, LoadResourceText(kRefusedTooLargeString).c_str(), name.c_str(), why.width,
                      why.height, static_cast<unsigned>(kLargestSide));
        break;
    case RefusalKind::Damaged:
        std::snprintf(text, sizeof text, LoadResourceText(kRefusedDamagedString).c_str(), name.c_str());
        break;
    }
    return text;
}
