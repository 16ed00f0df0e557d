// The TIFF reader and writer beside libtiff on the same 25-megapixel RGB
// picture in the same run. Reading: decoding LZW with the horizontal predictor, PackBits and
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

#include "formats/codec/CodecFrame.h"
#include "formats/codec/TiffWriter.h"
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

// Writing: the picture read once into the tiled memory, then saved with a
// compression; tiffcp writes the same compression from the uncompressed
// file. The goal for LZW with the predictor is at most half tiffcp's time.
// The machine is shared and its wall times move by a third between runs,
// so the writer is also compared by instructions (valgrind --tool=callgrind,
// ours counted inside SaveImageByType with --collect-atstart=no
// --toggle-collect='SaveImageByType*' --benchmark_min_time=0.0001, tiffcp
// as `tiffcp -c lzw:2 plain.tif out.tif` on the same pixels, whole process):
//   LZW + predictor  2.64 G instructions against 4.34 G     0.61x
// and by the best of 5 runs in the same process (load average 7 to 9, two
// runs):
//   LZW + predictor  563 ms (562 ms CPU) against 1547 ms    0.36x
//                    625 ms (617 ms CPU) against 1696 ms    0.37x
//   PackBits         242 ms against 424 ms;  none 140 ms against 100 ms
// Instructions say less than time here: the LZW time is mostly the
// dictionary's loads (2 MB, an entry per code and byte, mostly found in the
// second-level cache), each string's next lookup waiting for the last, and
// the coder spends instructions to avoid branches the picture would decide.
// As whole processes (bench/open_save_peers.sh: open the uncompressed file
// as File Open does, save as Save As does, against tiffcp; 5 paired runs,
// medians, same run): LZW with the predictor 0.71 s against 1.44 s (0.52x);
// plain LZW 1.24 s against 1.57 s (0.79x, goal 0.6x: missed; the noise
// makes short strings and fills the table every few thousand bytes).
// Before the strip encoder (the streaming encoder with a hashed dictionary
// per strip, the rows copied, coded through the 4 KB codec buffer), in the
// same two rounds: 5.22 G instructions; 1210 ms against 1588 ms and 1244 ms
// against 1630 ms (0.76x).
// With the strips coded on up to four worker threads (the saving thread
// copies each strip's rows into a slot, workers code slots of 128 KB with a
// dictionary each, the coded strips are written in order; Release, medians
// of 5 in one process, load average 4):
//   plain LZW        211 ms (100 ms CPU on the saving thread) against
//                    tiffcp 1103 ms; on the saving thread alone 718 ms
//   LZW + predictor  122 ms against tiffcp 1027 ms
// Whole processes (bench/open_save_peers.sh's picture, 7 interleaved runs,
// medians, load 5): plain LZW 133 ms against tiffcp 363 ms (0.36x; before
// 283 ms, 0.78x), with the predictor 142 ms against 428 ms (0.34x; before
// 0.64x); with the slots' and dictionaries' memory put in at once, in a
// later run, 142 ms against 381 ms (0.39x) and 146 ms against 463 ms
// (0.35x). A fresh dictionary is 2 MB and the first touch of fresh memory is
// slow here, so each worker makes its own as soon as it starts, in one huge
// page where the kernel offers them, while the saving thread reads the
// first rows.
ImageDescriptorRecord* SourceImage()
{
    static ImageDescriptorRecord* image = [] {
        ImageDescriptorRecord* read = AllocateImageDescriptor();
        const HFILE file = _lopen(Setup().plain.c_str(), OF_READ);
        read->fileType = kFileTypeTiff;
        read->codecHandle = file;
        int16_t status = OpenImageAndAllocate(read);
        if (status >= 0)
            status = ReadOpenedImage(read);
        _lclose(file);
        return status >= 0 ? read : nullptr;
    }();
    return image;
}

void EncodeFile(benchmark::State& state, uint32_t options)
{
    ImageDescriptorRecord* image = Setup().ready ? SourceImage() : nullptr;
    if (image == nullptr) {
        state.SkipWithError("the picture was not made (tiffcp installed?)");
        return;
    }
    const std::string out = Setup().temp.Path("written.tif");
    for (auto _ : state) {
        const HFILE file = _lcreat(out.c_str(), 0);
        image->fileType = kFileTypeTiff;
        image->formatOptions = static_cast<int32_t>(options);
        image->codecHandle = file;
        const int16_t status = SaveImageByType(image, nullptr, kSaveImageAsIs);
        _lclose(file);
        if (status < 0)
            state.SkipWithError("the picture was not written");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

void TiffEncodeLzwPredictor(benchmark::State& state) { EncodeFile(state, 0x240); }
void TiffEncodeLzwPlain(benchmark::State& state) { EncodeFile(state, 0x140); }
// The strips coded on the saving thread alone, as on a one-core machine.
void TiffEncodeLzwPlainOneThread(benchmark::State& state)
{
    SetTiffLzwWorkers(0);
    EncodeFile(state, 0x140);
    SetTiffLzwWorkers(-1);
}
void TiffEncodePackBits(benchmark::State& state) { EncodeFile(state, 0x20); }
void TiffEncodeNone(benchmark::State& state) { EncodeFile(state, 0); }

void TiffcpEncode(benchmark::State& state, const char* compression)
{
    TiffBenchSetup& s = Setup();
    const std::string out = s.temp.Path("peer-written.tif");
    for (auto _ : state)
        if (!s.ready || !vl::test::RunCommand(std::string("tiffcp -c ") + compression + " " + vl::test::Quote(s.plain) +
                                              " " + vl::test::Quote(out)))
            state.SkipWithError("tiffcp failed (libtiff-tools installed?)");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

void TiffcpEncodeLzwPredictor(benchmark::State& state) { TiffcpEncode(state, "lzw:2"); }
void TiffcpEncodeLzwPlain(benchmark::State& state) { TiffcpEncode(state, "lzw"); }
void TiffcpEncodePackBits(benchmark::State& state) { TiffcpEncode(state, "packbits"); }
void TiffcpEncodeNone(benchmark::State& state) { TiffcpEncode(state, "none"); }

BENCHMARK(TiffDecodeLzwPredictor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffcpDecodeLzwPredictor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffDecodePackBits)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffDecodeNone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffEncodeLzwPredictor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffcpEncodeLzwPredictor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffEncodeLzwPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffEncodeLzwPlainOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffcpEncodeLzwPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffEncodePackBits)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffcpEncodePackBits)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffEncodeNone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffcpEncodeNone)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
