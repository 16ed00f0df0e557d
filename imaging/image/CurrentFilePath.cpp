/*
 * Keeps one process-wide path in a static buffer that each set overwrites in place, so a pointer
 * obtained earlier shows the new path.
 */
#include "imaging/image/CurrentFilePath.h"

#include <algorithm>
#include <cstring>

namespace {
char g_currentFilePath[kCurrentFilePathSize] = {};
} // namespace

void SetCurrentFilePath(const char* path)
{
    if (path == nullptr)
        path = "";
    const size_t length = std::min(std::strlen(path), static_cast<size_t>(kCurrentFilePathSize - 1));
    std::memcpy(g_currentFilePath, path, length);
    g_currentFilePath[length] = '\0';
}

const char* CurrentFilePath() { return g_currentFilePath; }
