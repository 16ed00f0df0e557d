// Emboss from its menu command on an image document: the registered object
// asks for its options (dialog 245, answered headless), embosses the view's
// image under undo and the document is marked modified; Cancel changes
// nothing.
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "model/UndoStore.h"
#include "operations/filters/EmbossCommand.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "services/DialogKit.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"

namespace imagedoc_test {
namespace {

class EmbossMenuTest : public ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        InitEngineServices(library_, "Velluna", "");
        InitDialogKit(library_, "Velluna");
        owner_ = vl::test::MakeOwnerWindow("Main", 20, 20, 400, 300);
        SetEngineOwnerWindow(owner_);
        SetProgressSuppressed(1);
        saved_ = RememberedEmbossValues();
    }
    void TearDown() override
    {
        RememberedEmbossValues() = saved_;
        SetProgressSuppressed(0);
        SetEngineOwnerWindow(nullptr);
        EXPECT_TRUE(ui_.Failures().empty());
        vl::platform::test::ResetWindowSystem();
        InitDialogKit(nullptr, "");
        InitEngineServices(nullptr, "Velluna", "");
        ResetProgress();
        ImageDocTest::TearDown();
    }
    // A 16 x 12 RGB document whose pixel (x, y) is 10 x + y in every
    // channel, with a view.
    CVellunaMFCDoc* GradientDocument()
    {
        CVellunaMFCDoc* document = NewImageDocument(24, 3);
        if (document == nullptr)
            return nullptr;
        AttachView(document);
        const ImagePlaneDescriptor& plane = document->GetImage()->planes[0];
        std::vector<uint8_t> bytes(16 * 12 * 3);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                for (int c = 0; c < 3; ++c)
                    bytes[(y * 16 + x) * 3 + c] = static_cast<uint8_t>(10 * x + y);
        TmmSelectImage(plane.tmmImage);
        TmmPutPixelRect(bytes.data(), 0, 0, 12, 16, 0x07);
        return document;
    }

    vl::platform::test::UiDriver ui_;
    HWND owner_ = nullptr;
    EmbossDialogValues saved_;
};

TEST_F(EmbossMenuTest, TheMenuCommandAsksThenEmbossesTheImageUnderUndo)
{
    CVellunaMFCDoc* document = GradientDocument();
    ASSERT_NE(document, nullptr);
    auto* emboss = new EmbossCommand;
    app_->registered.push_back({emboss, 32811, 33191});
    int dialogs = 0;
    ui_.SetResponder([&](HWND dialog) {
        ++dialogs;
        EXPECT_NE(GetDlgItem(dialog, kEmbossAngleItem), nullptr);
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
        return true;
    });
    ImageDescriptorRecord* image = document->GetImage();
    const std::vector<uint8_t> before = Pixels(image->planes[0], 0x07);
    document->SetModified(0);
    EXPECT_TRUE(document->OnCmdMsg(32811, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(dialogs, 1);
    const std::vector<uint8_t> after = Pixels(image->planes[0], 0x07);
    // Bottom-right minus top-left plus 127: 22 + 127 inside; at the top-left
    // corner the window's missing row and column repeat the edge (11 + 127).
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(after[(5 * 16 + 7) * 3 + c], 149);
        EXPECT_EQ(after[c], 138);
    }
    EXPECT_TRUE(document->ImageDocumentData::IsModified() != 0);
    ShortRect changed;
    ASSERT_EQ(SwitchUndoVersion(image, &changed, kUndoToOlder), 0);
    EXPECT_EQ(Pixels(image->planes[0], 0x07), before);

    // Cancel: nothing runs, nothing changes.
    ui_.SetResponder([&](HWND dialog) {
        ++dialogs;
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    document->SetModified(0);
    EXPECT_TRUE(document->OnCmdMsg(32811, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(Pixels(image->planes[0], 0x07), before);
    EXPECT_FALSE(document->ImageDocumentData::IsModified() != 0);
    Close(document);
    delete emboss;
}

} // namespace
} // namespace imagedoc_test
