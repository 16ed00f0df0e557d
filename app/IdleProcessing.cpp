// The application's part in the message loop: idle time for the splash and
// the document frames, messages looked at before they are dispatched, and
// commands offered to the plug-in host before the framework routes them.
#include "app/ImagingAppBase.h"

#include "acquire/TwainSession.h"
#include "imagedoc/OvImageInPlaceFrame.h"
#include "imagedoc/OvToolbarFrameWnd.h"
#include "model/DocumentTemplates.h"
#include "model/PluginHostCalls.h"
#include "platform/framework/Dialog.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/Mdi.h"
#include "platform/framework/View.h"
#include "services/EngineServices.h"
#include "tools/ToolWindows.h"

namespace {

// The About box's template.
constexpr UINT kAboutTemplate = 106;

void GiveFrameIdle(CFrameWnd* frame, LONG count)
{
    if (auto* documentFrame = DynamicDowncast<OvToolbarFrameWnd>(frame))
        documentFrame->FrameIdle(count);
}

bool IsSystemKeyMessage(UINT message)
{
    return message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR;
}

bool IsWindowOrWithin(HWND target, HWND window)
{
    return window != nullptr && target != nullptr && (target == window || IsChild(window, target));
}

} // namespace

BOOL CImagingAppBase::OnIdle(LONG count)
{
    if (SplashUp() != 0)
        RemoveSplash(0);

    CFrameWnd* active = nullptr;
    if (auto* main = DynamicDowncast<CMDIFrameWnd>(static_cast<CWnd*>(m_pMainWnd)))
        active = main->MDIGetActive();
    if (active != nullptr)
        GiveFrameIdle(active, count);

    // Every view's frame, once per view: a frame showing two views of its
    // document idles twice.
    const DocumentTemplates& templates = GetDocumentTemplates();
    for (CDocTemplate* docTemplate : {templates.image, templates.contactSheet, templates.photoPage, templates.movie,
                                         templates.fifth}) {
        FindTemplateView(docTemplate, [&](CView* view) {
            CFrameWnd* frame = view->GetParentFrame();
            if (frame != nullptr && frame != active && !frame->IsKindOf(RUNTIME_CLASS(OvImageInPlaceFrame)))
                GiveFrameIdle(frame, count);
            return false;
        });
    }
    // The framework's answer, not 1 always: a loop told there is always
    // more idle work never waits for input, spins the processor and never
    // lets the screen be shown. The splash's own wake-up brings the idle
    // call back when its time is up.
    return CWinApp::OnIdle(count);
}

BOOL CImagingAppBase::PreTranslateMessage(MSG* msg)
{
    if (msg == nullptr)
        return FALSE;
    if (ProcessTwainEvent(msg) != 0)
        return TRUE;
    // Menu mnemonics and system keys typed while a floating palette has the
    // focus act on the main window.
    HWND owner = GetEngineOwnerWindow();
    if (IsSystemKeyMessage(msg->message) && owner != nullptr && IsWindow(owner)) {
        for (HWND palette : {GetBrushPaletteWindow(), GetBrushOptionsWindow(), GetColorPaletteWindow()}) {
            if (!IsWindowOrWithin(msg->hwnd, palette))
                continue;
            SetFocus(owner);
            PostMessage(owner, msg->message, msg->wParam, msg->lParam);
            return TRUE;
        }
    }
    return CWinApp::PreTranslateMessage(msg);
}

BOOL CImagingAppBase::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (pHandlerInfo == nullptr && static_cast<CWnd*>(m_pMainWnd) != nullptr) {
        if (nCode == CN_COMMAND && RunPluginCommand(nID, nullptr) != 0)
            return TRUE;
        if (nCode == CN_UPDATE_COMMAND_UI && UpdatePluginCommandUi(nID, static_cast<CCmdUI*>(pExtra), nullptr) != 0)
            return TRUE;
    }
    return CWinApp::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CImagingAppBase::ShowAboutBox()
{
    CDialog about(kAboutTemplate);
    about.DoModal();
}

void CImagingAppBase::PositionOverlayWindow() {}
