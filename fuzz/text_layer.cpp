// Text-object layers as journal files and undo versions carry them: 8836
// bytes from the input (cut or zero-padded) are copied into a 32 x 24
// image, plainly and rescaled; an accepted layer is compared with itself
// and with an empty one, drawn with its handles on a small 32-bit surface,
// rendered through the text masks, scaled and clipped.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "model/TextObjectLayer.h"
#include "platform/testsupport/DibSurface.h"
#include "platform/win/Memory.h"
#include "tools/TextLayer.h"
#include "tools/TextLayerUndo.h"
#include "tools/TextMask.h"

namespace {

constexpr int kWidth = 32, kHeight = 24;
// Fonts and boxes beyond these say nothing more here; larger ones only cost
// glyph memory and time.
constexpr int kLargestFont = 200;
constexpr int kLargestBox = 256;

bool Small(const TextStyle& style)
{
    const ShortRect box = style.box.Get();
    return std::abs(style.DrawingHeight(kHeight, 1, 1)) <= kLargestFont && box.right - box.left <= kLargestBox &&
           box.bottom - box.top <= kLargestBox;
}

// Stands in for the selection's text renderer: it lays the text out as
// that renderer does, through the measuring and mask call-backs.
int16_t LayOut(ImageDescriptorRecord*, uint16_t, ShortPoint, TextStyle* style, int16_t)
{
    if (!Small(*style))
        return 0;
    char text[512];
    std::memcpy(text, style->GetText(), sizeof text);
    text[511] = '\0';
    int16_t width = 0, height = 0;
    textlayer::MeasureTextLine(style, text, &width, &height);
    textlayer::CountTextLines(text);
    textlayer::LineBreaksToSpaces(text);
    textlayer::TextLength(text);
    for (int outline = 0; outline < 2; ++outline) {
        TextMask mask;
        if (textlayer::RenderTextMask(style, &mask, 0, outline, 0) == 1) {
            if (GlobalSize(mask.bits) < static_cast<size_t>(mask.bytesPerRow) * mask.height)
                std::abort();
            textlayer::FreeTextMask(&mask);
        }
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> block(kTextObjectBlockBytes, 0);
    std::memcpy(block.data(), data, std::min(size, block.size()));
    textlayer::SetRenderTextToSelection(LayOut);

    ImageDescriptorRecord image;
    image.width = kWidth;
    image.height = kHeight;
    const int rescale = size > 0 ? data[size - 1] & 1 : 0;
    const bool accepted = CopyTextLayerIn(&image, block.data(), rescale);
    if (accepted != IsValidTextLayerBlock(block.data()))
        std::abort();
    if (!accepted) {
        if (image.textLayer != nullptr)
            std::abort();
        return 0;
    }
    std::vector<uint8_t> copy(kTextObjectBlockBytes);
    if (!CopyTextLayerOut(&image, copy.data()))
        std::abort();
    ShortRect area;
    TextLayerChangedArea(copy.data(), copy.data(), &area);
    if (area.IsEmpty() == 0)
        std::abort(); // a layer against itself changed nothing
    TextLayerChangedArea(nullptr, copy.data(), &area);
    TextLayerChangedArea(copy.data(), nullptr, &area);

    const vl::test::DibSurface surface(kWidth, kHeight);
    ImageWindowRecord window;
    window.image = &image;
    window.dc = surface.Dc();
    window.zoomNumerator = 1;
    window.zoomDenominator = 1;

    bool small = true;
    {
        textlayer::LockedLayer layer(&image, false);
        if (!layer)
            std::abort();
        for (int i = 0; i < layer->Count(); ++i)
            small = small && Small(layer->entries[i]);
        textlayer::HasTextObjects(&image);
        textlayer::HasSelectedTextObject(&image);
        textlayer::CanAddTextObject(&image);
    }
    if (small) {
        const ShortRect whole(0, 0, kWidth, kHeight);
        textlayer::DrawTextObjects(&window, &whole, 0, 0, 1);
        textlayer::RenderTextObjectsIntoImage(&image, 0x87, 0);
    }
    textlayer::ScaleTextObjects(&image, static_cast<uint16_t>(kWidth * 2));
    TextObjectMove turn;
    turn.fromX = turn.toX = kWidth / 2.0;
    turn.fromY = turn.toY = kHeight / 2.0;
    turn.xScale = -1.5;
    turn.angle = 900;
    MoveTextObjectsWithImage(&image, kHeight, turn);
    ClipTextObjectsToRect(&image, ShortRect(4, 4, 28, 20));
    textlayer::FreeTextLayer(&image);

    textlayer::SetRenderTextToSelection(nullptr);
    return 0;
}
