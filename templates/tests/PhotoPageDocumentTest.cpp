// The photo-page document: untitled names from string 1185 read whole, the
// question before a changed page closes and its three answers, opening a
// page file, and commands offered to the plug-in host first.
#include <cstdio>
#include <string>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "model/CommandUiState.h"
#include "model/DisplayToolCalls.h"
#include "model/FileFormatCalls.h"
#include "model/PluginHostCalls.h"
#include "model/ViewToolCalls.h"
#include "platform/framework/CmdTarget.h"
#include "platform/framework/Module.h"
#include "platform/testsupport/TempFolder.h"
#include "templates/OvPhotoPageMFCDoc.h"
#include "templates/TemplateDatabase.h"
#include "templates/tests/PageTestSupport.h"
#include "tools/TextLayer.h"

namespace template_test {
namespace {

std::vector<std::string> g_pageSaves;
bool g_pageSaveSucceeds = true;
// The folder of the running test, where the recording save dialog puts the
// pages: tests of this suite run side by side in separate processes.
std::string g_pageFolder;
std::vector<const PluginCommandContext*> g_pluginContexts;
ImageDescriptorRecord* g_pluginImage = nullptr;

int16_t RecordPageSaveAs(ImageDescriptorRecord* image, int16_t, int, MediaFile*)
{
    auto* content = static_cast<TemplateContent*>(image->documentData);
    const std::string path = g_pageFolder + "vl-pagedoc-" + std::to_string(g_pageSaves.size()) + ".SST";
    g_pageSaves.push_back(path);
    if (g_pageSaveSucceeds && content != nullptr)
        content->WriteTemplateFile(path.c_str(), 0);
    return 0;
}

class PhotoPageDocumentTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        InstallTemplateContent();
        SetNewPageSize(432, 288);
        SetNewPageLayoutIndex(0);
        SetPageSerialCounter(5);
        saved_ = GetFileFormatCalls();
        FileFormatCalls calls = saved_;
        calls.saveImageAsDialog = RecordPageSaveAs;
        SetFileFormatCalls(&calls);
        g_pageSaves.clear();
        g_pageSaveSucceeds = true;
        ASSERT_TRUE(folder_.Made());
        g_pageFolder = folder_.Folder();
    }
    void TearDown() override
    {
        SetFileFormatCalls(&saved_);
        SetPluginHostCalls(nullptr);
        ClearTemplateUndo();
        PageTest::TearDown();
    }
    std::string AskPrompt(const std::string& name)
    {
        std::string prompt = ResourceString(kAskToSavePage);
        prompt.replace(prompt.find("%1"), 2, name);
        return prompt;
    }
    FileFormatCalls saved_;
    vl::test::TempFolder folder_{"vlpagedoc."};
};

TEST_F(PhotoPageDocumentTest, NewPagesAreNamedFromTheWholeFormat)
{
    OvPhotoPageMFCDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    EXPECT_EQ(std::string(document.GetTitle().c_str()), Formatted(ResourceString(kUntitledPageFormat), 5));
    EXPECT_NE(document.GetFileStream(), nullptr);
    // A longer (translated) format than ten characters keeps its number.
    EXPECT_EQ(UntitledPageName(12).find("12") != std::string::npos, true);
}

TEST_F(PhotoPageDocumentTest, ClosingAsksOnlyForAChangedPageAndYesClosesOnlyAfterASave)
{
    OvPhotoPageMFCDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    const std::string name = Formatted(ResourceString(kUntitledPageFormat), 5);
    struct Answer {
        int button;
        bool saves;
        BOOL closes;
    };
    const Answer answers[] = {{IDCANCEL, true, FALSE}, {IDNO, true, TRUE}, {IDYES, false, FALSE}};
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.button);
        g_pageSaveSucceeds = a.saves;
        app_->boxes.clear();
        app_->answers = {a.button};
        EXPECT_EQ(document.SaveModified(), a.closes);
        ASSERT_EQ(app_->boxes.size(), 1u);
        EXPECT_EQ(app_->boxes[0].text, AskPrompt(name));
        EXPECT_EQ(app_->boxes[0].type & 0x0F, static_cast<UINT>(MB_YESNOCANCEL));
        EXPECT_EQ(app_->boxes[0].helpId, kAskToSavePage);
    }
    ASSERT_EQ(g_pageSaves.size(), 1u);  // the failed save
    // Saved at last: the page has a name and closes without a question.
    g_pageSaveSucceeds = true;
    app_->answers = {IDYES};
    EXPECT_EQ(document.SaveModified(), TRUE);
    ASSERT_EQ(g_pageSaves.size(), 2u);
    app_->boxes.clear();
    app_->answers.clear();
    EXPECT_EQ(document.SaveModified(), TRUE);
    EXPECT_TRUE(app_->boxes.empty());
    EXPECT_EQ(std::string(document.GetTitle().c_str()), "vl-pagedoc-1.SST");

    // Opened again from its file: unchanged, it closes without asking.
    OvPhotoPageMFCDoc opened;
    ASSERT_TRUE(opened.OnOpenDocument(g_pageSaves[1].c_str()));
    EXPECT_EQ(opened.GetPanelCount(), 1);
    EXPECT_EQ(opened.SaveModified(), TRUE);
    EXPECT_TRUE(app_->boxes.empty());
}

