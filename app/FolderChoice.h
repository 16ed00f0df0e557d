// Choosing a folder through the folder chooser of the file formats.
#pragma once

#include <cstdint>

class FilePath;

// Runs the chooser in the given variant (mode), started in `start` (the
// working folder when none): a new path of the chosen folder with a
// trailing '/', the caller's to delete; null when cancelled.
FilePath* BrowseForFolderPath(int16_t mode, const FilePath* start);
