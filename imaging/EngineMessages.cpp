/*
 * Forwards status reports and two-number questions to the handlers held in two process-wide
 * pointers. A report is dropped when either value is the already-reported mark; questions go
 * through without that check.
 */
#include "imaging/EngineMessages.h"

namespace {

ReportErrorCodeHandler g_reportCode = nullptr;
ReportErrorWithArgsHandler g_reportWithArgs = nullptr;

constexpr int16_t kAlreadyReported = -12345;

} // namespace

void ReportErrorCode(int16_t code, int16_t detail)
{
    if (code == kAlreadyReported || detail == kAlreadyReported)
        return;
    if (g_reportCode)
        g_reportCode(code, detail);
}

int ReportErrorWithArgs(int16_t code, int16_t detail, int32_t first, int32_t second)
{
    return g_reportWithArgs ? g_reportWithArgs(code, detail, first, second) : 0;
}

void SetReportErrorCodeHandler(ReportErrorCodeHandler handler) { g_reportCode = handler; }
void SetReportErrorWithArgsHandler(ReportErrorWithArgsHandler handler) { g_reportWithArgs = handler; }
