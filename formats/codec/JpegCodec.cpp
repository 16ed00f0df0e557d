#include "formats/codec/JpegCodec.h"

// jpeglib.h needs size_t and FILE declared first.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

// The library's colour step, which jpeglib.h leaves incomplete: the two
// methods every version of the library (and libjpeg-turbo) gives it, in
// this order. Its conversion method is replaced below by ours, which reads
// the three planes the library has upsampled and writes R, G, B in one
// pass; the library would otherwise interleave the YCbCr samples one byte
// at a time for a second pass to convert.
struct jpeg_color_deconverter {
    void (*start_pass)(j_decompress_ptr cinfo);
    void (*color_convert)(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION input_row, JSAMPARRAY output_buf,
                          int num_rows);
};

#include "formats/ImageEntry.h"
#include "formats/codec/CodecFrame.h"
#include "formats/codec/YccToRgb.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "model/FileTypeCodes.h"
#include "model/UndoStore.h"
#include "platform/win/Files.h"
#include "platform/win/Memory.h"
#include "services/Limits.h"
#include "services/Status.h"

// How the library is entered safely: every codec call that runs library
// code does so in one "guarded" function that calls setjmp first and holds
// only trivially destructible locals (plain pointers and integers). The
// error exit, and our own callbacks under the library (the byte source and
// the destination) when they fail, longjmp back to that setjmp; nothing with
// a destructor lives in the frames the jump leaves. The state the jump
// needs afterwards lives in the heap-allocated state object, never in
// locals of the guarded function.

namespace {

// The library may use this much memory for one image; baseline streams
// need far less (the rows of one iMCU band), so only hostile headers meet
// the cap.
constexpr long kLibraryMemoryCap = 64L * 1024 * 1024;
constexpr UINT kSourceReadBytes = 16384;
constexpr size_t kDestinationBytes = 4096;
constexpr int16_t kUndoCommand = 5040;

char g_lastError[JMSG_LENGTH_MAX + 32] = {};
// Whether the JPEG call in progress (or the last one) works inside a TIFF
// file; kept as the bit, not the context, which may be gone by the time the
// TIFF layer asks.
bool g_tiffMode = false;
TiffJpegTagCalls g_tagCalls;

void SetLastError(const char* message)
{
    std::snprintf(g_lastError, sizeof g_lastError, "%s", message != nullptr ? message : "");
}

// ---- The fields kept in the context's codec area ---------------------------------

struct JpegCodecFields {
    void* state = nullptr;
    uint8_t* block = nullptr;
    uint32_t capacity = 0;
    uint32_t used = 0;
    uint32_t overflow = 0;
    uint32_t thumbnail = 0;
    JpegStreamPositions positions;
};
// The frame clears the area's last word before a reader's open.
static_assert(sizeof(JpegCodecFields) <= (kCodecAreaWords - 1) * sizeof(uint32_t));

JpegCodecFields LoadFields(const ImageCodecContext* c)
{
    JpegCodecFields fields;
    std::memcpy(&fields, c->codecArea, sizeof fields);
    return fields;
}

void StoreFields(ImageCodecContext* c, const JpegCodecFields& fields)
{
    std::memcpy(c->codecArea, &fields, sizeof fields);
}

// ---- Errors ------------------------------------------------------------------------

struct JpegError {
    jpeg_error_mgr pub; // first: the library hands back a pointer to it
    std::jmp_buf jump;
    int16_t status = 0;  // what the failure answers
    int16_t failure = 0; // the status of a failure that names none: -1 or -224
};

JpegError* ErrorOf(j_common_ptr info) { return reinterpret_cast<JpegError*>(info->err); }

[[noreturn]] void JumpOut(j_common_ptr info, const char* message, int16_t status)
{
    JpegError* error = ErrorOf(info);
    SetLastError(message);
    error->status = status;
    std::longjmp(error->jump, 1);
}

[[noreturn]] void LibraryErrorExit(j_common_ptr info)
{
    JpegError* error = ErrorOf(info);
    char message[JMSG_LENGTH_MAX + 32];
    int16_t status = error->failure;
    switch (info->err->msg_code) {
    case JERR_NO_SOI:
        status = kJpegStatusNotJpeg;
        break;
    case JERR_SOF_UNSUPPORTED:
        status = kJpegStatusUnsupportedFrame;
        break;
    default:
        break;
    }
    if (info->err->msg_code == JERR_OUT_OF_MEMORY)
        std::snprintf(message, sizeof message, "Insufficient memory (case %d)", info->err->msg_parm.i[0]);
    else
        (*info->err->format_message)(info, message);
    JumpOut(info, message, status);
}

// Warnings and traces go nowhere.
void SilentMessage(j_common_ptr) {}

void InstallErrorMethods(JpegError* error, int16_t failure)
{
    jpeg_std_error(&error->pub);
    error->pub.error_exit = LibraryErrorExit;
    error->pub.output_message = SilentMessage;
    error->pub.trace_level = 0;
    error->status = 0;
    error->failure = failure;
}

// ---- Byte source ---------------------------------------------------------------------

// Bytes in memory first (the thumbnail's stream, or the tables a TIFF file
// points at), then the file from its current position, if there is one.
struct JpegSource {
    jpeg_source_mgr pub;
    HFILE file = HFILE_ERROR;
    JOCTET buffer[kSourceReadBytes + 4];
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillSource(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<JpegSource*>(info->src);
    UINT got = 0;
    if (source->file != HFILE_ERROR)
        got = _lread(source->file, source->buffer + 4, kSourceReadBytes);
    if (got == 0 || got > kSourceReadBytes)
        JumpOut(reinterpret_cast<j_common_ptr>(info), "Unexpected EOF in JPEG file", ErrorOf(reinterpret_cast<j_common_ptr>(info))->failure);
    source->pub.next_input_byte = source->buffer + 4;
    source->pub.bytes_in_buffer = got;
    return TRUE;
}

void SkipSource(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* pub = info->src;
    while (static_cast<size_t>(count) > pub->bytes_in_buffer) {
        count -= static_cast<long>(pub->bytes_in_buffer);
        FillSource(info);
    }
    pub->next_input_byte += count;
    pub->bytes_in_buffer -= static_cast<size_t>(count);
}

void InstallSource(j_decompress_ptr info, JpegSource* source, HFILE file, const uint8_t* first, size_t firstBytes)
{
    source->file = file;
    source->pub.init_source = InitSource;
    source->pub.fill_input_buffer = FillSource;
    source->pub.skip_input_data = SkipSource;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = TermSource;
    source->pub.next_input_byte = first;
    source->pub.bytes_in_buffer = firstBytes;
    info->src = &source->pub;
}

// ---- Progress --------------------------------------------------------------------------

int ProgressPercent(int row, int height) { return height > 0 ? (100 * row + (height - 1) / 2) / height : 0; }

// Reports the band about to start; true when the user cancelled.
bool CancelledAt(int row, int height)
{
    const CodecFrameProgress& progress = GetCodecFrameProgress();
    if (progress.pump != nullptr && progress.pump() != 0)
        return true;
    if (progress.update != nullptr)
        progress.update(ProgressPercent(row, height));
    return false;
}

// ---- Reading ---------------------------------------------------------------------------

enum class ReadKind { Frame, HeaderOnly, TiffTile };

struct JpegReadState {
    JpegError error;
    jpeg_decompress_struct info;
    bool created = false;
    bool thumbnail = false;
    ReadKind kind = ReadKind::Frame;
    JpegSource source;
    // The JFXX thumbnail's stream, or the header made for a TIFF tile.
    uint8_t* stream = nullptr;
    size_t streamBytes = 0;
    // The main image's density, kept when the thumbnail is decoded.
    int densityUnit = 0;
    int xDensity = 0;
    int yDensity = 0;
    bool sawJfif = false;
    // A TIFF tile's frame may be larger than its page: only the page's
    // part of it is kept (0: the whole frame).
    int keepWidth = 0;
    int keepHeight = 0;

