// Page item records as a page reads them from its file: the input is the
// file from the item's tag on, read once as a balloon and once as each of
// the frame tags; an item that reads is rescaled to 144 dpi and written
// back to a scratch file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <initializer_list>

#include "templates/BalloonShape.h"
#include "templates/TemplateDatabase.h"

namespace {

// A page that knows its size and nothing else.
class FuzzPage : public TemplateDatabase {
public:
    int16_t GetPageWidth() const override { return 1000; }
    int16_t GetPageHeight() const override { return 1000; }
};

// An item of any tag with nothing of its own.
class FuzzItem : public TemplateShape {
public:
    FuzzItem(TemplateDatabase* database, const char* tag) : TemplateShape(database, tag), tag_(tag) {}
    int Draw(const ShortRect*) override { return 1; }
    void OnMouseMove(ShortPoint) override {}
    TemplateShape* Clone(int16_t, int16_t) override { return nullptr; }
    int16_t Write(int32_t) override { return WriteShapeRecord(tag_); }
    void InvalidateItem() override {}
    void GetDisplayBounds(ShortRect* out) override { *out = rect_; }

private:
    const char* tag_;
};

void WriteBack(FuzzPage& page, TemplateShape& item)
{
    if (item.ErrorFlag() != 0)
        return;
    item.Rescale(72, 72, 144, 144);
    const int scratch = memfd_create("item-out", 0);
    if (scratch < 0)
        return;
    const HFILE input = page.GetFileHandle();
    page.SetFileHandle(scratch);
    item.Write(0);
    page.SetFileHandle(input);
    close(scratch);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int file = memfd_create("item", 0);
    if (file < 0)
        return 0;
    if (size > 0 && write(file, data, size) != static_cast<ssize_t>(size)) {
        close(file);
        return 0;
    }
    FuzzPage page;
    page.SetFileHandle(file);
    lseek(file, 0, SEEK_SET);
    {
        BalloonShape balloon(&page);
        WriteBack(page, balloon);
    }
    for (const char* tag : {kRectFrameTag, kEllipseFrameTag, kShapeTag}) {
        lseek(file, 0, SEEK_SET);
        FuzzItem item(&page, tag);
        WriteBack(page, item);
    }
    close(file);
    return 0;
}
