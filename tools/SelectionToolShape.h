// The one routine through which a selection tool changes an image's
// selection: the shape in the shared selection point list is made a region
// and combined with the selection mask of the image's base plane, the
// selection rectangle follows, and the outline is reset for redrawing.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;

// How a new region meets the selection already there.
constexpr int kSelectionModeNew = 1;       // the mask is cleared first
constexpr int kSelectionModeAdd = 2;       // the larger of mask and region
constexpr int kSelectionModeSubtract = 4;  // the region is taken away
constexpr int kSelectionModeIntersect = 20; // only what both hold stays

// `kind` is the selection tool type (ToolTypeOptions.h). The magic wand
// (13) takes the points as seeds: every colour within tolerance of a seed
// is accepted and the region grows from the last seed (intersect on an
// image without a selection acts as new; with the select-similar option a
// new region then takes every pixel of its colours). Every other kind takes
// the points as a closed polygon: everything the outline encloses is
// selected, the outline's own pixels included, and a loop drawn inside the
// outline leaves no hole; the kind's options smooth and feather the edge.
// A new rectangle without feather is marked rectangular. Points outside
// the image are allowed; the polygon is cut at the image's edge. The
// trimmed shape (4, or any kind with a non-zero `trim`) is then cut back by
// the colours on its edge (SelectByOutlineColors 5088). The base plane must
// be current. 0; -7001 when memory runs out (the mask may then be partly
// combined; the caller rolls its undo version back); -6015 for an unknown
// mode.
int16_t ApplySelectionToolShape(ImageDescriptorRecord* image, uint16_t channelCode, int mode, int kind, int trim);
