// The strip coders beside libtiff's tiffcp on the same files in the same
// run: LZW and PackBits on the strips of a 25-megapixel RGB picture, CCITT
// on a 1728 x 2200 fax page.
//
// Ours: decoding reads each strip of the peer's file through the codec
// buffer into a strip buffer (as the TIFF reader does); encoding codes each
// strip of rows held in memory (as the TIFF writer does) into a file. The
// peer: tiffcp copying the same file uncompressed (decoding) or compressing
// the uncompressed file (encoding), reading and writing whole files.
//
//   build with -DVL_BENCH=ON (and the tests), run build/bench/bench_CodecBench
//
// Measured on the 8-core development machine (RelWithDebInfo, medians of 5,
// other builds running: load average 7 to 14), ours against tiffcp in the
// same run:
//   LZW decode      330 to 360 ms against 645 to 815 ms    0.41x to 0.56x
//   LZW encode      1010 to 1190 ms against 1105 to 1390 ms 0.79x to 1.07x
//   PackBits decode 170 to 235 ms against 340 to 560 ms    0.37x to 0.64x
//   PackBits encode 380 to 560 ms against 430 to 670 ms    0.83x to 1.03x
//   CCITT decode    6.3 to 7.8 ms against 38 to 91 ms      0.09x to 0.18x
//   CCITT encode    5.9 to 12 ms against 31 to 88 ms       0.14x to 0.21x
// (tiffcp's CCITT times are mostly its start-up: the page is 475 KB.)
// (LZW encode measured again later, load average 15, Release: medians of 5
// in three runs.) The LZW encoder spends its time finding strings in its
// dictionary: one probe of a hashed table per symbol, a chain of dependent
// steps from one symbol's code to the next one's slot. Coding a symbol
// without a branch on whether its string was found, with a 64-bit packer,
// made it about 5% faster than before (old and new alternating in one
// process, medians of 9). A bare loop of only that hash and load takes
// about 5.5 ns a symbol here, a third of tiffcp's time for the picture,
// which leaves a hashed table little room to reach half of tiffcp's time.
// A table of 4096 x 256 direct child entries (2 MB) was
// tried: 0.6x tiffcp with the machine quiet, no better than the hashed
// table under the cache pressure of other builds, and it would have to be
// kept between strips, as clearing it for each strip costs more than the
// strip. A dictionary remembering each string's newest extension was no
// faster either.
#include <benchmark/benchmark.h>

#include "formats/coders/Ccitt.h"
#include "formats/coders/LzwDecoder.h"
#include "formats/coders/LzwEncoder.h"
#include "formats/coders/PackBits.h"
#include "formats/streams/BufferedCodecFile.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Files.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using vl::test::Bytes;

constexpr int kWidth = 6144; // x 4096: 25 megapixels
constexpr int kHeight = 4096;
constexpr int kFaxWidth = 1728;
constexpr int kFaxHeight = 2200;

// The TIFF writer's strips: 32768 bytes of rows, at least one row.
int RowsPerStrip(int rowBytes) { return std::max(1, 32768 / rowBytes); }

// A photograph-like picture: smooth colour fields, a sky, patches of fine
// texture and a little noise (LZW makes it about 1.4 times smaller, as it
// does real photographs).
Bytes PhotoLike()
{
    Bytes pixels(static_cast<size_t>(kWidth) * kHeight * 3);
    std::mt19937 random(3);
    BYTE* p = pixels.data();
    for (int y = 0; y < kHeight; ++y) {
        const double sky = y < kHeight / 3 ? 1.0 : 0.0;
        for (int x = 0; x < kWidth; ++x) {
            const double field = std::sin(x * 0.0013 + y * 0.0009) * 60 + std::sin(x * 0.0002 - y * 0.0011) * 50;
            const double texture = (x / 700 + y / 500) % 3 == 0 ? std::sin(x * 0.21) * std::sin(y * 0.17) * 30 : 0.0;
            const double levels[3] = {110 + field + texture + sky * 60, 120 + field * 0.8 + texture * 0.7 + sky * 70,
                                      100 + field * 0.6 + texture * 0.5 + sky * 110};
            for (double level : levels) {
                const unsigned r = random();
                const double noise = ((r & 255) + ((r >> 8) & 255) - 255) / 255.0 * 1.5;
                *p++ = static_cast<BYTE>(std::clamp(std::lround(level + noise), 0L, 255L));
            }
        }
    }
    return pixels;
}

