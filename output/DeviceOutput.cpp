/*
 * Sends decoded image rows, band by band, to a device's row function as one-bit, RGB or grey rows.
 * Three callback sets share one open, one close and one sender and differ in the page they request
 * and how they treat a band before sending it. The open must succeed before rows are written,
 * because it fills the device record, sets the output rectangle and attaches the state that the
 * RGB and grey writers read. The tone table is built in the open and released in the close, and a
 * flag in the state ties the two together.
 */
#include "output/DeviceOutput.h"

#include <algorithm>
#include <new>
#include <vector>

#include "formats/codec/DeviceOutputWriters.h"
#include "imaging/convert/RowKernels.h"
#include "model/ToneCurveTable.h"
#include "output/OutputServices.h"
#include "services/Status.h"

namespace {

// What a device output keeps between its callbacks: a row buffer for the
// converted rows, reused band by band.
struct DeviceOutputState {
    // Used just for four-channel pages; it grows when a band needs more room and is not shrunk
    // between bands.
    std::vector<uint8_t> rows;
    // True when the open built the tone table, so the close knows to release it.
    bool tone = false;
};

DeviceOutputState* StateOf(ImageCodecContext* c) { return CodecStateOf<DeviceOutputState>(c); }

// The common open: the tone curve, the device record's geometry, the page
// the codec reads, and the output rectangle centred on the device page.
int16_t OpenDeviceOutput(ImageCodecContext* c, int16_t pageDepth, int16_t pageType, int16_t layout,
                         int16_t rowBits, bool tone, int16_t toneKind)
{
    DeviceOutputRecord* device = c->device;
    // Checked up front because SendRows calls rowFunction without testing it.
    if (device == nullptr || device->rowFunction == nullptr)
        return kStatusOutOfMemory;
    if (tone && BuildToneCurveTable(c->output.printToneLevel, toneKind, 0, 0) < 0)
        return kStatusOutOfMemory;
    auto* state = new (std::nothrow) DeviceOutputState;
    if (state == nullptr) {
        // No state is attached yet, so the close could not know about the table; it has to be
        // released here.
        if (tone)
            FreeToneCurveTable();
        return kStatusOutOfMemory;
    }
    state->tone = tone;
    SetCodecState(c, state);

    const ImagePlaneDescriptor& image = c->image;
    // The device record describes the source image, while the page below may have another depth
    // and type.
    device->kind = image.type;
    device->depth = image.depth;
    device->width = image.width;
    device->height = image.height;
    device->xResolution = image.xResolution;
    device->yResolution = image.yResolution;
    device->rowBits = rowBits;

    ImagePlaneDescriptor& page = c->pages[0];
    page.Assign(image);
    page.depth = pageDepth;
    page.type = pageType;
    // Rounded up to whole bytes: 10 pixels at 1 bit give (10 + 7) / 8 = 2. The product is taken in
    // 64 bits so that it cannot overflow.
    page.rowBytes = static_cast<int32_t>((static_cast<int64_t>(pageDepth) * page.width + 7) / 8);
    c->pageCount = 1;
    c->pageLayouts[0] = layout;
    c->pageTransferOptions[0] = 0;

    const OutputSettings& o = c->output;
    const int16_t width = DeviceOutputExtent(o.outputDpiX, image.width, image.xResolution, o.outputScaleX);
    const int16_t height = DeviceOutputExtent(o.outputDpiY, image.height, image.yResolution, o.outputScaleY);
    // A page 2400 wide with an output 1200 wide starts at 600. An output larger than the page
    // starts at 0 and runs past the far edge, with right and bottom capped at 32767 to fit 16
    // bits.
    const int32_t left = std::max<int32_t>(0, (o.outputPageWidth - width) / 2);
    const int32_t top = std::max<int32_t>(0, (o.outputPageHeight - height) / 2);
    device->outputRect = ShortRect(static_cast<int16_t>(left), static_cast<int16_t>(top),
                                   static_cast<int16_t>(std::min<int32_t>(32767, left + width)),
                                   static_cast<int16_t>(std::min<int32_t>(32767, top + height)));
    return 0;
}

// Passes the current band to the device. A negative answer is returned as the error; zero and
// positive answers both become 0.
int16_t SendRows(ImageCodecContext* c, const uint8_t* data, int16_t bits, int32_t rowBytes)
{
    DeviceOutputRecord* device = c->device;
    DeviceRowDescriptor rows;
    rows.width = c->pages[0].width;
    rows.rows = c->bandRows;
    rows.bitsPerPixel = bits;
    rows.rowBytes = rowBytes;
    rows.data = data;
    const int32_t top = device->outputRect.top + c->bandStart;
    const int16_t answer = device->rowFunction(&rows, device->outputRect.left,
                                               static_cast<int16_t>(std::min<int32_t>(32767, top)),
                                               &device->outputRect, device->user);
    return answer < 0 ? answer : 0;
}

int16_t NothingToDo(ImageCodecContext*) { return 0; }

} // namespace

// Length in device dots of an image side: 600 pixels at 150 per inch on a 300 dpi device give
// 1200, and 600 at 50 percent scale. Each division truncates, and the result is held to 1..32767,
// so even a tiny image keeps one dot.
int16_t DeviceOutputExtent(int32_t deviceDpi, int32_t pixels, int32_t imageResolution, int32_t scalePercent)
{
    // An image without a resolution takes the device's, which maps one pixel to one dot before
    // scaling; the floor of 1 prevents division by zero.
    const int64_t resolution = imageResolution > 0 ? imageResolution : std::max<int32_t>(deviceDpi, 1);
    const int64_t size = static_cast<int64_t>(deviceDpi) * pixels / resolution * scalePercent / 100;
    return static_cast<int16_t>(std::clamp<int64_t>(size, 1, 32767));
}

