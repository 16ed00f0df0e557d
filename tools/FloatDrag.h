// Dragging the selection or the floating layer in an image window. A press
// inside the selection starts the drag; while it runs only an inverted
// outline follows the pointer (the image, the layer and the ants are left
// alone); the release puts the image record back exactly as it was at the
// press and issues one floating-layer command at the new place: a plain
// selection is cut (left button) or copied (right button) there, a floating
// layer moved (left) or merged (right). A click without moving issues
// nothing.
#pragma once

#include <cstdint>

#include "services/Geometry.h"

struct ImageDescriptorRecord;
struct ImageWindowRecord;

// The floating-layer commands of a drag's release.
constexpr int16_t kDragCommandCut = 5042;
constexpr int16_t kDragCommandCopy = 5043;
constexpr int16_t kDragCommandMerge = 5046;
constexpr int16_t kDragCommandMove = 5061;
// The progress text of the commands other than the copy.
constexpr unsigned kDragProgressString = 28672;
// What of a layer stays over the image, in image pixels.
constexpr int kDragKeepOnImage = 16;

// One mouse message of an image window (512 move, 513 and 516 presses, 514
// and 517 releases; window coordinates): 1 when taken (a drag press, a drag
// move, a release whose command succeeded), 0 otherwise.
int16_t TrackSelectionTool(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y);

// The command runner of the image documents (the command under undo and in
// the journal), installed at engine start; without one a release's command
// fails.
using FloatImageCommandRunner = int16_t (*)(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command,
                                           ShortPoint point);
void SetFloatImageCommandRunner(FloatImageCommandRunner runner);

// Gives up a drag in progress (the record restored, the flag cleared).
void CancelSelectionDrag();
