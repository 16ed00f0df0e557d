// The image document: the save question, the command routing to the plug-in
// host and the registered command objects, the command map's file rows, and
// the notices an embedded document gives its container.
#include <cstring>

#include "formats/ImageEntry.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/OvImageDocSrvrItem.h"
#include "imagedoc/PictureFrameBase.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "model/ApplicationFolderSettings.h"
#include "model/DeviceMenu.h"
#include "model/JournalOperationRecord.h"
#include "operations/ImageOperation.h"
#include "platform/win/Files.h"

namespace imagedoc_test {
namespace {

// A registered command object that notes how it was run.
class RecordingOperation : public ImageOperation {
public:
    void SetParameters(const void* block) override
    {
        parameters.push_back(block != nullptr ? *static_cast<const uint16_t*>(block) : 0);
    }
    int16_t RunOnView(ImageViewCore* view, const ShortRect* rect) override
    {
        runs.push_back(view);
        ImageOperation::RunOnView(view, rect);
        return answer;
    }
    bool IsApplicable(ImageViewCore*) override { return applicable; }

    std::vector<uint16_t> parameters;
    std::vector<ImageViewCore*> runs;
    int16_t answer = 0;
    bool applicable = true;
};

// The device menu's command object: it hears of the devices chosen through
// the device menu's selector and counts its runs.
class RecordingDevice : public ImageOperation {
public:
    int16_t RunOnView(ImageViewCore*, const ShortRect*) override
    {
        ++runs;
        return 1;
    }
    std::vector<UINT> selected;
    int runs = 0;
};

// An item of the document that counts the changes it is told of.
class RecordingItem : public COleServerItem {
public:
    explicit RecordingItem(COleServerDoc* document) : COleServerItem(document, FALSE) {}
    BOOL OnDraw(CDC*, CSize&) override { return FALSE; }
    void OnUpdate(COleServerItem*, LPARAM, CObject*, DWORD aspect) override
    {
        ++updates;
        lastAspect = aspect;
    }
    int updates = 0;
    DWORD lastAspect = 0;
};

struct SaveAsCall {
    ImageDescriptorRecord* image;
    int16_t code;
    int mode;
};
std::vector<SaveAsCall> g_saveAs;
bool g_saveAsWrites = false;

int16_t RecordSaveAs(ImageDescriptorRecord* image, int16_t code, int mode, MediaFile*)
{
    g_saveAs.push_back({image, code, mode});
    if (g_saveAsWrites)
        image->changed = 0;
    return g_saveAsWrites ? 0 : kStatusAlreadyReported;
}

class ImageDocumentTest : public ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        g_saveAs.clear();
        g_saveAsWrites = false;
        FileFormatCalls calls = GetFileFormatCalls();
        calls.saveImageAsDialog = RecordSaveAs;
        SetFileFormatCalls(&calls);
    }
    void TearDown() override
    {
        SetDeviceMenuIdRange(0, 0);
        ImageDocTest::TearDown();
    }
    // Routes a command through the document; TRUE when something handled it.
    static BOOL Command(OvImageMFCDoc* document, UINT id)
    {
        return document->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
    }
};

