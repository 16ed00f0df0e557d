/*
 * Holds the one settings record and owns the example picture through a plain pointer.
 */
#include "model/ApplicationFolderSettings.h"

#include "model/MediaFile.h"

namespace {
ApplicationFolderSettings g_folders;
MediaFile* g_exampleImage = nullptr;
} // namespace

ApplicationFolderSettings& GetApplicationFolderSettings() { return g_folders; }

MediaFile* GetExampleImage() { return g_exampleImage; }

void SetExampleImage(MediaFile* entry)
{
    // Otherwise setting the current picture again would keep a deleted pointer.
    if (entry == g_exampleImage)
        return;
    delete g_exampleImage;
    g_exampleImage = entry;
}

void ReleaseExampleImage() { SetExampleImage(nullptr); }
