// The TIFF reader beside libtiff on the same 25-megapixel RGB picture in the
// same run: decoding LZW with the horizontal predictor, PackBits and
// uncompressed files into the tiled memory (opening, allocating, reading
// band by band) against tiffcp copying the LZW file to an uncompressed one.
// The goal is LZW decoding in at most tiffcp's time.
//
//   build with -DVL_BENCH=ON (and the tests), run build/bench/bench_TiffBench
//   (bench/tiff_peers.sh times libtiff's tools alone on such a file)
//
// Measured on the shared 8-core development machine (RelWithDebInfo,
// medians of 3 and 5, other builds running: load average 13 to 15), ours
// against tiffcp in the same run:
//   LZW + predictor  516 ms (507 ms CPU) against 498 ms     1.04x
//                    778 ms (529 ms CPU) against 614 ms     1.27x
//   PackBits         251 to 340 ms;  uncompressed 235 to 250 ms
// Runs where the wall time is far above the CPU time (the machine busier)
// are not comparable. The reader's own share is small: a profile puts the
// time in the LZW decoder (about 210 ms a picture), the tiled memory's fresh
// pages (common to every compression: see the uncompressed time) and
// undoing the predictor (about 80 ms).
#include <benchmark/benchmark.h>

#include "bench/CodecBenchSupport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/FileTypeCodes.h"
#include "formats/codec/CodecFrame.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "imagedoc/ImageWindowSetup.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmSpillFiles.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Files.h"
#include "services/EngineServices.h"

namespace {

constexpr int kWidth = vl::bench::kPictureWidth;
constexpr int kHeight = vl::bench::kPictureHeight;

// The tiled memory with room for the picture, the frame, and the picture
// as an uncompressed TIFF file made here and passed through tiffcp into
// the other compressions, made once.
struct TiffBenchSetup {
    vl::bench::CodecBenchEngine engine{"vltiffbench."};
    vl::test::TempFolder& temp = engine.temp;
    std::string plain;
    std::string lzw;
    std::string packBits;
    bool ready = false;

    TiffBenchSetup()
    {
        vl::test::Bytes pixels(static_cast<size_t>(kWidth) * kHeight * 3);
        vl::bench::BenchPicture source;
        for (int y = 0; y < kHeight; ++y)
            source.NextRow(y, pixels.data() + static_cast<size_t>(y) * kWidth * 3);
        const vl::test::Bytes file =
            vl::test::WriteTinyTiff(vl::test::PlainTiff(kWidth, kHeight, 3, 8, 2, std::move(pixels)));
        const std::string single = temp.Write("single.tif", vl::test::ToString(file));
        plain = temp.Path("plain.tif");
        lzw = temp.Path("lzw.tif");
        packBits = temp.Path("packbits.tif");
        // Eight rows a strip keeps every LZW strip within what the reader
        // decodes in one piece.
        const std::string in = vl::test::Quote(single);
        ready = vl::test::RunCommand("tiffcp -c none -r 8 " + in + " " + vl::test::Quote(plain)) &&
                vl::test::RunCommand("tiffcp -c lzw:2 -r 8 " + in + " " + vl::test::Quote(lzw)) &&
                vl::test::RunCommand("tiffcp -c packbits -r 8 " + in + " " + vl::test::Quote(packBits));
    }
};

TiffBenchSetup& Setup()
{
    static TiffBenchSetup setup;
    return setup;
}

void DecodeFile(benchmark::State& state, const std::string& path)
{
    if (!Setup().ready) {
        state.SkipWithError("the files were not made (tiffcp installed?)");
        return;
    }
    for (auto _ : state)
        if (!vl::bench::ReadBenchFile(path, kFileTypeTiff))
            state.SkipWithError("the picture did not read");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

void TiffDecodeLzwPredictor(benchmark::State& state) { DecodeFile(state, Setup().lzw); }
void TiffDecodePackBits(benchmark::State& state) { DecodeFile(state, Setup().packBits); }
void TiffDecodeNone(benchmark::State& state) { DecodeFile(state, Setup().plain); }

// libtiff decoding the same LZW file and writing it uncompressed.
void TiffcpDecodeLzwPredictor(benchmark::State& state)
{
    TiffBenchSetup& s = Setup();
    const std::string out = s.temp.Path("peer.tif");
    for (auto _ : state)
        if (!s.ready || !vl::test::RunCommand("tiffcp -c none " + vl::test::Quote(s.lzw) + " " + vl::test::Quote(out)))
            state.SkipWithError("tiffcp failed (libtiff-tools installed?)");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

BENCHMARK(TiffDecodeLzwPredictor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffcpDecodeLzwPredictor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffDecodePackBits)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffDecodeNone)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
