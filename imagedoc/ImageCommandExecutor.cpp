#include "imagedoc/ImageCommandExecutor.h"

#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "services/Status.h"
#include "tools/ColorPaletteSync.h"
#include "tools/PaintEngine.h"
#include "tools/PendingToolAction.h"
#include "tools/SelectionOutline.h"

namespace {

ImageWindowRecord* g_commandWindow = nullptr;
ImageCommandRunner g_runner = RunImageCommand;

ImagePlaneDescriptor& BasePlane(ImageDescriptorRecord* image)
{
    return image->type == kImageTypeRgbPlane2 ? image->planes[1] : image->planes[0];
}

// The undo versions of an inactive image go to the newest end of the
// purgeable list, so that the tiled memory drops those of the images in
// use last.
void RequeueVersion(int16_t handle)
{
    TmmUnmarkPurgeable(handle);
    TmmMarkPurgeable(handle);
}

void WindowActivated(ImageWindowRecord* window)
{
    ImageDescriptorRecord* image = window->image;
    PrepareWindowPalette(window);
    SyncColorPalettesWithImage(window);
    // An indexed base plane takes thresholded writes: a blend through the
    // mask would make colours its palette does not hold.
    const ImagePlaneDescriptor& base = BasePlane(image);
    SetSmoothMaskBlend(base.depth == 8 && base.type == kImageTypeIndexed ? 0 : 1);
    if (window != GetDefaultImageWindow()) {
        AllocateSelectionOutline(image);
        if (image->outlineShown != 0)
            ResetSelectionOutline(image);
    }
    SetActiveImageWindow(window);
}

void WindowDeactivated(ImageWindowRecord* window)
{
    ImageDescriptorRecord* image = window->image;
    const int16_t current = BasePlane(image).tmmImage;
    if (current > 0) {
        const int16_t older = TmmGetCloneSource(current);
        if (older > 0)
            RequeueVersion(older);
        // Each newer version once; a broken chain cannot loop.
        int16_t newer = TmmGetClone(current);
        for (int guard = 0; newer > 0 && guard < 4096; ++guard) {
            RequeueVersion(newer);
            newer = TmmGetClone(newer);
        }
    }
    EraseSelectionOutline(window);
    if (window != GetDefaultImageWindow())
        FreeSelectionOutline(image);
    if (HasToolHelper())
        FinishToolHelper();
}

void WindowClosed(ImageWindowRecord* window)
{
    PaintEngineHandleMessage(window, kPaintEngineWindowClosing, 0, 0, 0);
    if (HasToolHelper())
        FinishToolHelper();
    if (GetActiveImageWindow() == window)
        SetActiveImageWindow(nullptr);
}

} // namespace

int16_t RunImageCommand(ImageWindowRecord* window, int16_t code)
{
    if (window == nullptr || window->image == nullptr)
        return 0;
    g_commandWindow = window;
    switch (code) {
    case kNoticeWindowActivated: WindowActivated(window); return 0;
    case kNoticeWindowDeactivated: WindowDeactivated(window); return 0;
    case kNoticeWindowClosed:
        // The record goes after this notice.
        WindowClosed(window);
        g_commandWindow = nullptr;
        return 0;
    default: return kStatusNotSupported;
    }
}

int16_t ExecuteImageCommand(ImageWindowRecord* window, int16_t code) { return g_runner(window, code); }

ImageWindowRecord* GetCommandWindow() { return g_commandWindow; }

void SetImageCommandRunner(ImageCommandRunner runner) { g_runner = runner ? runner : RunImageCommand; }
