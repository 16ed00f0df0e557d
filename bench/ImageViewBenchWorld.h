// The world of the image-view benchmarks: the tiled memory with a 25 MP RGB
// picture (6000 x 4200, a noisy gradient) in an image document, and a frame
// filling the 1024 x 768 screen with the document's view. Made once, on first
// use, for every run of the program.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/OvImageMFCDoc.h"
#include "imagedoc/OvImageMFCView.h"
#include "imaging/display/ScreenDisplay.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmSpillFiles.h"
#include "platform/framework/Frame.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/MainWindow.h"
#include "prefs/PreferencesBlock.h"

namespace vl::bench {

// 6000 x 4200 is 25.2 million pixels, or 75.6 million bytes at three bytes a pixel.
constexpr int kPictureWidth = 6000;
constexpr int kPictureHeight = 4200;
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

class BenchApp : public CWinApp {
public:
    BenchApp() : CWinApp("ImageViewBench") {}
};

// The constructor does all the work, and its order matters: the tiled memory starts before
// MakePicture stores pixels in it, and the document opens before the frame builds a view on it. A
// failed step it checks aborts the program, so a caller of Get() receives a finished world.
class ImageViewBenchWorld {
public:
    static ImageViewBenchWorld& Get()
    {
        static ImageViewBenchWorld world;
        return world;
    }
    CVellunaMFCView* view() const { return view_; }

private:
    ImageViewBenchWorld() : spillFolder_("vl-bench-view.")
    {
        const std::string folder = spillFolder_.Root();
        const uint32_t reserve = 0;
        spill_ = std::make_unique<TmmFolderSpillFiles>(&folder, &reserve, 1, "spill.tmp");
        TiledMemorySettings settings;
        settings.maxMemoryKB = 2000 * kTmmPageKB; // the picture and its mask stay in memory
        settings.spillFileKB[0] = 4000 * kTmmPageKB;
        settings.spillFiles = spill_.get();
        // Both calls report failure with a negative result; the work area is prepared only once
        // the tiled memory has started.
        if (StartTiledMemory(settings) < 0 || PrepareRegionWorkArea() < 0)
            std::abort();
        InitImageRegistry();
        ApplyLayoutDefaults();
        InitScreenDisplay(nullptr);
        SetDrawingInterruptCheck(nullptr);

        // The pending document is set before OnOpenDocument runs, so keep these two steps in this
        // order.
        SetPendingJournalDocument(JournalDocument::ConstructFromImage(MakePicture(), false));
        document_ = new CVellunaMFCDoc;
        if (!document_->ImageDocumentData::OnOpenDocument(FilePath("")))
            std::abort();
        // MFC deletes an auto-delete document when its last view goes; turning that off keeps
        // document_ valid.
        document_->m_bAutoDelete = FALSE;

        // On the heap because a CFrameWnd deletes itself when its window is destroyed.
        frame_ = new CFrameWnd;
        CCreateContext context;
        // Create passes this context on, and the frame makes a view of this class attached to
        // document_.
        context.m_pNewViewClass = RUNTIME_CLASS(CVellunaMFCView);
        context.m_pCurrentDoc = document_;
        if (!frame_->Create(nullptr, "Picture", WS_POPUP | WS_VISIBLE, CRect(0, 0, kScreenWidth, kScreenHeight),
                            nullptr, nullptr, 0, &context))
            std::abort();
        app_.m_pMainWnd = frame_;
        // This also makes the new view active, so GetActiveView is asked only afterwards.
        frame_->InitialUpdateFrame(document_, TRUE);
        view_ = dynamic_cast<CVellunaMFCView*>(frame_->GetActiveView());
        if (view_ == nullptr)
            std::abort();
    }

    static ImageDescriptorRecord* MakePicture()
    {
        ImageDescriptorRecord* image = AllocateImageDescriptor();
        if (image == nullptr)
            std::abort();
        image->depth = 24;
        image->type = kImageTypeRgb;
        image->width = kPictureWidth;
        image->height = kPictureHeight;
        image->xResolution = image->yResolution = 72;
        image->currentPlane = 1;
        ImagePlaneDescriptor& plane = image->planes[0];
        plane.depth = 24;
        plane.type = kImageTypeRgb;
        plane.width = kPictureWidth;
        plane.height = kPictureHeight;
        // The depth, type and size are filled in first. The image is then selected because
        // TmmPutPixelRect below takes no image argument.
        if (AllocateImagePixels(&plane, 0, image->serial) <= 0 || TmmSelectImage(plane.tmmImage) < 0)
            std::abort();
        constexpr int kStrip = 128;
        // One buffer of 128 x 6000 x 3 = 2,304,000 bytes serves each strip in turn.
        std::vector<uint8_t> strip(static_cast<size_t>(kStrip) * kPictureWidth * 3);
        uint32_t seed = 4321;
        for (int top = 0; top < kPictureHeight; top += kStrip) {
            // 4200 rows make 32 full strips and a last one of 104.
            const int rows = std::min(kStrip, kPictureHeight - top);
            uint8_t* q = strip.data();
            for (int y = top; y < top + rows; ++y)
                for (int x = 0; x < kPictureWidth; ++x) {
                    // Unsigned arithmetic wraps, and the fixed seed gives the same noise on each
                    // run. Red adds 0 to 7 to the ramp and keeps the low eight bits: at the right
                    // edge 254 + 7 = 261 is stored as 5.
                    seed = seed * 1103515245u + 12345u;
                    *q++ = static_cast<uint8_t>(x * 255 / kPictureWidth + ((seed >> 16) & 7));
                    *q++ = static_cast<uint8_t>(y * 255 / kPictureHeight);
                    *q++ = static_cast<uint8_t>((x + y) & 255);
                }
            if (TmmPutPixelRect(strip.data(), top, 0, rows, kPictureWidth, 0x07) != 0)
                std::abort();
        }
        return image;
    }

    BenchApp app_;
    // Declared before spill_, so the folder outlives the spill files object when members are
    // destroyed in reverse order.
    vl::test::TempFolder spillFolder_;
    std::unique_ptr<TmmSpillFiles> spill_;
    CVellunaMFCDoc* document_ = nullptr;
    CFrameWnd* frame_ = nullptr;
    CVellunaMFCView* view_ = nullptr;
};

} // namespace vl::bench