// A fax page: lines of text-like marks between white margins and gaps.
Bytes FaxPage()
{
    const int rowBytes = kFaxWidth / 8;
    Bytes page(static_cast<size_t>(rowBytes) * kFaxHeight, 0);
    std::mt19937 random(5);
    for (int y = 150; y < kFaxHeight - 150; ++y) {
        if (y % 40 >= 24)
            continue; // the gap between lines of text
        BYTE* row = page.data() + static_cast<size_t>(y) * rowBytes;
        int x = 100 + static_cast<int>(random() % 20);
        while (x < kFaxWidth - 100) {
            const int black = 1 + static_cast<int>(random() % 6);
            for (int i = x; i < std::min(x + black, kFaxWidth); ++i)
                row[i >> 3] = static_cast<BYTE>(row[i >> 3] | (0x80 >> (i & 7)));
            x += black + 2 + static_cast<int>(random() % 18);
        }
    }
    return page;
}

struct Files {
    std::unique_ptr<vl::test::TempFolder> temp;
    std::string picture;  // uncompressed RGB
    std::string lzw;      // tiffcp -c lzw
    std::string packbits; // tiffcp -c packbits
    std::string page;     // uncompressed fax page
    std::string ccitt;    // the page with our CCITT coding (TIFF compression 2)
    Bytes pixels;
    Bytes pagePixels;
    bool ok = false;
};

bool Tiffcp(const std::string& options, const std::string& from, const std::string& to)
{
    return vl::test::RunCommand("tiffcp " + options + " " + vl::test::Quote(from) + " " + vl::test::Quote(to));
}

const Files& Prepared()
{
    static Files files = [] {
        Files f;
        f.temp = std::make_unique<vl::test::TempFolder>("vlcodecbench.");
        if (!vl::test::HaveTiffcp())
            return f;
        f.pixels = PhotoLike();
        const Bytes picture = vl::test::WriteTinyTiff(vl::test::PlainTiff(kWidth, kHeight, 3, 8, 2, f.pixels));
        f.picture = f.temp->Write("picture.tif", vl::test::ToString(picture));
        f.lzw = f.temp->Path("lzw.tif");
        f.packbits = f.temp->Path("packbits.tif");
        const std::string strips = "-r " + std::to_string(RowsPerStrip(kWidth * 3)) + " ";
        if (!Tiffcp(strips + "-c lzw", f.picture, f.lzw) || !Tiffcp(strips + "-c packbits", f.picture, f.packbits))
            return f;

        f.pagePixels = FaxPage();
        vl::test::TinyTiff page = vl::test::PlainTiff(kFaxWidth, kFaxHeight, 1, 1, 0, f.pagePixels);
        f.page = f.temp->Write("page.tif", vl::test::ToString(vl::test::WriteTinyTiff(page)));
        page.compression = 2;
        page.strip = vl::test::WriteThroughCodecFile([&] {
            EncodeCcittRuns(f.pagePixels.data(), kFaxWidth / 8, static_cast<int32_t>(f.pagePixels.size()), false);
        });
        f.ccitt = f.temp->Write("ccitt.tif", vl::test::ToString(vl::test::WriteTinyTiff(page)));
        f.ok = true;
        return f;
    }();
    return files;
}

// Decodes every strip of a file from the file, through the codec buffer.
template <class DecodeStrip>
void DecodeStrips(benchmark::State& state, const std::string& path, DecodeStrip decode)
{
    const Files& files = Prepared();
    if (!files.ok) {
        state.SkipWithError("tiffcp (libtiff-tools) is needed");
        return;
    }
    const vl::test::TiffStrips tiff = vl::test::ReadTiffStrips(vl::test::ToBytes(vl::test::ReadAll(path)));
    const int32_t rowBytes = static_cast<int32_t>(tiff.RowBytes());
    Bytes strip(static_cast<size_t>(rowBytes) * tiff.rowsPerStrip);
    for (auto _ : state) {
        HFILE file = _lopen(path.c_str(), OF_READ);
        BeginCodecBuffer();
        for (size_t s = 0; s < tiff.offsets.size(); ++s) {
            const int rows = std::min(tiff.rowsPerStrip, tiff.height - static_cast<int>(s) * tiff.rowsPerStrip);
            _llseek(file, static_cast<LONG>(tiff.offsets[s]), FILE_BEGIN);
            StartCodecRead(file);
            if (!decode(strip.data(), rowBytes, rows)) {
                state.SkipWithError("a strip did not decode");
                break;
            }
        }
        EndCodecBuffer();
        _lclose(file);
        benchmark::DoNotOptimize(strip.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * rowBytes * tiff.height);
}

// Encodes rows held in memory strip by strip into a file.
template <class EncodeStrip>
void EncodeStrips(benchmark::State& state, const Bytes& pixels, int32_t rowBytes, int rowsPerStrip, EncodeStrip encode)
{
    const Files& files = Prepared();
    if (!files.ok) {
        state.SkipWithError("tiffcp (libtiff-tools) is needed");
        return;
    }
    const int height = static_cast<int>(pixels.size() / static_cast<size_t>(rowBytes));
    const std::string path = files.temp->Path("ours.bin");
    for (auto _ : state) {
        HFILE file = _lcreat(path.c_str(), 0);
        BeginCodecBuffer();
        StartCodecWrite(file);
        for (int y = 0; y < height; y += rowsPerStrip) {
            const int rows = std::min(rowsPerStrip, height - y);
            encode(pixels.data() + static_cast<size_t>(y) * rowBytes, rowBytes, rows);
        }
        FlushCodecBuffer();
        if (g_codecFile.error)
            state.SkipWithError("a write failed");
        EndCodecBuffer();
        _lclose(file);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixels.size()));
}

