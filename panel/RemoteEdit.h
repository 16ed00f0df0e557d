// The side panel's edit box. While it has the keyboard focus the main
// frame's keyboard shortcuts are put aside for the table "IDR_EDITBOX" of
// the resource library, so that typing into the box runs no command; they
// come back when the focus leaves it (or the box goes). The box also keeps
// its keys from the active picture window's table, which the main frame
// would try first (Ctrl+X in the box would cut the picture). Everything else
// is the system edit box; its owner reads the text as any window text.
#pragma once

#include "platform/framework/ControlWrappers.h"

class CFrameWnd;

// The keys the main frame keeps while the panel's edit box has the focus.
constexpr const char* kEditBoxAccelerators = "IDR_EDITBOX";

class CRemoteEdit : public CEdit {
    VL_RUNTIME_CLASS(CRemoteEdit, CEdit)
public:
    CRemoteEdit();
    // Gives the main frame its own shortcuts back when they are put aside.
    ~CRemoteEdit() override;

    bool HoldsFrameAccelerators() const { return swapped_; }
    HACCEL SavedAccelerators() const { return savedAccelerators_; }

    // While the frame's table is put aside, a key typed into the box goes
    // through the "IDR_EDITBOX" table alone, then to the box.
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;

private:
    void RestoreAccelerators();

    HACCEL savedAccelerators_ = nullptr;
    HACCEL editAccelerators_ = nullptr;
    CFrameWnd* frame_ = nullptr;
    // Set while the frame's table is put aside (which may have been none).
    bool swapped_ = false;
};