// A text box left open on a page: its window, and what typing put in it.
ImageWindowRecord* g_typingWindow = nullptr;
int OpenTypingBox(const ImageWindowRecord* window) { return window != nullptr && window == g_typingWindow; }
void PutDownTypingBox(ImageWindowRecord* window)
{
    if (window == nullptr || window != g_typingWindow)
        return;
    g_typingWindow = nullptr;
    TextStyle object;
    object.SetText("typed");
    object.SetRect(ShortRect(10, 10, 90, 40));
    textlayer::StoreEditedText(window, &object);
}

TEST_F(PhotoPageDocumentTest, TextStillBeingTypedCountsAsAChangeWhenThePageCloses)
{
    textlayer::InstallTextLayer();
    const DisplayToolCalls* previousDisplay = &GetDisplayToolCalls();
    const ViewToolCalls* previousView = &GetViewToolCalls();
    DisplayToolCalls display = *previousDisplay;
    display.isTextEditOpen = OpenTypingBox;
    ViewToolCalls view = *previousView;
    view.commitTextEdit = PutDownTypingBox;
    SetDisplayToolCalls(&display);
    SetViewToolCalls(&view);

    // A saved page, unchanged since: it closes without a question.
    OvPhotoPageMFCDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    app_->answers = {IDYES};
    ASSERT_EQ(document.SaveModified(), TRUE);
    ASSERT_EQ(g_pageSaves.size(), 1u);
    app_->boxes.clear();
    EXPECT_EQ(document.SaveModified(), TRUE);
    EXPECT_TRUE(app_->boxes.empty());

    // Then text is typed into a new box and the page is closed with it open:
    // the question comes, and Yes writes the text into the page's file.
    g_typingWindow = document.GetPanelView(0)->GetWorkWindow();
    app_->answers = {IDYES};
    EXPECT_EQ(document.SaveModified(), TRUE);
    SetDisplayToolCalls(previousDisplay);
    SetViewToolCalls(previousView);
    g_typingWindow = nullptr;
    ASSERT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(app_->boxes[0].text, AskPrompt("vl-pagedoc-0.SST"));
    OvPhotoPageMFCDoc opened;
    ASSERT_TRUE(opened.OnOpenDocument(g_pageSaves[0].c_str()));
    const ImageDescriptorRecord* image = opened.GetPanelImage(0);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(textlayer::HasTextObjects(image), 0);
}

TEST_F(PhotoPageDocumentTest, TextAddedOnAnotherPanelIsAChangeWhicheverPanelIsCurrent)
{
    textlayer::InstallTextLayer();
    SetNewPageLayoutIndex(1);
    OvPhotoPageMFCDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    SetNewPageLayoutIndex(0);
    ASSERT_EQ(document.GetPanelCount(), 2);
    app_->answers = {IDYES};
    ASSERT_EQ(document.SaveModified(), TRUE);
    ASSERT_EQ(g_pageSaves.size(), 1u);
    CommandUiState state;
    document.UpdateSave(&state);
    EXPECT_EQ(state.enabled, 0);

    // Text goes onto the second panel; then the first one is made current.
    document.SetCurrentPanel(1);
    TextStyle object;
    object.SetText("inside");
    object.SetRect(ShortRect(10, 10, 90, 40));
    textlayer::StoreEditedText(document.GetPanelView(1)->GetWorkWindow(), &object);
    document.SetCurrentPanel(0);
    document.UpdateSave(&state);
    EXPECT_EQ(state.enabled, 1);
    // A save that fails keeps the page open.
    document.SetFilePath(FilePath((g_pageFolder + "no such folder/page.SST").c_str()));
    app_->boxes.clear();
    app_->answers = {IDYES};
    EXPECT_EQ(document.SaveModified(), FALSE);
    ASSERT_EQ(app_->boxes.size(), 1u);
    document.SetFilePath(FilePath(g_pageSaves[0].c_str()));
    app_->boxes.clear();
    app_->answers = {IDYES};
    EXPECT_EQ(document.SaveModified(), TRUE);
    ASSERT_EQ(app_->boxes.size(), 1u);
    OvPhotoPageMFCDoc opened;
    ASSERT_TRUE(opened.OnOpenDocument(g_pageSaves[0].c_str()));
    ASSERT_EQ(opened.GetPanelCount(), 2);
    EXPECT_NE(textlayer::HasTextObjects(opened.GetPanelImage(1)), 0);
}

