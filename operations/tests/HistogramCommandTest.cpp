// The Histogram command: the statistics worked by hand (the middle level
// being a level some pixel has), the number fields, counting the selected
// pixels of grey, colour and four-channel images on the real tiled memory,
// the counts of a file ImageMagick wrote against its own colour list,
// and dialog 229 driven headless: its channel list, the statistics shown,
// the read-outs for the level under the pointer and for a dragged range,
// and the chart's columns redrawn grey and white.
#include "operations/adjustments/HistogramCommand.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "formats/tests/CodecFrameTestSupport.h"
#include "imaging/convert/ColorModelRows.h"
#include "imaging/image/ImagePlanes.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "platform/win/gdi/GdiDraw.h"
#include "services/DialogItems.h"
#include "services/DialogKit.h"
#include "services/EngineServices.h"
#include "services/tests/ProgramDialogHost.h"

namespace {

using vl::test::CodecBytes;
using HistogramCounts = std::array<uint32_t, 256>;

// Builds a histogram from pairs of level and count; levels not listed stay 0 and a level listed
// twice adds up. Levels must lie between 0 and 255, as they are used as an index without a check.
HistogramCounts HistogramOfLevels(std::initializer_list<std::pair<int, uint32_t>> levels)
{
    HistogramCounts h{};
    for (const auto& [level, count] : levels)
        h[static_cast<size_t>(level)] += count;
    return h;
}

// HistogramField is an array type, so the formatter receives its address and fills the buffer
// declared here. It has to end the text with a zero for the conversion to a string.
std::string HistogramFieldText(const std::function<void(HistogramField)>& format)
{
    HistogramField field;
    format(field);
    return field;
}

} // namespace

TEST(HistogramStatisticsTest, CountMeanDeviationAndAMiddleLevelSomePixelHas)
{
    // Mean and deviation are kept in hundredths. For the levels 0 and 255 the mean is 127.5,
    // stored as 12750. The squared distances sum to 32512.5 and are divided by the count less one,
    // here 1; the root is 180.31, stored as 18031. One single pixel has deviation 0.
    struct Case {
        const char* what;
        HistogramCounts counts;
        uint32_t count;
        uint16_t mean, deviation;
        int16_t middle;
    };
    const Case cases[] = {
        {"one pixel of 200", HistogramOfLevels({{200, 1}}), 1, 20000, 0, 200},
        {"0 and 255", HistogramOfLevels({{0, 1}, {255, 1}}), 2, 12750, 18031, 0},
        {"10, 20, 30", HistogramOfLevels({{10, 1}, {20, 1}, {30, 1}}), 3, 2000, 1000, 20},
        {"even count splits low", HistogramOfLevels({{10, 2}, {90, 2}}), 4, 5000, 4617, 10},
        // Sums and products of three million pixels overflow 32 bits.
        {"three million", HistogramOfLevels({{0, 1500000}, {255, 1500000}}), 3000000, 12750, 12748, 0},
        {"three million, one level", HistogramOfLevels({{255, 3000000}}), 3000000, 25500, 0, 255},
    };
    for (const Case& c : cases) {
        HistogramStatistics s;
        ASSERT_TRUE(ComputeHistogramStatistics(c.counts.data(), &s)) << c.what;
        EXPECT_EQ(s.count, c.count) << c.what;
        EXPECT_EQ(s.meanX100, c.mean) << c.what;
        EXPECT_EQ(s.deviationX100, c.deviation) << c.what;
        // With an even count the lower of the two middle pixels is taken. Two pixels of 10 and two
        // of 90 give 10, not 50, a level that no pixel has.
        EXPECT_EQ(s.middle, c.middle) << c.what;
    }
    HistogramStatistics none;
    const HistogramCounts empty{};
    // Without pixels there is no mean to compute, so the function reports failure and the contents
    // of `none` are not looked at.
    EXPECT_FALSE(ComputeHistogramStatistics(empty.data(), &none));
}

