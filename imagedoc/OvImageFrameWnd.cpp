#include "imagedoc/OvImageFrameWnd.h"

#include "imagedoc/OvImageMFCView.h"

OvImageFrameWnd::OvImageFrameWnd()
{
    SetStripPresent(true);
    SetStripMode(kStripClickMode);
}

void OvImageFrameWnd::FrameIdle(LONG count)
{
    if (auto* view = DynamicDowncast<OvImageMFCView>(GetActiveView()); view != nullptr && view->Core() != nullptr)
        view->Core()->OnIdle(count);
}
