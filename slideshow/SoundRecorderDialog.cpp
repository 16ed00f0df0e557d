#include "slideshow/SoundRecorderDialog.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/framework/DataExchange.h"
#include "platform/framework/FileDialog.h"
#include "platform/framework/String.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Files.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"

SoundRecorderDialog::SoundRecorderDialog(CWnd* parent) : CDialog(kSoundRecorderTemplate, parent) {}

SoundRecorderDialog::~SoundRecorderDialog() = default;

const CommandMap* SoundRecorderDialog::GetCommandMap() const
{
    static const CommandMap map = CommandMapBuilder<SoundRecorderDialog>(CDialog::GetCommandMap())
                                      .OnCommand(kRecorderRecord, &SoundRecorderDialog::OnRecord)
                                      .OnCommand(kRecorderStop, &SoundRecorderDialog::OnStop)
                                      .OnCommand(kRecorderPlay, &SoundRecorderDialog::OnPlay)
                                      .OnCommand(kRecorderDone, &SoundRecorderDialog::OnSave)
                                      .Build();
    return &map;
}

void SoundRecorderDialog::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kRecorderDone, doneButton_);
    DDX_Control(dx, kRecorderTime, timeLabel_);
}

BOOL SoundRecorderDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    playButton_.AutoLoad(kRecorderPlay, this);
    recordButton_.AutoLoad(kRecorderRecord, this);
    stopButton_.AutoLoad(kRecorderStop, this);
    EnableButton(kRecorderStop, FALSE);
    EnableButton(kRecorderDone, FALSE);
    EnableButton(kRecorderPlay, FALSE);
    recording_ = 0;
    device_ = 0;
    return TRUE;
}

void SoundRecorderDialog::EnableButton(int id, BOOL enable)
{
    HWND item = ::GetDlgItem(m_hWnd, id);
    if (item == nullptr)
        return;
    // A button that goes grey under the keyboard hands it to the next one
    // first: a dialog whose focus sits on a disabled button takes no keys,
    // not even Esc.
    if (!enable && ::GetFocus() == item)
        ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 0, FALSE);
    ::EnableWindow(item, enable);
}

void SoundRecorderDialog::SetTimeLabel(int value)
{
    const std::string text = std::to_string(value);
    SetDlgItemText(m_hWnd, kRecorderTime, text.c_str());
}

void SoundRecorderDialog::CloseDevice()
{
    if (device_ != 0)
        mciSendCommand(device_, MCI_CLOSE, 0, 0);
    device_ = 0;
}

void SoundRecorderDialog::OnRecord()
{
    // A new recording replaces the one before.
    CloseDevice();
    MCI_OPEN_PARMS open{};
    open.lpstrDeviceType = "waveaudio";
    open.lpstrElementName = "";
    if (mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)) != 0)
        return;
    device_ = open.wDeviceID;
    elapsedSeconds_ = 0;
    MCI_RECORD_PARMS record{};
    record.dwCallback = reinterpret_cast<DWORD_PTR>(m_hWnd);
    if (mciSendCommand(device_, MCI_RECORD, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&record)) != 0) {
        CloseDevice();
        return;
    }
    SetTimeLabel(maxSeconds_ != 0 ? maxSeconds_ : 0);
    timer_ = ::SetTimer(m_hWnd, kRecorderTimer, 1000, nullptr);
    recording_ = 1;
    EnableButton(kRecorderStop, TRUE);
    EnableButton(kRecorderRecord, FALSE);
    EnableButton(kRecorderDone, FALSE);
    // The recording before is gone, and a play would restart the count of
    // this one past its maximum: play waits for the stop.
    EnableButton(kRecorderPlay, FALSE);
}

void SoundRecorderDialog::OnTimer(UINT_PTR id)
{
    if (id != kRecorderTimer) {
        CDialog::OnTimer(id);
        return;
    }
    if (maxSeconds_ != 0 && recording_) {
        ++elapsedSeconds_;
        SetTimeLabel(maxSeconds_ - elapsedSeconds_);
        if (elapsedSeconds_ == maxSeconds_)
            OnStop();
    } else {
        ++elapsedSeconds_;
        SetTimeLabel(elapsedSeconds_);
    }
}

