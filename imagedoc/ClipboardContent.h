// What the application holds on the clipboard: one content object at a
// time, released and deleted when another takes its place or at exit.
#pragma once

class ClipboardContent {
public:
    ClipboardContent() = default;
    virtual ~ClipboardContent() = default;
    ClipboardContent(const ClipboardContent&) = delete;
    ClipboardContent& operator=(const ClipboardContent&) = delete;

    // Gives up the content: empties the system clipboard when the main
    // window exists.
    virtual void Release();
};

// Opens the clipboard on the main window when that window exists, empties it
// and closes it.
void EmptyAppClipboard();