TEST_F(ImageDocumentTest, ChangedUntitledImageAsksWithItsPathName)
{
    CVellunaMFCDoc* document = NewImageDocument();
    ASSERT_NE(document, nullptr);
    // The framework's question, string 61699 of the resource library, with
    // the document's path name.
    std::string prompt = ResourceString(61699);
    ASSERT_NE(prompt.find("%1"), std::string::npos);
    prompt.replace(prompt.find("%1"), 2, document->GetPathName().str());

    struct Answer {
        int button;
        BOOL closes;
        size_t saveAsCalls;
    };
    for (const Answer& a : {Answer{IDCANCEL, FALSE, 0}, Answer{IDNO, TRUE, 0}, Answer{IDYES, FALSE, 1}}) {
        SCOPED_TRACE(a.button);
        app_->boxes.clear();
        g_saveAs.clear();
        app_->answers = {a.button};
        EXPECT_EQ(document->SaveModified(), a.closes);
        ASSERT_EQ(app_->boxes.size(), 1u);
        EXPECT_EQ(app_->boxes[0].text, prompt);
        EXPECT_EQ(app_->boxes[0].type & 0x0F, static_cast<UINT>(MB_YESNOCANCEL));
        EXPECT_EQ(app_->boxes[0].helpId, 61699u);
        // Yes on an untitled image runs Save As; cancelled, the image stays
        // changed and the document open.
        ASSERT_EQ(g_saveAs.size(), a.saveAsCalls);
        if (a.saveAsCalls) {
            EXPECT_EQ(g_saveAs[0].code, kSaveWithNewName);
            EXPECT_EQ(g_saveAs[0].image, document->GetImage());
        }
        EXPECT_EQ(document->GetImage()->changed, 1);
    }

    // The content's close question is the same question.
    app_->answers = {IDCANCEL};
    EXPECT_EQ(document->CanClose(), 0);
    // A Save As that writes the file lets the document close.
    app_->boxes.clear();
    app_->answers = {IDYES};
    g_saveAsWrites = true;
    EXPECT_TRUE(document->SaveModified());
    // Without a path name the question names the image by its title number.
    document->GetImage()->changed = 1;
    document->m_strPathName.Empty();
    app_->answers = {IDNO};
    EXPECT_TRUE(document->SaveModified());
    EXPECT_EQ(app_->boxes.back().text,
              AfxFrameworkString(AFX_IDP_ASK_TO_SAVE, UntitledName(document->GetImage()->untitledNumber).c_str())
                  .str());
    Close(document);
}

TEST_F(ImageDocumentTest, UnchangedImagesAndPictureEditsCloseWithoutAsking)
{
    CVellunaMFCDoc* opened = OpenPreparedDocument(MakeImage(24, 3, 4, 4, 0));
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->SaveModified());
    PictureFrameBase frame;
    CVellunaMFCDoc* edit = OpenPreparedDocument(MakeImage(24, 3, 4, 4, 0), &frame);
    ASSERT_NE(edit, nullptr);
    edit->SetModified(1);
    EXPECT_EQ(edit->GetImage()->changed, 1);
    EXPECT_EQ(edit->ImageDocumentData::IsModified(), 0);
    EXPECT_TRUE(edit->SaveModified());
    EXPECT_TRUE(app_->boxes.empty());
    Close(opened);
    Close(edit);
}

TEST_F(ImageDocumentTest, EmbeddedDocumentHandsItsImageToTheContainerInsteadOfAsking)
{
    CVellunaMFCDoc* document = NewImageDocument();
    ASSERT_NE(document, nullptr);
    TestImageView* view = AttachView(document);
    RecordingItem item(document);
    document->m_bEmbedded = TRUE;
    document->SetModifiedFlag(FALSE);

    EXPECT_TRUE(document->SaveModified());
    EXPECT_TRUE(app_->boxes.empty());
    ASSERT_EQ(Seen().commands.size(), 1u);
    EXPECT_EQ(Seen().commands[0].second, kCommandSelectNone);
    EXPECT_EQ(Seen().commands[0].first, view->core.GetImageWindow());
    EXPECT_EQ(item.updates, 1);
    EXPECT_EQ(item.lastAspect, DVASPECT_CONTENT);
    EXPECT_EQ(document->GetImage()->changed, 0);
    EXPECT_TRUE(document->CDocument::IsModified());

    // In place: the same, and the container is not updated a second time.
    Seen().commands.clear();
    document->m_bEmbedded = FALSE;
    document->m_bInPlaceActive = TRUE;
    document->GetImage()->changed = 1;
    EXPECT_TRUE(document->SaveModified());
    EXPECT_EQ(item.updates, 2);
    EXPECT_EQ(Seen().commands.size(), 1u);
    Close(document);
}