    ~JpegReadState()
    {
        if (created)
            jpeg_destroy_decompress(&info);
        delete[] stream;
    }
};

JpegReadState* ReadStateOf(const ImageCodecContext* c) { return static_cast<JpegReadState*>(LoadFields(c).state); }

void SetState(ImageCodecContext* c, void* state)
{
    JpegCodecFields fields = LoadFields(c);
    fields.state = state;
    StoreFields(c, fields);
}

void CreateDecompressor(JpegReadState* s)
{
    std::memset(&s->info, 0, sizeof s->info);
    s->info.err = &s->error.pub;
    jpeg_create_decompress(&s->info);
    s->created = true;
    s->info.mem->max_memory_to_use = kLibraryMemoryCap;
}

// Refuses what the library would read but this codec does not: frames
// other than baseline and extended sequential, and arithmetic coding.
void CheckFrame(JpegReadState* s)
{
    auto* common = reinterpret_cast<j_common_ptr>(&s->info);
    if (s->info.progressive_mode)
        JumpOut(common, "Unsupported JPEG process", kJpegStatusUnsupportedFrame);
    if (s->info.arith_code)
        JumpOut(common, "Arithmetic coding not supported", kJpegStatusReadFailed);
    // Only grey and RGB reach the tiled image; 2 or more than 4 components
    // have no meaning it could hold either.
    if (s->info.num_components != 1 && s->info.num_components != 3)
        JumpOut(common, "TMM output must be grayscale or RGB", kJpegStatusReadFailed);
}

// The JFXX extension that holds a JPEG thumbnail (code 0x10): a copy of
// the stream after its code, or null. Palette (0x11) and RGB (0x13)
// thumbnails are not JPEG streams and are not taken.
bool TakeJfxxThumbnail(JpegReadState* s)
{
    for (jpeg_saved_marker_ptr m = s->info.marker_list; m != nullptr; m = m->next) {
        if (m->marker != JPEG_APP0 || m->data_length < 7 || std::memcmp(m->data, "JFXX", 5) != 0 || m->data[5] != 0x10)
            continue;
        const size_t bytes = m->data_length - 6;
        s->stream = new (std::nothrow) uint8_t[bytes];
        if (s->stream == nullptr)
            return false;
        std::memcpy(s->stream, m->data + 6, bytes);
        s->streamBytes = bytes;
        return true;
    }
    return false;
}

// Guarded: sets the decompressor up and reads the header. 0 or a status.
int16_t GuardedOpenDecoder(JpegReadState* s, HFILE file)
{
    if (setjmp(s->error.jump) != 0)
        return s->error.status;
    CreateDecompressor(s);
    auto* common = reinterpret_cast<j_common_ptr>(&s->info);
    if (s->kind == ReadKind::TiffTile)
        InstallSource(&s->info, &s->source, file, s->stream, s->streamBytes);
    else
        InstallSource(&s->info, &s->source, file, nullptr, 0);
    if (s->thumbnail)
        jpeg_save_markers(&s->info, JPEG_APP0, 0xFFFF);
    jpeg_read_header(&s->info, TRUE);
    CheckFrame(s);
    s->sawJfif = s->info.saw_JFIF_marker != 0;
    s->densityUnit = s->info.density_unit;
    s->xDensity = s->info.X_density;
    s->yDensity = s->info.Y_density;
    if (s->thumbnail) {
        if (!TakeJfxxThumbnail(s))
            JumpOut(common, "No JFXX thumbnail", kJpegStatusReadFailed);
        jpeg_destroy_decompress(&s->info);
        s->created = false;
        CreateDecompressor(s);
        InstallSource(&s->info, &s->source, HFILE_ERROR, s->stream, s->streamBytes);
        jpeg_read_header(&s->info, TRUE);
        CheckFrame(s);
    }
    // Three components are YCbCr whatever they call themselves; the rows
    // are converted here, not by the library.
    if (s->info.num_components == 3) {
        s->info.jpeg_color_space = JCS_YCbCr;
        s->info.out_color_space = JCS_YCbCr;
    } else {
        s->info.out_color_space = JCS_GRAYSCALE;
    }
    s->info.quantize_colors = FALSE;
    s->info.output_gamma = 1.0;
    return 0;
}

uint16_t ResolutionFrom(const JpegReadState& s, int density)
{
    int dpi = 0;
    if (s.sawJfif && s.densityUnit == 1)
        dpi = density;
    else if (s.sawJfif && s.densityUnit == 2)
        dpi = density * 10000 / 3937;
    return dpi <= 0 || dpi > 4096 ? 72 : static_cast<uint16_t>(dpi);
}

void DescribePages(ImageCodecContext* c)
{
    c->pageCount = 1;
    c->pages[0].Assign(c->image);
    c->pageLayouts[0] = c->image.depth == 24 ? kPageLayoutRgb : kPageLayoutOneByte;
}

int16_t FailRead(ImageCodecContext* c, JpegReadState* s, int16_t status)
{
    delete s;
    SetState(c, nullptr);
    return status;
}

int16_t OpenReader(ImageCodecContext* c, ReadKind kind)
{
    g_tiffMode = (c->options & kJpegOptionTiffMode) != 0;
    SetLastError("");
    const JpegCodecFields fields = LoadFields(c);
    auto* s = new (std::nothrow) JpegReadState;
    if (s == nullptr)
        return kJpegStatusReadFailed;
    SetState(c, s);
    s->kind = kind;
    s->thumbnail = fields.thumbnail != 0;
    InstallErrorMethods(&s->error, kJpegStatusReadFailed);
    const int16_t status = GuardedOpenDecoder(s, c->file);
    if (status != 0)
        return FailRead(c, s, status);

    const int64_t width = s->info.image_width;
    const int64_t height = s->info.image_height;
    // Sides the context cannot hold are refused; the frame (and the memory
    // readers) also refuse sides the engine could not allocate.
    const int64_t limit = kind == ReadKind::HeaderOnly ? INT16_MAX : kMaxImageSide - 1;
    if (width < 1 || height < 1 || width > limit || height > limit) {
        SetLastError("Image too large");
        return FailRead(c, s, kJpegStatusReadFailed);
    }
    ImagePlaneDescriptor& image = c->image;
    image = ImagePlaneDescriptor{};
    image.width = static_cast<int16_t>(width);
    image.height = static_cast<int16_t>(height);
    image.xResolution = ResolutionFrom(*s, s->xDensity);
    image.yResolution = ResolutionFrom(*s, s->yDensity);
    image.depth = s->info.num_components == 1 ? 8 : 24;
    image.type = image.depth == 8 ? 1 : 3;
    image.rowBytes = static_cast<int32_t>((image.depth * width + 7) / 8);
    image.widthTwips = static_cast<int32_t>(width * 1440 / image.xResolution);
    image.heightTwips = static_cast<int32_t>(height * 1440 / image.yResolution);
    DescribePages(c);
    // A file brings its quality along only when the word has none yet.
    if ((c->options & kJpegQualityMask) == 0)
        c->options |= kJpegDefaultQuality;
    return 0;
}

// The library's colour step for three-component frames: our YCbCr to RGB
// from its planes straight into the output rows.
void ConvertYccPlanes(j_decompress_ptr info, JSAMPIMAGE input, JDIMENSION inputRow, JSAMPARRAY output, int rows)
{
    const int width = static_cast<int>(info->output_width);
    for (int r = 0; r < rows; ++r, ++inputRow)
        YccPlanesToRgb(input[0][inputRow], input[1][inputRow], input[2][inputRow], output[r], width);
}

// Has the library convert three-component rows to RGB with ConvertYccPlanes
// as it makes them: true when it does, false when the rows still come out as
// interleaved YCbCr. Called after jpeg_start_decompress, before the first
// row.
bool TakeOverColourStep(j_decompress_ptr info)
{
    // Without fancy upsampling the library may merge upsampling and colour
    // conversion into a step of its own that never calls the colour step.
    if (!info->do_fancy_upsampling || info->raw_data_out || info->out_color_space != JCS_YCbCr || info->jpeg_color_space != JCS_YCbCr || info->num_components != 3 ||
        info->out_color_components != 3 || info->output_components != 3 || info->quantize_colors ||
        info->cconvert == nullptr || info->cconvert->color_convert == nullptr)
        return false;
    info->cconvert->color_convert = ConvertYccPlanes;
    return true;
}

// Guarded: decodes every row into the region buffer (band by band) or the
// memory block. kCodecRowsDone, -12345 or a failure status.
int16_t GuardedDecodeRows(ImageCodecContext* c, JpegReadState* s, TmmRegionBuffer* region, uint8_t* block)
{
    if (setjmp(s->error.jump) != 0)
        return s->error.status;
    j_decompress_ptr info = &s->info;
    jpeg_start_decompress(info);
    const bool convertedByLibrary = TakeOverColourStep(info);
    const int frameWidth = static_cast<int>(info->output_width);
    const int width = s->keepWidth > 0 && s->keepWidth < frameWidth ? s->keepWidth : frameWidth;
    const int height = s->keepHeight > 0 && s->keepHeight < static_cast<int>(info->output_height)
                           ? s->keepHeight
                           : static_cast<int>(info->output_height);
    const int components = info->output_components;
    const size_t rowBytes = static_cast<size_t>(width) * components;
    // The frame's rows are read whole, here, when only their start is kept.
    JSAMPROW whole = nullptr;
    if (frameWidth > width)
        whole = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                           static_cast<JDIMENSION>(frameWidth * components), 1)[0];
    int bandLimit = height;
    if (region != nullptr)
        bandLimit = static_cast<int>(region->size / static_cast<uint32_t>(width) / static_cast<uint32_t>(components));
    if (bandLimit < 1)
        JumpOut(reinterpret_cast<j_common_ptr>(info), "Region buffer too small", s->error.failure);
    while (static_cast<int>(info->output_scanline) < height) {
        const int row = static_cast<int>(info->output_scanline);
        const int rows = height - row < bandLimit ? height - row : bandLimit;
        uint8_t* out = block != nullptr ? block + static_cast<size_t>(row) * rowBytes : nullptr;
        if (region != nullptr) {
            if (CancelledAt(row, height)) {
                jpeg_abort_decompress(info);
                SetLastError("Abort");
                return kStatusAlreadyReported;
            }
            out = region->data;
        }
        for (int r = 0; r < rows; ++r) {
            JSAMPROW line = out + static_cast<size_t>(r) * rowBytes;
            JSAMPROW target = whole != nullptr ? whole : line;
            while (jpeg_read_scanlines(info, &target, 1) != 1) {
            }
            if (whole != nullptr)
                std::memcpy(line, whole, rowBytes);
            if (components == 3 && !convertedByLibrary)
                YccToRgbInPlace(line, width);
        }
        if (region != nullptr) {
            SetTmmRegionRect(region, 0, row, width, row + rows);
            region->requestedPlanes = static_cast<uint8_t>(components == 3 ? kPageLayoutRgb : kPageLayoutOneByte);
            if (WriteTmmRegion(region) < 0) {
                jpeg_abort_decompress(info);
                SetLastError("The tiled image could not be written");
                return s->error.failure;
            }
        }
        c->bandStart = static_cast<int16_t>(row + rows);
    }
    // The rows are all there; what follows them (the EOI, or whatever a
    // writer left) is not needed.
    jpeg_abort_decompress(info);
    return kCodecRowsDone;
}

int16_t DecodeRows(ImageCodecContext* c)
{
    g_tiffMode = (c->options & kJpegOptionTiffMode) != 0;
    SetLastError("");
    JpegReadState* s = ReadStateOf(c);
    if (s == nullptr || !s->created)
        return kJpegStatusReadFailed;
    JpegCodecFields fields = LoadFields(c);
    uint8_t* block = nullptr;
    TmmRegionBuffer* region = nullptr;
    if (c->options & kJpegOptionMemory) {
        const uint64_t needed = static_cast<uint64_t>(s->info.image_height) * s->info.image_width *
                                static_cast<uint64_t>(s->info.num_components);
        if (fields.block == nullptr || needed > fields.capacity)
            return kJpegStatusReadFailed;
        block = fields.block;
    } else {
        region = c->region;
        if (region == nullptr || region->data == nullptr)
            return kJpegStatusReadFailed;
    }
    s->error.status = 0;
    return GuardedDecodeRows(c, s, region, block);
}

// ---- Writing ---------------------------------------------------------------------------

struct JpegWriteState;

struct JpegDestination {
    jpeg_destination_mgr pub;
    JpegWriteState* state = nullptr;
    JOCTET buffer[kDestinationBytes];
};

struct JpegWriteState {
    JpegError error;
    jpeg_compress_struct info;
    bool created = false;
    JpegDestination destination;
    std::unique_ptr<JpegByteSink> sink;
    JpegMemorySink* memorySink = nullptr;
    std::unique_ptr<JfifMarkerWriter> markers;
    int components = 1;
    // The image's own size; the frame is larger for a TIFF tile.
    int width = 0;
    int height = 0;

