// Photo-page files as File Open reads them: the header matched with the
// sheet layouts, each panel's page records, text objects and size, read
// through the document's file stream into a page content; then the first
// panel as a catalog's preview reads it on its own, and the thumbnail as
// the template library's grid reads it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/TemplateFileHeader.h"
#include "fuzz/CodecFuzzEngine.h"
#include "platform/win/Files.h"
#include "platform/win/Memory.h"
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

    // The thumbnail's block is backed by the file's bytes, and a refused
    // thumbnail takes no memory: with one allocation allowed, the spare one
    // is still there afterwards.
    const HFILE file = _lopen(path.c_str(), 0);
    if (file == HFILE_ERROR)
        return 0;
    int16_t width = 0, rowBytes = 0, height = 0, depth = 0;
    vl::platform::FailAllocationsAfter(1);
    HGLOBAL bits = ReadTemplateThumbnail(file, &width, &rowBytes, &height, &depth);
    HGLOBAL spare = GlobalAlloc(GMEM_MOVEABLE, 1);
    vl::platform::FailAllocationsAfter(-1);
    _lclose(file);
    const bool sound = bits != nullptr ? GlobalSize(bits) <= size : spare != nullptr;
    if (bits != nullptr)
        GlobalFree(bits);
    if (spare != nullptr)
        GlobalFree(spare);
    if (!sound)
        std::abort();
    return 0;
}