TEST_F(PhotoPageDocumentTest, APageOpenedFromItsFileIsSavedBackThereWithoutAsking)
{
    OvPhotoPageMFCDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    app_->answers = {IDYES};
    ASSERT_EQ(document.SaveModified(), TRUE);
    ASSERT_EQ(g_pageSaves.size(), 1u);
    const std::string path = g_pageSaves[0];

    // Opened as the framework opens a file: read, then named.
    OvPhotoPageMFCDoc opened;
    ASSERT_TRUE(opened.OnOpenDocument(path.c_str()));
    opened.SetPathName(path.c_str(), FALSE);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    opened.Save();
    EXPECT_EQ(g_pageSaves.size(), 1u) << "Save asked for a name";
    FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << "Save did not write the page's own file";
    if (file != nullptr)
        std::fclose(file);
}

TEST_F(PhotoPageDocumentTest, PluginCommandsReachTheHostWithTheCurrentPanelImage)
{
    OvPhotoPageMFCDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    PluginHostCalls calls;
    calls.run = [](UINT id, const PluginCommandContext* context) {
        if (id != 40001)
            return 0;
        g_pluginImage = context->image;
        g_pluginContexts.push_back(context);
        return context->source == 1 ? 1 : 0;
    };
    calls.updateUi = [](UINT id, CCmdUI*, const PluginCommandContext*) { return id == 40001 ? 1 : 0; };
    SetPluginHostCalls(&calls);
    g_pluginContexts.clear();
    g_pluginImage = nullptr;
    EXPECT_TRUE(document.OnCmdMsg(40001, CN_COMMAND, nullptr, nullptr));
    ASSERT_EQ(g_pluginContexts.size(), 1u);
    EXPECT_EQ(g_pluginImage, document.GetPanelImage(document.GetCurrentPanel()));
    EXPECT_NE(g_pluginImage, nullptr);
    // Other commands go on to the content (Undo with nothing to undo).
    EXPECT_TRUE(document.OnCmdMsg(kPageCommandUndo, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(g_pluginContexts.size(), 1u);
}

ImageDescriptorRecord* g_pagePrintLookImage = nullptr;
int g_pagePrintLookRuns = 0;

// Print Look (32777) runs the print dialogs' hook on the current panel's
// picture.
TEST_F(PhotoPageDocumentTest, PrintLookRunsTheHookOnTheCurrentPanelImage)
{
    OvPhotoPageMFCDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    g_pagePrintLookImage = nullptr;
    g_pagePrintLookRuns = 0;
    OvPhotoPageMFCDoc::SetPrintLookHook([](ImageDescriptorRecord* image) {
        g_pagePrintLookImage = image;
        ++g_pagePrintLookRuns;
    });
    EXPECT_TRUE(document.OnCmdMsg(32777, CN_COMMAND, nullptr, nullptr));
    OvPhotoPageMFCDoc::SetPrintLookHook(nullptr);
    EXPECT_EQ(g_pagePrintLookRuns, 1);
    EXPECT_EQ(g_pagePrintLookImage, document.GetPanelImage(document.GetCurrentPanel()));
}

// A menu item's update object that remembers what it was told.
struct RecordedCmdUI : CCmdUI {
    int enabled = -1;
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
};

int EnabledState(OvPhotoPageMFCDoc& document, UINT id)
{
    RecordedCmdUI ui;
    ui.m_nID = id;
    EXPECT_TRUE(document.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr)) << id;
    return ui.enabled;
}

// The Edit and File items of a page show what their commands would do:
// the item clipboard takes nothing, Clear needs a selected text object,
// Undo and Redo need a change of this page in their slot.
TEST_F(PhotoPageDocumentTest, MenuItemsShowWhetherTheirCommandsWouldRun)
{
    OvPhotoPageMFCDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    ClearTemplateUndo();
    struct Case {
        UINT id;
        int enabled;
    };
    for (const Case& c : {Case{kPageCommandUndo, 0}, Case{kPageCommandRedo, 0}, Case{kPageCommandCut, 0},
                          Case{kPageCommandCopy, 0}, Case{kPageCommandPaste, 0}, Case{kPageCommandClear, 0},
                          Case{kPageCommandSave, 1}, Case{kPageCommandSaveAs, 1}})
        EXPECT_EQ(EnabledState(document, c.id), c.enabled) << c.id;

    document.SaveTextLayerUndo();
    EXPECT_EQ(EnabledState(document, kPageCommandUndo), 1);
    EXPECT_EQ(EnabledState(document, kPageCommandRedo), 0);
    EXPECT_TRUE(document.OnCmdMsg(kPageCommandUndo, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(EnabledState(document, kPageCommandUndo), 0);
    EXPECT_EQ(EnabledState(document, kPageCommandRedo), 1);
}

} // namespace
} // namespace template_test
