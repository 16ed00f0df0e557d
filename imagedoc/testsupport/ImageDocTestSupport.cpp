/*
 * Puts the image document tests on real engine memory and resource strings, while replaceable
 * calls go to recorders whose findings gather in one process-wide record. SetUp builds this up in
 * dependency order and TearDown takes it down, closing kept documents while the application and
 * engine still exist. Helpers make images, hand them to new documents through pending slots that
 * the document's open or new handler picks up, and attach bare views. The window tests add a
 * screen and main window, to be closed before TearDown runs.
 */
#include "imagedoc/testsupport/ImageDocTestSupport.h"

#include <bit>

#include "formats/ImageEntry.h"
#include "imagedoc/EngineClipboard.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/PictureFrameBase.h"
#include "imagedoc/UntitledName.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/MainWindow.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "services/DialogKit.h"

namespace imagedoc_test {

namespace {

int16_t RecordConversion(ImageWindowRecord* window, ImageDescriptorRecord* image, int16_t code)
{
    Seen().conversions.push_back(code);
    // The code is logged before this choice, so a scripted answer still leaves a record; with the
    // answer 0 the image really is converted.
    if (Seen().conversionAnswer != 0)
        return Seen().conversionAnswer;
    return DefaultConvertImageMode(window, image, code);
}

int16_t RecordCommand(ImageWindowRecord* window, int16_t code)
{
    Seen().commands.push_back({window, code});
    return 0;
}

int RecordFixByExample(ImageDescriptorRecord* image, int commandId)
{
    Seen().fixByExample.push_back({image, commandId});
    return 0;
}

// The error handler installed in SetUp captures nothing, so it reaches the running fixture's list
// through this pointer. It is set before the handler goes in and cleared after the handler is
// taken out.
std::vector<int16_t>* g_reported = nullptr;

} // namespace

Calls& Seen()
{
    static Calls calls;
    return calls;
}

void ImageDocTest::SetUp()
{
    // A failed ASSERT leaves SetUp at once, but googletest still runs TearDown, which therefore
    // can meet a null library_, app_ or engine_.
    ASSERT_TRUE(temp_.Made());
    env_.Set("TMPDIR", temp_.Root().c_str());
    // The records of running saves go to a cache folder of the test's own.
    env_.Set("VELLUNA_HOME", temp_.Path("home").c_str());
    const char* bin = std::getenv("VL_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    library_ = LoadLibrary((std::string(bin) + "/KESTROVA.DLL").c_str());
    ASSERT_NE(library_, nullptr);
    AfxSetResourceHandle(library_);

    engine_ = std::make_unique<ScopedEngineMemory>(temp_.Path("spill"), 256);
    ASSERT_TRUE(engine_->Started());

    g_reported = &reported_;
    SetReportErrorCodeHandler([](int16_t code, int16_t) { g_reported->push_back(code); });
    // The record outlives each fixture, so it is emptied here to keep one test's calls and
    // scripted answer out of the next.
    Seen() = Calls{};
    SetImageModeConverter(RecordConversion);
    SetImageCommandRunner(RecordCommand);
    SetFixByExampleRunner(RecordFixByExample);
    app_ = new TestApp;
    // The documents make their entries through the file layer.
    InstallImageEntries();
}

void ImageDocTest::TearDown()
{
    CloseKeptDocuments();
    ReleasePendingDocumentState();
    delete app_;
    app_ = nullptr;
    // Counts after the kept documents are closed, so a document that a test neither kept nor
    // closed fails that test here.
    EXPECT_EQ(GetImageDocumentCount(), 0);
    SetImageModeConverter(nullptr);
    SetImageCommandRunner(nullptr);
    SetFixByExampleRunner(nullptr);
    // SetUp installs neither of the next two; clearing them stops a test's own table from reaching
    // later tests.
    SetFileFormatCalls(nullptr);
    SetPluginHostCalls(nullptr);
    SetReportErrorCodeHandler(nullptr);
    g_reported = nullptr;
    engine_.reset();
    AfxSetResourceHandle(nullptr);
    if (library_ != nullptr)
        FreeLibrary(library_);
}

ImageDescriptorRecord* ImageDocTest::MakeImage(int depth, int type, int width, int height, uint8_t value)
{
    return MakeFilledImage(depth, type, width, height, value);
}

ImageDescriptorRecord* ImageDocTest::MakePatternImage(int width, int height,
                                                      const std::function<uint8_t(int, int, int)>& pattern)
{
    ImageDescriptorRecord* image = MakeImage(24, kImageTypeRgb, width, height, 0);
    // Rows are packed without padding, three bytes a pixel: channel c of (x, y) lies at (y * width
    // + x) * 3 + c. With width 4, channel 2 of (1, 2) is byte 29.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    uint8_t* p = pixels.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                *p++ = pattern(x, y, c);
    // The write below names no image, so the plane has to be selected first. Its far edges are
    // passed height before width, both narrowed to 16 bits.
    EXPECT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
    EXPECT_EQ(TmmPutPixelRect(pixels.data(), 0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width), 0x07),
              kTmmOk);
    return image;
}

std::vector<uint8_t> ImageDocTest::Pixels(const ImagePlaneDescriptor& plane, uint8_t channels)
{
    return ReadPlanePixels(plane, channels);
}

std::string ImageDocTest::ResourceString(UINT id)
{
    char text[512];
    LoadString(AfxGetResourceHandle(), id, text, sizeof text);
    return text;
}

std::string ImageDocTest::Formatted(const std::string& format, int number)
{
    char name[260];
    FormatUntitledName(name, sizeof name, format.c_str(), number);
    return name;
}

CVellunaMFCDoc* ImageDocTest::NewImageDocument(int depth, int type)
{
    // The image has to be pending before OnNewDocument runs. On success the caller gets the
    // document to close or Keep; a refused one is deleted here.
    SetPendingNewImage(MakeImage(depth, type, 16, 12, 90));
    auto* document = new CVellunaMFCDoc;
    if (!document->OnNewDocument()) {
        delete document;
        return nullptr;
    }
    return document;
}

CVellunaMFCDoc* ImageDocTest::OpenPreparedDocument(ImageDescriptorRecord* image, PictureFrameBase* pictureEdit)
{
    SetPendingJournalDocument(JournalDocument::ConstructFromImage(image, false));
    SetPendingPictureEdit(pictureEdit);
    auto* document = new CVellunaMFCDoc;
    // The qualified call runs this base's handler directly, bypassing any override in
    // CVellunaMFCDoc.
    if (!document->ImageDocumentData::OnOpenDocument(FilePath(""))) {
        delete document;
        return nullptr;
    }
    return document;
}

void ImageDocTest::StartDialogHost(WNDPROC proc)
{
    InitEngineServices(library_, "Velluna", "");
    InitDialogKit(library_, "Velluna");
    dialogOwner_ = vl::test::MakeOwnerWindow("Main", 0, 0, 500, 400, proc);
    SetEngineOwnerWindow(dialogOwner_);
}

void ImageDocTest::StopDialogHost()
{
    // The engine lets go of the owner window before it is destroyed, so it never holds a dead
    // handle.
    SetEngineOwnerWindow(nullptr);
    DestroyWindow(dialogOwner_);
    dialogOwner_ = nullptr;
    InitDialogKit(nullptr, "");
    InitEngineServices(nullptr, "Velluna", "");
}

// Serves delayed rendering: the system asks the clipboard owner for one format, with its id in
// wParam, or for all of them before the owner goes away.
LRESULT ClipboardMainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_RENDERFORMAT: RenderRequestedFormat(static_cast<UINT>(wParam)); return 0;
    case WM_RENDERALLFORMATS: RenderAllFormats(); return 0;
    case WM_DESTROYCLIPBOARD: ReleaseEngineClipboard(); return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

TestImageView* ImageDocTest::AttachView(OvImageMFCDoc* document)
{
    auto* view = new TestImageView;
    // The core took its window record when it was made.
    ImageWindowRecord* window = view->core.GetImageWindow();
    EXPECT_NE(window, nullptr);
    window->image = document->GetImage();
    view->core.SetDocumentData(document);
    document->AddView(view);
    views_.push_back(view);
    return view;
}

void ImageDocTest::Close(OvImageMFCDoc* document)
{
    // Without this, removing the last view could delete the document, and the delete at the end
    // would be a second one.
    document->m_bAutoDelete = FALSE;
    // Works on a copy, since deleting a view can change the document's own list. Views go first,
    // the document last.
    std::vector<CView*> views = document->Views();
    for (CView* view : views) {
        // The core frees its window record with it.
        auto* image = dynamic_cast<TestImageView*>(view);
        std::erase(views_, image);
        delete view;
    }
    delete document;
}

void ImageWindowsTest::OpenMainWindow(CMDIFrameWnd* main)
{
    ASSERT_TRUE(screen_.Open());
    mainWindow_ = main;
    ASSERT_TRUE(main->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1024, 768)));
    app_->m_pMainWnd = main;
    vl::platform::SetMainWindow(main->m_hWnd);
    ui_.PumpUntilIdle();
}