TEST_F(ImageDocumentTest, EmbeddedNewDocumentAsksForItsImageAfterTheFirstCall)
{
    auto* document = new CVellunaMFCDoc;
    document->m_bEmbedded = TRUE;
    // The first call of an embedded document only marks it.
    EXPECT_TRUE(document->OnNewDocument());
    EXPECT_EQ(document->GetImage(), nullptr);

    // A refused New Image dialog leaves no record behind.
    const int16_t records = CountImageDescriptors();
    int dialogs = 0;
    app_->newImageDialog = [&](ImageDescriptorRecord*) {
        ++dialogs;
        return 0;
    };
    EXPECT_FALSE(document->OnNewDocument());
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(CountImageDescriptors(), records);
    EXPECT_EQ(GetPendingNewImage(), nullptr);

    // A confirmed one gives the document its new image, titled but without a
    // path name, as the container names it.
    app_->newImageDialog = [](ImageDescriptorRecord* image) {
        image->depth = 24;
        image->type = kImageTypeRgb;
        image->width = image->height = 5;
        image->currentPlane = 1;
        ImagePlaneDescriptor& plane = image->planes[0];
        plane.depth = 24;
        plane.type = kImageTypeRgb;
        plane.width = plane.height = 5;
        return AllocateImagePixels(&plane, 0, image->serial) > 0 ? 1 : 0;
    };
    EXPECT_TRUE(document->OnNewDocument());
    ASSERT_NE(document->GetImage(), nullptr);
    EXPECT_EQ(document->GetImage()->changed, 1);
    EXPECT_EQ(document->GetTitle().str(), UntitledName(document->GetImage()->untitledNumber));
    EXPECT_TRUE(document->GetPathName().IsEmpty());
    Close(document);
}

TEST_F(ImageDocumentTest, ContainerNoticesPushTheImage)
{
    CVellunaMFCDoc* document = NewImageDocument();
    ASSERT_NE(document, nullptr);
    AttachView(document);
    document->RefreshImageWindow();
    RecordingItem item(document);

    // A changed image is handed on when the container asks for it.
    document->SetModifiedFlag(FALSE);
    EXPECT_TRUE(document->OnUpdateDocument());
    EXPECT_EQ(item.updates, 1);
    EXPECT_TRUE(document->CDocument::IsModified());
    document->GetImage()->changed = 0;
    EXPECT_TRUE(document->OnUpdateDocument());
    EXPECT_EQ(item.updates, 1);

    // Leaving in-place activation selects nothing and updates the items.
    document->m_bInPlaceActive = TRUE;
    document->DestroyInPlaceFrame(FALSE);
    EXPECT_EQ(item.updates, 2);
    ASSERT_EQ(Seen().commands.size(), 1u);
    EXPECT_EQ(Seen().commands[0].second, kCommandSelectNone);
    document->m_bInPlaceActive = FALSE;
    document->DestroyInPlaceFrame(FALSE);
    EXPECT_EQ(item.updates, 3);
    EXPECT_EQ(Seen().commands.size(), 1u);

    // The host names give an embedded document its title.
    document->SetTitle("container title");
    document->m_bEmbedded = TRUE;
    document->OnSetHostNames("Host", "Object");
    EXPECT_EQ(document->GetTitle().str(), UntitledName(document->GetImage()->untitledNumber));

    // The storage flags go together.
    document->SetStorageFlags(FALSE);
    EXPECT_FALSE(document->m_bRemember);
    EXPECT_FALSE(document->m_bSameAsLoad);
    document->SetStorageFlags(TRUE);
    EXPECT_TRUE(document->m_bRemember);
    EXPECT_TRUE(document->m_bSameAsLoad);

    // The embedded item is the image document's server item.
    COleServerItem* embedded = document->GetEmbeddedItem();
    EXPECT_NE(dynamic_cast<OvImageDocSrvrItem*>(embedded), nullptr);
    Close(document);
}

TEST_F(ImageDocumentTest, AfterCommandNotificationMarksOnlyContainedDocuments)
{
    CVellunaMFCDoc* document = NewImageDocument();
    ASSERT_NE(document, nullptr);
    AttachView(document);
    document->RefreshImageWindow();
    document->SetModifiedFlag(FALSE);
    document->GetImage()->currentPlane = 2;
    document->NotifyAfterCommand();
    EXPECT_FALSE(document->CDocument::IsModified());
    EXPECT_TRUE(Seen().commands.empty());

    struct Case {
        BOOL embedded, inPlace;
        int16_t plane;
        size_t selectNone;
    };
    for (const Case& c : {Case{TRUE, FALSE, 2, 1}, Case{FALSE, TRUE, 2, 1}, Case{TRUE, FALSE, 1, 0}}) {
        Seen().commands.clear();
        document->m_bEmbedded = c.embedded;
        document->m_bInPlaceActive = c.inPlace;
        document->GetImage()->currentPlane = c.plane;
        document->SetModifiedFlag(FALSE);
        document->NotifyAfterCommand();
        EXPECT_TRUE(document->CDocument::IsModified());
        EXPECT_EQ(Seen().commands.size(), c.selectNone);
    }
    document->GetImage()->currentPlane = 1;
    Close(document);
}

