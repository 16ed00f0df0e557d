/*
 * Finds and runs command handlers by walking a target's chained command tables, and keeps the
 * shared wait cursor. OnCmdMsg passes the object to DispatchCommandMap, which tests entries with
 * Matches from the most derived table to the empty root.
 */
#include "platform/framework/CmdTarget.h"

#include "platform/win/User.h"

namespace {

bool Matches(const CommandEntry& e, UINT nID, int nCode)
{
    if (nID < e.firstId || nID > e.lastId)
        return false;
    switch (e.kind) {
    case CommandEntry::Kind::Command: return nCode == CN_COMMAND;
    case CommandEntry::Kind::Update: return nCode == CN_UPDATE_COMMAND_UI;
    case CommandEntry::Kind::Control: return nCode == e.code && nCode != CN_COMMAND;
    // Notification codes are folded into their own range: -2 becomes 0x4EFFFE, so none can be
    // taken for CN_UPDATE_COMMAND_UI.
    case CommandEntry::Kind::Notify: return nCode == MakeNotifyCode(e.code);
    }
    return false;
}

int g_waitCursorCount = 0;
HCURSOR g_cursorBeforeWait = nullptr;

} // namespace

BOOL DispatchCommandMap(CCmdTarget* target, UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    for (const CommandMap* map = target->GetCommandMap(); map != nullptr; map = map->base)
        for (const CommandEntry& e : map->entries) {
            if (!Matches(e, nID, nCode))
                continue;
            if (pHandlerInfo != nullptr) {
                pHandlerInfo->pTarget = target;
                return TRUE;
            }
            // The first match ends the search. If its handler answers FALSE, base tables are not
            // tried; the caller may route further.
            return e.call(target, nID, pExtra);
        }
    return FALSE;
}

const CommandMap* CCmdTarget::GetCommandMap() const
{
    static const CommandMap root;
    return &root;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    return DispatchCommandMap(this, nID, nCode, pExtra, pHandlerInfo);
}

void CCmdTarget::BeginWaitCursor()
{
    // Only the outermost call saves the cursor; a nested one would save the wait cursor itself.
    if (g_waitCursorCount++ == 0)
        g_cursorBeforeWait = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    else
        SetCursor(LoadCursor(nullptr, IDC_WAIT));
}

void CCmdTarget::EndWaitCursor()
{
    if (g_waitCursorCount > 0 && --g_waitCursorCount == 0)
        SetCursor(g_cursorBeforeWait);
}

void CCmdTarget::RestoreWaitCursor()
{
    if (g_waitCursorCount > 0)
        SetCursor(LoadCursor(nullptr, IDC_WAIT));
}