TEST(HistogramStatisticsTest, FieldsAreRightAlignedInTenCharacters)
{
    // Padding is on the left. A range with equal ends is written as one number. An upper end of
    // more than five digits loses its leading ones to keep the width: 123456 appears as 23456.
    struct Case {
        std::function<void(HistogramField)> format;
        const char* text;
    };
    const Case cases[] = {
        {[](HistogramField f) { FormatHistogramWhole(f, 0); }, "         0"},
        {[](HistogramField f) { FormatHistogramWhole(f, 3000000); }, "   3000000"},
        {[](HistogramField f) { FormatHistogramHundredths(f, 5); }, "      0.05"},
        {[](HistogramField f) { FormatHistogramHundredths(f, 1234); }, "     12.34"},
        {[](HistogramField f) { FormatHistogramHundredths(f, 10000); }, "    100.00"},
        {[](HistogramField f) { FormatHistogramRange(f, 7, 7); }, "         7"},
        {[](HistogramField f) { FormatHistogramRange(f, 10, 200); }, "   10..200"},
        {[](HistogramField f) { FormatHistogramRange(f, 1, 123456); }, "  1..23456"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HistogramFieldText(c.format), c.text);
}

namespace {

// The tiled memory, the resource library and a window to own the dialog.
class HistogramCommandTest : public vl::test::CodecEngineTest {
protected:
    void SetUp() override
    {
        CodecEngineTest::SetUp();
        host_ = std::make_unique<vl::test::ProgramDialogHost>(600, 400);
        ASSERT_NE(host_->Resources(), nullptr);
    }
    void TearDown() override
    {
        // Checked while the dialog host still exists; then the host goes before the engine, the
        // reverse of SetUp.
        EXPECT_TRUE(ui_.Failures().empty());
        host_.reset();
        CodecEngineTest::TearDown();
    }

    // An image of the pixels with all of it selected.
    static vl::test::TestImage HistogramImage(int depth, int type, int w, int h, const CodecBytes& pixels)
    {
        vl::test::TestImage image(vl::test::MakeImageWithPixels(depth, type, w, h, pixels));
        // The right and bottom edges lie outside the selection, so (0, 0, w, h) covers exactly w x
        // h pixels.
        image->planes[0].selection = ShortRect(0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h));
        return image;
    }
    static void SetHistogramMask(const ImageDescriptorRecord& image, int x, int y, uint8_t value)
    {
        // Selecting the mask plane decides where the next write goes, so it has to come directly
        // before it.
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image.planes[0])), 0);
        // The tiled memory takes the row before the column, then height and width. That is why y
        // stands before x here.
        ASSERT_GE(TmmPutPlaneRect(&value, y, x, 1, 1), 0);
    }
    // Counts the image's selection into fresh tables, as the dialog does.
    static void Collect(HistogramCommand& command, ImageDescriptorRecord* image)
    {
        // BeginPreview has to come before the counting. The caller ends with EndPreview(true) once
        // it has finished reading the tables. A failed assertion here leaves this helper, not the
        // test.
        command.destImage = image;
        ASSERT_EQ(command.BeginPreview(1), 0);
        ASSERT_EQ(command.CollectHistograms(1), 0);
    }

    static std::string ItemText(HWND dialog, int id)
    {
        char text[64] = "";
        GetDlgItemText(dialog, id, text, sizeof text);
        return text;
    }

    vl::platform::test::UiDriver ui_;
    std::unique_ptr<vl::test::ProgramDialogHost> host_;
};

} // namespace