    ~JpegWriteState()
    {
        if (created)
            jpeg_destroy_compress(&info);
    }
};

JpegWriteState* WriteStateOf(const ImageCodecContext* c) { return static_cast<JpegWriteState*>(LoadFields(c).state); }

JpegWriteState* DestinationState(j_compress_ptr info)
{
    return reinterpret_cast<JpegDestination*>(info->dest)->state;
}

[[noreturn]] void WriteFailed(j_compress_ptr info, const char* message)
{
    JumpOut(reinterpret_cast<j_common_ptr>(info), message != nullptr ? message : "Error during write",
            kJpegStatusWriteFailed);
}

void InitDestination(j_compress_ptr info)
{
    JpegWriteState* s = DestinationState(info);
    s->markers->Begin();
    info->dest->next_output_byte = s->destination.buffer;
    info->dest->free_in_buffer = kDestinationBytes;
}

boolean EmptyDestination(j_compress_ptr info)
{
    JpegWriteState* s = DestinationState(info);
    if (!s->markers->Feed(s->destination.buffer, kDestinationBytes))
        WriteFailed(info, s->markers->Error());
    info->dest->next_output_byte = s->destination.buffer;
    info->dest->free_in_buffer = kDestinationBytes;
    return TRUE;
}

void TermDestination(j_compress_ptr info)
{
    JpegWriteState* s = DestinationState(info);
    const size_t held = kDestinationBytes - info->dest->free_in_buffer;
    if (!s->markers->Feed(s->destination.buffer, held) || !s->markers->Finish())
        WriteFailed(info, s->markers->Error());
}

// A TIFF tile's side: the image's, rounded up to whole 16-pixel blocks.
int TileSide(int side) { return (side + 15) / 16 * 16; }

// Guarded: the compressor with its parameters for the context's image.
// A TIFF page's frame covers its whole tile, because readers of such pages
// decode the tile's stream at the tile's size; the rows past the image
// repeat its edge.
int16_t GuardedSetUpCompressor(JpegWriteState* s, const ImageCodecContext* c, int quality, bool tile)
{
    if (setjmp(s->error.jump) != 0)
        return s->error.status;
    j_compress_ptr info = &s->info;
    info->err = &s->error.pub;
    jpeg_create_compress(info);
    s->created = true;
    info->mem->max_memory_to_use = kLibraryMemoryCap;
    s->destination.state = s;
    s->destination.pub.init_destination = InitDestination;
    s->destination.pub.empty_output_buffer = EmptyDestination;
    s->destination.pub.term_destination = TermDestination;
    info->dest = &s->destination.pub;
    s->width = c->image.width;
    s->height = c->image.height;
    info->image_width = static_cast<JDIMENSION>(tile ? TileSide(s->width) : s->width);
    info->image_height = static_cast<JDIMENSION>(tile ? TileSide(s->height) : s->height);
    info->input_components = s->components;
    info->in_color_space = s->components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, quality, TRUE);
    info->arith_code = FALSE;
    info->optimize_coding = FALSE;
    info->write_JFIF_header = TRUE;
    info->write_Adobe_marker = FALSE;
    info->density_unit = 1;
    info->X_density = c->image.xResolution;
    info->Y_density = c->image.yResolution;
    return 0;
}

