#include "panel/RemoteEdit.h"

#include "platform/framework/Frame.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Menu.h"

CRemoteEdit::CRemoteEdit() = default;

CRemoteEdit::~CRemoteEdit() { RestoreAccelerators(); }

void CRemoteEdit::OnSetFocus(CWnd* oldWnd)
{
    auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    if (frame != nullptr && !swapped_) {
        frame_ = frame;
        savedAccelerators_ = frame->m_hAccelTable;
        frame->m_hAccelTable = nullptr;
        // Without that table the frame has no shortcuts meanwhile.
        frame->LoadAccelTable(kEditBoxAccelerators);
        editAccelerators_ = frame->m_hAccelTable;
        swapped_ = true;
    }
    CEdit::OnSetFocus(oldWnd);
}

BOOL CRemoteEdit::PreTranslateMessage(MSG* msg)
{
    if (!swapped_ || msg == nullptr || msg->hwnd != m_hWnd || msg->message < WM_KEYFIRST ||
        msg->message > WM_KEYLAST)
        return CEdit::PreTranslateMessage(msg);
    if (frame_ != nullptr && frame_->m_hWnd != nullptr && editAccelerators_ != nullptr &&
        ::TranslateAccelerator(frame_->m_hWnd, editAccelerators_, msg))
        return TRUE;
    // Handled here, so that no window above the box turns it into a command.
    ::TranslateMessage(msg);
    ::DispatchMessage(msg);
    return TRUE;
}

void CRemoteEdit::OnKillFocus(CWnd* newWnd)
{
    RestoreAccelerators();
    CEdit::OnKillFocus(newWnd);
}

void CRemoteEdit::RestoreAccelerators()
{
    if (!swapped_)
        return;
    swapped_ = false;
    // The frame is the main window still: it is not given a table of a
    // frame that has gone meanwhile.
    if (frame_ != nullptr && AfxGetMainWnd() == frame_) {
        if (frame_->m_hAccelTable == editAccelerators_) {
            if (editAccelerators_ != nullptr)
                DestroyAcceleratorTable(editAccelerators_);
            frame_->m_hAccelTable = savedAccelerators_;
        }
    }
    editAccelerators_ = nullptr;
    savedAccelerators_ = nullptr;
    frame_ = nullptr;
}
