// The engine's current file path: the file the engine is reading or writing
// now, which codecs and messages name. One buffer of 260 bytes for the
// whole program; a longer path is cut at 259 bytes.
#pragma once

constexpr int kCurrentFilePathSize = 260;

void SetCurrentFilePath(const char* path);
// The buffer itself; "" until a path is set.
const char* CurrentFilePath();
