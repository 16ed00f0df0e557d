// Shared fixture of the image document tests: the resource library for the
// document's strings, a temporary folder as $TMPDIR, the tiled memory and
// image registry, an application whose message boxes, recent files and
// services the tests script and watch, and recording stand-ins for the
// neighbour calls (mode conversion, engine commands, the file layer, the
// fix-by-example page, the plug-in host).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imagedoc/ClipboardContent.h"
#include "imagedoc/FixByExampleCalls.h"
#include "imagedoc/ImageCommandExecutor.h"
#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/ImageViewCore.h"
#include "imagedoc/OvImageMFCDoc.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineScreen.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "model/DragRecord.h"
#include "model/FileFormatCalls.h"
#include "model/ImageModeConversion.h"
#include "model/ImagingAppServices.h"
#include "model/InternalDragHolder.h"
#include "model/PluginHostCalls.h"
#include "platform/framework/CmdTarget.h"
#include "platform/framework/Mdi.h"
#include "platform/framework/Module.h"
#include "platform/framework/View.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "services/DynString.h"
#include "services/EngineServices.h"

namespace imagedoc_test {

// One message box the document showed.
struct ShownBox {
    std::string text;
    UINT type = 0;
    UINT helpId = 0;
};

// The program's application as far as the documents ask it.
class TestApp : public CWinApp, public ImagingAppServices, public InternalDrag {
public:
    TestApp() : CWinApp("Velluna") {}

    int DoMessageBox(LPCSTR prompt, UINT type, UINT helpId) override
    {
        boxes.push_back(ShownBox{prompt != nullptr ? prompt : "", type, helpId});
        if (onMessageBox)
            onMessageBox();
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected message box: " << (prompt != nullptr ? prompt : "");
            return IDCANCEL;
        }
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    // Runs while a box is up, before its answer is taken.
    std::function<void()> onMessageBox;
    void AddToRecentFileList(LPCSTR path) override { recentFiles.push_back(path != nullptr ? path : ""); }
    // Holds the clipboard content made current, as the application does.
    void SetClipboardContent(ClipboardContent* content) override
    {
        if (content != clipboardContent.get())
            clipboardContent.reset(content);
    }
    ClipboardContent* GetClipboardContent() override { return clipboardContent.get(); }
    std::unique_ptr<ClipboardContent> clipboardContent;

    int NewImageDialog(ImageDescriptorRecord* image) override { return newImageDialog ? newImageDialog(image) : 0; }
    void SetActiveViewKind(int kind) override { activeViewKinds.push_back(kind); }
    int HasDefaultPrinter() override { return defaultPrinter; }
    int defaultPrinter = 0;
    void ShowStatusMessage(UINT stringId) override { statusMessages.push_back(stringId); }
    void ShowStatusString(const DynString* text) override
    {
        statusTexts.push_back(text != nullptr && text->Text() != nullptr ? text->Text() : "");
    }
    void ClearStatusText() override { ++statusClears; }
    std::vector<std::string> statusTexts;
    int statusClears = 0;
    void MatchFileType(const char* fileName, int taken) override
    {
        matched.push_back({fileName != nullptr ? fileName : "", taken});
        if (onMatch)
            onMatch(fileName != nullptr ? fileName : "", taken);
    }
    // The picture-disk lookup: a test names where a moved source now lies.
    int LocateLowResolutionImage(FilePath* path) override
    {
        if (relocatedTo.empty())
            return 0;
        *path = FilePath(relocatedTo.c_str());
        return 1;
    }
    std::string relocatedTo;
    // Opening a path as the document of its kind: recorded, then handed to
    // the test's call when it set one.
    int OpenPathAsDocument(const FilePath* path, int16_t kind) override
    {
        openedPaths.push_back({path != nullptr && path->GetPath() != nullptr ? path->GetPath() : "", kind});
        return onOpenPath ? onOpenPath(path, kind) : 0;
    }
    std::vector<std::pair<std::string, int>> openedPaths;
    std::function<int(const FilePath*, int16_t)> onOpenPath;
    // The current collection query: a test sets one, none by default.
    CollectionQuery* GetCollectionQuery() override { return collectionQuery; }
    CollectionQuery* collectionQuery = nullptr;
    // The acceptance test of a drag: the test's answer, none by default.
    int DropOnPageOrSheet(POINT screen, DragRecord* drag) override
    {
        return onFindTarget ? onFindTarget(screen, drag) : 0;
    }
    std::function<int(POINT, DragRecord*)> onFindTarget;
    int PerformDrop(DragRecord* drag) override
    {
        if (onDrop)
            onDrop(*drag);
        drops.push_back(*drag);
        return 1;
    }
    // Looks at a drop while what it carries is alive.
    std::function<void(const DragRecord&)> onDrop;
    std::vector<DragRecord> drops;
    ImageOperation* FindCommandObject(int32_t id, int* secondIdFlag) override
    {
        if (secondIdFlag != nullptr)
            *secondIdFlag = 0;
        for (const Registered& r : registered) {
            if (r.firstId == id)
                return r.object;
            if (r.secondId == id) {
                if (secondIdFlag != nullptr)
                    *secondIdFlag = 1;
                return r.object;
            }
        }
        return nullptr;
    }

