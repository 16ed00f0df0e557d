// The text objects of an image: up to eight text boxes kept beside its
// pixels in one moveable block, drawn over the image in every window that
// shows it, selected one at a time (eight handles round the selected one),
// changed through undo versions, and turned into pixels only when asked.
//
//   TextStyle style;                           // what the edit box typed
//   style.SetText("Hello");
//   style.SetRect(ShortRect(10, 10, 120, 40));
//   textlayer::StoreEditedText(window, &style);  // a new, selected object
//   textlayer::SetTextBold(window, 1, 1);        // restyles the selected one
//
// The block (8836 bytes) is the same in memory, in undo versions and in
// journal files: a 16-bit count, a 16-bit selected index (-1 for none) and
// eight TextStyle records. Entries at and above the count keep old bytes.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/Geometry.h"
#include "tools/TextStyle.h"

struct ImageDescriptorRecord;
struct ImageWindowRecord;
class DynString;

constexpr int kTextObjectMax = 8;

struct TextObjectLayer {
    Le16 count;
    Le16 selected;
    TextStyle entries[kTextObjectMax];

    int Count() const;    // 0 to 8 whatever the bytes say
    int Selected() const; // -1 or an index below Count()
};
static_assert(sizeof(TextObjectLayer) == 8836);
static_assert(offsetof(TextObjectLayer, entries) == 4);

// Status reported when no room is left for another text object.
constexpr int16_t kStatusNoRoomForText = -7068;

namespace textlayer {

// ---- On an image -----------------------------------------------------------------

int HasTextObjects(const ImageDescriptorRecord* image);
int HasSelectedTextObject(const ImageDescriptorRecord* image);
int CanAddTextObject(const ImageDescriptorRecord* image);
// Renders every object into the pixels; the objects stay. 0 without
// objects; the undo failure, else the last object's status. Under an undo
// version a render that fails for any object goes back to the picture as
// it was (no version is left) and answers the first failure.
int16_t RenderTextObjectsIntoImage(ImageDescriptorRecord* image, uint16_t planes, int undo);
// Renders the selected object into the given image's pixels and removes it;
// an object the renderer refused stays and its status is answered: under an
// undo version the picture goes back as it was (the object selected, no
// version left), without one the object stays deselected.
int16_t FlattenSelectedTextObject(ImageDescriptorRecord* image, int undo);
void DeleteAllTextObjects(ImageDescriptorRecord* image);
void CopyTextObjects(const ImageDescriptorRecord* source, ImageDescriptorRecord* target);
// The image was resized from `oldWidth` to its width: every box scales
// with it. An old width of 0 gives no scale and changes nothing.
void ScaleTextObjects(ImageDescriptorRecord* image, uint16_t oldWidth);
// One template record per object, last object first; 0 at the first failed
// write or without a layer.
int WriteTextRecords(HFILE file, const ImageDescriptorRecord* image);
// Lets the undo store ask which area a text-only step changed.
void InstallTextLayerUndoHook();

// ---- On an image window ------------------------------------------------------------

// For command 5045 (clear) only: undo, then the selected object goes.
int16_t DeleteSelectedTextObject(ImageWindowRecord* window, int16_t command);
// `area` is in scrolled window coordinates (the zoomed image's).
void DrawTextObjects(ImageWindowRecord* window, const ShortRect* area, int flagA, int flagB, int handles);
// New text becomes a new, selected object; text for the selected object
// replaces it; empty text deletes the selected object.
void StoreEditedText(ImageWindowRecord* window, const TextStyle* style);
void UpdateSelectedText(ImageWindowRecord* window, const TextStyle* style);
int AddTextRecords(const TextStyleFileRecord* records, ImageWindowRecord* window, int count);
void SelectTextObject(ImageWindowRecord* window, TextObjectLayer* layer, int index);
void DeselectTextObject(ImageWindowRecord* window);
void DeselectInBlock(ImageWindowRecord* window, TextObjectLayer* layer);
void DeleteSelectedInBlock(ImageWindowRecord* window, TextObjectLayer* layer);
void RedrawSelectedTextObject(ImageWindowRecord* window, TextObjectLayer* layer);
void HideSelectionHandles(ImageWindowRecord* window, TextObjectLayer* layer);
void DrawSelectionHandles(ImageWindowRecord* window, TextObjectLayer* layer, int index);
// The in-place edit is over however it ended: the next drawing of the
// selected object shows its handles again.
void EndHandleSuppression();

// ---- The style of the selected object, or the default style ----------------------

TextStyle& DefaultTextStyle();

void SetTextBold(ImageWindowRecord* window, int value, int redraw);
int GetTextBold(ImageWindowRecord* window);
void SetTextItalic(ImageWindowRecord* window, int value, int redraw);
int GetTextItalic(ImageWindowRecord* window);
void SetTextUnderline(ImageWindowRecord* window, int value, int redraw);
int GetTextUnderline(ImageWindowRecord* window);
void SetTextAlignment(ImageWindowRecord* window, int value, int redraw);
int GetTextAlignment(ImageWindowRecord* window);
int SetTextFont(ImageWindowRecord* window, const DynString& face, int16_t points, int redraw);
int GetTextFont(ImageWindowRecord* window, DynString* face, int16_t* points);
int ChooseTextFont(ImageWindowRecord* window, int redraw);
void SetTextColorFromCurrent(ImageWindowRecord* window, int redraw);
void GetTextColor(ImageWindowRecord* window, uint32_t* color);
void SetOutlineColorFromBackground(ImageWindowRecord* window, int redraw);
void SetShadowColorFromBackground(ImageWindowRecord* window, int redraw);

// ---- Block access -------------------------------------------------------------------

// The image's layer, locked until the guard goes; with `make`, a new empty
// block is made when the image has none (null when memory fails).
class LockedLayer {
public:
    LockedLayer(ImageDescriptorRecord* image, bool make);
    ~LockedLayer();
    LockedLayer(const LockedLayer&) = delete;
    LockedLayer& operator=(const LockedLayer&) = delete;
    TextObjectLayer* get() const { return layer_; }
    TextObjectLayer* operator->() const { return layer_; }
    explicit operator bool() const { return layer_ != nullptr; }

private:
    ImageDescriptorRecord* image_;
    TextObjectLayer* layer_ = nullptr;
};

// Frees the image's block: no handle, size word 0.
void FreeTextLayer(ImageDescriptorRecord* image);

// ---- Seams to the template windows -------------------------------------------------

// Template windows keep their own undo of text-layer changes. Until the
// photo-page windows install theirs, no window is a template window.
struct TextLayerTemplateCalls {
    int (*isTemplateWindow)(const ImageWindowRecord* window);
    // The template's text-layer undo record, made before a change.
    void (*saveTextLayerUndo)(ImageWindowRecord* window);
};
void SetTextLayerTemplateCalls(const TextLayerTemplateCalls* calls); // null: the defaults
// 1 when the window shows a photo page's image.
int IsTextTemplateWindow(const ImageWindowRecord* window);
// The template's text-layer undo record (template windows only).
void SaveTemplateTextUndo(ImageWindowRecord* window);

// Installs the text layer and the edit box behind the model's text-object
// calls, the image windows' drawing and the views' commit; the undo hook.
void InstallTextLayer();

} // namespace textlayer
