// Registering the common-control classes.
#include "platform/win/CommonControls.h"
#include "platform/win/User.h"

#include <gtest/gtest.h>

namespace {

// Sends one request with a wrong size and one with the right size, then looks up five window
// classes by name to show they are registered.
TEST(CommonControlsInit, RegistersTheClassesOnlyForAWellFormedRequest)
{
    // The first field is the structure's own size in bytes; 3 cannot match it, so the valid class
    // flag beside it must not help.
    INITCOMMONCONTROLSEX bad{3, ICC_BAR_CLASSES};
    EXPECT_FALSE(InitCommonControlsEx(&bad));
    INITCOMMONCONTROLSEX good{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    EXPECT_TRUE(InitCommonControlsEx(&good));
    for (const char* cls : {TRACKBAR_CLASS, UPDOWN_CLASS, PROGRESS_CLASS, TOOLTIPS_CLASS, "SCROLLBAR"}) {
        WNDCLASS wc{};
        EXPECT_TRUE(GetClassInfo(nullptr, cls, &wc)) << cls;
    }
}

} // namespace
