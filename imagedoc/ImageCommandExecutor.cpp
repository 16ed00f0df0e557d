#include "imagedoc/ImageCommandExecutor.h"

#include "services/Status.h"

namespace {

int16_t RunNothing(ImageWindowRecord*, int16_t) { return kStatusNotSupported; }

ImageCommandRunner g_runner = RunNothing;

} // namespace

int16_t ExecuteImageCommand(ImageWindowRecord* window, int16_t code) { return g_runner(window, code); }

void SetImageCommandRunner(ImageCommandRunner runner) { g_runner = runner ? runner : RunNothing; }
