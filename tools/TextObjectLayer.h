// The text objects (text boxes) an image carries over its pixels, as far as
// the image windows draw and ask about them.
#pragma once

struct ImageWindowRecord;
struct ShortRect;

// Draws the text objects of the window's image that meet `area` (zoomed
// coordinates of the window). The flags are those of the redraw: (0, 0, 1)
// after an image area was drawn. No image carries text objects yet, so
// nothing is drawn.
void DrawTextObjects(ImageWindowRecord* window, const ShortRect* area, int first, int second, int third);

// 1 while a text box is open for editing over the window; none is ever
// opened yet.
int IsTextEditOpen(const ImageWindowRecord* window);

// Closes the text box open over the window and commits its text; nothing
// when none is open.
void CommitTextEdit(ImageWindowRecord* window);