void ImageWindowsTest::CloseMainWindow()
{
    for (CMDIChildWnd* frame : frames_)
        if (IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
    frames_.clear();
    // Frames, and the views in them, are gone by now; kept documents survive that because Keep
    // turned off their auto-delete.
    CloseKeptDocuments();
    if (mainWindow_ != nullptr)
        mainWindow_->DestroyWindow();
    mainWindow_ = nullptr;
    app_->m_pMainWnd = nullptr;
    vl::platform::SetMainWindow(nullptr);
    SetActiveImageWindow(nullptr);
    // Drains messages left by the destroyed windows while the screen is still open.
    ui_.PumpUntilIdle();
    screen_.Close();
}

CVellunaMFCDoc* ImageDocTest::Keep(CVellunaMFCDoc* document)
{
    // A null document fails the test but is passed through, so a maker's result can be wrapped
    // directly.
    EXPECT_NE(document, nullptr);
    if (document != nullptr) {
        document->m_bAutoDelete = FALSE;
        documents_.push_back(document);
    }
    return document;
}

void ImageDocTest::CloseKeptDocuments()
{
    for (CVellunaMFCDoc* document : documents_)
        Close(document);
    // Emptying the list makes a second call harmless, as when TearDown follows CloseMainWindow.
    documents_.clear();
}

} // namespace imagedoc_test
