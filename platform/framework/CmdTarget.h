// Objects that take commands: the per-class command tables and the routing
// entry point OnCmdMsg, and the command-update object CCmdUI through which
// handlers enable, check and name menu items and tool-bar buttons.
//
// A class with its own commands overrides GetCommandMap and builds its table
// once, chained to the base class's table:
//
//   const CommandMap* GetCommandMap() const override
//   {
//       static const CommandMap map = CommandMapBuilder<CMyView>(CView::GetCommandMap())
//           .OnCommand(ID_EDIT_COPY, &CMyView::OnEditCopy)
//           .OnUpdate(ID_EDIT_COPY, &CMyView::OnUpdateEditCopy)
//           .Build();
//       return &map;
//   }
#pragma once

#include "platform/framework/Object.h"
#include "platform/win/Controls.h"

#include <functional>
#include <vector>

class CCmdTarget;
class CCmdUI;
class CWnd;


// Codes of OnCmdMsg: a command, a command-update request; notification codes
// of controls travel as themselves (WM_COMMAND's high word, WM_NOTIFY's code).
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;
// WM_NOTIFY notifications are routed with this code in the high word and the
// notification code in the low word.
constexpr int CN_NOTIFY_BASE = 0x4E0000;
inline int MakeNotifyCode(int code) { return CN_NOTIFY_BASE | (code & 0xFFFF); }

// The extra data of a routed WM_NOTIFY.
struct AFX_NOTIFY {
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

// Filled instead of running the handler when a caller only asks whether one
// exists.
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget = nullptr;
};

// One entry of a command table.
struct CommandEntry {
    enum class Kind { Command, Update, Notify, Control };
    Kind kind;
    UINT firstId;
    UINT lastId;
    int code; // notification code (Notify, Control)
    // Runs the handler; answers FALSE when the handler let the command pass
    // (handlers that return BOOL), TRUE otherwise.
    std::function<BOOL(CCmdTarget* target, UINT id, void* extra)> call;
};

struct CommandMap {
    const CommandMap* base = nullptr;
    std::vector<CommandEntry> entries;
};

template <class T>
class CommandMapBuilder {
public:
    explicit CommandMapBuilder(const CommandMap* base) { map_.base = base; }

    CommandMapBuilder& OnCommand(UINT id, void (T::*fn)()) { return OnCommandRange(id, id, fn); }
    CommandMapBuilder& OnCommandRange(UINT first, UINT last, void (T::*fn)())
    {
        return Add(CommandEntry::Kind::Command, first, last, 0, [fn](CCmdTarget* t, UINT, void*) {
            (static_cast<T*>(t)->*fn)();
            return TRUE;
        });
    }
    CommandMapBuilder& OnCommandRange(UINT first, UINT last, void (T::*fn)(UINT))
    {
        return Add(CommandEntry::Kind::Command, first, last, 0, [fn](CCmdTarget* t, UINT id, void*) {
            (static_cast<T*>(t)->*fn)(id);
            return TRUE;
        });
    }
    // A handler that answers FALSE lets the command go on along the route.
    CommandMapBuilder& OnCommandEx(UINT id, BOOL (T::*fn)(UINT)) { return OnCommandRangeEx(id, id, fn); }
    CommandMapBuilder& OnCommandRangeEx(UINT first, UINT last, BOOL (T::*fn)(UINT))
    {
        return Add(CommandEntry::Kind::Command, first, last, 0,
                   [fn](CCmdTarget* t, UINT id, void*) { return (static_cast<T*>(t)->*fn)(id); });
    }
    CommandMapBuilder& OnUpdate(UINT id, void (T::*fn)(CCmdUI*)) { return OnUpdateRange(id, id, fn); }
    CommandMapBuilder& OnUpdateRange(UINT first, UINT last, void (T::*fn)(CCmdUI*))
    {
        return Add(CommandEntry::Kind::Update, first, last, 0, [fn](CCmdTarget* t, UINT, void* extra) {
            (static_cast<T*>(t)->*fn)(static_cast<CCmdUI*>(extra));
            return TRUE;
        });
    }
    // WM_COMMAND notifications of a control (BN_CLICKED, EN_CHANGE, ...).
    CommandMapBuilder& OnControl(int notifyCode, UINT id, void (T::*fn)())
    {
        return Add(CommandEntry::Kind::Control, id, id, notifyCode, [fn](CCmdTarget* t, UINT, void*) {
            (static_cast<T*>(t)->*fn)();
            return TRUE;
        });
    }
    // WM_NOTIFY notifications.
    CommandMapBuilder& OnNotify(int code, UINT id, void (T::*fn)(NMHDR*, LRESULT*)) { return OnNotifyRange(code, id, id, fn); }
    CommandMapBuilder& OnNotifyRange(int code, UINT first, UINT last, void (T::*fn)(NMHDR*, LRESULT*))
    {
        return Add(CommandEntry::Kind::Notify, first, last, code, [fn](CCmdTarget* t, UINT, void* extra) {
            auto* n = static_cast<AFX_NOTIFY*>(extra);
            (static_cast<T*>(t)->*fn)(n->pNMHDR, n->pResult);
            return TRUE;
        });
    }

    CommandMap Build() { return std::move(map_); }

private:
    CommandMapBuilder& Add(CommandEntry::Kind kind, UINT first, UINT last, int code,
                           std::function<BOOL(CCmdTarget*, UINT, void*)> call)
    {
        map_.entries.push_back(CommandEntry{kind, first, last, code, std::move(call)});
        return *this;
    }

    CommandMap map_;
};

class CCmdTarget : public CObject {
    VL_RUNTIME_CLASS(CCmdTarget, CObject)
public:
    // Looks for a handler of (id, code) in this object's command tables,
    // most derived first. With handler information the handler is only
    // reported, not run. Derived classes route further (views to their
    // documents, frames to their views, ...).
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    // The class's own table, chained to the base class's tables; the root
    // table is empty.
    virtual const CommandMap* GetCommandMap() const;

    // The wait cursor while long work runs (1 begin, -1 end, 0 restore).
    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

protected:
    CCmdTarget() = default;
};

// Runs the table handlers of `target` for (id, code); shared by OnCmdMsg.
BOOL DispatchCommandMap(CCmdTarget* target, UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

// The command-update object: asks the routing for an update handler of one
// menu item or bar button and applies what the handler says.
class CCmdUI {
public:
    UINT m_nID = 0;
    UINT m_nIndex = 0;
    UINT m_nIndexMax = 0;
    HMENU m_pMenu = nullptr;     // the menu holding the item, when it is a menu item
    HMENU m_pSubMenu = nullptr;  // the item's pop-up, when it opens one
    HMENU m_pParentMenu = nullptr;
    CWnd* m_pOther = nullptr;    // the bar or window, when it is not a menu item
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;

    virtual ~CCmdUI() = default;

    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1); // 0 clear, 1 checked, 2 indeterminate
    virtual void SetRadio(BOOL on = TRUE);
    virtual void SetText(const char* text);
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Routes the update through `target`; an item whose command has no
    // handler anywhere is disabled when `disableIfNoHandler` is set. Answers
    // TRUE when an update handler ran.
    BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);
};