int16_t FailWrite(ImageCodecContext* c, JpegWriteState* s, int16_t status)
{
    delete s;
    SetState(c, nullptr);
    return status;
}

// The image as the record holds it now (after a conversion for the save).
void RefreshFromRecord(ImageCodecContext* c)
{
    const ImageDescriptorRecord* record = c->record;
    if (record == nullptr)
        return;
    const ImagePlaneDescriptor& plane = record->planes[0];
    c->image.type = plane.type;
    c->image.depth = plane.depth;
    c->image.width = plane.width;
    c->image.height = plane.height;
    c->image.widthTwips = plane.widthTwips;
    c->image.heightTwips = plane.heightTwips;
    c->image.xResolution = plane.xResolution;
    c->image.yResolution = plane.yResolution;
    c->image.rowBytes = plane.rowBytes;
    c->image.planeMask = plane.planeMask;
}

// Guarded: the whole compression, band by band through the region buffer.
int16_t GuardedCompress(ImageCodecContext* c, JpegWriteState* s, TmmRegionBuffer* region)
{
    if (setjmp(s->error.jump) != 0)
        return s->error.status;
    j_compress_ptr info = &s->info;
    const int width = s->width;
    const int height = s->height;
    const int frameWidth = static_cast<int>(info->image_width);
    const int frameHeight = static_cast<int>(info->image_height);
    const int components = s->components;
    const int bandLimit =
        static_cast<int>(region->size / static_cast<uint32_t>(width) / static_cast<uint32_t>(components));
    if (bandLimit < 1)
        WriteFailed(info, "Region buffer too small");
    jpeg_start_compress(info, TRUE);
    // A frame wider than the image takes its rows from this line, the
    // image's row with its last pixel repeated.
    JSAMPROW padded = nullptr;
    if (frameWidth > width)
        padded = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                            static_cast<JDIMENSION>(frameWidth * components), 1)[0];
    JSAMPROW line = nullptr;
    int row = 0;
    while (row < height) {
        const int rows = height - row < bandLimit ? height - row : bandLimit;
        if (CancelledAt(row, height)) {
            jpeg_abort_compress(info);
            SetLastError("Abort");
            return kStatusAlreadyReported;
        }
        SetTmmRegionRect(region, 0, row, width, row + rows);
        region->requestedPlanes = static_cast<uint8_t>(components == 3 ? kPageLayoutRgb : kPageLayoutOneByte);
        if (ReadTmmRegion(region) < 0) {
            jpeg_abort_compress(info);
            SetLastError("The tiled image could not be read");
            return kJpegStatusWriteFailed;
        }
        for (int r = 0; r < rows; ++r) {
            line = region->data + static_cast<size_t>(r) * width * components;
            if (padded != nullptr) {
                const size_t bytes = static_cast<size_t>(width) * components;
                std::memcpy(padded, line, bytes);
                for (size_t at = bytes; at < static_cast<size_t>(frameWidth) * components; ++at)
                    padded[at] = padded[at - components];
                line = padded;
            }
            jpeg_write_scanlines(info, &line, 1);
        }
        row += rows;
        c->bandStart = static_cast<int16_t>(row);
    }
    // The frame's rows below the image repeat its last row.
    for (; row < frameHeight; ++row)
        jpeg_write_scanlines(info, &line, 1);
    jpeg_finish_compress(info);
    return kCodecRowsDone;
}

