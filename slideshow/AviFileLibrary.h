// The movie-file library: loaded at start-up (not when started for
// embedding or automation) and unloaded at exit.
#pragma once

void LoadAviFileLibrary();
// Closes the movie device, ends the library and frees it, when it was loaded.
void UnloadAviFileLibrary();
bool IsAviFileLibraryLoaded();
