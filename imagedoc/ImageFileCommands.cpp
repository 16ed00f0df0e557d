#include "imagedoc/ImageDocumentCommands.h"

const ImageDocumentCommandRow* ImageFileCommandRows(size_t* count)
{
    *count = 0;
    return nullptr;
}