void SoundRecorderDialog::OnStop()
{
    if (recording_) {
        ::KillTimer(m_hWnd, kRecorderTimer);
        recording_ = 0;
    }
    MCI_GENERIC_PARMS stop{};
    stop.dwCallback = reinterpret_cast<DWORD_PTR>(m_hWnd);
    if (device_ != 0)
        mciSendCommand(device_, MCI_STOP, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&stop));
    EnableButton(kRecorderDone, TRUE);
    EnableButton(kRecorderPlay, TRUE);
    EnableButton(kRecorderRecord, TRUE);
}

void SoundRecorderDialog::OnPlay()
{
    SetTimeLabel(0);
    timer_ = ::SetTimer(m_hWnd, kRecorderTimer, 1000, nullptr);
    elapsedSeconds_ = 0;
    playing_ = 1;
    MCI_PLAY_PARMS play{};
    play.dwCallback = reinterpret_cast<DWORD_PTR>(m_hWnd);
    play.dwFrom = 0;
    // Without a recording (a failed save took it) nothing plays, and no end
    // would ever be reported: the count does not start.
    if (device_ == 0 ||
        mciSendCommand(device_, MCI_PLAY, MCI_NOTIFY | MCI_FROM, reinterpret_cast<DWORD_PTR>(&play)) != 0) {
        ::KillTimer(m_hWnd, kRecorderTimer);
        playing_ = 0;
        return;
    }
    EnableButton(kRecorderStop, TRUE);
    EnableButton(kRecorderRecord, FALSE);
}

LRESULT SoundRecorderDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == MM_MCINOTIFY) {
        // A play started again over one still going ends that one quietly:
        // the new play keeps the count and the stop button until its own
        // end is reported.
        if (wParam == MCI_NOTIFY_SUPERSEDED)
            return 0;
        EnableButton(kRecorderRecord, TRUE);
        EnableButton(kRecorderStop, FALSE);
        ::KillTimer(m_hWnd, kRecorderTimer);
        playing_ = 0;
        return 0;
    }
    return CDialog::WindowProc(msg, wParam, lParam);
}

void SoundRecorderDialog::OnSave()
{
    savedFile_.reset();
    // Nothing was recorded yet: nothing to save.
    if (device_ == 0)
        return;
    std::string path;
    if (temporaryFileMode_) {
        // A new file of our own in the temporary folder, made at once so
        // that no other program can take the name.
        char folder[MAX_PATH] = {};
        GetTempPath(sizeof folder, folder);
        std::string pattern = std::string(folder) + "MOBXXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd < 0) {
            // As for a save that failed: the recording goes with its device.
            AfxMessageBox(kSoundNotSavedString, MB_OK);
            CloseDevice();
            return;
        }
        close(fd);
        path = pattern;
    } else {
        CString filter;
        filter.LoadString(kWaveFilterString);
        filter += " | *.WAV||";
        CFileDialog chooser(FALSE, ".WAV", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, this);
        if (chooser.DoModal() != IDOK)
            return;
        path = chooser.GetPathName().c_str();
    }
    MCI_SAVE_PARMS save{};
    save.lpfilename = path.c_str();
    if (mciSendCommand(device_, MCI_SAVE, MCI_SAVE_FILE | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&save)) != 0) {
        // The recording is gone with its device; the user may record again.
        if (temporaryFileMode_)
            unlink(path.c_str());
        AfxMessageBox(kSoundNotSavedString, MB_OK);
        CloseDevice();
        return;
    }
    CloseDevice();
    savedFile_ = std::make_unique<FilePath>(path.c_str());
    EndDialog(IDOK);
}

void SoundRecorderDialog::OnOK()
{
    // Enter and the default button do not close the recorder: only a save
    // that succeeded ends it with IDOK (OnSave).
}

void SoundRecorderDialog::OnCancel()
{
    if (recording_ || playing_)
        ::KillTimer(m_hWnd, kRecorderTimer);
    recording_ = 0;
    playing_ = 0;
    CloseDevice();
    CDialog::OnCancel();
}
