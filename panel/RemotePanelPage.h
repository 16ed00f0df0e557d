// The base of the side panel's pages. The panel bar makes a page on the
// first choice of its tab and keeps it; `Show` with a mode shows the page's
// controls for that mode (0 hides them), `Activate` shows the mode it had,
// `Run` carries the mode out. Panel controls report values to their page and
// ask it for the value to show.
#pragma once

#include <cstdint>

class CVellunaRemoteControl;
class HelpContextScope;

class RemotePanelPage {
public:
    explicit RemotePanelPage(CVellunaRemoteControl* owner) : owner_(owner) {}
    // Deletes the help context the page holds (which pops it).
    virtual ~RemotePanelPage();
    RemotePanelPage(const RemotePanelPage&) = delete;
    RemotePanelPage& operator=(const RemotePanelPage&) = delete;

    virtual void Show(int32_t mode);
    // `Show` with the saved mode.
    virtual void Activate();
    virtual void Run();
    // A panel control (a slider) reports a new value.
    virtual void OnControlValue(int32_t value, int32_t controlId);
    // The value a panel control shows; -1 here.
    virtual int16_t GetControlValue(int32_t controlId);
    virtual void OnModeChanged(int32_t mode);

    int32_t Mode() const { return mode_; }
    int32_t SavedMode() const { return savedMode_; }
    CVellunaRemoteControl* Owner() const { return owner_; }

protected:
    // Holds `scope` as the page's help context, replacing one it held.
    void HoldHelpScope(HelpContextScope* scope);
    void ReleaseHelpScope();

    int32_t mode_ = 0;
    int32_t savedMode_ = 0; // each page sets its own start value
    CVellunaRemoteControl* owner_;
    HelpContextScope* helpScope_ = nullptr;
};
