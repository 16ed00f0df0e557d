// What the view mouse dispatch calls outside the tools it knows: the image
// view's drawing, scrolling and zooming (which live with the image
// documents above the tools), and the mouse handlers of the tools built on
// their own (paint engine outline, selection tools, shape trackers, image
// mouse modes, text objects, fill tools, colour readout), plus placing a
// floating layer. Each slot has a small working body (DefaultViewDispatchCalls):
// a handler takes the event and shows the palette cursor, the view services
// leave the window alone. The program installs the real ones at engine
// start; tests install their own.
#pragma once

#include <cstdint>

#include "services/Geometry.h"

struct ImageDescriptorRecord;
struct ImageWindowRecord;

struct ViewDispatchCalls {
    // Draws an area (window coordinates) of the image at once. Null (the
    // working body) leaves the area to be invalidated instead.
    int (*imageDisplayRenderer)(ImageWindowRecord* window, ShortRect* area);
    // Scrolls the view by display pixels and repaints.
    int (*scrollImageWindow)(ImageWindowRecord* window, int16_t dx, int16_t dy);
    // Zooms in (0x201) or out (0x204) around a window point.
    int (*zoomAtPoint)(ImageWindowRecord* window, int message, int x, int y);
    // True when screen units : image units is outside the zoom range.
    int (*isZoomOutOfRange)(const ImageWindowRecord* window, int screenUnits, int imageUnits);

    // Selection and text tools (codes 1 to 4, 13 to 15); 0 refuses a press.
    int16_t (*trackSelectionToolMouse)(ImageWindowRecord* window, uint16_t message, uint16_t keys, int16_t x,
                                       int16_t y);
    // Shape trackers (codes 80 to 86).
    void (*dispatchToolMouseMessage)(ImageWindowRecord* window, int16_t code, int16_t cursor, uint16_t message,
                                     uint16_t keys, int16_t x, int16_t y);
    // Crop frame, free resize and rotate, straighten (by the image mouse mode).
    int16_t (*trackImageMouse)(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y);
    // Text objects (codes 48, 53, 54).
    int16_t (*textLayerWndProc)(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y);
    // Fill tools (codes 5 and 17).
    int16_t (*runFillToolMouse)(ImageWindowRecord* window, uint16_t message, int16_t imageX, int16_t imageY,
                                int16_t x, int16_t y, int16_t code);
    // The colour readout window follows the pointer.
    void (*updateColorReadout)(ImageWindowRecord* window, ShortPoint imagePoint);
    // The paint engine's brush outline.
    int (*isBrushOutlineEnabled)();
    void (*hideBrushOutline)();
    // Puts the floating layer down on the image.
    int16_t (*placeFloatImage)(ImageDescriptorRecord* image, int32_t argument);
};

// Installs a table; null goes back to the working bodies. The table is kept
// by address: it must outlive its use.
void SetViewDispatchCalls(const ViewDispatchCalls* calls);
const ViewDispatchCalls& GetViewDispatchCalls();
const ViewDispatchCalls& DefaultViewDispatchCalls();
