// Selections made by tests: a rectangle of the base plane's mask, with the
// image's outline active, as a selection tool leaves it.
#pragma once

#include <gtest/gtest.h>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/Tmm.h"
#include "model/SelectionOutline.h"
#include "services/Geometry.h"

inline void SelectBaseRect(ImageDescriptorRecord* image, const ShortRect& r)
{
    ImagePlaneDescriptor& plane = image->planes[0];
    ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
    ASSERT_EQ(TmmFillPlaneRectForDepth(0, 0, 0, plane.height, plane.width), kTmmOk);
    ASSERT_EQ(TmmFillPlaneRectForDepth(255, r.top, r.left, r.bottom - r.top, r.right - r.left), kTmmOk);
    plane.selection = r;
    ASSERT_TRUE(AllocateSelectionOutline(image));
    image->outlineShown = 1;
}
