// Documents: the data behind one or more views, with a title, a path, a
// modified flag, the save-before-closing question, and the file
// operations that read and write it through an archive.
#pragma once

#include "platform/framework/CmdTarget.h"
#include "platform/framework/String.h"

#include <vector>

class CView;
class CFrameWnd;
class CDocTemplate;
class CArchive;

using POSITION = struct PositionTag*;

class CDocument : public CCmdTarget {
    VL_RUNTIME_CLASS(CDocument, CCmdTarget)
public:
    CDocument() = default;
    ~CDocument() override;

    const CString& GetTitle() const { return m_strTitle; }
    // Sets the title and brings the frame titles up to date.
    virtual void SetTitle(LPCSTR title);
    const CString& GetPathName() const { return m_strPathName; }
    // Sets the path (made absolute), the title from its file name, and adds
    // it to the recent-file list when asked.
    virtual void SetPathName(LPCSTR path, BOOL addToMRU = TRUE);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    virtual BOOL IsModified() { return m_bModified; }
    virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

    // Views of the document, in the order they were added.
    POSITION GetFirstViewPosition() const;
    CView* GetNextView(POSITION& pos) const;
    const std::vector<CView*>& Views() const { return m_viewList; }
    void AddView(CView* view);
    void RemoveView(CView* view);
    // OnUpdate for every view except the sender.
    void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);
    // Renumbers the frames of the document and refreshes their titles.
    virtual void UpdateFrameCounts();

    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(LPCSTR path);
    virtual BOOL OnSaveDocument(LPCSTR path);
    virtual void OnCloseDocument();
    virtual void DeleteContents() {}
    // Asks whether to save the changes (Yes, No, Cancel); FALSE when the
    // user cancels or saving fails.
    virtual BOOL SaveModified();
    // The question itself, whatever the modified flag says: Yes saves
    // (DoFileSave), No answers TRUE, Cancel FALSE.
    BOOL AskToSaveChanges();
    // FALSE when the frame may not close (the last frame of a modified
    // document whose user cancels).
    virtual BOOL CanCloseFrame(CFrameWnd* frame);
    virtual void PreCloseFrame(CFrameWnd*) {}
    // Saves under the path, or asks for one first (Save As).
    virtual BOOL DoSave(LPCSTR path, BOOL replace = TRUE);
    virtual BOOL DoFileSave();
    // Shows the framework's message for a failed open or save.
    virtual void ReportSaveLoadException(LPCSTR path, int cause, BOOL saving, UINT defaultId);
    virtual void OnChangedViewList();

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    const CommandMap* GetCommandMap() const override;

    CString m_strTitle;
    CString m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
    BOOL m_bModified = FALSE;
    BOOL m_bAutoDelete = TRUE;
    BOOL m_bEmbedded = FALSE;

protected:
    void OnFileClose();
    void OnFileSave();
    void OnFileSaveAs();

    std::vector<CView*> m_viewList;
    friend class CDocTemplate;
};
