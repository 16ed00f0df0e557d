// The PostScript text table: the 105 NUL-terminated texts of the resource
// library's "PS_STR" resource (type "PS_STR"), numbered 0 to 104, from which
// the EPS and DCS writer and PostScript print output make every line they
// send. The texts are format strings; each one's arguments are fixed by the
// code that writes it. The table is loaded once and stays until freed.
#pragma once

#include <cstdint>

constexpr int kPostScriptStringCount = 105;

// Loads and indexes the table from the engine's resource library; 1 when
// the table is there (also when it already was), 0 when the resource is
// missing, holds fewer than 105 texts or memory runs out.
int LoadPostScriptStrings();
// Copies text n with its NUL into `buffer`, which holds at least
// GetPostScriptStringLength(n) bytes; the text's length without the NUL, or
// -1 when the table is not loaded or n is out of range (the buffer is then
// left empty when it is given).
int CopyPostScriptString(int n, char* buffer);
// The length of text n including its NUL; 0 when there is no such text.
int GetPostScriptStringLength(int n);
// Text n in the loaded table; null when there is none.
const char* GetPostScriptString(int n);
// Frees the texts and their index; 1.
int FreePostScriptStrings();
