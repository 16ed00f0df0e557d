// Photo pages as a print render reads them from their file: the page
// record, the background picture record and its journal, and every item
// with its records, into a page owned by a work-image render view at 150
// dpi (pictures stay unloaded until drawn, so no source file is opened). A
// page that reads is written back to a scratch file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "fuzz/CodecFuzzEngine.h"
#include "services/ProgressWindow.h"
#include "templates/TemplateDatabase.h"
#include "templates/TmplRenderView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vl::fuzz::CodecFuzzEngine engine("templatepage");
    if (!engine.started)
        return 0;
    SetProgressWindowAllowed(0);
    vl::fuzz::FuzzInputFile input("page", data, size);
    if (!input.ok())
        return 0;
    ITmplRenderView view(150, 150);
    auto* page = new TemplateDatabase();
    view.SetOwnsDatabase(1);
    if (page->ReadRecords(&view, input.get()) == 1) {
        const int scratch = memfd_create("page-out", 0);
        if (scratch >= 0) {
            page->WriteRecords(scratch, page->IsTemplate());
            close(scratch);
        }
    }
    // The view deletes the page it owns.
    view.RenderViewBase::SetTemplateDatabase(page);
    return 0;
}
