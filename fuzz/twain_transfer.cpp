// A memory transfer from a scripted scanner whose image information, palette
// and blocks come from the input: the transfer begins, reads every block into
// a new image and ends, whatever the source claims. Input, little-endian:
//   0  pixel type      1  samples per pixel   2  bits per sample
//   3  planar          4  pixel flavour       5  palette type
//   6  width (16-bit)  8  length (16-bit)    10  bits per pixel (16-bit)
//  12  x resolution   14  y resolution       16  bytes per row (16-bit)
//  18  palette colours (16-bit)              20  palette entries given (n)
//  21  n x 3 colour bytes, then blocks: YOffset (16-bit), rows, result
//      (0 more, 1 failure, 2 cancel), length (16-bit), that many bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "acquire/TwainSession.h"
#include "acquire/TwainTransfer.h"
#include "fuzz/CodecFuzzEngine.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/ScriptedTwainSource.h"
#include "platform/win/User.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    uint16_t Word()
    {
        const uint16_t low = Byte();
        return static_cast<uint16_t>(low | (Byte() << 8));
    }
    std::string Bytes(size_t n)
    {
        n = std::min(n, size - std::min(at, size));
        std::string s(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return s;
    }
    bool More() const { return at < size; }
};

int ReadWholeImage()
{
    if (BeginTwainMemoryTransfer() == 0) {
        for (int guard = 0; guard < 4096 && ReadTwainMemoryBlock() == 0; ++guard) {
        }
        FinishTwainMemoryTransfer();
        TwainTransferProgress progress;
        GetTwainTransferProgress(&progress);
        FreeTwainImage();
    }
    EndAndResetTwainTransfers();
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vl::fuzz::CodecFuzzEngine engine("twain");
    static HWND window = [] {
        setenv("VELLUNA_HOME", engine.folder.c_str(), 1);
        HWND made = vl::test::MakeOwnerWindow("Scans", 0, 0, 200, 100);
        InitTwainIdentity(made, "Velluna");
        return made;
    }();
    if (!engine.started || window == nullptr || size < 21)
        return 0;

    Reader in{data, size};
    vl::test::ScriptedImage image;
    TW_IMAGEINFO& info = image.info;
    info.PixelType = in.Byte();
    info.SamplesPerPixel = in.Byte();
    const TW_INT16 bitsPerSample = in.Byte();
    for (int i = 0; i < 8; ++i)
        info.BitsPerSample[i] = bitsPerSample;
    info.Planar = in.Byte() & 1;
    const TW_UINT16 flavor = in.Byte() & 1;
    image.palette.PaletteType = in.Byte() % 3;
    info.ImageWidth = static_cast<int16_t>(in.Word());
    info.ImageLength = static_cast<int16_t>(in.Word());
    info.BitsPerPixel = static_cast<TW_INT16>(in.Word());
    info.XResolution = TW_FIX32{static_cast<TW_INT16>(in.Word()), 0};
    info.YResolution = TW_FIX32{static_cast<TW_INT16>(in.Word()), 0};
    image.bytesPerRow = in.Word();
    image.hasPalette = true;
    image.palette.NumColors = in.Word();
    const int given = in.Byte();
    for (int i = 0; i < given && i < 256; ++i)
        image.palette.Colors[i] = TW_ELEMENT8{static_cast<TW_UINT8>(i), in.Byte(), in.Byte(), in.Byte()};
    while (in.More() && image.blocks.size() < 64) {
        vl::test::ScriptedBlock block;
        block.yOffset = in.Word();
        block.rows = in.Byte();
        const uint8_t result = in.Byte() % 3;
        block.result = result == 1 ? TWRC_FAILURE : result == 2 ? TWRC_CANCEL : TWRC_SUCCESS;
        block.bytes = in.Bytes(in.Word());
        image.blocks.push_back(block);
    }
    if (image.blocks.empty())
        return 0;

    vl::test::ScriptedSourcePlan plan;
    plan.entry = {"Fuzzed Scanner", "Velluna Fuzz", "Scripted", "script:fuzz"};
    plan.images = {image};
    plan.caps[ICAP_PIXELFLAVOR] = vl::platform::twain::CapabilityValue::One(TWTY_UINT16, flavor);
    vl::test::ScriptedTwainSource scripted({plan});
    scripted.Install();

    TwainAcquireOptions options{0, 0, 0};
    SetTwainAcquireOptions(&options);
    TwainTransferCallbacks callbacks;
    callbacks.waitLoop = ReadWholeImage;
    if (AcquireByMemoryTransfer(nullptr) != 0) {
        SetTwainTransferCallbacks(&callbacks);
        MSG msg{};
        for (int guard = 0; guard < 1000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
            if (ProcessTwainEvent(&msg) == 0) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        }
    }
    CloseTwainSession();
    SetTwainTransferCallbacks(nullptr);
    return 0;
}
