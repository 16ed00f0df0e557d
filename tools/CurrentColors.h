// The two current colours and what goes with them: the shared record of the
// colour under edit, the road by which a picked colour becomes the current
// foreground or background colour, the current-colour swatch, the image
// palette copy that indexed images snap to, and the listeners told when the
// picker or the eyedropper changed the colours. The colours themselves live
// in the preferences block and are only read and written through it.
//
//   struct Panel {
//       struct Link : ColorChangeLink {
//           Panel* owner;
//           void OnColorsChanged(int32_t) override { owner->Repaint(); }
//       } link;
//   };
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/CursorPtrList.h"
#include "services/Geometry.h"
#include "services/ObserverLink.h"

struct ImagePalette;

// The colour under edit, shared by the floating colour palette and the
// picker. It keeps no invariant: each writer says which fields it renews.
struct PickerColorRecord {
    int16_t hue = 0;        // 0..360
    int16_t saturation = 0; // 0..100
    int16_t brightness = 0; // 0..100
    uint8_t red = 0, green = 0, blue = 0;
    uint8_t cyan = 0, magenta = 0, yellow = 0, black = 0;
};
PickerColorRecord& PickerColorState();

// How the current colours are shown: set by the floating colour palette as
// it follows the active window; RGB at start.
constexpr int16_t kColorPaletteGrey = 1;
constexpr int16_t kColorPaletteIndexed = 2;
constexpr int16_t kColorPaletteRgb = 3;
int16_t GetColorPaletteMode();
void SetColorPaletteMode(int16_t mode);

// The palette of the active indexed image, as the floating colour palette
// last copied it (count 0..256).
void SetImagePaletteCopy(const ImagePalette& palette);
int16_t GetImagePaletteCopyCount();
// The entry nearest to the colour (red, green, blue first): squared
// distance, the first of equal entries wins, an exact match ends the
// search. 0 when the copy is empty.
int16_t FindNearestColor(const uint8_t* colour);
// Replaces red, green and blue by the nearest entry's; nothing while the
// floating colour palette does not exist.
void SnapToImagePalette(uint8_t* colour);

// ---- The current-colour swatch ----------------------------------------------

constexpr int kColorSwatchSlots = 4;
// Takes the first free slot (nothing when all four are used) and makes the
// rectangle a square of side 48 when wider than 48, else of side 18; the
// adjusted rectangle goes back to the caller.
void RegisterColorSwatchWindow(HWND window, ShortRect* rect);
// Empties the table (start-up).
void ResetColorSwatchWindows();
// Draws the swatch into every registered window, in slot order.
void RedrawColorSwatches();
// The background square (framed in black) overlapped at its lower-right
// quarter by the framed foreground square: squares of 32 pixels when the
// rectangle is wider than 18, else 12, together 1.5 squares across, from
// the rectangle's top-left corner. The foreground colour is the caller's;
// the background comes from the current colours and the palette mode.
void DrawCurrentColorsSwatch(HWND window, const ShortRect& rect, const uint8_t* foreground);

// ---- Listeners ----------------------------------------------------------------

// A listener of colour changes: it is in the list from its construction to
// its destruction, in registration order.
class ColorChangeLink : public ObserverLink {
public:
    ColorChangeLink();
    ~ColorChangeLink() override;
    virtual void OnColorsChanged(int32_t argument);
    virtual CursorPtrList* GetColorListenerList();
    void Notify(int32_t code) override { OnColorsChanged(code); }
};
CursorPtrList* GetColorListenerList();
// OnColorsChanged on every link in registration order. A listener must not
// start another notification from inside.
void NotifyColorListeners(int32_t argument);

// ---- Picks --------------------------------------------------------------------

// After the picker or the eyedropper changed a current colour: a 32-bit
// active image takes its RGB colours from the CMYK ones, the floating
// colour palette's swatch is redrawn, the picker colour follows the
// foreground and the listeners are told.
void CurrentColorsChanged();
// Loads the picker colour from the foreground (the foreground index as a
// grey in grey mode) with its HSB and CMYK forms, and stores that CMYK as
// the foreground CMYK.
void SyncPickerColorFromForeground();
// Grey pictures and single-channel views paint with the grey level kept
// beside each current colour: a colour the user chooses brings its level
// along (its grey, as a conversion to grey would make it).
void SetCurrentGreyFromColor(int32_t isForeground);
// The other way round: a grey level picked for a grey picture sets the
// level and makes the colour that grey, so what shows the colour shows it.
void SetCurrentGreyLevel(uint8_t level, int32_t isForeground);
// A current colour set from its RGB form alone brings its CMYK form along:
// on a CMYK picture every colour change gives both current colours their
// CMYK forms' RGB, and a form left behind would bring an older colour back.
void SetCurrentCmykFromColor(int32_t isForeground);
// The picker's answer when it closes. Not accepted: nothing. Accepted: the
// picker colour takes the RGB and CMYK values, the caller's variables too;
// with apply the foreground or background (as the pick was asked) takes
// them and CurrentColorsChanged runs; last the caller's callback.
void ColorPickerCompleted(const uint8_t* rgb, const uint8_t* cmyk, int32_t accepted, int32_t apply);

// ---- Calls of the text tools ------------------------------------------------

// The selected text box (or the default text colours) takes the current
// colours; installed by the text tools, nothing until then.
struct CurrentColorTextCalls {
    void (*setTextColorFromCurrent)(int32_t redraw) = nullptr;
    void (*setTextSecondColorFromCurrent)(int32_t redraw) = nullptr;
    void (*setTextThirdColorFromCurrent)(int32_t redraw) = nullptr;
};
void SetCurrentColorTextCalls(const CurrentColorTextCalls& calls);
void ApplyCurrentColorsToText();

// Back to the start state: listeners stay, everything else is reset
// (tests).
void ResetCurrentColorStateForTests();
