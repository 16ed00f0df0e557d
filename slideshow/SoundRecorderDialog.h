// The sound recorder: a small modal dialog (template 639) that records a
// sound through the wave-audio device, plays it back and saves it as a WAV
// file. The catalogs' sound annotations use it with the temporary-file mode
// and a 10-second maximum, then read the saved file and delete it.
//
//   SoundRecorderDialog recorder(parent);
//   recorder.SetTemporaryFileMode(1);
//   recorder.SetMaxSeconds(10);
//   if (recorder.DoModal() == IDOK && recorder.GetSavedFile() != nullptr)
//       use(recorder.GetSavedFile()->GetPath());
//
// States: idle (only record) -> recording (stop) -> stopped (done, play,
// record) -> playing (stop) -> stopped. The dialog ends with IDOK only after
// a save that succeeded, never by Enter or the default button alone.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/framework/BitmapButton.h"
#include "platform/framework/ControlWrappers.h"
#include "platform/framework/Dialog.h"
#include "platform/win/Mci.h"
#include "services/FilePath.h"

constexpr UINT kSoundRecorderTemplate = 639;
constexpr int kRecorderPlay = 1331;
constexpr int kRecorderStop = 1333;
constexpr int kRecorderRecord = 1334;
constexpr int kRecorderDone = 1367;
constexpr int kRecorderTime = 1381;
// The filter's name in the save dialog and the failed-save message.
constexpr UINT kWaveFilterString = 1613;
constexpr UINT kSoundNotSavedString = 7069;
constexpr UINT_PTR kRecorderTimer = 1;

class SoundRecorderDialog : public CDialog {
public:
    explicit SoundRecorderDialog(CWnd* parent = nullptr);
    // Deletes the saved-file object (not the file: that is the caller's).
    ~SoundRecorderDialog() override;

    // 1: save into a new temporary file; 0: ask the user for a file.
    void SetTemporaryFileMode(int on) { temporaryFileMode_ = on; }
    // 0: no maximum.
    void SetMaxSeconds(int16_t seconds) { maxSeconds_ = seconds; }
    // The file the recording was saved to, after IDOK; null before.
    const FilePath* GetSavedFile() const { return savedFile_.get(); }

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnTimer(UINT_PTR id) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    const CommandMap* GetCommandMap() const override;

    void OnRecord();
    void OnStop();
    void OnPlay();
    void OnSave();

private:
    void SetTimeLabel(int value);
    void EnableButton(int id, BOOL enable);
    void CloseDevice();

    CButton doneButton_;
    CStatic timeLabel_;
    MCIDEVICEID device_ = 0;
    int32_t elapsedSeconds_ = 0;
    int32_t recording_ = 0;
    int32_t playing_ = 0;
    UINT_PTR timer_ = 0;
    int32_t temporaryFileMode_ = 0;
    int16_t maxSeconds_ = 0;
    CBitmapButton playButton_;
    CBitmapButton stopButton_;
    CBitmapButton recordButton_;
    std::unique_ptr<FilePath> savedFile_;
};
