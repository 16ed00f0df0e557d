// The engine's message boxes as the imaging layer reaches them: the status
// boxes of the engine services (ReportErrorCode, ReportErrorWithArgs and
// their test seams).
#pragma once

#include "services/EngineServices.h"
