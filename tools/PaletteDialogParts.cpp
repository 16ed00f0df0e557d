/*
 * Sets up and ends the display record of a palette dialog, runs the dialog to its close and draws
 * a framed square of one colour. The record has to be begun before it is ended, because ending
 * unregisters the window that beginning stored in it. A dialog's handlers hand over their result
 * through the accepted flag and the chosen entries, which are looked at after the modal run.
 */
#include "tools/PaletteDialogParts.h"

#include <cstring>
#include <new>
#include <vector>

#include "imaging/display/ScreenPalettes.h"
#include "model/ActiveImagePalette.h"
#include "platform/win/User.h"
#include "operations/panels/GradientBars.h"
#include "services/DialogItems.h"
#include "services/DialogRunner.h"

void BeginPaletteDialogDisplay(WindowRef ref, ImageWindowRecord* whole)
{
    *whole = ImageWindowRecord{};
    whole->window = GetDialogWindow(ref);
    RECT client{0, 0, 0, 0};
    if (whole->window != nullptr)
        GetClientRect(whole->window, &client);
    whole->clientRect = ShortRect(0, 0, static_cast<int16_t>(client.right), static_cast<int16_t>(client.bottom));
    whole->viewMask = kViewAllColorChannels;
    whole->zoomNumerator = whole->zoomDenominator = 1;
    PrepareWindowPalette(whole);
    RealizeViewPalette(whole);
    if (whole->window != nullptr)
        RegisterPaletteWindow(whole->window);
}

int RunPaletteDialogToEnd(WindowRef ref, int16_t templateId, ImageWindowRecord* whole, const int32_t& accepted,
                          const uint8_t* chosen, uint8_t* entries, size_t bytes)
{
    if (RunModalDialog(ref, templateId) == 0 && GetDialogRecord(ref) != nullptr) {
        EndPaletteDialogDisplay(whole);
        CloseDialogRecord(ref);
    }
    if (accepted == 0)
        return 0;
    // The caller's entries stay untouched unless the dialog was accepted, and they are filled
    // before the active image is asked to take them.
    std::memcpy(entries, chosen, bytes);
    return SetActiveImagePalette(entries);
}

void EndPaletteDialogDisplay(ImageWindowRecord* whole)
{
    // Clearing the record below also empties its window, so a second call finds null and
    // unregisters nothing.
    if (whole->window != nullptr)
        UnregisterPaletteWindow(whole->window);
    *whole = ImageWindowRecord{};
}

ShortRect InnerItemRect(WindowRef ref, int16_t id)
{
    ShortRect rect;
    if (GetDialogItemRect(ref, id, &rect) == 0)
        return ShortRect();
    rect.Deflate(1, 1);
    return rect;
}

void DrawPalettePreview(WindowRef ref, const ShortRect& rect, uint8_t red, uint8_t green, uint8_t blue)
{
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // The frame needs two pixels each way; a 2 by 2 rectangle comes out as frame alone.
    if (width < 2 || height < 2)
        return;
    std::vector<uint8_t> block;
    try {
        block.resize(static_cast<size_t>(width) * height * 4);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* row = block.data() + static_cast<size_t>(y) * width * 4;
        const bool edge = y == 0 || y == height - 1;
        for (int x = 0; x < width; ++x) {
            uint8_t* p = row + static_cast<size_t>(x) * 4;
            // A pixel is four bytes, 255 and then red, green and blue. At a width of 10, pixel 3
            // of row 2 starts at byte 80 + 12 = 92.
            p[0] = 255;
            if (edge || x == 0 || x == width - 1) {
                p[1] = p[2] = p[3] = 0;
            } else {
                p[1] = red;
                p[2] = green;
                p[3] = blue;
            }
        }
    }
    DrawPixelBuffer(ref, rect, block.data(), width, height);
}
