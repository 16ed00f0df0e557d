// What the application asks of an open collection (a contact-sheet or
// catalog document) when it files downloaded pictures: how recently the
// user worked in it, whether it is the collection downloads go to, and
// adding an entry and saving it under a name. Implemented by the documents
// of the contact-sheet template.
#pragma once

#include <cstdint>

class MediaFile;

class CollectionDocument {
public:
    // The count the document's view gave it when it was last activated; 0
    // while it was never activated.
    virtual int32_t GetActivationStamp() = 0;
    // Whether downloads go into this collection.
    virtual int32_t GetDownloadFlag() = 0;
    virtual void SetDownloadFlag(int32_t flag) = 0;
    // Appends an entry for the file; the collection takes the entry.
    virtual void AddEntry(MediaFile* entry) = 0;
    // Saves the collection under the path; a file that cannot be written is
    // reported to the user (string 12052).
    virtual void SaveUnderPath(const char* path) = 0;

protected:
    ~CollectionDocument() = default;
};
