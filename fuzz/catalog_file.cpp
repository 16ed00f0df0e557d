// Catalog and collection files as the program reads them: the header test,
// the load of the entry chain, then for every entry its entry object, its
// thumbnail (JPEG-decoded from the file), its text and fields, and the
// sound annotation played. Nothing is written.
//
// An input is a catalog file without its sound area: when the header's
// sound-area offset (bytes 32 to 35) is not 0, 262,145 zero bytes are put
// back behind the header, so that inputs stay small and the slots' offsets
// stay those of the file. The seeds are catalog_fixture.py's fixtures in
// this form.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "catalog/CatalogFile.h"
#include "fuzz/CodecFuzzEngine.h"
#include "platform/win/Memory.h"
#include "platform/win/Presenter.h"
#include "platform/win/Sound.h"
#include "services/ByteOrder.h"
#include "services/ProgressWindow.h"

namespace {

// A display with a sound output, so that the annotation is read and played.
class QuietSoundDevice : public vl::platform::SoundDevice {
public:
    bool Start(const vl::platform::WaveSound&) override { return true; }
};

class SoundPresenter : public vl::platform::Presenter {
public:
    void WaitEvents(int timeoutMs) override { inner_->WaitEvents(timeoutMs); }
    vl::platform::SoundDevice* Sound() override { return &device_; }

private:
    std::unique_ptr<vl::platform::Presenter> inner_ = vl::platform::CreateHeadlessPresenter();
    QuietSoundDevice device_;
};

void PlayNothing(const uint8_t*, size_t) {}

void ReadEntry(CatalogFile& catalog, int index)
{
    delete catalog.MakeEntryObject(index);
    int16_t width = 0, rowBytes = 0, rows = 0, depth = 0;
    if (HGLOBAL thumbnail = catalog.GetEntryThumbnail(index, &width, &rowBytes, &rows, &depth))
        GlobalFree(thumbnail);
    delete catalog.GetEntryText(index);
    char text[64];
    catalog.GetEntryCreatedText(index, text, sizeof text);
    catalog.GetEntryModifiedText(index, text, sizeof text);
    catalog.GetEntryPath(index);
    catalog.GetEntryDriveLetter(index);
    catalog.GetEntryExtension(index);
    catalog.GetEntryFileType(index);
    catalog.GetEntryFileSize(index);
    catalog.GetEntryAddedTime(index);
    catalog.GetEntryChangedTime(index);
    catalog.HasEntryThumbnail(index);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vl::fuzz::CodecFuzzEngine engine("catalogfile");
    if (!engine.started)
        return 0;
    static bool once = [] {
        vl::platform::SetPresenter(std::make_unique<SoundPresenter>());
        static const CatalogSoundCalls calls{PlayNothing, nullptr};
        SetCatalogSoundCalls(&calls);
        return true;
    }();
    (void)once;
    SetProgressWindowAllowed(0);

    // One file for every input, emptied and written again: the sound area
    // is left as a hole that reads as zeros, so no input costs a quarter of
    // a megabyte of writing.
    static const int file = memfd_create("catalog", 0);
    if (file < 0 || ftruncate(file, 0) != 0)
        return 0;
    const size_t head = std::min<size_t>(size, kCatalogHeaderBytes);
    if (pwrite(file, data, head, 0) != static_cast<ssize_t>(head))
        return 0;
    if (size > kCatalogHeaderBytes) {
        const size_t rest = size - kCatalogHeaderBytes;
        const off_t at = Le32(data + 32) != 0 ? static_cast<off_t>(kCatalogFirstSlotOffset)
                                                : static_cast<off_t>(kCatalogHeaderBytes);
        if (pwrite(file, data + kCatalogHeaderBytes, rest, at) != static_cast<ssize_t>(rest))
            return 0;
    } else if (size == kCatalogHeaderBytes && Le32(data + 32) != 0 &&
               ftruncate(file, static_cast<off_t>(kCatalogFirstSlotOffset)) != 0) {
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(file);

    delete MakeCatalogEntry(path.c_str());
    CatalogFile catalog;
    const FilePath name(path.c_str());
    if (!catalog.OpenCatalog(&name, 0))
        return 0;
    for (int index = 0; index < kCatalogMaxEntries; ++index)
        if (catalog.GetEntrySlot(index) != nullptr)
            ReadEntry(catalog, index);
    DynString description;
    catalog.GetDescription(description);
    catalog.PlaySoundAnnotation();
    catalog.IsCatalogValid();
    return 0;
}
