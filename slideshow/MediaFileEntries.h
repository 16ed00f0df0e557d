// The entries of movie and sound files (kinds 12 and 13), as the file
// layer's entry factory and the catalogs make them. Playing movies and
// sounds is not part of the program yet, so these entries identify no file
// and supply no thumbnail.
#pragma once

#include "model/MediaFile.h"

class MovieFileEntry : public MediaFile {
public:
    MovieFileEntry();
    explicit MovieFileEntry(const char* path);
    // 0: no movie format is read yet.
    int IdentifyFile() override;
};

class SoundFileEntry : public MediaFile {
public:
    SoundFileEntry();
    explicit SoundFileEntry(const char* path);
    // 0: no sound format is read yet.
    int IdentifyFile() override;
};
