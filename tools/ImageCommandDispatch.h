// The editing tools' dispatcher of internal engine commands on an image
// window, and the two-way region operation of the cleanup commands.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;
struct ImageWindowRecord;
struct ShortRect;

// Runs the engine code on the window through the dispatcher installed in
// the edit tool table (EditToolCalls.h): by default
// RunEngineImageCommand. Answers the command's status (0 when nothing ran).
int16_t DispatchImageCommand(ImageWindowRecord* window, int16_t code);

// The dispatcher's working body: 5162 and 5163 go on to the image command
// executor; 5161, 5164 to 5166, 5168, 5169 and 5191 are the image size
// commands; 5167 has no action; 5077 (feather), 5090 (border), 5143 (blur)
// and 5144 (unsharp masking) open their amount dialogs, which run the
// command on OK; 5050 opens the floating selection's blend controls.
int16_t RunEngineImageCommand(ImageWindowRecord* window, int16_t code);

// The image size commands live with the image operations, which connect
// their runner here when they start; until then those codes do nothing.
using ImageSizeCommandRunner = int16_t (*)(ImageWindowRecord* window, int16_t code);
void SetImageSizeCommandRunner(ImageSizeCommandRunner runner);
ImageSizeCommandRunner GetImageSizeCommandRunner();

// A region operation between two images that this program does not have:
// it changes nothing and answers -1.
int16_t UnsupportedRegionOperation(ImageDescriptorRecord* target, ImageDescriptorRecord* source, int16_t mode,
                                   const ShortRect* targetRect, const ShortRect* sourceRect);
