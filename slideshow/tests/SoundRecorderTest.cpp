// The sound recorder on the layer clock, recording from a stand-in wave
// audio: the countdown that stops by itself, the count up, playing back,
// the end notification, saving into a temporary "MOB" file checked by soxi,
// and the ways it must not close with IDOK.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "catalog/CatalogFile.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "platform/framework/Module.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Resources.h"
#include "platform/win/Surface.h"
#include "platform/win/TestDriver.h"
#include "platform/win/WaveAudio.h"
#include "services/DibResources.h"
#include "slideshow/SoundAnnotations.h"
#include "slideshow/SoundRecorderDialog.h"

namespace {

// The collection properties dialog and its record button.
constexpr int kAnnotationDialog = 380;
constexpr int kAnnotationRecordButton = 1140;

// Captures a rising ramp at once; notes what it was asked to play.
class StandInAudio : public vl::platform::WaveAudio {
public:
    // The notes go into the caller's vector because the object itself is handed over to the wave
    // layer, where a test cannot look into it. The vector has to outlive this object.
    explicit StandInAudio(std::vector<vl::platform::WaveSound>* played) : played_(played) {}
    UINT OutputDevices() override { return 1; }
    UINT InputDevices() override { return 1; }
    // The rate is kept because TakeCaptured sizes its ramp by it.
    bool StartCapture(uint32_t rate) override
    {
        rate_ = rate;
        return true;
    }
    // The ramp starts at 0 on each call, so sample i holds i % 256 and a test can tell from one
    // byte whether samples were lost or shifted. At 11,025 Hz one call appends 132,300 samples.
    void TakeCaptured(std::vector<BYTE>* samples) override
    {
        // Twelve seconds' worth, more than any recording here keeps.
        for (uint32_t i = 0; i < rate_ * 12; ++i)
            samples->push_back(static_cast<BYTE>(i));
    }
    void StopCapture() override {}
    bool StartPlayback(const vl::platform::WaveSound& sound) override
    {
        played_->push_back(sound);
        return true;
    }
    // Nothing is ever pending, so the seconds that the play tests count do not come from this
    // device.
    bool PlaybackPending() override { return false; }
    void StopPlayback() override {}

private:
    std::vector<vl::platform::WaveSound>* played_;
    uint32_t rate_ = 0;
};

// The text of the seconds display, which the tests use as their clock. The buffer starts zeroed,
// so an item without text reads as an empty string.
std::string Label(HWND dialog)
{
    char text[32] = {};
    GetDlgItemText(dialog, kRecorderTime, text, sizeof text);
    return text;
}
bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

// The screen's colour at the centre of a dialog item.
COLORREF CentreColour(HWND dialog, int id)
{
    // The rectangle is in screen coordinates and so indexes the screen surface directly. A pixel
    // takes four bytes with blue first, which is why red is read from p[2]. An item from x 100 to
    // 124 is sampled at column 112, byte 448 of its row.
    RECT rect{};
    GetWindowRect(GetDlgItem(dialog, id), &rect);
    const vl::platform::Surface& screen = vl::platform::ScreenSurface();
    const BYTE* p = screen.Row((rect.top + rect.bottom) / 2) + (rect.left + rect.right) / 2 * 4;
    return RGB(p[2], p[1], p[0]);
}

class SoundRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.Made());
        // Set before any recorder exists, so that its temporary files land in this folder, where
        // the tests look for them.
        env_.Set("TMPDIR", folder_.Root().c_str());
        resources_ = vl::test::LoadProgramResources();
        ASSERT_NE(resources_, nullptr);
        // The resource handles have to be in place before a recorder is built, since its dialog
        // and button pictures come from these resources.
        AfxSetResourceHandle(resources_);
        SetBitmapResourceInstance(resources_);
        app_ = std::make_unique<CWinApp>("Recorder");
        vl::platform::SetWaveAudio(std::make_unique<StandInAudio>(&played_));
    }
    void TearDown() override
    {
        vl::platform::SetWaveAudio(nullptr);
        vl::platform::test::ResetWindowSystem();
        app_.reset();
        SetBitmapResourceInstance(nullptr);
        AfxSetResourceHandle(nullptr);
        FreeLibrary(resources_);
    }

    // Goes through the driver's click at a point inside the item instead of sending WM_COMMAND, so
    // a grey button is met the way a user would meet it.
    void Press(HWND dialog, int id) { ui_.Click(ui_.FindById(dialog, id), 2, 2); }

    // Members are destroyed in reverse order, so the folder outlives the environment object whose
    // setting points into it.
    vl::test::TempFolder folder_{"vlrecorder."};
    vl::test::ScopedEnv env_;
    HMODULE resources_ = nullptr;
    std::unique_ptr<CWinApp> app_;
    vl::platform::test::UiDriver ui_;
    std::vector<vl::platform::WaveSound> played_;
};

