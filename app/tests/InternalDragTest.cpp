// The application object keeps the record of a drag between its own
// windows: a copy of what the source gave, a flag while the drag lasts, and
// what a drop target wrote into it for the source to read back.
#include "app/InternalDrag.h"

#include "app/ImagingAppBase.h"
#include "platform/testsupport/SettingsHome.h"

#include <gtest/gtest.h>

namespace {

TEST(InternalDragTest, TheApplicationKeepsACopyOfTheRecordWhileTheDragLasts)
{
    vl::test::SettingsHome home;
    CImagingAppBase app;
    InternalDrag* drag = GetApplicationInternalDrag();
    ASSERT_EQ(drag, static_cast<InternalDrag*>(&app));
    EXPECT_EQ(drag->IsInternalDragActive(), 0);

    DragRecord record;
    record.firstKind = 1;
    record.imageFlag = 1;
    EXPECT_EQ(drag->BeginInternalDrag(record), 1);
    EXPECT_EQ(drag->IsInternalDragActive(), 1);
    // The source's record is copied: later changes to it are not seen.
    record.firstKind = 5;
    EXPECT_EQ(drag->GetInternalDragInfo()->firstKind, 1);
    // A target writes into the kept record; it stays after the drag.
    int target = 0;
    drag->GetInternalDragInfo()->target = &target;
    drag->GetInternalDragInfo()->dropKind = 6;
    drag->EndInternalDrag();
    EXPECT_EQ(drag->IsInternalDragActive(), 0);
    EXPECT_EQ(drag->GetInternalDragInfo()->target, &target);
    EXPECT_EQ(drag->GetInternalDragInfo()->dropKind, 6);
}

} // namespace