TEST_F(ImageDocumentTest, SaveRowsRunTheirBodiesAndEnableFromTheImage)
{
    CVellunaMFCDoc* document = NewImageDocument();
    ASSERT_NE(document, nullptr);
    RecordingCmdUI save(ID_FILE_SAVE), saveAs(ID_FILE_SAVE_AS);
    EXPECT_TRUE(document->OnCmdMsg(ID_FILE_SAVE, CN_UPDATE_COMMAND_UI, &save, nullptr));
    EXPECT_TRUE(document->OnCmdMsg(ID_FILE_SAVE_AS, CN_UPDATE_COMMAND_UI, &saveAs, nullptr));
    EXPECT_EQ(save.enabled, TRUE);
    EXPECT_EQ(saveAs.enabled, TRUE);
    document->GetImage()->changed = 0;
    EXPECT_TRUE(document->OnCmdMsg(ID_FILE_SAVE, CN_UPDATE_COMMAND_UI, &save, nullptr));
    EXPECT_EQ(save.enabled, FALSE);
    EXPECT_EQ(save.checked, -1); // no check mark is decided

    // Save of an untitled image is Save As.
    EXPECT_TRUE(Command(document, ID_FILE_SAVE));
    ASSERT_EQ(g_saveAs.size(), 1u);
    EXPECT_EQ(g_saveAs[0].code, kSaveWithNewName);
    // An opened image is saved under its name; its window is told it is
    // active again afterwards.
    CVellunaMFCDoc* opened = OpenPreparedDocument(MakeImage(24, 3, 4, 4, 0));
    ASSERT_NE(opened, nullptr);
    TestImageView* view = AttachView(opened);
    EXPECT_TRUE(Command(opened, ID_FILE_SAVE));
    ASSERT_EQ(g_saveAs.size(), 2u);
    EXPECT_EQ(g_saveAs[1].code, kSaveUnderCurrentName);
    ASSERT_FALSE(Seen().commands.empty());
    EXPECT_EQ(Seen().commands.back(), std::make_pair(view->core.GetImageWindow(), kNoticeWindowActivated));
    EXPECT_TRUE(view->core.IsDrawingEnabled());

    // A handler-information query is answered by the framework's map.
    AFX_CMDHANDLERINFO info;
    EXPECT_TRUE(document->OnCmdMsg(ID_FILE_SAVE_AS, CN_COMMAND, nullptr, &info));
    EXPECT_EQ(info.pTarget, static_cast<CCmdTarget*>(document));
    EXPECT_EQ(g_saveAs.size(), 2u);
    Close(document);
    Close(opened);
}