int16_t OpenBitmapDeviceOutput(ImageCodecContext* c)
{
    // The tone table is requested here regardless of the device's toneCurve flag, with the output
    // kind selecting the curve.
    return OpenDeviceOutput(c, 1, 0, kPageLayoutOneByte, 1, true, c->output.outputKind);
}

int16_t WriteBitmapDeviceRows(ImageCodecContext* c)
{
    return SendRows(c, c->rows, 1, (c->pages[0].width + 7) / 8);
}

int16_t OpenRgbDeviceOutput(ImageCodecContext* c)
{
    const bool cmyk = c->image.depth == 32;
    // The device is tested here because this read comes before the common open's own null check.
    const bool tone = c->device != nullptr && c->device->toneCurve;
    const int16_t status = OpenDeviceOutput(c, cmyk ? 32 : 24, cmyk ? c->image.type : 3,
                                            cmyk ? kPageLayoutFourChannel : kPageLayoutRgb, cmyk ? 32 : 24, tone, 8);
    // Set only after success, when the common open has established that the device exists.
    if (status == 0)
        c->device->rgbOutput = true;
    return status;
}

// Brings a band to 24-bit rows, then applies channel order and tone in place. Unless the page is
// four-channel, this changes the codec's own row buffer.
int16_t WriteRgbDeviceRows(ImageCodecContext* c)
{
    DeviceOutputState* state = StateOf(c);
    const int width = c->pages[0].width;
    const int rows = c->bandRows;
    const size_t rgbBytes = static_cast<size_t>(width) * 3;
    uint8_t* data = c->rows;
    if (c->pages[0].depth == 32) {
        // Four-channel rows become RGB rows of their own.
        if (state->rows.size() < rgbBytes * rows)
            state->rows.resize(rgbBytes * rows);
        for (int r = 0; r < rows; ++r) {
            const uint8_t* in = c->rows + static_cast<size_t>(r) * width * 4;
            uint8_t* out = state->rows.data() + r * rgbBytes;
            // Converted in chunks: the conversion counts pixels in 16 bits.
            for (int x = 0; x < width; x += 8192) {
                // A row of 12000 pixels is converted as 8192 and then 3808.
                const int n = std::min(8192, width - x);
                ConvertCmykPixelsToRgb(static_cast<int16_t>(n), 4, in + static_cast<size_t>(x) * 4, 3,
                                       out + static_cast<size_t>(x) * 3, FALSE);
            }
        }
        data = state->rows.data();
    }
    const size_t bytes = rgbBytes * rows;
    if (c->device->bgrOrder)
        SwapRedBlueRows(data, data, rows, width, static_cast<int32_t>(rgbBytes), static_cast<int32_t>(rgbBytes), 3,
                        3);
    if (state->tone)
        ApplyToneCurveTable(data, static_cast<uint32_t>(bytes));
    return SendRows(c, data, 24, static_cast<int32_t>(rgbBytes));
}

int16_t OpenGreyDeviceOutput(ImageCodecContext* c)
{
    const bool tone = c->device != nullptr && c->device->toneCurve;
    return OpenDeviceOutput(c, 8, 1, kPageLayoutOneByte, 8, tone, 8);
}

int16_t WriteGreyDeviceRows(ImageCodecContext* c)
{
    DeviceOutputState* state = StateOf(c);
    const int32_t width = c->pages[0].width;
    if (state->tone)
        ApplyToneCurveTable(c->rows, static_cast<uint32_t>(width * c->bandRows));
    return SendRows(c, c->rows, 8, width);
}

// Accepts a missing state: the table is left alone and deleting null does nothing. Clearing the
// pointer keeps the context from referring to freed memory.
int16_t CloseDeviceOutput(ImageCodecContext* c)
{
    DeviceOutputState* state = StateOf(c);
    if (state != nullptr && state->tone)
        FreeToneCurveTable();
    delete state;
    SetCodecState<DeviceOutputState>(c, nullptr);
    return 0;
}

namespace {
// The sets are filled by position, with NothingToDo in the slots that need no work. Their static
// storage keeps the addresses valid after installation returns.
constexpr CodecCallbackSet kBitmapDeviceOutput{OpenBitmapDeviceOutput, NothingToDo, WriteBitmapDeviceRows, NothingToDo,
                                               CloseDeviceOutput};
constexpr CodecCallbackSet kRgbDeviceOutput{OpenRgbDeviceOutput, NothingToDo, WriteRgbDeviceRows, NothingToDo,
                                            CloseDeviceOutput};
constexpr CodecCallbackSet kGreyDeviceOutput{OpenGreyDeviceOutput, NothingToDo, WriteGreyDeviceRows, NothingToDo,
                                             CloseDeviceOutput};
} // namespace

void InstallDeviceOutputWriters()
{
    SetDeviceOutputWriters(kDeviceOutputBitmap, &kBitmapDeviceOutput);
    SetDeviceOutputWriters(kDeviceOutputRgb, &kRgbDeviceOutput);
    SetDeviceOutputWriters(kDeviceOutputGrey, &kGreyDeviceOutput);
}
