// A recording stand-in for what the image document's edit commands hand the
// editing tools (EditToolCalls.h): each call is written down in order, and
// the text-object questions give the answers the test scripts. Installed
// for the scope of one object.
#pragma once

#include <string>
#include <vector>

#include "imaging/image/ImageWindows.h"
#include "tools/EditToolCalls.h"

namespace imagedoc_test {

struct EditToolLog {
    // "dispatch 5077", "cancel-crop", "paint 8450", "delete-selected 5057",
    // "render-selected 1", "render-all 7 1", "delete-all", in call order.
    std::vector<std::string> calls;
    std::vector<ImageWindowRecord*> windows; // the window of each call that has one
    // Scripted answers.
    bool textObjects = false;
    bool textSelected = false;
    int16_t renderStatus = 0; // what rendering every object answers
};

class ScopedEditToolRecorder {
public:
    ScopedEditToolRecorder()
    {
        Log() = EditToolLog{};
        SetEditToolCalls(&kCalls);
    }
    ~ScopedEditToolRecorder() { SetEditToolCalls(nullptr); }
    ScopedEditToolRecorder(const ScopedEditToolRecorder&) = delete;
    ScopedEditToolRecorder& operator=(const ScopedEditToolRecorder&) = delete;

    EditToolLog& log() { return Log(); }

private:
    static EditToolLog& Log()
    {
        static EditToolLog log;
        return log;
    }
    static void Note(const std::string& call, ImageWindowRecord* window = nullptr)
    {
        Log().calls.push_back(call);
        if (window != nullptr)
            Log().windows.push_back(window);
    }
    static int16_t Dispatch(ImageWindowRecord* window, int16_t code)
    {
        Note("dispatch " + std::to_string(code), window);
        return 0;
    }
    static void CancelCrop(ImageWindowRecord* window) { Note("cancel-crop", window); }
    static int16_t Paint(ImageWindowRecord* window, uint16_t message, uint16_t, int16_t, int16_t)
    {
        Note("paint " + std::to_string(message), window);
        return 0;
    }
    static bool HasObjects(const ImageDescriptorRecord* image) { return image != nullptr && Log().textObjects; }
    static bool HasSelected(const ImageDescriptorRecord* image) { return image != nullptr && Log().textSelected; }
    static void DeleteSelected(ImageDescriptorRecord*, int16_t code)
    {
        Note("delete-selected " + std::to_string(code));
    }
    static int16_t RenderSelected(ImageDescriptorRecord*, int undo)
    {
        Note("render-selected " + std::to_string(undo));
        return 0;
    }
    static int16_t RenderAll(ImageDescriptorRecord*, uint8_t planeMask, int undo)
    {
        Note("render-all " + std::to_string(planeMask) + " " + std::to_string(undo));
        return Log().renderStatus;
    }
    static void DeleteAll(ImageDescriptorRecord*) { Note("delete-all"); }

    static constexpr EditToolCalls kCalls{Dispatch,       CancelCrop, Paint,     HasObjects, HasSelected,
                                          DeleteSelected, RenderSelected, RenderAll, DeleteAll};
};

} // namespace imagedoc_test