TEST_F(SoundRecorderTest, TenSecondsCountDownStopThemselvesAndSaveIntoATemporaryFile)
{
    SoundRecorderDialog recorder;
    recorder.SetTemporaryFileMode(1);
    recorder.SetMaxSeconds(10);
    std::vector<std::string> labels;
    bool idleRight = false, recordingRight = false, stoppedRight = false;
    COLORREF idleRecord = 0, idlePlay = 0, recordingRecord = 0;
    int step = 0;
    // The responder is called again and again while a modal window is up. It returns true when it
    // has acted and false to let the clock run on. What it sees goes into flags and lists, which
    // are checked once DoModal has returned.
    ui_.SetResponder([&](HWND modal) {
        if (step == 0) {
            idleRight = Enabled(modal, kRecorderRecord) && !Enabled(modal, kRecorderStop) &&
                        !Enabled(modal, kRecorderPlay) && !Enabled(modal, kRecorderDone);
            // The bitmap buttons show their pictures: record's red dot, and
            // the greyed picture of the disabled play button.
            idleRecord = CentreColour(modal, kRecorderRecord);
            idlePlay = CentreColour(modal, kRecorderPlay);
            Press(modal, kRecorderRecord);
            step = 1;
            return true;
        }
        if (step == 1) {
            // Several calls can fall into the same second, so a label is noted only when it
            // differs from the last one. A full countdown from 10 to 0 therefore leaves eleven
            // entries.
            if (labels.empty() || labels.back() != Label(modal))
                labels.push_back(Label(modal));
            // Taken once, at the first label, while the recording is certainly still running.
            if (labels.size() == 1) {
                recordingRight = Enabled(modal, kRecorderStop) && !Enabled(modal, kRecorderRecord) &&
                                 !Enabled(modal, kRecorderDone);
                recordingRecord = CentreColour(modal, kRecorderRecord);
            }
            // The clock runs on to the next tick until the recording ends.
            if (!Enabled(modal, kRecorderDone))
                return false;
            // Done becoming enabled is the sign that the recording ended; the test never presses
            // Stop.
            stoppedRight = Enabled(modal, kRecorderPlay) && Enabled(modal, kRecorderRecord) &&
                           !Enabled(modal, kRecorderStop);
            step = 2;
            Press(modal, kRecorderDone);
            return true;
        }
        return false;
    });
    EXPECT_EQ(recorder.DoModal(), IDOK);
    EXPECT_TRUE(idleRight);
    EXPECT_TRUE(recordingRight);
    EXPECT_TRUE(stoppedRight);
    EXPECT_EQ(idleRecord, RGB(200, 0, 0));
    EXPECT_NE(idlePlay, RGB(0, 128, 0));
    // Equal red and green mark a grey; the colour excluded above, with 0 and 128, would fail this.
    EXPECT_EQ(GetRValue(idlePlay), GetGValue(idlePlay));
    EXPECT_NE(recordingRecord, RGB(200, 0, 0));
    EXPECT_EQ(labels, (std::vector<std::string>{"10", "9", "8", "7", "6", "5", "4", "3", "2", "1", "0"}));
    ASSERT_NE(recorder.GetSavedFile(), nullptr);
    const std::string saved = recorder.GetSavedFile()->GetPath();
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // path begins with the folder and "MOB".
    EXPECT_EQ(saved.rfind(folder_.Path("MOB"), 0), 0u) << saved;

    // Ten seconds at 11,025 Hz, 8 bits, mono fit an annotation.
    struct stat st{};
    ASSERT_EQ(stat(saved.c_str(), &st), 0);
    // Ten seconds of one-byte samples at 11,025 Hz are 110,250 bytes, after a 44-byte WAV header.
    // The device delivered twelve seconds, so the surplus must have been cut off.
    EXPECT_EQ(st.st_size, 44 + 110250);
    EXPECT_LE(st.st_size, 262144);
    std::string facts;
    const std::string quoted = vl::test::Quote(saved);
    // Each soxi call prints one value on its own line: rate, bits, channels and sample count, in
    // that order.
    ASSERT_TRUE(vl::test::RunCommand("soxi -r " + quoted + "; soxi -b " + quoted + "; soxi -c " + quoted +
                                         "; soxi -s " + quoted,
                                     &facts));
    EXPECT_EQ(facts, "11025\n8\n1\n110250\n");
    const std::string bytes = vl::test::ReadAll(saved);
    ASSERT_EQ(bytes.size(), 44u + 110250u);
    // The ramp has wrapped once by sample 300, so the byte must be 44. The cast keeps a signed
    // char from changing the comparison.
    EXPECT_EQ(static_cast<uint8_t>(bytes[44 + 300]), 300 % 256);
    EXPECT_TRUE(ui_.Failures().empty());
}

