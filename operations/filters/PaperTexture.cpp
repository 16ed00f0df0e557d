#include "operations/filters/PaperTexture.h"

#include <memory>
#include <string>
#include <vector>

#include "formats/ImageEntry.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/Tmm.h"
#include "model/EngineRelease.h"
#include "platform/win/Folders.h"

namespace {

std::unique_ptr<uint8_t[]> g_paperTexture;

} // namespace

int16_t InitPaperTexture()
{
    if (g_paperTexture != nullptr)
        return 0;
    const std::string path = vl::platform::ProgramFolder() + "paper.bmp";
    ImageEntry entry(path.c_str());
    if (!entry.IdentifyFile() || entry.GetFileType() == kFileTypeUnknown)
        return -1;
    ImageDescriptorRecord* picture = AllocateImageDescriptor();
    if (picture == nullptr)
        return -1;
    int16_t status = -1;
    if (entry.OpenEntryIntoDocument(picture, nullptr, kResolutionNormal, nullptr) == 0 &&
        picture->planes[0].tmmImage > 0) {
        const ImagePlaneDescriptor& plane = picture->planes[0];
        const int channels = plane.depth == 24 ? 3 : (plane.depth == 8 ? 1 : 0);
        if (channels != 0 && TmmSelectImage(plane.tmmImage) >= 0) {
            // The picture repeats over the buffer when it is smaller; a
            // colour picture gives its luminance.
            std::vector<uint8_t> pixels(static_cast<size_t>(plane.width) * plane.height * channels);
            if (TmmGetPixelRect(pixels.data(), 0, 0, plane.height, plane.width, channels == 3 ? 0x07 : 0x01) ==
                kTmmOk) {
                g_paperTexture = std::make_unique<uint8_t[]>(kPaperTextureSide * kPaperTextureSide);
                for (int y = 0; y < kPaperTextureSide; ++y)
                    for (int x = 0; x < kPaperTextureSide; ++x) {
                        const uint8_t* p =
                            pixels.data() + (static_cast<size_t>(y % plane.height) * plane.width + x % plane.width) *
                                                channels;
                        g_paperTexture[y * kPaperTextureSide + x] =
                            channels == 1 ? p[0] : static_cast<uint8_t>((p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8);
                    }
                ReleaseAtEngineShutdown(FreePaperTexture);
                status = 0;
            }
        }
    }
    FreeImage(picture);
    return status;
}

const uint8_t* GetPaperTexture() { return g_paperTexture.get(); }

void FreePaperTexture() { g_paperTexture.reset(); }
