#include "tools/PendingToolAction.h"

void EndPendingToolAction(ImageWindowRecord*) {}
