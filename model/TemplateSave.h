// Saving a photo page or a template under a path: the page's content
// writes the whole file itself (flag 1 a template, 0 a photo page). The
// Save As of an image reaches it for the types 22 and 23 with the content
// that owns the image. Until the photo-page documents install their
// writer, nothing is written and the save is refused.
#pragma once

#include <cstdint>

using TemplateFileWriter = int16_t (*)(void* content, const char* path, int templateFlag);
void SetTemplateFileWriter(TemplateFileWriter writer);

// 0 when the file was written; -12345 when it was not (told already).
int16_t SaveTemplateDocument(void* content, const char* path, int templateFlag);
