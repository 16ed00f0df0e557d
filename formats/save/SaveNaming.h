// Names of saved files: the extension of a file type put on a name, a
// chosen extension put on a name, and the fixed extensions of the extra
// files an EPS or DCS save makes. Names live in buffers of 260 characters
// (kSaveNameBufferSize) and never grow beyond 259 characters: a name that
// would not fit is refused (left as it was), never cut. An extension that
// stays the same keeps the case the user gave it ("PIC.TIF" stays "PIC.TIF"
// as TIFF), so that a save never makes a second file beside the first.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kSaveNameBufferSize = 260;

// The lower-case extension of a file type ("tif" for 0, "jpg" for 11, the
// album extension for 23 ...); empty for a type that has none.
const char* GetTypeExtension(int16_t fileType);

// Puts the file type's extension on the name. An extension the program
// writes itself (BMP, EPS, GIF, JPG, PCT, PCX, the album and template
// extensions, PSD, FPX, TIF) is replaced; any other extension is kept and
// the new one follows it ("X.old" saved as GIF becomes "X.old.gif"). False
// when the name would grow beyond 259 characters: it is left as it was.
bool ApplyTypeExtension(char* name, int16_t fileType);
// Puts `extension` on the name: an existing extension equal to it (in any
// case) stays as it is, a different one is kept and the new one follows.
// False when the name would not fit.
bool ApplyFileExtension(char* name, const char* extension);

// The fixed extensions of an EPS or DCS save.
enum class FixedExtension { Eps = 0, Cyan = 1, Magenta = 2, Yellow = 3, Black = 4, Dcs = 5, Preview = 6 };
// Replaces the text after the last dot of the file name (or appends a dot
// and the extension when the name has none). The same extension in another
// case stays as it is; a new one takes the case of the one it replaces (a
// lower-case or missing extension gives a lower-case one). False when the
// name would not fit.
bool SetFixedExtension(char* name, FixedExtension kind);