void KeepWriteResults(ImageCodecContext* c, const JpegWriteState* s)
{
    JpegCodecFields fields = LoadFields(c);
    if (s->markers)
        fields.positions = s->markers->Positions();
    if (s->memorySink != nullptr) {
        fields.used = s->memorySink->Used();
        fields.overflow = s->memorySink->Overflowed() ? 1 : 0;
    }
    StoreFields(c, fields);
}

int16_t CloseWriter(ImageCodecContext* c, bool undoConversion)
{
    g_tiffMode = (c->options & kJpegOptionTiffMode) != 0;
    if (undoConversion && (c->options & kJpegOptionBit23) && c->record != nullptr) {
        ImageDescriptorRecord* record = c->record;
        const int16_t converted = record->planes[0].tmmImage;
        ShortRect area;
        if (SwitchUndoVersion(record, &area, kUndoCommand) >= 0 && converted > 0 &&
            record->planes[0].tmmImage != converted)
            TmmDeleteImage(converted);
    }
    JpegWriteState* s = WriteStateOf(c);
    if (s == nullptr)
        return 0;
    KeepWriteResults(c, s);
    delete s;
    SetState(c, nullptr);
    return 0;
}

// ---- Information reader for the image entries ------------------------------------------

int ReadJpegInfoForEntry(ImageDescriptorRecord* image, int)
{
    uint32_t options = 0;
    const int found = ReadJpegImageInfo(static_cast<HFILE>(image->codecHandle), &image->planes[0], &options);
    if (found)
        image->formatOptions = static_cast<int32_t>(options);
    return found;
}

// ---- TIFF --------------------------------------------------------------------------------

constexpr uint16_t kTagPhotometric = 262;
constexpr uint16_t kTagPlanarConfiguration = 284;
constexpr uint16_t kTagTileWidth = 322;
constexpr uint16_t kTagTileLength = 323;
constexpr uint16_t kTagTileOffsets = 324;
constexpr uint16_t kTagTileByteCounts = 325;
constexpr uint16_t kTagJpegProc = 512;
constexpr uint16_t kTagJpegInterchangeFormat = 513;
constexpr uint16_t kTagJpegInterchangeFormatLength = 514;
constexpr uint16_t kTagJpegQTables = 519;
constexpr uint16_t kTagJpegDcTables = 520;
constexpr uint16_t kTagJpegAcTables = 521;
// Bytes read at a table's position; the segment must lie within them.
constexpr uint32_t kTiffTableReadBytes = 2048;

