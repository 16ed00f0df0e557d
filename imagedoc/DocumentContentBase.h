// The content of a document: every document of the program keeps its logic
// in a content object, and the framework's document class only forwards to
// it. This is the root of the contents (image, contact sheet, slide show,
// template), with the base behaviour they rely on.
#pragma once

#include <cstdint>

#include "services/DynString.h"
#include "services/FilePath.h"

class MediaFile;

class DocumentContentBase {
public:
    DocumentContentBase() = default;
    virtual ~DocumentContentBase() = default;
    DocumentContentBase(const DocumentContentBase&) = delete;
    DocumentContentBase& operator=(const DocumentContentBase&) = delete;

    // 1 when the content was made; the base makes nothing (0).
    virtual int OnNewDocument();
    virtual void ReservedA(int32_t value);
    // 1 when the content was filled for the path (which is not read here).
    virtual int OnOpenDocument(const FilePath& path);
    virtual void ReservedB();
    // 0 save, 2 cancel, any other value go on without saving.
    virtual int AskToSave();
    virtual void SetModified(int flag);
    virtual int IsModified();
    // 1 when the content may close.
    virtual int CanClose();
    virtual DynString GetName();
    virtual void SetName(const char* text);
    virtual void SetName(const DynString& name);
    virtual MediaFile* GetMediaEntry();
    virtual int ReservedC();
    virtual void SetFilePath(const FilePath& path);
    virtual int ReservedD();

    const FilePath& GetFilePath() const { return filePath_; }

    // 1 once the content holds its data.
    int32_t ContentReady = 0;
    // 1 while the content has no file of its own (a new image, a picture of
    // a template being edited).
    int32_t UntitledFlag = 0;

protected:
    FilePath filePath_;
    DynString name_;
};
