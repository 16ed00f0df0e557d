// The writers that send an image to an output device instead of a file:
// one set of codec callbacks per device output kind (2 bitmap rows, 7 RGB
// rows, 8 and 12 grey rows), which the save path drives like a file writer
// when it prints (SaveImageByType in a device mode).
//
// The device outputs come with printing; until they do, every kind answers
// a set whose open fails with -7001, as for a device the system cannot
// serve. Printing (and tests) install the sets of their devices here.
#pragma once

#include <cstdint>

#include "formats/codec/ImageCodecContext.h"

constexpr int16_t kDeviceOutputBitmap = 2;
constexpr int16_t kDeviceOutputRgb = 7;
constexpr int16_t kDeviceOutputGrey = 8;
constexpr int16_t kDeviceOutputGreyAlternate = 12;

// The set for a device output kind; null for a kind that has none.
const CodecCallbackSet* DeviceOutputWriters(int16_t outputKind);
// Installs the set of one of the four kinds (8 and 12 share theirs); null
// goes back to the set that fails. False for any other kind.
bool SetDeviceOutputWriters(int16_t outputKind, const CodecCallbackSet* set);

// The device record the next device saves hand their writers (null: none,
// and the writers refuse with -7001). The caller keeps it alive while it
// saves.
void SetDeviceOutputTarget(DeviceOutputRecord* record);
DeviceOutputRecord* GetDeviceOutputTarget();