bool WriteTag(int mode, uint16_t tag, const void* value, uint32_t bytes)
{
    return g_tagCalls.writeTag != nullptr && g_tagCalls.writeTag(mode, tag, value, bytes) == 0;
}

bool WriteShortTag(int mode, uint16_t tag, uint16_t value) { return WriteTag(mode, tag, &value, 2); }

int TiffComponents(const ImageCodecContext* c) { return c->pages[0].depth == 8 ? 1 : 3; }

int16_t WriteTiffJpegTags(const ImageCodecContext* c, int mode)
{
    const JpegStreamPositions p = LoadFields(c).positions;
    const uint32_t n = static_cast<uint32_t>(TiffComponents(c));
    if (!WriteTag(mode, kTagTileOffsets, &p.scanStart, 4) || !WriteTag(mode, kTagTileByteCounts, &p.scanLength, 4) ||
        !WriteTag(mode, kTagJpegQTables, p.quantTables, 4 * n) || !WriteTag(mode, kTagJpegDcTables, p.dcTables, 4 * n) ||
        !WriteTag(mode, kTagJpegAcTables, p.acTables, 4 * n) ||
        !WriteTag(mode, kTagJpegInterchangeFormat, &p.interchangeStart, 4) ||
        !WriteTag(mode, kTagJpegInterchangeFormatLength, &p.interchangeLength, 4))
        return -1;
    return 0;
}

// The frame size that the page's interchange stream (tag 513) declares, when
// it lies between the page's size and its tile's: pages are written with
// frames over the whole tile, but others hold frames of the page's size.
// Otherwise the page's own size.
void TiffFrameSize(HFILE file, const ImageCodecContext* c, int* width, int* height)
{
    *width = c->image.width;
    *height = c->image.height;
    uint32_t at = 0;
    if (g_tagCalls.readTag == nullptr || g_tagCalls.readTag(kTagJpegInterchangeFormat, &at, 4) != 0)
        return;
    // The stream's segments up to its frame header, each header read on its
    // own; a bounded number of them, so a hostile chain ends.
    constexpr int kMostSegments = 64;
    for (int segment = 0; segment < kMostSegments; ++segment) {
        uint8_t head[9];
        if (SeekFile64(file, at, FILE_BEGIN) != static_cast<int64_t>(at))
            return;
        const UINT got = _lread(file, head, sizeof head);
        if (got == static_cast<UINT>(HFILE_ERROR) || got < 4 || head[0] != 0xFF)
            return;
        const uint8_t marker = head[1];
        if (marker == 0xD8) { // SOI, where the tag points at it
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return;
        const uint32_t length = static_cast<uint32_t>(head[2] << 8 | head[3]);
        if (length < 2)
            return;
        if (marker == 0xC0 || marker == 0xC1) {
            if (got < sizeof head || length < 7)
                return;
            const int h = head[5] << 8 | head[6];
            const int w = head[7] << 8 | head[8];
            if (w >= c->image.width && w <= TileSide(c->image.width) && h >= c->image.height &&
                h <= TileSide(c->image.height)) {
                *width = w;
                *height = h;
            }
            return;
        }
        if (at > UINT32_MAX - 2 - length)
            return;
        at += 2 + length;
    }
}

// Appends the segment whose length field lies at `position` (a DQT or DHT
// of the TIFF writer's layout) to the tile's header.
bool AppendTableSegment(HFILE file, uint32_t position, uint8_t marker, uint8_t* header, size_t* used, size_t capacity)
{
    uint8_t bytes[kTiffTableReadBytes];
    if (SeekFile64(file, position, FILE_BEGIN) != static_cast<int64_t>(position))
        return false;
    const UINT got = _lread(file, bytes, kTiffTableReadBytes);
    if (got == static_cast<UINT>(HFILE_ERROR) || got < 2)
        return false;
    const size_t length = static_cast<size_t>(bytes[0] << 8 | bytes[1]);
    if (length < 2 || length > got || capacity - *used < length + 2)
        return false;
    header[(*used)++] = 0xFF;
    header[(*used)++] = marker;
    std::memcpy(header + *used, bytes, length);
    *used += length;
    return true;
}

} // namespace

// ---- Registration and accessors -----------------------------------------------------------

namespace {
int16_t ReaderSucceeds(ImageCodecContext*) { return 0; }
} // namespace

const CodecCallbackSet kJpegReaderCallbacks{JpegReaderOpen, ReaderSucceeds, JpegReaderReadRows, ReaderSucceeds,
                                            JpegReaderClose};
const CodecCallbackSet kJpegWriterCallbacks{JpegWriterOpen, ReaderSucceeds, JpegWriterWriteRows, ReaderSucceeds,
                                            JpegWriterClose};

void InstallJpegCodec()
{
    SetCodecReader(kFileTypeJpeg, &kJpegReaderCallbacks);
    SetCodecWriter(kFileTypeJpeg, &kJpegWriterCallbacks);
    SetImageInfoReader(kFileTypeJpeg, ReadJpegInfoForEntry);
}

void SetJpegMemoryBlock(ImageCodecContext* c, uint8_t* block, uint32_t capacity)
{
    JpegCodecFields fields = LoadFields(c);
    fields.block = block;
    fields.capacity = capacity;
    fields.used = 0;
    fields.overflow = 0;
    StoreFields(c, fields);
}

JpegMemoryResult GetJpegMemoryResult(const ImageCodecContext* c)
{
    const JpegCodecFields fields = LoadFields(c);
    return JpegMemoryResult{fields.used, fields.overflow != 0};
}

