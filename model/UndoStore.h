// Undo and redo of an image. The store keeps no pixels of its own: saving
// makes a copy-on-write clone of the image's base plane in the tiled memory,
// so the state before a change keeps its tile pages and only the pages the
// change writes are copied. Each version also carries, in the attached data
// of its tiled image, the image record as it was, the image's text-object
// block and the undo data of the image's owner. Undo and redo move the base
// plane (and a floating plane with it) to the older or newer version, bring
// those three back and tell the caller which rectangle to redraw.
//
//   version chain      B0  <-  B1  <-  B2        (clone source <- clone)
//   after a save                        ^ current
//   after an undo               ^ current        (B2 is the redo step)
//   a save after undo           B1  <-  B3       (B2 is gone)
//
// Everything runs on the user-interface thread.
#pragma once

#include <cstdint>

#include "imaging/image/ImagePlaneDescriptor.h"
#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

struct ImageDescriptorRecord;

// Switch directions: undo moves to the older version, any other mode to the
// newer one.
constexpr int16_t kUndoToOlder = 5040;
constexpr int16_t kRedoToNewer = 5041;

// Plane sides that a size or depth change may give the base plane: below
// 32767 at 1 bit per pixel, below 12288 at other depths.
constexpr int kUndoBilevelSideLimit = 32767;
constexpr int kUndoSideLimit = 12288;

// Told which area changed when a switch finds no pixel difference: the
// text-object block of the version left and of the version entered (either
// may be null) and the rectangle to set; an empty rectangle means the whole
// image.
using UndoChangeCallback = void (*)(const BYTE* leftBlock, const BYTE* enteredBlock, ShortRect* area);

// Saves before a change inside the current plane's selection rectangle (the
// region form) or of the whole base plane. `planeCode` is the plane mask of
// the planes about to change (135 RGB with the mask, 129 one channel with
// the mask, 128 the mask alone); the command id is not used. Answers 0 when
// a version was taken; a positive value when the user chose to go on without
// undo room (every older version is then discarded and none is taken); a
// negative status after it was reported.
int16_t SaveUndoRegion(ImageDescriptorRecord* image, int16_t commandId, uint8_t planeCode, int warn);
int16_t SaveUndoWholeImage(ImageDescriptorRecord* image, int16_t commandId, uint8_t planeCode, int warn);
// A version of the whole current state without a reservation (before
// text-object edits, which change no pixels).
int16_t SaveUndoSnapshot(ImageDescriptorRecord* image);
// Before a change of the base plane's size or depth: the caller fills the
// new plane's depth, width and height. On success the new plane holds the new
// tiled image (the newer version of the base plane's current image) and its
// bytes per row. -1 after -7030 when a side is too large; the reservation's
// non-zero result; -1 when no version could be taken.
int16_t SaveUndoForNewSize(ImageDescriptorRecord* image, ImagePlaneDescriptor* newPlane);
// For a caller that saved with the base plane's own size and only then
// knows the size of the change: the version just taken (the base plane's
// current image, which has an older version and no newer one) gives way to
// a new, wholly selected image of the new plane's depth, width and height,
// the newer version of the same older one; the members of its purge group
// (a floating plane's version) move to the new image. The new plane receives
// the handle and its bytes per row. 1, without a report and with nothing
// changed, when the current image is no such version (no older one, a newer
// one, or pixels of its own that would be lost); -1 after -7030 when a side
// is too large; -1 after a report when no image could be made, the version
// then kept as it was.
int16_t ReplaceNewestVersion(ImageDescriptorRecord* image, ImagePlaneDescriptor* newPlane);
// Stores the current state in the base plane's current image and gives the
// target (the base plane itself, or a new plane of another size or depth) a
// newer version of it. 0, or -1 after a report.
int16_t TakeUndoVersion(ImageDescriptorRecord* image, ImagePlaneDescriptor* target);

// Makes the versions saved since `older` one undo step: a command of
// several steps, each of which saved its own version, is taken back and
// brought again as a whole. The versions between `older` and the current
// one are dropped, and `older` becomes the current one's step back. False,
// with nothing changed, when the current version does not descend from
// `older` or a floating plane's versions go with the image's.
bool JoinVersionsSince(ImageDescriptorRecord* image, int16_t older);

// Moves to the older version (5040) or the newer one (any other mode). The
// rectangle receives the area to redraw, in image pixels. -1, without a
// report, when there is no version in that direction.
int16_t SwitchUndoVersion(ImageDescriptorRecord* image, ShortRect* area, int16_t mode);
// Goes back to the version saved before a command that failed or was
// cancelled part way, and drops the half-done version it leaves: that is
// no redo step, since Redo would bring back a change the user cancelled or
// that never completed. The result and the rectangle (when asked for) as
// SwitchUndoVersion's.
int16_t RollBackToSavedVersion(ImageDescriptorRecord* image, ShortRect* area = nullptr);
// Whether the base plane's current version holds what `older`, one of its
// older versions, holds: the same pixels in every plane of the base plane,
// compared where the two do not share tiles. False when a tile cannot be
// read, when `older` is no older version of the current one or the current
// version has a newer one.
bool SamePixelsAsOlderVersion(const ImageDescriptorRecord* image, int16_t older);
bool CanUndo(const ImageDescriptorRecord* image);
bool CanRedo(const ImageDescriptorRecord* image);

// The version the edit dialog previews from: a save or switch never makes it
// or the version just before it purgeable, so that cancelling the edit
// still finds the step back. 0 names none.
void SetPinnedUndoImage(int16_t id);
int16_t GetPinnedUndoImage();
void SetUndoChangeCallback(UndoChangeCallback callback);

// What the store asks of the owner an image's documentData points at (the
// image document's data): the undo data it holds, which a version keeps
// beside the image, and the notices about that data. The image documents
// install these when they make their first owner; until then no image has
// an owner the store would ask.
struct UndoOwnerCalls {
    // Whether the pointer is a live owner (the store reads pointers back
    // from versions, which may outlive their owner).
    bool (*isLive)(const void* owner) = nullptr;
    const BYTE* (*getUndoData)(const void* owner, uint16_t* length) = nullptr;
    void (*setUndoData)(void* owner, BYTE* data, uint16_t length) = nullptr;
    // The data held when an undo starts, the data held after a redo, and the
    // data stored in a version the tiled memory drops.
    void (*onBeforeUndo)(void* owner, const BYTE* data, uint16_t length) = nullptr;
    void (*onAfterRedo)(void* owner, const BYTE* data, uint16_t length) = nullptr;
    void (*onVersionPurged)(void* owner, const BYTE* data, uint16_t length) = nullptr;
};
// Installs the owner's calls (copied); null takes them away.
void SetUndoOwnerCalls(const UndoOwnerCalls* calls);

// The tiled memory's release hook: a version with stored state is dropped.
// Hands the owner's undo data stored in it to the owner (when the owner still
// exists) and leaves the current tiled image as it was.
void NotifyVersionPurged(int16_t version);

// Where undo clones come from: the tiled memory's clone, or a test's stand-in
// that fails (null restores the tiled memory's).
using UndoCloneFunction = int16_t (*)(int16_t handle);
void SetUndoCloneFunction(UndoCloneFunction clone);
