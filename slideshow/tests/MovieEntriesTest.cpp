// Movie and sound entries over the movie-file library: which files open as
// which kind, first-frame thumbnails against ffmpeg's own decoding, the
// icons drawn and printed without a thumbnail, and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "formats/MediaEntryFactory.h"
#include "imaging/tests/DisplayTestScreen.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/win/Memory.h"
#include "services/DibResources.h"
#include "slideshow/AviFileLibrary.h"
#include "slideshow/MediaFileEntries.h"
#include "slideshow/tests/MovieTestSupport.h"

namespace {

using vl::test::MovieBytes;

// Writes small AVI and WAV files into a temporary folder, opens them as movie or sound entries,
// and checks how they are identified, sampled into thumbnails, drawn and printed. Expected values
// come from ffmpeg's decoding, from frames built by hand or from positions worked out in the
// tables. The movie-file library, the hidden export, the print calls and the entry makers are
// shared by the whole program, so SetUp loads the library for each test and TearDown resets all
// four. ThumbnailOf is the common path to the pixels, and a width of 0 from it stands for no
// thumbnail.
class MovieEntriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here skips the test body, but TearDown still runs.
        ASSERT_TRUE(folder_.Made());
        LoadAviFileLibrary();
        ASSERT_TRUE(IsAviFileLibraryLoaded());
    }
    void TearDown() override
    {
        // One test has unloaded the library itself by now and failed to load it again, so this
        // call must also work with nothing loaded.
        UnloadAviFileLibrary();
        vl::platform::HideAviFileExport(nullptr);
        // Reset for every test, though only some set them: a body left early by a failed ASSERT
        // has no chance to clean up after itself.
        SetMoviePrintCalls(nullptr);
        SetMediaEntryMakers({});
    }

    std::string Write(const std::string& name, const MovieBytes& bytes)
    {
        // Built from a pair of iterators, not from a C string, because the bytes contain zeros
        // that would end the text early.
        return folder_.Write(name, std::string(bytes.begin(), bytes.end()));
    }

    // The thumbnail's bytes and sizes, or nothing.
    struct Thumbnail {
        // These zeros are what a test sees when no block comes back, so checking for width 0 also
        // checks that a failing call left the size alone.
        int16_t width = 0, rowBytes = 0, height = 0, depth = 0;
        MovieBytes pixels;
    };
    static Thumbnail ThumbnailOf(MediaFile& entry)
    {
        Thumbnail t;
        // The block belongs to the caller: it is locked, copied as rowBytes x height bytes (288 x
        // 72 = 20736 for a 96 x 72 thumbnail), unlocked and freed here, so tests need not release
        // anything.
        HGLOBAL block = entry.GetThumbnailBits(&t.width, &t.rowBytes, &t.height, &t.depth);
        if (block == nullptr)
            return t;
        const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
        t.pixels.assign(bytes, bytes + static_cast<size_t>(t.rowBytes) * static_cast<size_t>(t.height));
        GlobalUnlock(block);
        GlobalFree(block);
        return t;
    }

    vl::test::TempFolder folder_{"vlmovies."};
};