void Peer(benchmark::State& state, const std::string& options, std::string Files::*from, size_t bytes)
{
    const Files& files = Prepared();
    if (!files.ok) {
        state.SkipWithError("tiffcp (libtiff-tools) is needed");
        return;
    }
    const std::string to = files.temp->Path("peer.tif");
    for (auto _ : state) {
        if (!Tiffcp(options, files.*from, to))
            state.SkipWithError("tiffcp failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

constexpr size_t kPictureBytes = static_cast<size_t>(kWidth) * kHeight * 3;
constexpr size_t kPageBytes = static_cast<size_t>(kFaxWidth / 8) * kFaxHeight;

void LzwDecode(benchmark::State& state)
{
    DecodeStrips(state, Prepared().lzw, [](BYTE* strip, int32_t rowBytes, int rows) {
        BeginLzwDecoder(8, LzwVariant::Tiff);
        const int32_t n = rowBytes * rows;
        const bool ok = LzwDecodeBytes(strip, n) == n;
        EndLzwDecoder();
        return ok;
    });
}

void LzwEncode(benchmark::State& state)
{
    const int32_t rowBytes = kWidth * 3;
    EncodeStrips(state, Prepared().pixels, rowBytes, RowsPerStrip(rowBytes), [](const BYTE* rows, int32_t rb, int n) {
        BeginLzwEncoder(8, LzwVariant::Tiff);
        LzwEncodeBytes(rows, static_cast<uint32_t>(rb * n));
        EndLzwEncoder();
    });
}

void PackBitsDecode(benchmark::State& state)
{
    DecodeStrips(state, Prepared().packbits, [](BYTE* strip, int32_t rowBytes, int rows) {
        return UnpackBitsRows(strip, rowBytes, rows) == rowBytes * rows;
    });
}

void PackBitsEncode(benchmark::State& state)
{
    const int32_t rowBytes = kWidth * 3;
    EncodeStrips(state, Prepared().pixels, rowBytes, RowsPerStrip(rowBytes),
                 [](const BYTE* rows, int32_t rb, int n) { PackBitsRows(rows, rb, n); });
}

void CcittDecode(benchmark::State& state)
{
    DecodeStrips(state, Prepared().ccitt, [](BYTE* strip, int32_t rowBytes, int rows) {
        return DecodeCcittRows(strip, rowBytes, rowBytes * rows, false) == 0;
    });
}

void CcittEncode(benchmark::State& state)
{
    // One strip, as the writer's strip of a fax page would be at most.
    EncodeStrips(state, Prepared().pagePixels, kFaxWidth / 8, kFaxHeight, [](const BYTE* rows, int32_t rb, int n) {
        EncodeCcittRuns(rows, rb, rb * n, false);
    });
}

void TiffcpLzwDecode(benchmark::State& state) { Peer(state, "-c none", &Files::lzw, kPictureBytes); }
void TiffcpLzwEncode(benchmark::State& state) { Peer(state, "-c lzw", &Files::picture, kPictureBytes); }
void TiffcpPackBitsDecode(benchmark::State& state) { Peer(state, "-c none", &Files::packbits, kPictureBytes); }
void TiffcpPackBitsEncode(benchmark::State& state) { Peer(state, "-c packbits", &Files::picture, kPictureBytes); }
void TiffcpCcittDecode(benchmark::State& state) { Peer(state, "-c none", &Files::ccitt, kPageBytes); }
void TiffcpCcittEncode(benchmark::State& state) { Peer(state, "-c g3:1d", &Files::page, kPageBytes); }

BENCHMARK(LzwDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffcpLzwDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LzwEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffcpLzwEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PackBitsDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffcpPackBitsDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PackBitsEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffcpPackBitsEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CcittDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffcpCcittDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CcittEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffcpCcittEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