TEST_F(HistogramCommandTest, GreyPixelsCountOncePerSelectedPixelAndMaskedOnesNever)
{
    // 150 x 70: more than one tile each way.
    const int w = 150, h = 70;
    CodecBytes pixels(static_cast<size_t>(w) * h);
    // The index runs through the grey levels, and every seventh pixel is 200 instead. Neighbouring
    // pixels mostly differ, so counting a wrong row or column shifts the counts.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i % 7 == 0 ? 200 : i % 256);
    vl::test::TestImage image = HistogramImage(8, 1, w, h, pixels);
    // Two pixels outside the selection by their mask, one inside the
    // rectangle counted below.
    SetHistogramMask(*image, 0, 0, 0);
    SetHistogramMask(*image, 20, 3, 0);
    SetHistogramMask(*image, 21, 3, 1); // any non-zero mask counts once
    // Smaller than the picture on both sides, so the last 10 columns and 4 rows must not be
    // counted.
    image->planes[0].selection = ShortRect(0, 0, 140, 66);

    HistogramCommand command;
    Collect(command, image.get());
    // The same rule worked out pixel by pixel without tiles: inside the rectangle and not one of
    // the two masked points.
    HistogramCounts expected{};
    for (int y = 0; y < 66; ++y)
        for (int x = 0; x < 140; ++x)
            if (!(x == 0 && y == 0) && !(x == 20 && y == 3))
                ++expected[pixels[static_cast<size_t>(y) * w + x]];
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(command.currentHistogram[i], expected[i]) << i;
    // A grey image has one table behind every pointer.
    for (uint32_t* channel : command.channelHistograms)
        EXPECT_EQ(channel, command.compositeHistogram);
    // 140 x 66 = 9240 pixels in the rectangle, less the two masked ones. The one with mask value 1
    // still counts.
    EXPECT_EQ(command.SumHistogram(0, 255), 140u * 66u - 2u);
    // A range whose first level lies above its last is empty and sums to 0.
    EXPECT_EQ(command.SumHistogram(200, 199), 0u);
    command.EndPreview(true);
}

TEST_F(HistogramCommandTest, ColourImagesFillLuminanceAndTheirChannels)
{
    // Six pixels in two rows of three: a mixed colour, pure red, green and blue, a light grey, and
    // the dark (1, 2, 3) that gets masked out.
    const CodecBytes rgb = {10, 200, 30, 255, 0, 0, 0, 255, 0, 0, 0, 255, 250, 250, 250, 1, 2, 3};
    vl::test::TestImage image = HistogramImage(24, 3, 3, 2, rgb);
    SetHistogramMask(*image, 2, 1, 0); // (1, 2, 3) is not counted
    HistogramCommand command;
    Collect(command, image.get());
    // The condition p + 3 < size stops before the sixth pixel, which is the masked one.
    for (size_t p = 0; p + 3 < rgb.size(); p += 3) {
        const int r = rgb[p], g = rgb[p + 1], b = rgb[p + 2];
        // The weights add up to 256, so the shift by 8 brings the sum back to 0 to 255. For (10,
        // 200, 30) it is 770 + 30000 + 870 = 31640, which gives level 123. The five counted pixels
        // fall on five different levels.
        EXPECT_EQ(command.compositeHistogram[(77 * r + 150 * g + 29 * b) >> 8], 1u) << p;
    }
    EXPECT_EQ(command.compositeHistogram[(77 * 1 + 150 * 2 + 29 * 3) >> 8], 0u);
    EXPECT_EQ(command.channelHistograms[0][255], 1u);
    // Pure green and pure blue both have red 0, hence two.
    EXPECT_EQ(command.channelHistograms[0][0], 2u);
    EXPECT_EQ(command.channelHistograms[1][200], 1u);
    EXPECT_EQ(command.channelHistograms[2][250], 1u);
    // A three-channel picture has no fourth table. Code that walks the channels must expect the
    // null pointer.
    EXPECT_EQ(command.channelHistograms[3], nullptr);
    EXPECT_EQ(command.SumHistogram(0, 255), 5u);
    command.EndPreview(true);

    // Four channels: luminance of the converted colour, four channel tables.
    const CodecBytes cmyk = {0, 0, 0, 0, 255, 0, 0, 0, 10, 20, 30, 40, 200, 100, 50, 25};
    vl::test::TestImage four = HistogramImage(32, 4, 2, 2, cmyk);
    HistogramCommand fourCommand;
    Collect(fourCommand, four.get());
    ASSERT_NE(fourCommand.channelHistograms[3], nullptr);
    uint8_t converted[12];
    // Converts four pixels, stepping 4 bytes through the source and 3 through the result. Using
    // the program's own conversion makes the expected luminance match its rounding.
    ConvertCmykPixelsToRgb(cmyk.data(), 4, converted, 3, 4);
    HistogramCounts luminance{};
    for (int p = 0; p < 4; ++p)
        ++luminance[(77 * converted[p * 3] + 150 * converted[p * 3 + 1] + 29 * converted[p * 3 + 2]) / 256];
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(fourCommand.compositeHistogram[i], luminance[i]) << i;
    for (int k = 0; k < 4; ++k)
        for (int p = 0; p < 4; ++p)
            EXPECT_GE(fourCommand.channelHistograms[k][cmyk[p * 4 + k]], 1u) << k << " " << p;
    EXPECT_EQ(fourCommand.channelHistograms[3][0], 2u);
    EXPECT_EQ(fourCommand.channelHistograms[3][40], 1u);
    fourCommand.EndPreview(true);
}