TEST_F(SoundRecorderTest, WithoutAMaximumTheLabelCountsUpAndPlayingStartsAgainAtZero)
{
    SoundRecorderDialog recorder;
    std::vector<std::string> recordLabels, playLabels;
    bool endRight = false, enterKeptIt = false;
    int step = 0;
    ui_.SetResponder([&](HWND modal) {
        switch (step) {
        case 0:
            Press(modal, kRecorderRecord);
            step = 1;
            return true;
        case 1:
            // Every call is noted here, repeats included, so the expected list also shows that the
            // recorder came back exactly once for each second. The fourth label is "3", which
            // makes the recording three seconds long.
            recordLabels.push_back(Label(modal));
            if (recordLabels.size() < 4)
                return false;
            Press(modal, kRecorderStop);
            step = 2;
            return true;
        case 2:
            // Enter, and IDOK sent outright, leave the recorder up.
            ui_.Press(VK_RETURN);
            // Sent past the keyboard so that the dialog's own answer to IDOK is tested as well.
            // The steps after this one also need the recorder to be up still.
            SendMessage(modal, WM_COMMAND, IDOK, 0);
            enterKeptIt = IsWindow(modal) != FALSE;
            Press(modal, kRecorderPlay);
            step = 3;
            return true;
        case 3:
            if (playLabels.empty() || playLabels.back() != Label(modal))
                playLabels.push_back(Label(modal));
            // Stop stays enabled for as long as the sound plays; once it is grey, the end has been
            // noticed and Record must be back.
            if (Enabled(modal, kRecorderStop))
                return false;
            endRight = Enabled(modal, kRecorderRecord);
            step = 4;
            Press(modal, IDCANCEL);
            return true;
        default: return false;
        }
    });
    EXPECT_EQ(recorder.DoModal(), IDCANCEL);
    EXPECT_EQ(recordLabels, (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_TRUE(enterKeptIt);
    // Only the first two labels are pinned. How the last second and the end of playing fall
    // together is left open.
    ASSERT_GE(playLabels.size(), 3u);
    EXPECT_EQ(playLabels[0], "0");
    EXPECT_EQ(playLabels[1], "1");
    EXPECT_TRUE(endRight);
    EXPECT_EQ(recorder.GetSavedFile(), nullptr);
    // Three seconds were recorded and played.
    ASSERT_EQ(played_.size(), 1u);
    // The device offered 132,300 samples, but only the three seconds up to Stop, 33,075 samples,
    // may be kept.
    EXPECT_EQ(played_[0].samples.size(), 3u * 11025u);
    EXPECT_EQ(played_[0].sampleRate, 11025u);
    EXPECT_TRUE(ui_.Failures().empty());
}

TEST_F(SoundRecorderTest, PlayPressedAgainWhilePlayingStartsOverAndKeepsTheCountAndTheStopButton)
{
    SoundRecorderDialog recorder;
    std::vector<std::string> againLabels;
    bool againRight = false, endRight = false;
    int step = 0;
    ui_.SetResponder([&](HWND modal) {
        switch (step) {
        case 0:
            Press(modal, kRecorderRecord);
            step = 1;
            return true;
        case 1:
            // Waiting for a label instead of counting calls fixes the length: Stop at "3" leaves
            // three seconds to play.
            if (Label(modal) != "3")
                return false;
            Press(modal, kRecorderStop);
            step = 2;
            return true;
        case 2:
            Press(modal, kRecorderPlay);
            step = 3;
            return true;
        case 3:
            if (Label(modal) != "1")
                return false;
            // Play again a second into the sound.
            Press(modal, kRecorderPlay);
            step = 4;
            return true;
        case 4:
            // Has to come before the label is noted, because the empty list marks the first call
            // after the second press. At that moment the sound must count as playing.
            if (againLabels.empty())
                againRight = Enabled(modal, kRecorderStop) && !Enabled(modal, kRecorderRecord);
            if (againLabels.empty() || againLabels.back() != Label(modal))
                againLabels.push_back(Label(modal));
            if (Enabled(modal, kRecorderStop))
                return false;
            endRight = Enabled(modal, kRecorderRecord);
            step = 5;
            Press(modal, IDCANCEL);
            return true;
        default: return false;
        }
    });
    EXPECT_EQ(recorder.DoModal(), IDCANCEL);
    // The second play counts from 0 to the end of the three seconds, with
    // the stop button there to end it.
    EXPECT_TRUE(againRight);
    // Had the second press not restarted the count, the first label would not be "0".
    ASSERT_GE(againLabels.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(againLabels.begin(), againLabels.begin() + 3),
              (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_TRUE(endRight);
    // Each press hands the sound to the device anew, so two plays are noted.
    EXPECT_EQ(played_.size(), 2u);
    EXPECT_TRUE(ui_.Failures().empty());
}

TEST_F(SoundRecorderTest, PlayIsGreyWhileRecordingAgainSoTheMaximumHolds)
{
    SoundRecorderDialog recorder;
    recorder.SetTemporaryFileMode(1);
    recorder.SetMaxSeconds(10);
    std::vector<std::string> labels;
    bool playGrey = true;
    int step = 0;
    ui_.SetResponder([&](HWND modal) {
        switch (step) {
        case 0:
            Press(modal, kRecorderRecord);
            step = 1;
            return true;
        case 1:
            // Counting down from 10, "8" means that two seconds are recorded. This gives Play
            // something it could play during the second recording.
            if (Label(modal) != "8")
                return false;
            Press(modal, kRecorderStop);
            step = 2;
            return true;
        case 2:
            // Recording again: the first recording could be played now.
            if (!Enabled(modal, kRecorderPlay))
                return false;
            Press(modal, kRecorderRecord);
            step = 3;
            return true;
        case 3:
            // Only the second recording is noted. Its full run from 10 to 0 shows that the two
            // seconds of the first are not taken off its maximum.
            if (labels.empty() || labels.back() != Label(modal))
                labels.push_back(Label(modal));
            // Done turns enabled when the recording ends, and Play may be enabled from then on. On
            // every call before that it must be grey. Step 4 serves as a flag within this same
            // call, which goes on to press Done.
            if (Enabled(modal, kRecorderDone))
                step = 4;
            else
                playGrey = playGrey && !Enabled(modal, kRecorderPlay);
            // A click on play halfway through does nothing.
            if (Label(modal) == "5")
                Press(modal, kRecorderPlay);
            if (step != 4)
                return false;
            Press(modal, kRecorderDone);
            return true;
        default: return false;
        }
    });
    EXPECT_EQ(recorder.DoModal(), IDOK);
    EXPECT_TRUE(playGrey);
    EXPECT_EQ(labels, (std::vector<std::string>{"10", "9", "8", "7", "6", "5", "4", "3", "2", "1", "0"}));
    // Shows that the click at "5" never reached the device.
    EXPECT_TRUE(played_.empty());
    // The second recording, ten seconds, was saved.
    ASSERT_NE(recorder.GetSavedFile(), nullptr);
    struct stat st{};
    ASSERT_EQ(stat(recorder.GetSavedFile()->GetPath(), &st), 0);
    // Two seconds would give 22,050 sample bytes, so this size can only come from the second
    // recording.
    EXPECT_EQ(st.st_size, 44 + 110250);
    EXPECT_TRUE(ui_.Failures().empty());
}

TEST_F(SoundRecorderTest, AFailedSaveShowsItsMessageAndKeepsTheRecorderUp)
{
    // The temporary folder is gone: no file can be made there.
    env_.Set("TMPDIR", folder_.Path("gone").c_str());
    SoundRecorderDialog recorder;
    recorder.SetTemporaryFileMode(1);
    char expected[256] = {};
    // The expected text is loaded from the resources, so the test holds the recorder to the right
    // string, whatever its wording.
    LoadString(resources_, kSoundNotSavedString, expected, sizeof expected);
    std::vector<std::string> messages;
    bool stayed = false;
    int step = 0;
    ui_.SetResponder([&](HWND modal) {
        // A window without the seconds display is the message box. It is looked for before the
        // steps because it comes up over the recorder, when step has already moved on.
        if (GetDlgItem(modal, kRecorderTime) == nullptr) {
            char text[256] = {};
            GetDlgItemText(modal, kMessageBoxTextId, text, sizeof text);
            messages.push_back(text);
            ui_.Click(ui_.FindById(modal, IDOK), 3, 3);
            return true;
        }
        switch (step) {
        case 0: Press(modal, kRecorderRecord); step = 1; return true;
        case 1: Press(modal, kRecorderStop); step = 2; return true;
        case 2: Press(modal, kRecorderDone); step = 3; return true;
        case 3:
            // Reached only when the recorder is asked for input again after the message box was
            // closed, so the failed save did not end it.
            stayed = true;
            // Done again has no recording left to save.
            Press(modal, kRecorderDone);
            step = 4;
            return true;
        case 4: Press(modal, IDCANCEL); step = 5; return true;
        default: return false;
        }
    });
    EXPECT_EQ(recorder.DoModal(), IDCANCEL);
    EXPECT_TRUE(stayed);
    // A single message, although Done was pressed twice: the second press had nothing to save and
    // so nothing to report.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], expected);
    EXPECT_EQ(recorder.GetSavedFile(), nullptr);
}

TEST_F(SoundRecorderTest, AfterAFailedSavePlayHasNothingToPlayAndCountsNothing)
{
    // The temporary folder is gone: the save fails and takes the recording.
    env_.Set("TMPDIR", folder_.Path("gone").c_str());
    SoundRecorderDialog recorder;
    recorder.SetTemporaryFileMode(1);
    std::vector<std::string> labels;
    bool buttonsRight = false;
    int step = 0, ticks = 0;
    ui_.SetResponder([&](HWND modal) {
        if (GetDlgItem(modal, kRecorderTime) == nullptr) {
            ui_.Click(ui_.FindById(modal, IDOK), 3, 3);
            return true;
        }
        switch (step) {
        case 0: Press(modal, kRecorderRecord); step = 1; return true;
        case 1:
            if (Label(modal) != "2")
                return false;
            Press(modal, kRecorderStop);
            step = 2;
            return true;
        case 2: Press(modal, kRecorderDone); step = 3; return true;
        case 3:
            // Play is enabled even after the failed save, and this is why pressing it with no
            // recording has to be tested.
            if (!Enabled(modal, kRecorderPlay))
                return false;
            Press(modal, kRecorderPlay);
            step = 4;
            return true;
        case 4:
            // Three seconds go by: the label and the buttons stay.
            if (labels.empty() || labels.back() != Label(modal))
                labels.push_back(Label(modal));
            // The buttons are read once before the clock moves and again after three seconds, so
            // neither the press nor a later tick may change them.
            if (ticks == 0)
                buttonsRight = !Enabled(modal, kRecorderStop) && Enabled(modal, kRecorderRecord);
            // Calls with ticks at 0, 1 and 2 each move the clock on by a second; the fourth call
            // checks and cancels. The clock is moved by hand so that three seconds surely pass.
            if (ticks++ < 3) {
                ui_.AdvanceClock(1000);
                return true;
            }
            buttonsRight = buttonsRight && !Enabled(modal, kRecorderStop) && Enabled(modal, kRecorderRecord);
            Press(modal, IDCANCEL);
            step = 5;
            return true;
        default: return false;
        }
    });
    EXPECT_EQ(recorder.DoModal(), IDCANCEL);
    EXPECT_TRUE(buttonsRight);
    // One label over the three seconds means that no count was started.
    EXPECT_EQ(labels.size(), 1u);
    EXPECT_TRUE(played_.empty());
    EXPECT_EQ(recorder.GetSavedFile(), nullptr);
    EXPECT_TRUE(ui_.Failures().empty());
}

TEST_F(SoundRecorderTest, TheKeyboardStaysWithTheRecorderWhileItsButtonsGoGrey)
{
    // Space presses the button with the focus; a button that goes grey
    // under the focus must leave it on one that works, so that Esc still
    // ends the recorder.
    SoundRecorderDialog recorder;
    std::vector<int> focused;
    bool escapeClosed = true;
    int step = 0;
    // Gives 0 when nothing has the focus, when the focus lies outside the dialog, or when it sits
    // on a disabled button. None of these matches an expected id, so each makes the comparison
    // fail.
    auto focusId = [](HWND modal) {
        HWND focus = GetFocus();
        return focus != nullptr && GetParent(focus) == modal && IsWindowEnabled(focus) ? GetDlgCtrlID(focus) : 0;
    };
    ui_.SetResponder([&](HWND modal) {
        switch (step) {
        case 0:
            focused.push_back(focusId(modal));
            ui_.Press(VK_SPACE); // record
            step = 1;
            return true;
        case 1:
            focused.push_back(focusId(modal));
            ui_.Press(VK_SPACE); // stop; its end greys it again
            step = 2;
            return true;
        case 2:
            focused.push_back(focusId(modal));
            ui_.Press(VK_ESCAPE);
            step = 3;
            return true;
        // Reached only if Esc left the recorder open. Cancelling lets DoModal return, so the test
        // fails instead of waiting on; as the result is IDCANCEL either way, the flag has to tell
        // the difference.
        default:
            escapeClosed = false;
            Press(modal, IDCANCEL);
            return true;
        }
    });
    EXPECT_EQ(recorder.DoModal(), IDCANCEL);
    // Record has the focus at first. Starting greys it and the focus moves to Stop; stopping greys
    // that one and the focus moves to Play.
    EXPECT_EQ(focused, (std::vector<int>{kRecorderRecord, kRecorderStop, kRecorderPlay}));
    EXPECT_TRUE(escapeClosed);
    EXPECT_TRUE(ui_.Failures().empty());
}

// The window the annotation is recorded from: a modal dialog of the main
// window, as the collection's properties are; its record button asks the
// catalog for a new annotation.
CatalogFile* g_annotated = nullptr;
// Taken the moment the recording call returns, before later messages could move the activation.
HWND g_activeAfterRecording = nullptr;
INT_PTR AnnotatingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_COMMAND && LOWORD(wParam) == kAnnotationRecordButton) {
        // Runs the recorder as a second modal window inside this handler and returns only when it
        // has closed.
        g_annotated->LoadSoundAnnotation();
        g_activeAfterRecording = GetActiveWindow();
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    // TRUE for WM_INITDIALOG lets the system place the first focus; FALSE leaves every other
    // message to the default dialog handling.
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(window, message, wParam, lParam);
}

TEST_F(SoundRecorderTest, AfterRecordingTheWindowItWasAskedFromHasTheKeyboardAgain)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "RecorderMain";
    RegisterClass(&wc);
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, "RecorderMain", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400, nullptr,
                              nullptr));
    // Makes this the framework's main window, a second candidate for the activation beside the
    // properties dialog. It points to a local, so it is cleared again before the window goes.
    app_->m_pMainWnd = &main;
    CatalogFile catalog;
    ASSERT_TRUE(catalog.CreateCatalogAt(FilePath(folder_.Path("voices.col").c_str())));
    // The dialog procedure is a plain function without access to locals, so the catalog has to be
    // set here before the dialog opens.
    g_annotated = &catalog;
    g_activeAfterRecording = nullptr;
    // Connects the catalog's annotation calls to the recorder; the setting is global and is taken
    // back at the end of the test.
    InstallSoundAnnotationCalls();

    HWND properties = nullptr;
    int step = 0;
    ui_.SetResponder([&](HWND modal) {
        if (GetDlgItem(modal, kRecorderTime) != nullptr) {
            // The buttons alone tell the recorder's state. Record enabled with Done grey means
            // that nothing is recorded yet; both grey means recording, where the clock must run
            // on; Done enabled means finished. No Stop is needed, because the recording ends by
            // itself.
            if (Enabled(modal, kRecorderRecord) && !Enabled(modal, kRecorderDone)) {
                Press(modal, kRecorderRecord);
                return true;
            }
            if (!Enabled(modal, kRecorderDone))
                return false;
            Press(modal, kRecorderDone);
            return true;
        }
        // Two modal windows share this responder. The properties dialog first gets the click that
        // opens the recorder, and when it is asked again, after the recording, it is cancelled.
        if (step++ == 0) {
            properties = modal;
            ui_.Click(ui_.FindById(modal, kAnnotationRecordButton), 2, 2);
        } else {
            ui_.Click(ui_.FindById(modal, IDCANCEL), 2, 2);
        }
        return true;
    });
    EXPECT_EQ(DialogBoxParam(resources_, MAKEINTRESOURCE(kAnnotationDialog), main.m_hWnd, AnnotatingProc, 0),
              IDCANCEL);
    // Makes sure that a recording was really stored, since the activation check means little
    // without one.
    EXPECT_GT(catalog.GetSoundLength(), 0);
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(g_activeAfterRecording, properties);
    EXPECT_TRUE(ui_.Failures().empty());

    SetCatalogSoundCalls(nullptr);
    g_annotated = nullptr;
    app_->m_pMainWnd = nullptr;
    main.DestroyWindow();
}

} // namespace
