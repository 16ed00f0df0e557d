// What the slide and player tests share: the image-document fixture with the
// codec frame and the manual clock (the contact-sheet fixture), pictures
// written by the file layer, and an owner and store kept in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "catalog/tests/ContactSheetTestSupport.h"
#include "slideshow/SlideItem.h"

namespace slide_test {

// A slide-show file in memory: one picture, thumbnail and property record a
// slot.
class MemoryStore : public SlideStore {
public:
    // Pixel bytes are kept without their dimensions, so only the byte count can tell a reader that
    // it asked for another size.
    struct Slot {
        std::vector<uint8_t> picture;
        std::vector<uint8_t> thumbnail;
        SlideProperties properties;
    };
    int16_t AllocateSlot() override
    {
        // Numbers run up from 0 and are not handed out again after FreeSlot, so a freed slot stays
        // distinguishable from a new one.
        const int16_t slot = next_++;
        // The subscript creates the empty entry, so the slot counts as present before anything is
        // written to it.
        slots[slot];
        return slot;
    }
    void FreeSlot(int16_t slot) override { slots.erase(slot); }
    int16_t WriteThumbnail(int16_t slot, const uint8_t* bits, int16_t width, int16_t height) override
    {
        // The check comes before the map is touched, so a refused write keeps the old bytes. Here
        // 0 means success, while the reads, the property calls and CopyStoredPictures return 1 for
        // it.
        if (failWrites)
            return 13005;
        // Rows are packed at three bytes a pixel with no padding: a 64 x 48 thumbnail takes 9216
        // bytes.
        slots[slot].thumbnail.assign(bits, bits + static_cast<size_t>(width) * height * 3);
        return 0;
    }
    int16_t WritePicture(int16_t slot, const uint8_t* bits, int16_t width, int16_t height) override
    {
        if (failWrites)
            return 13005;
        slots[slot].picture.assign(bits, bits + static_cast<size_t>(width) * height * 3);
        return 0;
    }
    int ReadThumbnail(int16_t slot, uint8_t* bits, int16_t width, int16_t height) override
    {
        // A slot that is not there is created empty by the subscript; its size of 0 then fails the
        // size check in Read.
        return Read(slots[slot].thumbnail, bits, width, height);
    }
    int ReadPicture(int16_t slot, uint8_t* bits, int16_t width, int16_t height) override
    {
        return Read(slots[slot].picture, bits, width, height);
    }
    int WriteProperties(int16_t slot, const SlideProperties& properties) override
    {
        slots[slot].properties = properties;
        return 1;
    }
    int ReadProperties(int16_t slot, SlideProperties* properties) override
    {
        *properties = slots[slot].properties;
        return 1;
    }
    int CopyStoredPictures(int16_t slot, SlideStore* target, int16_t targetSlot) override
    {
        // The copy reaches straight into the other map, so it needs another MemoryStore. The count
        // test keeps the subscripts below from creating a missing source slot.
        auto* other = dynamic_cast<MemoryStore*>(target);
        if (other == nullptr || slots.count(slot) == 0)
            return 0;
        // Only the pixel data goes across, creating the target slot if needed; the properties must
        // be written separately.
        other->slots[targetSlot].picture = slots[slot].picture;
        other->slots[targetSlot].thumbnail = slots[slot].thumbnail;
        return 1;
    }

    std::map<int16_t, Slot> slots;
    // Makes the picture and thumbnail writes fail; properties and copies still go through.
    bool failWrites = false;

private:
    static int Read(const std::vector<uint8_t>& from, uint8_t* bits, int16_t width, int16_t height)
    {
        // All or nothing: on any difference in size the caller's buffer stays untouched.
        if (from.size() != static_cast<size_t>(width) * height * 3)
            return 0;
        std::memcpy(bits, from.data(), from.size());
        return 1;
    }
    int16_t next_ = 0;
};

// A model that keeps its list ends, count and flags for the slides to use.
class MemoryOwner : public SlideOwner {
public:
    int16_t GetSlideWidth() override { return width; }
    int16_t GetSlideHeight() override { return height; }
    int16_t GetThumbnailWidth() override { return 64; }
    int16_t GetThumbnailHeight() override { return 48; }
    SlideStore* GetTemporaryStore() override { return &store; }
    int GetSlidePosition(const SlideItem* slide) override
    {
        // Positions count from 1, which leaves 0 to say that the slide is not in the list.
        int position = 1;
        for (SlideItem* s = first; s != nullptr; s = s->GetNext(), ++position)
            if (s == slide)
                return position;
        return 0;
    }
    SlideItem* GetFirstSlide() override { return first; }
    SlideItem* GetLastSlide() override { return last; }
    void SetFirstSlide(SlideItem* slide) override { first = slide; }
    void SetLastSlide(SlideItem* slide) override { last = slide; }
    void ChangeSlideCount(int delta) override { count += delta; }
    int32_t GetLoop() override { return loop; }
    void SetLoop(int32_t value) override { loop = value; }
    void SetModified(int32_t value) override { modified = value; }
    void SetDrawnTick(DWORD tick) override { drawnTick = tick; }

    // The list from the first slide, as positions of `slides`.
    std::vector<int> Order(const std::vector<SlideItem*>& slides) const
    {
        // With slides {A, B} and a list running B, A the result is {1, 0}. Listed slides missing
        // from the argument are skipped, and only the forward links are followed.
        std::vector<int> order;
        for (SlideItem* s = first; s != nullptr; s = s->GetNext())
            for (size_t i = 0; i < slides.size(); ++i)
                if (slides[i] == s)
                    order.push_back(static_cast<int>(i));
        return order;
    }

    int16_t width = 640;
    int16_t height = 480;
    MemoryStore store;
    SlideItem* first = nullptr;
    SlideItem* last = nullptr;
    int count = 0;
    int32_t loop = 0;
    int32_t modified = 0;
    DWORD drawnTick = 0;
};

class SlideTest : public contactsheet_test::ContactSheetTest {
protected:
    // A smooth 24-bit picture (red across, green down) as a BMP of the file
    // layer; its path.
    std::string WriteSmoothPicture(const std::string& name, int width, int height)
    {
        // Both ramps stay within a byte: at width 100 the last column gives 40 + 99 * 200 / 100 =
        // 238.
        return WritePicture(name, width, height, [width, height](int x, int y, int c) -> uint8_t {
            if (c == 0)
                return static_cast<uint8_t>(40 + x * 200 / width);
            if (c == 1)
                return static_cast<uint8_t>(40 + y * 200 / height);
            return 128;
        });
    }
};

} // namespace slide_test
