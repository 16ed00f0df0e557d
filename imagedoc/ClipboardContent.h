// What the application holds on the clipboard: one content object at a
// time, released and deleted when another takes its place or at exit.
// Every kind of document has its own: images (the engine clipboard image),
// template items, slides and catalog entries.
#pragma once

#include <cstdint>

enum ClipboardContentKind : int32_t {
    kClipboardImage = 0,
    kClipboardTemplateItems = 1,
    kClipboardSlides = 2,
    kClipboardCatalogEntries = 3,
};

class ClipboardContent {
public:
    explicit ClipboardContent(int32_t kind = kClipboardImage) : kind_(kind) {}
    virtual ~ClipboardContent() = default;
    ClipboardContent(const ClipboardContent&) = delete;
    ClipboardContent& operator=(const ClipboardContent&) = delete;

    // Hands the content to the application, which releases and deletes the
    // content it held (or empties the system clipboard when it held none)
    // and keeps this one.
    virtual void MakeCurrent();
    // Gives up the content: empties the system clipboard when the main
    // window exists.
    virtual void Release();
    virtual int32_t GetKind() const { return kind_; }

private:
    int32_t kind_;
};

// What an image document's Cut and Copy make current: the engine clipboard's
// image, which releasing frees after the system clipboard is emptied.
class ImageClipboardContent : public ClipboardContent {
public:
    ImageClipboardContent() : ClipboardContent(kClipboardImage) {}
    void Release() override;
};

// Opens the clipboard on the main window when that window exists, empties it
// and closes it.
void EmptyAppClipboard();
