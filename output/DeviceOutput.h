// The device outputs of the save path: three sets of codec callbacks that
// hand an image's rows to the row function of an output device instead of
// writing a file. SaveImageByType picks the set by the output kind of the
// output record (2 bitmap rows, 7 RGB rows, 8 and 12 grey rows) and the
// device's record (formats/codec/DeviceOutputWriters.h):
//
//   DeviceOutputRecord device;
//   device.rowFunction = SendRowsToPrinter;
//   SetDeviceOutputTarget(&device);
//   SaveImageByType(image, &output, 1);     // output.outputKind 7
//   SetDeviceOutputTarget(nullptr);
//
// The image is placed centred on the device page (outputPageWidth x
// outputPageHeight device pixels) at the size its resolution and the
// output's resolution and scale give.
#pragma once

#include <cstdint>

#include "formats/codec/ImageCodecContext.h"

// The three sets: open, nothing, rows, nothing, close.
int16_t OpenBitmapDeviceOutput(ImageCodecContext* c);
int16_t WriteBitmapDeviceRows(ImageCodecContext* c);
int16_t OpenRgbDeviceOutput(ImageCodecContext* c);
int16_t WriteRgbDeviceRows(ImageCodecContext* c);
int16_t OpenGreyDeviceOutput(ImageCodecContext* c);
int16_t WriteGreyDeviceRows(ImageCodecContext* c);
// Frees the tone-curve table and the row buffer.
int16_t CloseDeviceOutput(ImageCodecContext* c);

// The size of the output for an image dimension: device resolution x
// pixels / image resolution x scale / 100, computed in 32 bits (products
// such as 300 x 2000 pass 16 bits) and held to 1..32767. An image
// resolution of 0 counts as the device's.
int16_t DeviceOutputExtent(int32_t deviceDpi, int32_t pixels, int32_t imageResolution, int32_t scalePercent);

// Hands the three sets to the save path; called once at engine start.
void InstallDeviceOutputWriters();
