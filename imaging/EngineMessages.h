// The engine's message boxes as the imaging layer reaches them. The boxes
// themselves belong to the engine services; until those are wired in, the
// calls go to handlers that start-up (or a test) installs. Codes and details
// are signed 16-bit statuses; -12345 is never shown.
#pragma once

#include <cstdint>

// Shows the text of status `code` with the detail in parentheses.
void ReportErrorCode(int16_t code, int16_t detail);

// The two spill-space boxes, -7049 (OK only) and -7050 (OK and Cancel), with
// `first` and `second` (KB needed, KB free) formatted into the text. Answers
// 0 for OK and -1 for anything else.
int ReportErrorWithArgs(int16_t code, int16_t detail, int32_t first, int32_t second);

using ReportErrorCodeHandler = void (*)(int16_t code, int16_t detail);
using ReportErrorWithArgsHandler = int (*)(int16_t code, int16_t detail, int32_t first, int32_t second);

// Installs the handlers; null goes back to the defaults. Without a handler a
// report shows nothing, and a question is answered as a suppressed box is
// answered: 0, as if OK had been pressed.
void SetReportErrorCodeHandler(ReportErrorCodeHandler handler);
void SetReportErrorWithArgsHandler(ReportErrorWithArgsHandler handler);
