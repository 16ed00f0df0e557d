// Resources of the file operations on contact-sheet entries (rename, move,
// copy, delete, new thumbnails), which ThumbnailListBase carries out.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

// The rename dialog: the new name and the current one.
constexpr int16_t kRenameTemplate = 605;
constexpr int16_t kRenameNameEdit = 291;
constexpr int16_t kRenameCurrentName = 292;

constexpr UINT kStringDestinationExists = 16;  // "%s" exists: replace it?
constexpr UINT kStringMoveFailed = 1534;       // "%s": stop moving?
constexpr UINT kStringCopyFailed = 1535;       // "%s": stop copying?
constexpr UINT kStringRenameFailed = 9004;
constexpr UINT kStringDeleteFiles = 9005;      // "%d" files
constexpr UINT kStringDeleteOneFile = 9006;    // "%s"
constexpr UINT kStringRenameBadName = 9007;
constexpr UINT kStringFilesNotDeleted = 9008;  // the paths, one a line
