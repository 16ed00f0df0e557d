// The GIF and PCX codecs beside giflib's and netpbm's tools on the same
// 25-megapixel pictures in the same run: decoding a GIF (8-bit, made by
// pamtogif) and a 24-bit PCX (made by ppmtopcx) into the tiled memory
// against gif2rgb and pcxtoppm; encoding from the tiled memory against
// pamtogif and ppmtopcx. The goals: GIF decoding at most gif2rgb's time,
// PCX decoding at most half pcxtoppm's; the encoders are recorded beside
// theirs.
//
//   build with -DVL_BENCH=ON (and the tests), run build/bench/bench_GifPcxBench
//
// Measured on the 8-core development machine (RelWithDebInfo, other builds
// running: load average 13 to 16), medians of 3 to 5, ours against the
// peers in the same run:
//   GIF decode  371 ms against gif2rgb   736 ms   0.50x
//   PCX decode  674 ms against pcxtoppm  746 ms   0.90x (goal 0.5x: missed)
//   GIF encode  452 ms against pamtogif 1543 ms   0.29x
//   PCX encode  517 ms against ppmtopcx 3654 ms   0.14x
// PCX decoding spends about a tenth of its time in the codec's run-length
// loop; most of the rest goes to the tiled memory filling the fresh pages
// of the new image (memset and the page faults of new memory), as for BMP.
// Since then the reader decodes a row's plane lines from the buffer's bytes
// in one pass, the buffer reads 16 KB at a time and the tiled memory fills
// in the picture's fresh memory on helper threads ahead of the reader. As
// whole processes (bench/open_save_peers.sh; 5 paired runs, medians, same
// run as pcxtoppm): 0.281 s against 0.585 s, 0.45x (before, on the same
// pictures: 0.53x, and 1.15x on a noisier one). Here, medians of 3 (load
// average 6 to 9): PCX decode 129 ms against pcxtoppm 537 ms, 0.24x; GIF
// decode 180 ms against gif2rgb 429 ms, 0.42x.
#include <benchmark/benchmark.h>

#include "bench/CodecBenchSupport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/codec/CodecFrame.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmSpillFiles.h"
#include "model/FileTypeCodes.h"
#include "model/ImageWindowSetup.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Files.h"
#include "services/EngineServices.h"

namespace {

constexpr int kWidth = vl::bench::kPictureWidth;
constexpr int kHeight = vl::bench::kPictureHeight;

using vl::test::Quote;
using vl::test::RunCommand;

// The tiled memory with room for the pictures and a read, the frame, a grey
// and a colour picture in images and the files every side starts from.
struct GifPcxBenchSetup {
    vl::bench::CodecBenchEngine engine{"vlgifpcxbench.", 6000, 12000};
    vl::test::TempFolder& temp = engine.temp;
    ImageDescriptorRecord* grey = nullptr;
    ImageDescriptorRecord* colour = nullptr;
    std::string pgm;
    std::string ppm;
    std::string gif;
    std::string pcx;

    GifPcxBenchSetup()
    {
        grey = vl::bench::NewBenchImage(kImageTypeGrey);
        colour = vl::bench::NewBenchImage(kImageTypeRgb);
        pgm = temp.Path("picture.pgm");
        ppm = temp.Path("picture.ppm");
        FILE* greyOut = std::fopen(pgm.c_str(), "wb");
        FILE* colourOut = std::fopen(ppm.c_str(), "wb");
        const std::string size = std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
        std::fputs(("P5\n" + size).c_str(), greyOut);
        std::fputs(("P6\n" + size).c_str(), colourOut);
        std::vector<uint8_t> row(static_cast<size_t>(kWidth) * 3);
        std::vector<uint8_t> greyRow(static_cast<size_t>(kWidth));
        vl::bench::BenchPicture source;
        for (int y = 0; y < kHeight; ++y) {
            source.NextRow(y, row.data());
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* q = &row[static_cast<size_t>(x) * 3];
                greyRow[x] = static_cast<uint8_t>((q[0] + q[1] * 2 + q[2]) / 4);
            }
            TmmSelectImage(colour->planes[0].tmmImage);
            TmmPutPixelRect(row.data(), y, 0, 1, kWidth, 0x07);
            TmmSelectImage(grey->planes[0].tmmImage);
            TmmPutPixelRect(greyRow.data(), y, 0, 1, kWidth, 0x01);
            std::fwrite(row.data(), 1, row.size(), colourOut);
            std::fwrite(greyRow.data(), 1, greyRow.size(), greyOut);
        }
        std::fclose(greyOut);
        std::fclose(colourOut);
        gif = temp.Path("picture.gif");
        pcx = temp.Path("picture.pcx");
        RunCommand("{ pamtogif " + Quote(pgm) + " > " + Quote(gif) + "; } 2>/dev/null");
        RunCommand("{ ppmtopcx -24bit " + Quote(ppm) + " > " + Quote(pcx) + "; } 2>/dev/null");
    }
};

GifPcxBenchSetup& Setup()
{
    static GifPcxBenchSetup setup;
    return setup;
}

void Decode(benchmark::State& state, int16_t fileType, const std::string& path, int bytesPerPixel)
{
    vl::bench::TimeBenchRead(state, fileType, path, bytesPerPixel);
}

void Encode(benchmark::State& state, ImageDescriptorRecord* picture, int16_t fileType, const std::string& path,
            int bytesPerPixel)
{
    vl::bench::TimeBenchWrite(state, picture, fileType, path, bytesPerPixel);
}

void Peer(benchmark::State& state, const std::string& command, int bytesPerPixel)
{
    vl::bench::TimePeerCommand(state, command, bytesPerPixel, "the peer tool failed (giflib-tools and netpbm installed?)");
}

void GifDecode(benchmark::State& state) { Decode(state, kFileTypeGif, Setup().gif, 1); }
void Gif2rgbDecode(benchmark::State& state)
{
    GifPcxBenchSetup& s = Setup();
    Peer(state, "gif2rgb -1 -o " + Quote(s.temp.Path("peer.rgb")) + " " + Quote(s.gif), 1);
}
void PcxDecode(benchmark::State& state) { Decode(state, kFileTypePcx, Setup().pcx, 3); }
void PcxtoppmDecode(benchmark::State& state)
{
    GifPcxBenchSetup& s = Setup();
    Peer(state, "pcxtoppm " + Quote(s.pcx) + " > " + Quote(s.temp.Path("peer.ppm")), 3);
}
void GifEncode(benchmark::State& state)
{
    GifPcxBenchSetup& s = Setup();
    Encode(state, s.grey, kFileTypeGif, s.temp.Path("ours.gif"), 1);
}
void PamtogifEncode(benchmark::State& state)
{
    GifPcxBenchSetup& s = Setup();
    Peer(state, "pamtogif " + Quote(s.pgm) + " > " + Quote(s.temp.Path("peer.gif")), 1);
}
void PcxEncode(benchmark::State& state)
{
    GifPcxBenchSetup& s = Setup();
    Encode(state, s.colour, kFileTypePcx, s.temp.Path("ours.pcx"), 3);
}
void PpmtopcxEncode(benchmark::State& state)
{
    GifPcxBenchSetup& s = Setup();
    Peer(state, "ppmtopcx -24bit " + Quote(s.ppm) + " > " + Quote(s.temp.Path("peer.pcx")), 3);
}

BENCHMARK(GifDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Gif2rgbDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PcxDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PcxtoppmDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GifEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PamtogifEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PcxEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PpmtopcxEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