void SetJpegThumbnailFlag(ImageCodecContext* c, bool thumbnail)
{
    JpegCodecFields fields = LoadFields(c);
    fields.thumbnail = thumbnail ? 1 : 0;
    StoreFields(c, fields);
}

JpegStreamPositions GetJpegStreamPositions(const ImageCodecContext* c) { return LoadFields(c).positions; }

const char* JpegLastError() { return g_lastError; }

int IsTiffJpegMode() { return g_tiffMode ? 1 : 0; }

void SetTiffJpegTagCalls(const TiffJpegTagCalls* calls) { g_tagCalls = calls != nullptr ? *calls : TiffJpegTagCalls{}; }

// ---- Reader ---------------------------------------------------------------------------------

int16_t JpegReaderOpen(ImageCodecContext* c) { return OpenReader(c, ReadKind::Frame); }

int16_t JpegReaderReadRows(ImageCodecContext* c) { return DecodeRows(c); }

int16_t JpegReaderClose(ImageCodecContext* c)
{
    delete ReadStateOf(c);
    SetState(c, nullptr);
    return 0;
}

int ReadJpegImageInfo(HFILE file, ImagePlaneDescriptor* out, uint32_t* options)
{
    auto c = std::make_unique<ImageCodecContext>();
    c->file = file;
    const int16_t status = OpenReader(c.get(), ReadKind::HeaderOnly);
    JpegReaderClose(c.get());
    if (status != 0)
        return 0;
    if (out != nullptr)
        out->Assign(c->image);
    if (options != nullptr)
        *options = c->options;
    return 1;
}

int ReadJpegThumbnail(HFILE file, ImagePlaneDescriptor* out, HGLOBAL* block)
{
    if (block != nullptr)
        *block = nullptr;
    auto c = std::make_unique<ImageCodecContext>();
    c->file = file;
    c->options = kJpegOptionMemory;
    SetJpegThumbnailFlag(c.get(), true);
    if (JpegReaderOpen(c.get()) != 0) {
            return 0;
    }
    const uint64_t bytes = static_cast<uint64_t>(c->image.rowBytes) * static_cast<uint64_t>(c->image.height);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(bytes));
    auto* pixels = memory != nullptr ? static_cast<uint8_t*>(GlobalLock(memory)) : nullptr;
    int16_t status = kJpegStatusReadFailed;
    if (pixels != nullptr) {
        SetJpegMemoryBlock(c.get(), pixels, static_cast<uint32_t>(bytes));
        status = JpegReaderReadRows(c.get());
        GlobalUnlock(memory);
    }
    JpegReaderClose(c.get());
    const bool ok = status == kCodecRowsDone || status >= 0;
    if (!ok || pixels == nullptr) {
        if (memory != nullptr)
            GlobalFree(memory);
        return 0;
    }
    if (out != nullptr)
        out->Assign(c->image);
    if (block != nullptr)
        *block = memory;
    else
        GlobalFree(memory);
    return 1;
}

// ---- Writer ---------------------------------------------------------------------------------

namespace {

int16_t OpenWriter(ImageCodecContext* c, bool tile)
{
    g_tiffMode = (c->options & kJpegOptionTiffMode) != 0;
    SetLastError("");
    SetState(c, nullptr);
    if (c->options & kJpegOptionBit23)
        RefreshFromRecord(c);
    if (c->image.width < 1 || c->image.height < 1)
        return kJpegStatusReadFailed;
    auto* s = new (std::nothrow) JpegWriteState;
    if (s == nullptr)
        return kJpegStatusReadFailed;
    SetState(c, s);
    s->components = c->image.depth == 24 ? 3 : 1;

    const JpegCodecFields fields = LoadFields(c);
    if (c->options & kJpegOptionMemory) {
        auto sink = std::make_unique<JpegMemorySink>(fields.block, fields.block != nullptr ? fields.capacity : 0);
        s->memorySink = sink.get();
        s->sink = std::move(sink);
    } else {
        s->sink = std::make_unique<JpegFileSink>(c->file);
    }
    s->markers = std::make_unique<JfifMarkerWriter>(*s->sink, (c->options & kJpegOptionTiffMode) != 0,
                                                    c->image.xResolution, c->image.yResolution);

    c->image.depth = static_cast<int16_t>(s->components == 3 ? 24 : 8);
    c->image.rowBytes = c->image.width * s->components;
    DescribePages(c);

    InstallErrorMethods(&s->error, kJpegStatusReadFailed);
    const int quality = static_cast<int>((c->options & kJpegQualityMask) >> kJpegQualityShift);
    if (GuardedSetUpCompressor(s, c, quality, tile) != 0)
        return FailWrite(c, s, kJpegStatusReadFailed);
    return 0;
}

} // namespace

int16_t JpegWriterOpen(ImageCodecContext* c) { return OpenWriter(c, false); }

int16_t JpegWriterWriteRows(ImageCodecContext* c)
{
    g_tiffMode = (c->options & kJpegOptionTiffMode) != 0;
    SetLastError("");
    JpegWriteState* s = WriteStateOf(c);
    if (s == nullptr || !s->created || c->region == nullptr || c->region->data == nullptr)
        return kJpegStatusWriteFailed;
    s->error.failure = kJpegStatusWriteFailed;
    s->error.status = 0;
    const int16_t status = GuardedCompress(c, s, c->region);
    KeepWriteResults(c, s);
    if (status == kCodecRowsDone || status == kStatusAlreadyReported)
        return status;
    return kJpegStatusWriteFailed;
}

int16_t JpegWriterClose(ImageCodecContext* c) { return CloseWriter(c, true); }

// ---- JPEG inside TIFF ---------------------------------------------------------------------------