// A floating selection lifted from one channel of a colour or four-channel
// picture holds one value a pixel: those values are what is counted (in
// table 0, the chart the dialog opens on), over more than one tile, and
// nothing is read past the bands.
TEST_F(HistogramCommandTest, AOneChannelFloatingSelectionOfAColourPictureCountsItsValues)
{
    for (int depth : {24, 32}) {
        SCOPED_TRACE(depth);
        const int bytes = depth / 8;
        // The picture under the layer is filled with 9, a value the layer does not contain. Any
        // count at level 9 would mean the wrong plane was read.
        vl::test::TestImage image = HistogramImage(depth, depth == 24 ? 3 : 4, 8, 8, CodecBytes(8 * 8 * bytes, 9));
        // Larger than the 8 x 8 picture below it, so the counting has to take its bounds from the
        // layer.
        const int w = 70, h = 40;
        ImagePlaneDescriptor& layer = image->planes[1];
        layer.depth = 8;
        layer.type = kImageTypeGrey;
        layer.width = w;
        layer.height = h;
        // The layer's pixels are allocated by hand, so the end of the loop has to free them by
        // hand as well.
        ASSERT_GT(AllocateImagePixels(&layer, 1, image->serial), 0);
        layer.selection = ShortRect(0, 0, w, h);
        // Makes planes[1], the floating layer, the one that is counted.
        image->currentPlane = 2;
        std::vector<uint8_t> values(static_cast<size_t>(w) * h);
        // Values from 100 to 149, one byte a pixel. Reading three or four bytes for each pixel
        // would give different counts.
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<uint8_t>(100 + i % 50);
        ASSERT_GE(TmmSelectImage(layer.tmmImage), 0);
        ASSERT_GE(TmmPutPlaneRect(values.data(), 0, 0, h, w), 0);
        uint8_t unselected = 0;
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&layer)), 0);
        // Takes the top left pixel out of the selection, which is why the expected counts start at
        // index 1.
        ASSERT_GE(TmmPutPlaneRect(&unselected, 0, 0, 1, 1), 0);

        HistogramCommand command;
        Collect(command, image.get());
        HistogramCounts expected{};
        for (size_t i = 1; i < values.size(); ++i)
            ++expected[values[i]];
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(command.compositeHistogram[i], expected[i]) << i;
        // 70 x 40 = 2800 pixels, less the one that is masked.
        EXPECT_EQ(command.SumHistogram(0, 255), static_cast<uint64_t>(w * h - 1));
        // The channels of the picture are not what floats: nothing in them.
        for (int k = 0; k < (depth == 24 ? 3 : 4); ++k)
            EXPECT_EQ(std::accumulate(command.channelHistograms[k], command.channelHistograms[k] + 256, 0u), 0u) << k;
        // The command counts the picture's own pixels again afterwards.
        EXPECT_EQ(command.CountedImageType(), depth == 24 ? kImageTypeRgb : kImageTypeFourChannel);
        command.EndPreview(true);
        // The picture becomes the current plane again before the layer's pixels are freed, so the
        // image does not refer to a plane without memory.
        image->currentPlane = 1;
        FreeImagePixels(&layer, 1, image->serial);
        // An empty descriptor leaves no handle to the freed pixels behind when the image is
        // released at the end of the loop.
        layer = ImagePlaneDescriptor{};
    }
}

namespace {

// What the responder saw while the dialog was open. It is copied out because the controls no
// longer exist once OptionsDialog returns.
struct HistogramDialogLook {
    int entries = 0;
    bool enabled = false;
    std::vector<std::string> fields; // 966 .. 969
};

} // namespace

