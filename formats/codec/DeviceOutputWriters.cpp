#include "formats/codec/DeviceOutputWriters.h"

#include "services/Status.h"

namespace {

int16_t NoDevice(ImageCodecContext*) { return kStatusOutOfMemory; }
int16_t NothingToDo(ImageCodecContext*) { return 0; }

constexpr CodecCallbackSet kNoDeviceWriters{NoDevice, NothingToDo, NoDevice, NothingToDo, NothingToDo};

const CodecCallbackSet* g_bitmap = nullptr;
const CodecCallbackSet* g_rgb = nullptr;
const CodecCallbackSet* g_grey = nullptr;
DeviceOutputRecord* g_target = nullptr;

const CodecCallbackSet** SlotFor(int16_t kind)
{
    switch (kind) {
    case kDeviceOutputBitmap:
        return &g_bitmap;
    case kDeviceOutputRgb:
        return &g_rgb;
    case kDeviceOutputGrey:
    case kDeviceOutputGreyAlternate:
        return &g_grey;
    default:
        return nullptr;
    }
}

} // namespace

const CodecCallbackSet* DeviceOutputWriters(int16_t outputKind)
{
    const CodecCallbackSet** slot = SlotFor(outputKind);
    if (slot == nullptr)
        return nullptr;
    return *slot != nullptr ? *slot : &kNoDeviceWriters;
}

bool SetDeviceOutputWriters(int16_t outputKind, const CodecCallbackSet* set)
{
    const CodecCallbackSet** slot = SlotFor(outputKind);
    if (slot == nullptr)
        return false;
    *slot = set;
    return true;
}

void SetDeviceOutputTarget(DeviceOutputRecord* record) { g_target = record; }

DeviceOutputRecord* GetDeviceOutputTarget() { return g_target; }
