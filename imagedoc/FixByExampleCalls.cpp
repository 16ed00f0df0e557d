/*
 * Sends page requests through a replaceable runner pointer that is never null; the built-in runner
 * just returns 0.
 */
#include "imagedoc/FixByExampleCalls.h"

namespace {

int OpenNothing(ImageDescriptorRecord*, int) { return 0; }

FixByExampleRunner g_runner = OpenNothing;

} // namespace

int RunFixByExamplePage(ImageDescriptorRecord* image, int commandId) { return g_runner(image, commandId); }

void SetFixByExampleRunner(FixByExampleRunner runner) { g_runner = runner ? runner : OpenNothing; }