TEST_F(HistogramCommandTest, TheChannelListFollowsTheImageType)
{
    struct Case {
        int depth, type;
        int entries;
        bool enabled;
        const char* first;
    };
    // The list holds Luminance plus one entry for each channel: 1 + 3 for colour and 1 + 4 for
    // four channels. The 8-bit picture of type 2 also lists four entries, but the box is disabled
    // and Luminance stays chosen.
    const Case cases[] = {{8, 1, 1, false, "Luminance"},
                          {8, 2, 4, false, "Luminance"},
                          {24, 3, 4, true, "Luminance"},
                          {32, 4, 5, true, "Luminance"}};
    for (const Case& c : cases) {
        const int bytes = c.depth / 8;
        vl::test::TestImage image = HistogramImage(c.depth, c.type, 4, 4, CodecBytes(16 * bytes, 90));
        HistogramDialogLook look;
        std::string first;
        ui_.SetResponder([&](HWND dialog) {
            HWND combo = GetDlgItem(dialog, kHistogramChannelItem);
            look.entries = static_cast<int>(SendMessage(combo, CB_GETCOUNT, 0, 0));
            look.enabled = IsWindowEnabled(combo) != FALSE;
            char text[64] = "";
            SendMessage(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
            first = text;
            // Relies on the four statistics items having consecutive numbers, in the order count,
            // mean, deviation, middle.
            for (int id = kHistogramCountItem; id <= kHistogramMiddleItem; ++id)
                look.fields.push_back(ItemText(dialog, id));
            SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
            return true;
        });
        HistogramCommand command;
        command.destImage = image.get();
        // Closing with Cancel still returns 1, so the result does not tell how the dialog was
        // closed.
        EXPECT_EQ(command.OptionsDialog(), 1);
        EXPECT_EQ(look.entries, c.entries) << c.type;
        EXPECT_EQ(look.enabled, c.enabled) << c.type;
        EXPECT_EQ(first, c.first) << c.type;
        // Sixteen pixels of one level: count 16, mean 90.00, no deviation, middle 90. In the
        // 24-bit picture the three channels are equal, and as the weights add up to 256 the
        // luminance is 90 too.
        const std::vector<std::string> fields = {"        16", "     90.00", "      0.00", "        90"};
        if (c.type != 4) { // four-channel luminance comes through the colour conversion
            EXPECT_EQ(look.fields, fields) << c.type;
        }
        EXPECT_EQ(GetOpenHistogramCommand(), nullptr);
        EXPECT_EQ(command.currentHistogram, nullptr); // the tables went with the dialog
    }
}

TEST_F(HistogramCommandTest, HoverAndDragShowTheirReadoutsAndRedrawTheRange)
{
    // 25 pixels of 0, 25 of 100 and 50 of 255.
    CodecBytes pixels(100, 255);
    std::fill(pixels.begin(), pixels.begin() + 25, 0);
    std::fill(pixels.begin() + 25, pixels.begin() + 50, 100);
    vl::test::TestImage image = HistogramImage(8, 1, 10, 10, pixels);

    struct Readout {
        std::string level, pixels, percent;
    };
    std::vector<Readout> readouts;
    std::vector<std::string> statistics;
    // Background colour at the top of a column with no pixels, per level.
    std::vector<std::vector<COLORREF>> columns;
    // Both ends of the first drag, 5 and 120, with 121 just outside; 50 and 51 do the same for the
    // shortened drag. None of these levels has pixels, so no bar hides the background.
    const std::vector<int> watched = {5, 50, 51, 120, 121};
    ui_.SetResponder([&](HWND dialog) {
        const WindowRef ref = FindDialogByWindow(dialog);
        ShortRect chart;
        EXPECT_NE(GetDialogItemRect(ref, kHistogramChartItem, &chart), 0);
        // The chart's columns start one pixel inside its item, so level n is drawn at x0 + n.
        const int x0 = chart.left + 1, y0 = chart.top + 1;
        auto read = [&] {
            readouts.push_back({ItemText(dialog, kHistogramLevelItem), ItemText(dialog, kHistogramPixelsItem),
                                ItemText(dialog, kHistogramPercentItem)});
        };
        // Reads near the chart's top. The responder calls it four times, and the results go to
        // `columns` in that order.
        auto look = [&] {
            std::vector<COLORREF> colours;
            HDC dc = GetDC(dialog);
            for (int level : watched)
                colours.push_back(GetPixel(dc, x0 + level, y0 + 5));
            ReleaseDC(dialog, dc);
            columns.push_back(colours);
        };
        for (int id = kHistogramCountItem; id <= kHistogramMiddleItem; ++id)
            statistics.push_back(ItemText(dialog, id));
        // Without a button held, the pointer picks a single level: 0, then 100, then 255.
        ui_.MoveMouse(dialog, x0 + 0, y0 + 60);
        ui_.PumpUntilIdle();
        read();
        ui_.MoveMouse(dialog, x0 + 100, y0 + 60);
        ui_.PumpUntilIdle();
        read();
        ui_.MoveMouse(dialog, x0 + 255, y0 + 60);
        ui_.PumpUntilIdle();
        read();
        ui_.MoveMouse(dialog, x0 + 300, y0 + 60); // beside the chart
        ui_.PumpUntilIdle();
        read();
        look(); // all white
        // The press at level 5 fixes one end of the range; later moves change the other end.
        ui_.MoveMouse(dialog, x0 + 5, y0 + 60);
        ui_.MouseDown(dialog, x0 + 5, y0 + 60);
        ui_.PumpUntilIdle();
        ui_.MoveMouse(dialog, x0 + 120, y0 + 60);
        ui_.PumpUntilIdle();
        read();
        look(); // 5 .. 120 grey
        ui_.MoveMouse(dialog, x0 + 50, y0 + 200); // below the chart: still dragging
        ui_.PumpUntilIdle();
        read();
        look(); // 5 .. 50 grey
        // Positions left of the chart are limited to level 0. The pointer is now left of where the
        // drag began, so the ends are swapped and the read-out shows 0..5.
        ui_.MoveMouse(dialog, x0 - 40, y0 + 60); // left of it: level 0
        ui_.PumpUntilIdle();
        read();
        ui_.MoveMouse(dialog, x0 + 50, y0 + 60);
        ui_.PumpUntilIdle();
        ui_.MouseUp(dialog, x0 + 50, y0 + 60);
        ui_.PumpUntilIdle();
        // After the release the read-out has gone back to a single level, here the 50 under the
        // pointer.
        read();
        look(); // white again
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    HistogramCommand command;
    command.destImage = image.get();
    EXPECT_EQ(command.OptionsDialog(), 1);

    // The mean is (25 x 0 + 25 x 100 + 50 x 255) / 100 = 152.50. The levels 0 and 100 together
    // hold 50 of the 100 pixels, so the lower middle pixel is 100.
    EXPECT_EQ(statistics, (std::vector<std::string>{"       100", "    152.50", "    108.96", "       100"}));
    // Asserted first, because `expect` below uses fixed positions in the list.
    ASSERT_EQ(readouts.size(), 8u);
    auto expect = [&](size_t i, const char* level, const char* count, const char* percent) {
        EXPECT_EQ(readouts[i].level, level) << i;
        EXPECT_EQ(readouts[i].pixels, count) << i;
        EXPECT_EQ(readouts[i].percent, percent) << i;
    };
    // For a single level the pixel field shows that level alone, while the percentage also
    // includes the levels below it: 25, then 50, then 100 percent.
    expect(0, "         0", "        25", "     25.00");
    expect(1, "       100", "        25", "     50.00"); // at or below 100
    expect(2, "       255", "        50", "    100.00");
    // Moves beside the chart leave the read-out as it was.
    expect(3, "       255", "        50", "    100.00");
    // For a range both fields cover just the range: between 5 and 120 lie the 25 pixels of level
    // 100. In 5..50 there is nothing, and 0..5 catches the 25 pixels of level 0.
    expect(4, "    5..120", "        25", "     25.00");
    expect(5, "     5..50", "         0", "      0.00");
    expect(6, "      0..5", "        25", "     25.00");
    expect(7, "        50", "         0", "     25.00"); // hover after release
    const COLORREF white = RGB(255, 255, 255), grey = RGB(192, 192, 192);
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[0], (std::vector<COLORREF>{white, white, white, white, white}));
    EXPECT_EQ(columns[1], (std::vector<COLORREF>{grey, grey, grey, grey, white}));
    // Shortening the range must also undo the marking: 51 and 120 were grey a moment ago and are
    // white again.
    EXPECT_EQ(columns[2], (std::vector<COLORREF>{grey, grey, white, white, white}));
    EXPECT_EQ(columns[3], (std::vector<COLORREF>{white, white, white, white, white}));
}

TEST_F(HistogramCommandTest, ChoosingAChannelShowsItsStatisticsAndAnEmptySelectionShowsNone)
{
    // Four pixels with red 10 to 40, green 200, 200, 100, 100 and blue 30 to 60. The channel means
    // are therefore 25, 150 and 45, all different, so a mix-up of channels would show.
    const CodecBytes rgb = {10, 200, 30, 20, 200, 40, 30, 100, 50, 40, 100, 60};
    vl::test::TestImage image = HistogramImage(24, 3, 2, 2, rgb);
    std::vector<std::string> means;
    ui_.SetResponder([&](HWND dialog) {
        HWND combo = GetDlgItem(dialog, kHistogramChannelItem);
        for (int channel : {1, 2, 3}) {
            // Setting the selection from code sends no notification, so the test sends
            // CBN_SELCHANGE itself. Without it the dialog would keep showing the previous channel.
            SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(channel), 0);
            SendMessage(dialog, WM_COMMAND, MAKEWPARAM(kHistogramChannelItem, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(combo));
            means.push_back(ItemText(dialog, kHistogramMeanItem));
        }
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    HistogramCommand command;
    command.destImage = image.get();
    EXPECT_EQ(command.OptionsDialog(), 1);
    EXPECT_EQ(means, (std::vector<std::string>{"     25.00", "    150.00", "     45.00"}));
    // The chart's bars take the colour of the chosen channel, and the last one chosen in the loop
    // is channel 3.
    EXPECT_EQ(command.barColor.red, 0);
    EXPECT_EQ(command.barColor.blue, 255); // blue shown last

    // Nothing selected: the statistics stay blank.
    image->planes[0].selection = ShortRect(0, 0, 0, 0);
    std::vector<std::string> fields;
    ui_.SetResponder([&](HWND dialog) {
        for (int id = kHistogramCountItem; id <= kHistogramPercentItem; ++id)
            fields.push_back(ItemText(dialog, id));
        // With no statistics a pointer move must not fill in a read-out either; a percentage of
        // zero pixels would have nothing to divide by.
        ui_.MoveMouse(dialog, 40, 80);
        ui_.PumpUntilIdle();
        fields.push_back(ItemText(dialog, kHistogramPercentItem));
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    EXPECT_EQ(command.OptionsDialog(), 1);
    EXPECT_FALSE(command.HasStatistics());
    // Seven fields and the percentage read again after the move make eight. Blank means ten
    // spaces, the full field width, not an empty string.
    EXPECT_EQ(fields, std::vector<std::string>(8, "          "));
}

TEST_F(HistogramCommandTest, AnEmptySelectionShowsAnEmptyChartNotTheLastPicturesColumns)
{
    // The registered command serves every picture: a run on a picture of
    // level 100 leaves its column full height.
    vl::test::TestImage full = HistogramImage(8, 1, 10, 10, CodecBytes(100, 100));
    // The same pixels as the first picture, so the selection is the only difference between the
    // two runs.
    vl::test::TestImage empty = HistogramImage(8, 1, 10, 10, CodecBytes(100, 100));
    empty->planes[0].selection = ShortRect(0, 0, 0, 0);
    // One command object for both runs, and the full picture goes first. Bars left over from it
    // would show up in the second run.
    HistogramCommand command;
    for (auto* image : {full.get(), empty.get()}) {
        std::vector<COLORREF> column;
        ui_.SetResponder([&](HWND dialog) {
            ShortRect chart;
            EXPECT_NE(GetDialogItemRect(FindDialogByWindow(dialog), kHistogramChartItem, &chart), 0);
            HDC dc = GetDC(dialog);
            // Three heights in the column of level 100, from near the top to near the bottom, so a
            // bar that is only partly removed is noticed too.
            for (int y : {5, 64, 126})
                column.push_back(GetPixel(dc, chart.left + 1 + 100, chart.top + 1 + y));
            ReleaseDC(dialog, dc);
            SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
            return true;
        });
        command.destImage = image;
        EXPECT_EQ(command.OptionsDialog(), 1);
        // All 100 pixels have this level, so its bar fills the height in black. Without a
        // selection the three points show the white background.
        const COLORREF bar = image == full.get() ? RGB(0, 0, 0) : RGB(255, 255, 255);
        EXPECT_EQ(column, std::vector<COLORREF>(3, bar)) << (image == full.get() ? "full" : "empty");
    }
}

// ImageMagick's colour list of a picture it wrote, turned into channel
// counts, against our count of the same file read through the BMP codec.
TEST_F(HistogramCommandTest, ChannelCountsMatchImageMagicksColourListOfTheSameFile)
{
    // The tool is not part of the program, so the test is skipped and does not fail where it is
    // not installed.
    if (std::system("convert -version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's convert is missing (scripts/deps.sh installs it)";
    const std::string file = Path("plasma.bmp");
    // The fixed seed makes the picture repeatable, and TrueColor keeps the file from being written
    // with a palette. The size covers more than one tile each way.
    const std::string make = "convert -seed 7 -size 150x70 plasma:fractal -depth 8 -type TrueColor BMP3:" + file;
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::string list;
    {
        const std::string command = "convert " + file + " -format %c histogram:info:-";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[4096];
        // Reads whatever amount arrives until the pipe ends; the list can be much longer than the
        // buffer.
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            list.append(buffer, n);
        // The exit status is known only at closing. A command that failed halfway would otherwise
        // leave a short list that looks valid.
        ASSERT_EQ(pclose(pipe), 0);
    }
    // Lines read "  count: (r,g,b) #RRGGBB srgb(...)".
    std::array<HistogramCounts, 4> expected{};
    uint64_t pixels = 0;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        unsigned long count = 0;
        int r = 0, g = 0, b = 0;
        // A line without the four numbers, such as an empty one, is passed over; the pixel total
        // checked below shows if a real entry was lost.
        if (std::sscanf(line.c_str(), " %lu: (%d,%d,%d)", &count, &r, &g, &b) != 4)
            continue;
        // Table 0 is the luminance, computed with the same weights and shift as the command, and 1
        // to 3 are red, green and blue. Different colours can share a level, so the counts are
        // added up.
        expected[0][static_cast<size_t>((77 * r + 150 * g + 29 * b) >> 8)] += static_cast<uint32_t>(count);
        expected[1][static_cast<size_t>(r)] += static_cast<uint32_t>(count);
        expected[2][static_cast<size_t>(g)] += static_cast<uint32_t>(count);
        expected[3][static_cast<size_t>(b)] += static_cast<uint32_t>(count);
        pixels += count;
    }
    // The counts must add up to all 10500 pixels. Otherwise the list was not understood, and
    // comparing tables would say nothing about the command.
    ASSERT_EQ(pixels, 150u * 70u);

    int16_t status = 0;
    vl::test::TestImage image = vl::test::ReadImageFile(file, &status);
    ASSERT_NE(image.get(), nullptr) << status;
    // Asserted before counting, because the comparison reads three channel tables, and a picture
    // of another type may not fill them this way.
    ASSERT_EQ(image->type, kImageTypeRgb);
    image->planes[0].selection = ShortRect(0, 0, 150, 70);
    HistogramCommand command;
    Collect(command, image.get());
    // Put in the order of `expected`, so that one loop can compare the four tables.
    const uint32_t* ours[4] = {command.compositeHistogram, command.channelHistograms[0], command.channelHistograms[1],
                               command.channelHistograms[2]};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(ours[k][i], expected[static_cast<size_t>(k)][static_cast<size_t>(i)])
                << "table " << k << " level " << i;
    command.EndPreview(true);
}
