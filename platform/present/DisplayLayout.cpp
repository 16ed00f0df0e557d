// The emulated screen's place in the display's window.
#include "platform/present/DisplayLayout.h"

#include "platform/win/Profile.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace vl::platform {
namespace {

// Works out the emulated screen's scale, size and place from display measurements, and maps window
// points back onto it. WindowToScreen undoes the rectangle ScreenPlacement gives, so pointer and
// picture agree only when both use the same rectangle and screen size. The geometry keeps no state
// between calls; only the remembered size goes through a profile file.
constexpr int kMaxScale = 3;
constexpr const char* kDisplayFile = "display.ini";

} // namespace

int ChooseDisplayScale(const char* requested, float dpi, int usableWidth, int usableHeight)
{
    // Only a single digit is accepted: "2" gives 2, while "0", "4" and "2x" fall through to the
    // dpi rule. An accepted request skips the fit test below.
    if (requested != nullptr && requested[0] >= '1' && requested[0] <= '0' + kMaxScale && requested[1] == '\0')
        return requested[0] - '0';
    // The added quarter moves the rounding point: 168 dpi gives 1.75 + 0.25 = 2, while 144 dpi
    // gives 1.75, cut to 1.
    int scale = dpi > 0 ? static_cast<int>(dpi / 96.0f + 0.25f) : 1;
    scale = std::clamp(scale, 1, kMaxScale);
    while (scale > 1 && (kMinScreenWidth * scale > usableWidth || kMinScreenHeight * scale > usableHeight))
        --scale;
    return scale;
}

SIZE InitialScreenSize(int usableWidth, int usableHeight, int scale, int rememberedWidth, int rememberedHeight)
{
    scale = std::max(scale, 1);
    const int fitWidth = usableWidth / scale;
    const int fitHeight = usableHeight / scale;
    int width = (usableWidth - 2 * kDisplayMargin) / scale;
    int height = (usableHeight - 2 * kDisplayMargin) / scale;
    if (rememberedWidth > 0 && rememberedHeight > 0) {
        width = std::min(rememberedWidth, fitWidth);
        height = std::min(rememberedHeight, fitHeight);
    }
    // The minimum is applied last, so it wins over the usable area: 1920 pixels at scale 2 leave
    // 928 after the margins, raised to 1024.
    return SIZE{std::max(width, kMinScreenWidth), std::max(height, kMinScreenHeight)};
}

SIZE ScreenSizeForWindow(int windowWidth, int windowHeight, int scale)
{
    scale = std::max(scale, 1);
    return SIZE{std::max(windowWidth / scale, kMinScreenWidth), std::max(windowHeight / scale, kMinScreenHeight)};
}

RECT ScreenPlacement(int windowWidth, int windowHeight, int screenWidth, int screenHeight, int scale)
{
    scale = std::max(scale, 1);
    int width = screenWidth * scale;
    int height = screenHeight * scale;
    // Cross products compare the ratios without rounding. A 1024x768 screen at scale 1 in a
    // 1000x900 window compares 768000 with 921600, so width limits and the result is 1000x750. The
    // tests for positive sizes also keep the divisors from being zero.
    if (screenWidth > 0 && screenHeight > 0 && (width > windowWidth || height > windowHeight)) {
        // Shrunk by the smaller of the two ratios, in integers.
        if (static_cast<long long>(windowWidth) * screenHeight <= static_cast<long long>(windowHeight) * screenWidth) {
            width = windowWidth;
            height = static_cast<int>(static_cast<long long>(windowWidth) * screenHeight / screenWidth);
        } else {
            height = windowHeight;
            width = static_cast<int>(static_cast<long long>(windowHeight) * screenWidth / screenHeight);
        }
    }
    return RECT{0, 0, std::max(width, 1), std::max(height, 1)};
}

POINT WindowToScreen(POINT window, const RECT& placement, int screenWidth, int screenHeight)
{
    const long long width = std::max<long long>(placement.right - placement.left, 1);
    const long long height = std::max<long long>(placement.bottom - placement.top, 1);
    const long long x = (window.x - placement.left) * static_cast<long long>(screenWidth) / width;
    const long long y = (window.y - placement.top) * static_cast<long long>(screenHeight) / height;
    // Points outside the placement land on the nearest edge, at most 1023 for a width of 1024. The
    // inner max keeps the upper bound from dropping below 0 for an empty screen.
    return POINT{static_cast<LONG>(std::clamp<long long>(x, 0, std::max(screenWidth - 1, 0))),
                 static_cast<LONG>(std::clamp<long long>(y, 0, std::max(screenHeight - 1, 0)))};
}

bool RememberedScreenSize(int* width, int* height)
{
    *width = static_cast<int>(GetPrivateProfileInt("Screen", "Width", 0, kDisplayFile));
    *height = static_cast<int>(GetPrivateProfileInt("Screen", "Height", 0, kDisplayFile));
    return *width > 0 && *height > 0;
}

void RememberScreenSize(int width, int height)
{
    WritePrivateProfileString("Screen", "Width", std::to_string(width).c_str(), kDisplayFile);
    WritePrivateProfileString("Screen", "Height", std::to_string(height).c_str(), kDisplayFile);
}

} // namespace vl::platform
