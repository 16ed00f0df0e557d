// Drawing of frames, captions and caption buttons.
#include "platform/win/user/NonClient.h"

namespace vl::platform::user {

void DrawNonClient(Window*, bool, int) {}

} // namespace vl::platform::user