TEST_F(ImageDocumentTest, DeviceCorrectionsReachTheDeviceObjectWithTheirIdAsParameters)
{
    CVellunaMFCDoc* document = NewImageDocument();
    ASSERT_NE(document, nullptr);
    TestImageView* view = AttachView(document);
    auto* device = new RecordingOperation;
    app_->registered.push_back({device, 33340, -1});

    for (UINT id = 33341; id <= 33350; ++id)
        EXPECT_TRUE(Command(document, id)) << id;
    std::vector<uint16_t> expected;
    for (UINT id = 33341; id <= 33350; ++id)
        expected.push_back(static_cast<uint16_t>(id));
    EXPECT_EQ(device->parameters, expected);
    ASSERT_EQ(device->runs.size(), 10u);
    EXPECT_EQ(device->runs[0], &view->core);
    EXPECT_EQ(device->destImage, document->GetImage());
    EXPECT_TRUE(device->flags & 2);
    // The object's own id runs it without parameters.
    EXPECT_TRUE(Command(document, 33340));
    EXPECT_EQ(device->parameters.size(), 10u);
    EXPECT_EQ(device->runs.size(), 11u);

    // A run that changes nothing leaves the image unchanged; 0 marks it.
    document->GetImage()->changed = 0;
    device->answer = 1;
    EXPECT_TRUE(Command(document, 33342));
    EXPECT_EQ(document->GetImage()->changed, 0);
    device->answer = 0;
    EXPECT_TRUE(Command(document, 33342));
    EXPECT_EQ(document->GetImage()->changed, 1);

    // Updates ask the object whether it applies to the view.
    RecordingCmdUI update(33345);
    EXPECT_TRUE(document->OnCmdMsg(33345, CN_UPDATE_COMMAND_UI, &update, nullptr));
    EXPECT_EQ(update.enabled, TRUE);
    device->applicable = false;
    EXPECT_TRUE(document->OnCmdMsg(33345, CN_UPDATE_COMMAND_UI, &update, nullptr));
    EXPECT_EQ(update.enabled, FALSE);

    // An id nobody registered is not handled here.
    RecordingCmdUI other(33351);
    EXPECT_FALSE(document->OnCmdMsg(33351, CN_UPDATE_COMMAND_UI, &other, nullptr));
    EXPECT_EQ(other.enableCalls, 0);
    EXPECT_FALSE(Command(document, 33351));
    Close(document);
    delete device;
}

TEST_F(ImageDocumentTest, DeviceMenuIdsSelectTheDeviceAsReceived)
{
    CVellunaMFCDoc* document = NewImageDocument();
    ASSERT_NE(document, nullptr);
    auto* device = new RecordingDevice;
    app_->registered.push_back({device, 33340, -1});
    SetDeviceMenuIdRange(28000, 27990);
    SetMenuDeviceSelector([](ImageOperation* object, UINT id) {
        static_cast<RecordingDevice*>(object)->selected.push_back(id);
    });

    RecordingCmdUI update(27995);
    EXPECT_TRUE(document->OnCmdMsg(27995, CN_UPDATE_COMMAND_UI, &update, nullptr));
    EXPECT_EQ(update.enabled, TRUE);
    EXPECT_TRUE(Command(document, 27995));
    EXPECT_EQ(device->selected, std::vector<UINT>{27995});
    EXPECT_EQ(device->runs, 0);
    // Outside the range the id is no device's.
    EXPECT_FALSE(Command(document, 27989));
    // An empty device menu has no ids at all.
    SetDeviceMenuIdRange(0, 0);
    EXPECT_FALSE(IsDeviceMenuId(0));
    EXPECT_FALSE(Command(document, 27995));
    SetMenuDeviceSelector(nullptr);
    Close(document);
    delete device;
}

MediaFile* g_chosen = nullptr;
std::string g_folderAtChoice;
int g_choices = 0;

MediaFile* ChooseRecorded()
{
    ++g_choices;
    char folder[MAX_PATH] = {};
    ::GetCurrentDirectory(sizeof folder, folder);
    g_folderAtChoice = folder;
    MediaFile* chosen = g_chosen;
    g_chosen = nullptr;
    return chosen;
}

