// Folders and files the application remembers for the run of the program:
// the palette folder, and the example picture of the operations that work
// from one (with the folder it was chosen in).
#pragma once

class MediaFile;

// Buffers of 260 characters, empty at start.
struct ApplicationFolderSettings {
    char paletteFolder[260] = {};
    char exampleFolder[260] = {};
};
ApplicationFolderSettings& GetApplicationFolderSettings();

// The example picture: none until one is chosen. Setting one releases the
// previous; the application releases the last at shut-down.
MediaFile* GetExampleImage();
void SetExampleImage(MediaFile* entry);
void ReleaseExampleImage();
