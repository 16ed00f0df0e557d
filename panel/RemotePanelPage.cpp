/*
 * Gives panel pages do-nothing defaults and keeps at most one help scope, released when another is
 * held or the page goes.
 */
#include "panel/RemotePanelPage.h"

#include "services/HelpContext.h"

RemotePanelPage::~RemotePanelPage() { ReleaseHelpScope(); }

void RemotePanelPage::Show(int32_t) {}

void RemotePanelPage::Activate() { Show(savedMode_); }

void RemotePanelPage::Run() {}

void RemotePanelPage::OnControlValue(int32_t, int32_t) {}

// CRemoteSlider takes -1 as no value and keeps its position.
int16_t RemotePanelPage::GetControlValue(int32_t) { return -1; }

void RemotePanelPage::OnModeChanged(int32_t) {}

void RemotePanelPage::HoldHelpScope(HelpContextScope* scope)
{
    ReleaseHelpScope();
    helpScope_ = scope;
}

void RemotePanelPage::ReleaseHelpScope()
{
    if (helpScope_ == nullptr)
        return;
    delete helpScope_;
    helpScope_ = nullptr;
    PopHelpContext();
}