TEST_F(ImageDocumentTest, SecondIdOpensTheEffectDialogAndTheExampleOperationAsksForAPictureFirst)
{
    FileFormatCalls calls = GetFileFormatCalls();
    calls.saveImageAsDialog = RecordSaveAs;
    calls.chooseImageFile = ChooseRecorded;
    SetFileFormatCalls(&calls);
    g_choices = 0;
    CVellunaMFCDoc* document = NewImageDocument();
    ASSERT_NE(document, nullptr);
    auto* operation = new RecordingOperation;
    auto* texture = new RecordingOperation;
    app_->registered.push_back({operation, 32811, 33191});
    app_->registered.push_back({texture, -1, 33197});

    // An ordinary operation opens in the effect dialog and marks the image.
    document->GetImage()->changed = 0;
    EXPECT_TRUE(Command(document, 33191));
    ASSERT_EQ(Seen().fixByExample.size(), 1u);
    EXPECT_EQ(Seen().fixByExample[0], std::make_pair(document->GetImage(), 33191));
    EXPECT_EQ(document->GetImage()->changed, 1);
    EXPECT_TRUE(operation->runs.empty());
    EXPECT_EQ(g_choices, 0);

    // The example operation asks for a picture in the remembered folder;
    // no choice ends the command.
    vl::test::TempFolder examples("examples.", temp_.Folder());
    ASSERT_TRUE(examples.Made());
    std::strncpy(GetApplicationFolderSettings().exampleFolder, examples.Folder().c_str(), 259);
    char before[MAX_PATH] = {};
    ::GetCurrentDirectory(sizeof before, before);
    EXPECT_TRUE(Command(document, 33197));
    EXPECT_EQ(g_choices, 1);
    EXPECT_EQ(g_folderAtChoice, examples.Folder());
    EXPECT_EQ(Seen().fixByExample.size(), 1u);
    char after[MAX_PATH] = {};
    ::GetCurrentDirectory(sizeof after, after);
    EXPECT_STREQ(after, before);

    // A chosen picture becomes the example, its folder the remembered one.
    const std::string picture = temp_.Write("sample.tif", "x");
    g_chosen = new ImageEntry(picture.c_str());
    EXPECT_TRUE(Command(document, 33197));
    EXPECT_EQ(GetExampleImage() != nullptr, true);
    EXPECT_STREQ(GetApplicationFolderSettings().exampleFolder, temp_.Folder().c_str());
    ASSERT_EQ(Seen().fixByExample.size(), 2u);
    EXPECT_EQ(Seen().fixByExample[1].second, 33197);
    // With an example chosen, nothing is asked any more.
    EXPECT_TRUE(Command(document, 33197));
    EXPECT_EQ(g_choices, 2);
    EXPECT_EQ(Seen().fixByExample.size(), 3u);
    ReleaseExampleImage();
    GetApplicationFolderSettings() = ApplicationFolderSettings{};
    Close(document);
    delete operation;
    delete texture;
}

UINT g_filterId = 28600;
int g_pluginRuns = 0;
int FilterKind(UINT id, int* kind)
{
    if (id != g_filterId)
        return 0;
    *kind = kPluginKindFilter;
    return 1;
}
ImageWindowRecord* g_filterWindow = nullptr;
int RunFilter(UINT id, const PluginCommandContext* context)
{
    if (id != g_filterId)
        return 0;
    ++g_pluginRuns;
    g_filterWindow = context != nullptr ? context->window : nullptr;
    return 1;
}

TEST_F(ImageDocumentTest, FilterPluginOnARecordingJournalAsksFirstAndStopsTheJournal)
{
    PluginHostCalls host;
    host.getCommandKind = FilterKind;
    host.run = RunFilter;
    SetPluginHostCalls(&host);
    g_pluginRuns = 0;
    // A deferred document keeps the journal of its prepared image recording.
    DeferNextImageLoad();
    CVellunaMFCDoc* document = OpenPreparedDocument(MakeImage(24, 3, 4, 4, 0));
    ASSERT_NE(document, nullptr);
    document->EndDeferredLoad();
    TestImageView* view = AttachView(document);
    JournalOperationRecord* list = document->GetJournalDocument()->GetOperationList();
    ASSERT_TRUE(list->IsRecording());

    app_->answers = {IDCANCEL};
    EXPECT_TRUE(Command(document, g_filterId));
    EXPECT_EQ(g_pluginRuns, 0);
    EXPECT_TRUE(list->IsRecording());
    ASSERT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(app_->boxes[0].text, ResourceString(10008));
    EXPECT_EQ(app_->boxes[0].type & 0x0F, static_cast<UINT>(MB_OKCANCEL));

    app_->answers = {IDOK};
    g_filterWindow = nullptr;
    EXPECT_TRUE(Command(document, g_filterId));
    EXPECT_EQ(g_pluginRuns, 1);
    // The filter gets the window of the document's view to work in.
    EXPECT_EQ(g_filterWindow, view->core.GetImageWindow());
    EXPECT_FALSE(list->IsRecording());
    // Once the journal does not record, nothing is asked.
    EXPECT_TRUE(Command(document, g_filterId));
    EXPECT_EQ(g_pluginRuns, 2);
    EXPECT_EQ(app_->boxes.size(), 2u);
    Close(document);
}

} // namespace
} // namespace imagedoc_test
