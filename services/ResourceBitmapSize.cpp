/*
 * Finds a bitmap resource by id and parses it for its dimensions; on failure *size keeps its old
 * value.
 */
#include "services/ResourceBitmapSize.h"

#include "services/DibResources.h"

bool ResourceBitmapSize(UINT id, SIZE* size)
{
    const void* data = nullptr;
    size_t bytes = 0;
    DibLayout layout;
    if (!FindDibResource(MAKEINTRESOURCE(id), &data, &bytes) || !ParseDib(data, bytes, &layout))
        return false;
    *size = SIZE{layout.width, layout.height};
    return true;
}
