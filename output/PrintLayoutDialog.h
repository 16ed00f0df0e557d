// The page arrangement dialog: a preview of the page on which a reduced
// copy of the picture, a caption box and a date box can be moved with the
// mouse. OK keeps the arrangement, Cancel puts back the one it had.
#pragma once

#include <cstdint>
#include <string>

#include "services/Geometry.h"

struct ImageDescriptorRecord;

constexpr int16_t kPrintLayoutTemplate = 318;
constexpr int16_t kPrintLayoutPage = 1507;
constexpr int16_t kPrintLayoutInfo = 1508;
constexpr int16_t kPrintLayoutCaptionBox = 1511;
constexpr int16_t kPrintLayoutCaptionText = 1512;
constexpr int16_t kPrintLayoutDateBox = 1513;
constexpr int16_t kPrintLayoutDateText = 1514;
constexpr int16_t kPrintLayoutFrameBox = 1515;
constexpr int16_t kPrintLayoutArrange = 1516;

// The page on the preview, in dialog client pixels.
constexpr ShortRect kPrintLayoutPageRect(24, 24, 296, 472);

struct PrintLayoutArrangement {
    bool arranged = false; // false until the first default arrangement
    ShortRect image;
    ShortRect caption;
    ShortRect date;
    int32_t captionOn = 1;
    int32_t dateOn = 1;
    int32_t framed = 0;
    std::string captionText;
    std::string dateText;
};

// The picture at 32 preview pixels an inch, reduced in eighths (down to one
// eighth) until it fits the page, centred; the caption 40 pixels above it,
// the date below it.
void DefaultPrintLayout(const ImageDescriptorRecord& image, PrintLayoutArrangement* layout);

// Runs dialog 318 for the picture: 1 OK, 2 Cancel, or a negative status.
int RunPrintLayoutDialog(ImageDescriptorRecord* image);
// The arrangement kept (and, while the dialog runs, the one being edited).
const PrintLayoutArrangement& GetPrintLayoutArrangement();

namespace vl::output {
// For tests: forgets the kept arrangement.
void ForgetPrintLayout();
} // namespace vl::output