int16_t TiffJpegWriterOpen(ImageCodecContext* c, int mode)
{
    const int16_t status = OpenWriter(c, true);
    if (status != 0)
        return status;
    JpegCodecFields fields = LoadFields(c);
    fields.positions = JpegStreamPositions{};
    StoreFields(c, fields);
    const bool colour = c->pages[0].depth != 8;
    const auto tileWidth = static_cast<uint16_t>(TileSide(c->image.width));
    const auto tileLength = static_cast<uint16_t>(TileSide(c->image.height));
    if (!WriteShortTag(mode, kTagPhotometric, colour ? 6 : 1) || !WriteShortTag(mode, kTagTileWidth, tileWidth) ||
        !WriteShortTag(mode, kTagTileLength, tileLength) || !WriteShortTag(mode, kTagJpegProc, 1) ||
        !WriteShortTag(mode, kTagPlanarConfiguration, 1) || WriteTiffJpegTags(c, mode) < 0) {
        // A failed open is never closed by its caller.
        CloseWriter(c, false);
        return -1;
    }
    return 0;
}

int16_t TiffJpegWriterWriteRows(ImageCodecContext* c, int mode)
{
    if (SeekFile64(c->file, 0, FILE_END) < 0)
        return kJpegStatusWriteFailed;
    const int16_t status = JpegWriterWriteRows(c);
    if (status != kCodecRowsDone)
        return status;
    return WriteTiffJpegTags(c, mode) < 0 ? -1 : kCodecRowsDone;
}

int16_t TiffJpegWriterClose(ImageCodecContext* c) { return CloseWriter(c, false); }

int16_t ReadTiffJpegImage(ImageCodecContext* c)
{
    const int components = c->image.depth == 8 ? 1 : 3;
    uint32_t quant[3] = {}, dc[3] = {}, ac[3] = {}, tile = 0;
    const uint32_t tableBytes = 4u * static_cast<uint32_t>(components);
    if (g_tagCalls.readTag == nullptr || g_tagCalls.readTag(kTagJpegQTables, quant, tableBytes) != 0 ||
        g_tagCalls.readTag(kTagJpegDcTables, dc, tableBytes) != 0 ||
        g_tagCalls.readTag(kTagJpegAcTables, ac, tableBytes) != 0 ||
        g_tagCalls.readTag(kTagTileOffsets, &tile, 4) != 0)
        return -1;
    if (c->image.width < 1 || c->image.height < 1)
        return kJpegStatusTiffReadFailed;
    int frameWidth = 0, frameHeight = 0;
    TiffFrameSize(c->file, c, &frameWidth, &frameHeight);

    // The stream the library reads: SOI, the tables the tags point at, a
    // frame and scan header made from the page, then the tile's
    // entropy-coded data straight from the file.
    constexpr size_t kHeaderCapacity = 9 * (kTiffTableReadBytes + 2) + 64;
    std::unique_ptr<uint8_t[]> header(new (std::nothrow) uint8_t[kHeaderCapacity]);
    if (!header)
        return kJpegStatusTiffReadFailed;
    size_t used = 0;
    header[used++] = 0xFF;
    header[used++] = 0xD8;
    for (int k = 0; k < components; ++k)
        if (!AppendTableSegment(c->file, quant[k], 0xDB, header.get(), &used, kHeaderCapacity))
            return kJpegStatusTiffReadFailed;
    for (int k = 0; k < components; ++k)
        if (!AppendTableSegment(c->file, dc[k], 0xC4, header.get(), &used, kHeaderCapacity) ||
            !AppendTableSegment(c->file, ac[k], 0xC4, header.get(), &used, kHeaderCapacity))
            return kJpegStatusTiffReadFailed;
    uint8_t* p = header.get() + used;
    const size_t sofLength = 8 + 3 * static_cast<size_t>(components);
    *p++ = 0xFF;
    *p++ = 0xC0;
    *p++ = 0;
    *p++ = static_cast<uint8_t>(sofLength);
    *p++ = 8;
    *p++ = static_cast<uint8_t>(frameHeight >> 8);
    *p++ = static_cast<uint8_t>(frameHeight);
    *p++ = static_cast<uint8_t>(frameWidth >> 8);
    *p++ = static_cast<uint8_t>(frameWidth);
    *p++ = static_cast<uint8_t>(components);
    for (int k = 0; k < components; ++k) {
        *p++ = static_cast<uint8_t>(k + 1);
        *p++ = k == 0 && components == 3 ? 0x22 : 0x11;
        *p++ = k == 0 ? 0 : 1;
    }
    *p++ = 0xFF;
    *p++ = 0xDA;
    *p++ = 0;
    *p++ = static_cast<uint8_t>(6 + 2 * components);
    *p++ = static_cast<uint8_t>(components);
    for (int k = 0; k < components; ++k) {
        *p++ = static_cast<uint8_t>(k + 1);
        *p++ = k == 0 ? 0x00 : 0x11;
    }
    *p++ = 0;
    *p++ = 63;
    *p++ = 0;
    used = static_cast<size_t>(p - header.get());
    if (SeekFile64(c->file, tile, FILE_BEGIN) != static_cast<int64_t>(tile))
        return kJpegStatusTiffReadFailed;

    // The state takes the header over; the open reads it before the file.
    JpegCodecFields fields = LoadFields(c);
    fields.state = nullptr;
    StoreFields(c, fields);
    g_tiffMode = (c->options & kJpegOptionTiffMode) != 0;
    SetLastError("");
    auto* s = new (std::nothrow) JpegReadState;
    if (s == nullptr)
        return kJpegStatusTiffReadFailed;
    SetState(c, s);
    s->kind = ReadKind::TiffTile;
    s->stream = header.release();
    s->streamBytes = used;
    s->keepWidth = c->image.width;
    s->keepHeight = c->image.height;
    InstallErrorMethods(&s->error, kJpegStatusTiffReadFailed);
    int16_t status = GuardedOpenDecoder(s, c->file);
    if (status == 0 && (static_cast<int>(s->info.image_width) != frameWidth ||
                        static_cast<int>(s->info.image_height) != frameHeight))
        status = kJpegStatusTiffReadFailed;
    if (status == 0)
        status = DecodeRows(c);
    JpegReaderClose(c);
    if (status == kCodecRowsDone || status == kStatusAlreadyReported)
        return status;
    return kJpegStatusTiffReadFailed;
}