    struct Registered {
        ImageOperation* object;
        int32_t firstId;
        int32_t secondId;
    };
    std::vector<ShownBox> boxes;
    std::vector<int> answers;
    std::vector<std::string> recentFiles;
    std::vector<int> activeViewKinds;
    std::vector<UINT> statusMessages;
    std::vector<std::pair<std::string, int>> matched;
    std::vector<Registered> registered;
    std::function<int(ImageDescriptorRecord*)> newImageDialog;
    std::function<void(const std::string&, int)> onMatch;
};

// A view window object of an image document, with its core.
class TestImageView : public CView, public ImageViewCoreHost {
public:
    TestImageView() = default;
    void OnDraw(CDC*) override {}
    void OnUpdate(CView*, LPARAM, CObject*) override { ++updates; }
    ImageViewCore* GetViewCore() override { return &core; }
    ImageViewCore core;
    int updates = 0; // document changes told to the view
};

// A command-update object that keeps what the handlers said.
class RecordingCmdUI : public CCmdUI {
public:
    explicit RecordingCmdUI(UINT id) { m_nID = id; }
    void Enable(BOOL on) override
    {
        enabled = on;
        ++enableCalls;
    }
    void SetCheck(int check) override { checked = check; }
    BOOL enabled = -1;
    int checked = -1;
    int enableCalls = 0;
};

// The main window as the main frame answers the clipboard's notices.
LRESULT ClipboardMainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// What the recording stand-ins saw.
struct Calls {
    std::vector<int16_t> conversions;
    int16_t conversionAnswer = 0; // answered instead of converting when not 0
    std::vector<std::pair<ImageWindowRecord*, int16_t>> commands;
    std::vector<std::pair<ImageDescriptorRecord*, int>> fixByExample;
};
Calls& Seen();

class ImageDocTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A registered image of the depth and type with its pixels, every byte
    // `value`.
    static ImageDescriptorRecord* MakeImage(int depth, int type, int width, int height, uint8_t value);
    // A registered 24-bit image whose pixel (x, y) in channel c (0 red, 1
    // green, 2 blue) is pattern(x, y, c).
    static ImageDescriptorRecord* MakePatternImage(int width, int height,
                                                   const std::function<uint8_t(int, int, int)>& pattern);
    // The pixels of the image's base plane in the given channels.
    static std::vector<uint8_t> Pixels(const ImagePlaneDescriptor& plane, uint8_t channels);
    // A string of the resource library.
    static std::string ResourceString(UINT id);
    // The untitled name of a title number (string 8500).
    static std::string UntitledName(int number) { return Formatted(ResourceString(8500), number); }
    static std::string PictureEditName(int number) { return Formatted(ResourceString(8501), number); }
    static std::string Formatted(const std::string& format, int number);

    // A new image document holding a new 8-bit grey image; null when it was
    // refused.
    CVellunaMFCDoc* NewImageDocument(int depth = 8, int type = 1);
    // A document opened from a pending journal document around a new image
    // (with the picture edit when given); null when it was refused.
    CVellunaMFCDoc* OpenPreparedDocument(ImageDescriptorRecord* image, PictureFrameBase* pictureEdit = nullptr);
    // Gives the document a view whose core shows a window record of the
    // document's image.
    TestImageView* AttachView(OvImageMFCDoc* document);
    // Deletes the document, then its views.
    void Close(OvImageMFCDoc* document);
    // Keeps the document to close when the test ends rather than with its
    // last view.
    CVellunaMFCDoc* Keep(CVellunaMFCDoc* document);
    // Closes the kept documents.
    void CloseKeptDocuments();
    // For tests that run dialogs: the engine services and the dialog kit on
    // the resource library, and a main window (with the procedure given)
    // that owns the engine's windows. StopDialogHost undoes it.
    void StartDialogHost(WNDPROC proc = DefWindowProc);
    void StopDialogHost();

    HWND dialogOwner_ = nullptr;
    HMODULE library_ = nullptr;
    std::unique_ptr<ScopedEngineMemory> engine_;
    vl::test::TempFolder temp_{"vl-imagedoc."};
    vl::test::ScopedEnv env_;
    TestApp* app_ = nullptr;
    std::vector<TestImageView*> views_;
    std::vector<int16_t> reported_;
    std::vector<CVellunaMFCDoc*> documents_;
};

// Image documents in document frames of a main window on the screen,
// driven through the window system's queue.
class ImageWindowsTest : public ImageDocTest {
protected:
    // Makes `main` the program's main window (1024 x 768), with the screen's
    // palettes and the display path set up.
    void OpenMainWindow(CMDIFrameWnd* main);
    // Destroys the document frames, closes the kept documents and the main
    // window, and ends the display path and the palettes.
    void CloseMainWindow();
    // A document frame of the class in the main window, with a view of the
    // class on the document, updated and shown; null when it was not made.
    template <class Frame, class View>
    Frame* OpenFrame(CDocument* document, CRect rect)
    {
        auto* frame = new Frame;
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(View);
        context.m_pCurrentDoc = document;
        if (!frame->Create(nullptr, "Image", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, rect, mainWindow_, &context))
            return nullptr;
        frames_.push_back(frame);
        frame->InitialUpdateFrame(document, TRUE);
        ui_.PumpUntilIdle();
        return frame;
    }
    // Destroys one frame before the test ends (the frame deletes itself);
    // it is no longer among those CloseMainWindow destroys.
    void CloseFrame(CMDIChildWnd* frame)
    {
        std::erase(frames_, frame);
        frame->DestroyWindow();
        ui_.PumpUntilIdle();
    }

    vl::platform::test::UiDriver ui_;
    vl::test::EngineScreen screen_;
    CMDIFrameWnd* mainWindow_ = nullptr;
    std::vector<CMDIChildWnd*> frames_;
};

} // namespace imagedoc_test
