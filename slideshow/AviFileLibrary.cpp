#include "slideshow/AviFileLibrary.h"

namespace {

// The movie files are read by the program's own RIFF reader, so loading the
// library is only its start: from here on movie documents may open.
bool g_loaded = false;

} // namespace

void LoadAviFileLibrary() { g_loaded = true; }

void UnloadAviFileLibrary() { g_loaded = false; }

bool IsAviFileLibraryLoaded() { return g_loaded; }
