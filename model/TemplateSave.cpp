/*
 * Passes a save on to the installed writer and turns any nonzero result into the already-reported
 * status; a missing writer, content or path is reported here first.
 */
#include "model/TemplateSave.h"

#include "services/EngineServices.h"
#include "services/Status.h"

namespace {
TemplateFileWriter g_writer = nullptr;
} // namespace

void SetTemplateFileWriter(TemplateFileWriter writer) { g_writer = writer; }

int16_t SaveTemplateDocument(void* content, const char* path, int templateFlag)
{
    if (g_writer == nullptr || content == nullptr || path == nullptr) {
        ReportErrorCode(kStatusNotSupported, 0);
        return kStatusAlreadyReported;
    }
    return g_writer(content, path, templateFlag) == 0 ? 0 : kStatusAlreadyReported;
}