TEST_F(MovieEntriesTest, FirstFramesArePointSampledLikeFfmpegDecodesThem)
{
    struct Case {
        int width, height;
        const char* codec;
        const char* pixelFormat;
        int thumbWidth, thumbHeight;
        // Source pixels per thumbnail pixel in 1/256ths, rounded down: 320 pixels onto 96 give 320
        // x 256 / 96 = 853.
        int stepX, stepY;
        // Largest difference allowed per colour byte. Uncompressed frames must match exactly; only
        // the JPEG row leaves room for two decoders to round differently.
        int tolerance;
    };
    // The long side shrinks to 96 and the short one follows, rounded down: 100 x 80 gives 96 and
    // 80 x 96 / 100 = 76. A frame already within 96, such as 64 x 48, keeps its size and a step of
    // 256.
    const Case cases[] = {
        {320, 240, "rawvideo", "bgr24", 96, 72, 853, 853, 0},
        {64, 48, "rawvideo", "bgr24", 64, 48, 256, 256, 0},
        {200, 300, "rawvideo", "bgr24", 64, 96, 800, 800, 0},
        {100, 80, "rawvideo", "pal8", 96, 76, 266, 269, 0},
        {120, 90, "rawvideo", "rgb555le", 96, 72, 320, 320, 0},
        {320, 240, "mjpeg", "yuvj444p", 96, 72, 853, 853, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pixelFormat) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        // The width is part of the name because three cases share bgr24 and would otherwise write
        // the same file.
        const std::string path = folder_.Path(std::string(c.pixelFormat) + std::to_string(c.width) + ".avi");
        ASSERT_TRUE(vl::test::MakeTestMovie(path, c.width, c.height, c.codec, c.pixelFormat));
        MovieFileEntry entry(path.c_str());
        EXPECT_EQ(entry.IdentifyFile(), 1);
        const Thumbnail t = ThumbnailOf(entry);
        ASSERT_EQ(t.width, c.thumbWidth);
        ASSERT_EQ(t.height, c.thumbHeight);
        EXPECT_EQ(t.rowBytes, c.thumbWidth * 3);
        EXPECT_EQ(t.depth, 24);
        // Works the steps out again from the thumbnail's real size, so the sampling below uses a
        // step that belongs to the picture that was made.
        EXPECT_EQ(c.width * 256 / t.width, c.stepX);
        EXPECT_EQ(c.height * 256 / t.height, c.stepY);

        // ffmpeg's frame, red, green, blue per pixel; 5-5-5 pixels are
        // widened as c x 255 / 31.
        const bool packed555 = std::string(c.pixelFormat) == "rgb555le";
        // The 5-5-5 frame is fetched unconverted, so that the widening to 8 bits is done by the
        // formula below and not by ffmpeg's own conversion.
        const MovieBytes decoded = vl::test::DecodeFirstFrame(path, packed555 ? "rgb555le" : "rgb24");
        ASSERT_EQ(decoded.size(), static_cast<size_t>(c.width * c.height * (packed555 ? 2 : 3)));
        int worst = 0;
        for (int y = 0; y < t.height; ++y) {
            // The product comes before the shift, and the fraction is dropped: row 71 with step
            // 853 reads source row 60563 >> 8 = 236. Since the step was rounded down, the last row
            // stays inside the 240 of the source.
            const int sy = y * c.stepY >> 8;
            for (int x = 0; x < t.width; ++x) {
                const int sx = x * c.stepX >> 8;
                int expected[3];
                if (packed555) {
                    const size_t at = (static_cast<size_t>(sy) * c.width + sx) * 2;
                    // Two bytes, low one first, with red in bits 10 to 14, green in 5 to 9 and
                    // blue in 0 to 4. A component of 16 widens to 16 x 255 / 31 = 131.
                    const int v = decoded[at] | (decoded[at + 1] << 8);
                    expected[0] = ((v >> 10) & 31) * 255 / 31;
                    expected[1] = ((v >> 5) & 31) * 255 / 31;
                    expected[2] = (v & 31) * 255 / 31;
                } else {
                    const size_t at = (static_cast<size_t>(sy) * c.width + sx) * 3;
                    for (int k = 0; k < 3; ++k)
                        expected[k] = decoded[at + k];
                }
                // Only the largest difference is kept, so a wrong frame reports one failure and
                // not one for each byte.
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(t.pixels[static_cast<size_t>(y) * t.rowBytes + x * 3 + k] -
                                                     expected[k]));
            }
        }
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST_F(MovieEntriesTest, BottomUpFramesStartAtTheTopThinOnesKeepARowAndFourBitFramesGiveNone)
{
    // 2 x 2, 24 bits, rows stored bottom first: the bottom row is blue and
    // green, the top row red and white (each row padded to 8 bytes).
    const MovieBytes rows = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
    const std::string upright = Write("upright.avi", vl::test::BuildAvi(vl::test::BitmapHeader(2, 2, 24, 0, 0), rows));
    MovieFileEntry movie(upright.c_str());
    const Thumbnail t = ThumbnailOf(movie);
    ASSERT_EQ(t.width, 2);
    ASSERT_EQ(t.height, 2);
    // Both orders are turned round: the top row, stored last, comes first, and blue, green, red in
    // the file becomes red, green, blue. The 12 bytes also show that thumbnail rows have no
    // padding: 2 pixels take 6 bytes, not 8.
    EXPECT_EQ(t.pixels, (MovieBytes{255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0}));

    // A strip whose short side would scale to nothing keeps one row.
    const std::string strip =
        Write("strip.avi", vl::test::BuildAvi(vl::test::BitmapHeader(400, 2, 24, 0, 0), MovieBytes(400 * 3 * 2, 9)));
    // 2 x 96 / 400 rounds down to 0, so the height has to be raised to 1. Every byte is 9, so the
    // result does not depend on which row is sampled.
    MovieFileEntry thin(strip.c_str());
    const Thumbnail s = ThumbnailOf(thin);
    EXPECT_EQ(s.width, 96);
    EXPECT_EQ(s.height, 1);
    EXPECT_EQ(s.pixels, MovieBytes(96 * 3, 9));

    // A 4-bit frame opens but makes no thumbnail.
    const std::string fourBit =
        Write("four.avi", vl::test::BuildAvi(vl::test::BitmapHeader(8, 4, 4, 0, 16), MovieBytes(16, 0x12)));
    // Being identified as a movie does not promise a picture: callers must expect a missing
    // thumbnail even after IdentifyFile returned 1.
    MovieFileEntry old(fourBit.c_str());
    EXPECT_EQ(old.IdentifyFile(), 1);
    EXPECT_EQ(ThumbnailOf(old).width, 0);
}

TEST_F(MovieEntriesTest, MotionJpegFramesWithoutHuffmanTablesUseTheStandardOnes)
{
    const std::string jpeg = folder_.Path("frame.jpg");
    // The encoder is told to use the default Huffman tables. With tables fitted to the picture,
    // the stripped copy could not decode to the same pixels.
    ASSERT_TRUE(vl::test::RunCommand(
        "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=48x32:rate=1 -frames:v 1 -c:v mjpeg -huffman default " +
        vl::test::Quote(jpeg)));
    const std::string bytes = vl::test::ReadAll(jpeg);
    const MovieBytes whole(bytes.begin(), bytes.end());
    // The same stream with its DHT segments taken out, as many capture
    // cards write their frames.
    MovieBytes bare(whole.begin(), whole.begin() + 2);
    // Starts after the two-byte start-of-image marker, which was copied above. From here each
    // segment is a two-byte marker followed by a length, high byte first.
    size_t at = 2;
    while (at + 4 <= whole.size()) {
        const uint8_t marker = whole[at + 1];
        const size_t length = static_cast<size_t>(whole[at + 2] << 8 | whole[at + 3]);
        // After the start of scan comes compressed data that cannot be walked by lengths, so
        // everything from here on is copied as it is.
        if (marker == 0xDA) {
            bare.insert(bare.end(), whole.begin() + static_cast<long>(at), whole.end());
            break;
        }
        if (marker != 0xC4)
            bare.insert(bare.end(), whole.begin() + static_cast<long>(at),
                        whole.begin() + static_cast<long>(at + 2 + length));
        // The length counts its own two bytes but not the marker's: a segment of length 31 takes
        // 33 bytes.
        at += 2 + length;
    }
    // Proves that tables were really removed; otherwise the test would compare two equal streams.
    ASSERT_LT(bare.size(), whole.size());
    // The first letter goes in the lowest byte, so the code reads MJPG in a little-endian file.
    const uint32_t mjpg = 'M' | 'J' << 8 | 'P' << 16 | 'G' << 24;
    const MovieBytes format = vl::test::BitmapHeader(48, 32, 24, 0, 0, mjpg);
    MovieFileEntry withTables(Write("tables.avi", vl::test::BuildAvi(format, whole)).c_str());
    MovieFileEntry without(Write("bare.avi", vl::test::BuildAvi(format, bare)).c_str());
    const Thumbnail a = ThumbnailOf(withTables);
    const Thumbnail b = ThumbnailOf(without);
    // Checked before the comparison, because two missing thumbnails would also have equal pixels.
    ASSERT_EQ(a.width, 48);
    ASSERT_EQ(a.height, 32);
    EXPECT_EQ(a.pixels, b.pixels);
}

TEST_F(MovieEntriesTest, SoundsAreWaveFilesNamedWavAndEverythingTheLibraryOpensIsAMovie)
{
    MediaEntryMakers makers;
    makers.sound = MakeSoundEntryForPath;
    makers.movie = MakeMovieEntryForPath;
    SetMediaEntryMakers(makers);
    const std::string wave = folder_.Path("tone.wav");
    ASSERT_TRUE(vl::test::RunCommand("sox -n -r 11025 -b 8 -c 1 " + vl::test::Quote(wave) + " synth 0.2 sine 440"));
    const std::string waveBytes = vl::test::ReadAll(wave);
    const std::string upper = folder_.Write("TONE.WAV", waveBytes);
    // The same bytes under another extension: still opened by the library, but a movie now, so the
    // name decides between the kinds. The text file below shows that the name .wav alone is not
    // enough.
    const std::string data = folder_.Write("tone.dat", waveBytes);
    const std::string movie = folder_.Path("clip.mov.avi");
    ASSERT_TRUE(vl::test::MakeTestMovie(movie, 32, 24, "rawvideo", "bgr24"));
    const std::string text = folder_.Write("notes.wav", "not a sound at all");

    struct Case {
        std::string path;
        int sound, movie;
        int32_t kind; // what the factory makes; -1 none
    };
    const Case cases[] = {
        {wave, 1, 1, kEntryKindSound},  {upper, 1, 1, kEntryKindSound}, {data, 0, 1, kEntryKindMovie},
        {movie, 0, 1, kEntryKindMovie}, {text, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(SoundFileEntry(c.path.c_str()).IdentifyFile(), c.sound);
        EXPECT_EQ(MovieFileEntry(c.path.c_str()).IdentifyFile(), c.movie);
        // A wave file answers 1 to both identifications, so this also checks that the factory
        // prefers sound. The entry it makes is the caller's to delete.
        std::unique_ptr<MediaFile> made(CreateMediaEntryForPath(c.path.c_str()));
        if (c.kind == kEntryKindSound || c.kind == kEntryKindMovie) {
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->GetKind(), c.kind);
        } else {
            // The factory may return nothing or an entry of some other kind for the text file;
            // both are accepted.
            EXPECT_TRUE(made == nullptr || (made->GetKind() != kEntryKindSound && made->GetKind() != kEntryKindMovie));
        }
    }
    // A sound has no picture, even through the movie entry.
    MovieFileEntry sound(wave.c_str());
    EXPECT_EQ(ThumbnailOf(sound).width, 0);

    // Without one of its calls the library is absent: nothing opens and no
    // thumbnail is asked for.
    UnloadAviFileLibrary();
    // One missing export is enough for the load to return 0. The name stays hidden until TearDown
    // clears it.
    vl::platform::HideAviFileExport("AVIStreamGetFrameClose");
    EXPECT_EQ(LoadAviFileLibrary(), 0);
    EXPECT_FALSE(IsAviFileLibraryLoaded());
    for (const Case& c : cases) {
        EXPECT_EQ(SoundFileEntry(c.path.c_str()).IdentifyFile(), 0) << c.path;
        EXPECT_EQ(MovieFileEntry(c.path.c_str()).IdentifyFile(), 0) << c.path;
    }
    MovieFileEntry absent(movie.c_str());
    EXPECT_EQ(ThumbnailOf(absent).width, 0);
    displaytest::Screen screen(32);
    RECT rect{0, 0, 96, 96};
    EXPECT_EQ(absent.DrawThumbnail(&screen.window, &rect), 1);
}

TEST_F(MovieEntriesTest, PlaceholdersStretchTheIconOfTheKindOverTheRectangle)
{
    HMODULE resources = vl::test::LoadProgramResources();
    ASSERT_NE(resources, nullptr);
    SetBitmapResourceInstance(resources);
    displaytest::Screen screen(32);
    const std::string missing = folder_.Path("gone.avi");
    MovieFileEntry movie(missing.c_str());
    SoundFileEntry sound(folder_.Path("gone.wav").c_str());
    // 128 x 64: the 64 x 64 icons twice as wide.
    RECT movieRect{10, 20, 138, 84};
    RECT soundRect{150, 20, 214, 148};
    EXPECT_EQ(movie.DrawThumbnail(&screen.window, &movieRect), 1);
    EXPECT_EQ(sound.DrawThumbnail(&screen.window, &soundRect), 1);
    // The instance is cleared before the module is freed, so no later bitmap lookup uses a handle
    // to an unloaded module.
    SetBitmapResourceInstance(nullptr);
    FreeLibrary(resources);
    // DrawThumbnail takes the rectangle by pointer; the caller's values must come back unchanged.
    EXPECT_EQ(movieRect.left, 10);
    EXPECT_EQ(movieRect.right, 138);
    EXPECT_EQ(soundRect.bottom, 148);

    struct Probe {
        int x, y;
        COLORREF color;
    };
    // Each probe is the rectangle's corner plus an icon position, doubled along the stretched
    // side: across for the movie, down for the sound. The first reads icon pixel (5, 30) at screen
    // (20, 50). The last two lie just outside the movie's 10 to 138.
    const Probe probes[] = {
        {10 + 2 * 5, 20 + 30, RGB(40, 40, 40)},     // the film's edge
        {10 + 2 * 30, 20 + 22, RGB(96, 160, 224)},  // its sky
        {10 + 2 * 62, 20 + 62, RGB(255, 255, 255)}, // the icon's own white corner
        {150 + 15, 20 + 2 * 30, RGB(32, 32, 128)},  // the speaker
        {9, 40, RGB(255, 255, 255)},                // nothing outside
        {139, 40, RGB(255, 255, 255)},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(screen.At(p.x, p.y), p.color) << p.x << "," << p.y;
}

// One record for both print calls; fields that a call does not have stay 0, so the whole record
// can be compared.
struct Printed {
    std::string what;
    int id, x, y, divisor, width, height;
};
// Global because the print calls below are lambdas without captures and have no other place to
// leave their results.
std::vector<Printed> g_printed;

TEST_F(MovieEntriesTest, CellsPrintTheThumbnailAtTheCornerOrTheIconCentred)
{
    g_printed.clear();
    const MoviePrintCalls calls{
        [](const FittedThumbnailInfo& t, int x, int y) {
            g_printed.push_back({"thumbnail", 0, x, y, 0, t.width, t.height});
        },
        [](int id, int x, int y, int divisor) { g_printed.push_back({"icon", id, x, y, divisor, 0, 0}); }};
    SetMoviePrintCalls(&calls);
    const std::string movie = folder_.Path("print.avi");
    ASSERT_TRUE(vl::test::MakeTestMovie(movie, 320, 240, "rawvideo", "bgr24"));

    struct Case {
        std::string path;
        bool sound;
        RECT cell;
        Printed expected;
    };
    // The icon is 64 / divisor wide and centred. A 40 x 60 cell at (100, 200) takes divisor 2, so
    // x = 100 + (40 - 32) / 2 = 104 and y = 200 + (60 - 32) / 2 = 214. In the 20 x 20 cell the
    // 32-wide icon shrinks no further and overhangs, starting at 10 - 6 = 4. The thumbnail is not
    // centred.
    const Case cases[] = {
        {folder_.Path("none.avi"), false, {100, 200, 140, 260}, {"icon", 16000, 104, 214, 2, 0, 0}},
        {folder_.Path("none.wav"), true, {0, 0, 100, 80}, {"icon", 16001, 18, 8, 1, 0, 0}},
        {folder_.Path("none.avi"), false, {10, 10, 30, 30}, {"icon", 16000, 4, 4, 2, 0, 0}},
        {movie, false, {50, 60, 250, 210}, {"thumbnail", 0, 50, 60, 0, 96, 72}},
    };
    for (const Case& c : cases) {
        g_printed.clear();
        // A sound entry is also a movie entry, so PrintCell is called through the same base
        // pointer and the icon number shows which kind answered.
        std::unique_ptr<MovieFileEntry> entry(c.sound ? new SoundFileEntry(c.path.c_str())
                                                      : new MovieFileEntry(c.path.c_str()));
        entry->PrintCell(c.cell);
        ASSERT_EQ(g_printed.size(), 1u) << c.path;
        const Printed& p = g_printed[0];
        EXPECT_EQ(p.what, c.expected.what);
        EXPECT_EQ(p.id, c.expected.id);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
        EXPECT_EQ(p.divisor, c.expected.divisor);
        EXPECT_EQ(p.width, c.expected.width);
        EXPECT_EQ(p.height, c.expected.height);
    }
}

TEST_F(MovieEntriesTest, DamagedFilesGiveNoThumbnailAndThePlaceholder)
{
    using namespace vl::test;
    const MovieBytes good = BuildAvi(BitmapHeader(4, 2, 8, 4, 4), MovieBytes(8, 1));
    // Lists "rec " nested deeper than any reader follows, the frame at the bottom.
    MovieBytes nested = Chunk("00db", MovieBytes(8, 1));
    for (int i = 0; i < 8; ++i)
        nested = List("rec ", {nested});
    MovieBytes deep = good;
    {
        const MovieBytes headers = List("hdrl", {List("strl", {Chunk("strh", StreamHeader("vids")),
                                                               Chunk("strf", BitmapHeader(4, 2, 8, 4, 4))})});
        MovieBytes body;
        PutId(&body, "AVI ");
        body.insert(body.end(), headers.begin(), headers.end());
        // Beside the deep nesting stand a LIST of size 0, too short for its own type, and one with
        // a type but no contents. A reader must step past both without running beyond their ends.
        const MovieBytes movie = List("movi", {nested, Chunk("LIST", {}), Chunk("LIST", {'r', 'e', 'c', ' '})});
        body.insert(body.end(), movie.begin(), movie.end());
        deep = Chunk("RIFF", body);
    }
    auto Cut = [](MovieBytes bytes, size_t size) {
        bytes.resize(size);
        return bytes;
    };
    // Overwrites four bytes of a copy, low byte first: 1000 becomes E8 03 00 00. The offsets fit
    // only the present layout of `good`, so a change to its headers means working them out again.
    auto patched = [&](size_t at, uint32_t value) {
        MovieBytes bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
        return bytes;
    };
    // Offsets in `good`: RIFF 0, "AVI " 8, LIST hdrl 12 (size 16), "hdrl"
    // 20, avih 24 (64 bytes), LIST strl 88, "strl" 96, strh 100 (64 bytes),
    // strf 164 (size 168, data 172).
    const size_t strfSize = 168, strfData = 172;
    struct Case {
        const char* what;
        MovieBytes bytes;
    };
    // Within the strf data, width is at 4, height at 8 and the number of palette colours at 32.
    // Width 40000 does not fit the 16-bit sizes a thumbnail reports, and the short frame has 7 of
    // the 8 bytes that 4 x 2 pixels need.
    const Case cases[] = {
        {"cut in the frame", Cut(good, good.size() - 5)},
        {"cut in the headers", Cut(good, 120)},
        {"RIFF size past the end", patched(4, 0x7ffffff0)},
        {"strf size past its list", patched(strfSize, 0x10000)},
        {"strf under 40 bytes", BuildAvi(Cut(BitmapHeader(4, 2, 24, 0, 0), 36), MovieBytes(16, 1))},
        {"1000 palette entries", patched(strfData + 32, 1000)},
        {"width past 32767", patched(strfData + 4, 40000)},
        {"no height", patched(strfData + 8, 0)},
        {"short frame", BuildAvi(BitmapHeader(4, 2, 8, 4, 4), MovieBytes(7, 1))},
        {"lists nested too deep and empty lists", deep},
        {"not RIFF", MovieBytes{'J', 'U', 'N', 'K', 0, 0, 0, 0}},
    };
    // The good file makes a thumbnail, so each case fails for its fault.
    {
        const std::string path = Write("good.avi", good);
        MovieFileEntry entry(path.c_str());
        EXPECT_EQ(ThumbnailOf(entry).width, 4);
    }
    displaytest::Screen screen(32);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Write("bad" + std::to_string(index++) + ".avi", c.bytes);
        MovieFileEntry entry(path.c_str());
        EXPECT_EQ(ThumbnailOf(entry).width, 0);
        RECT rect{0, 0, 64, 64};
        // Damage must not stop the drawing: the call still returns 1, as it does for a file that
        // is not there.
        EXPECT_EQ(entry.DrawThumbnail(&screen.window, &rect), 1);
    }
}

} // namespace
