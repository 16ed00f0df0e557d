// Photo-page files as File Open reads them: the header matched with the
// sheet layouts, each panel's page records, text objects and size, read
// through the document's file stream into a page content; then the first
// panel as a catalog's preview reads it on its own.
#include <cstdint>
#include <string>

#include "fuzz/CodecFuzzEngine.h"
#include "services/CFileStream.h"
#include "services/ProgressWindow.h"
#include "templates/PageRender.h"
#include "templates/TemplateContent.h"
#include "templates/TmplRenderView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vl::fuzz::CodecFuzzEngine engine("templatefile");
    if (!engine.started)
        return 0;
    SetProgressWindowAllowed(0);
    vl::fuzz::FuzzInputFile input("sst", data, size);
    if (!input.ok())
        return 0;
    TemplateContent content;
    auto* stream = new CFileStream();
    stream->SetPath(FilePath(("/proc/self/fd/" + std::to_string(input.get())).c_str()));
    content.SetFileStream(stream);
    content.ReadTemplateFile();
    const std::string path = "/proc/self/fd/" + std::to_string(input.get());
    delete RenderTemplatePreview(path.c_str(), 18);
    return 0;
}
