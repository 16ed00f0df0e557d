/*
 * Keeps a document's title, path, modified flag and list of views, and drives opening, saving and
 * closing. Saving runs from DoFileSave through DoSave to OnSaveDocument, which hands an archive to
 * Serialize; only after a successful write does DoSave take over the new path, and with it the
 * title. Views and document point at each other, so AddView and RemoveView change both sides and
 * then call OnChangedViewList. Removing the last view may delete the document, which is why such
 * calls stand last in their methods.
 */
#include "platform/framework/Document.h"
#include "platform/win/Dialogs.h"

#include "platform/framework/Archive.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/File.h"
#include "platform/framework/Frame.h"
#include "platform/framework/Module.h"
#include "platform/framework/View.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Files.h"

#include <algorithm>
#include <set>

CDocument::~CDocument()
{
    // Views still attached lose their document.
    for (CView* view : m_viewList)
        view->m_pDocument = nullptr;
    m_viewList.clear();
    if (m_pDocTemplate != nullptr)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCSTR title)
{
    // A null title is stored as an empty one.
    m_strTitle = title != nullptr ? title : "";
    UpdateFrameCounts();
}

void CDocument::SetPathName(LPCSTR path, BOOL addToMRU)
{
    m_strPathName = vl::platform::AbsolutePath(path != nullptr ? path : "").c_str();
    // The title is the file name without its folders.
    std::string full = m_strPathName.str();
    // Both kinds of slash count. For "/work/plan.txt" the last slash is at 5, so the title starts
    // at 6 and reads "plan.txt"; without a slash the whole text is the title.
    size_t slash = full.find_last_of("/\\");
    SetTitle(slash == std::string::npos ? full.c_str() : full.c_str() + slash + 1);
    if (addToMRU && AfxGetApp() != nullptr)
        AfxGetApp()->AddToRecentFileList(m_strPathName);
}

POSITION CDocument::GetFirstViewPosition() const
{
    // A position is the view's index plus one, so the first view is 1 and null is free to mean the
    // end.
    return m_viewList.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

CView* CDocument::GetNextView(POSITION& pos) const
{
    // With two views, position 1 gives index 0 and moves on to 2; position 2 gives index 1 and
    // becomes null. Positions are plain indexes, so removing the returned view during a walk makes
    // the walk skip the one after it.
    size_t index = reinterpret_cast<uintptr_t>(pos) - 1;
    // A position past the end, left from a longer list, ends the walk like null does.
    if (pos == nullptr || index >= m_viewList.size()) {
        pos = nullptr;
        return nullptr;
    }
    CView* view = m_viewList[index];
    pos = index + 1 < m_viewList.size() ? reinterpret_cast<POSITION>(index + 2) : nullptr;
    return view;
}

void CDocument::AddView(CView* view)
{
    // Adding a view twice would list it twice and update it twice.
    if (view->m_pDocument == this)
        return;
    m_viewList.push_back(view);
    // Set before the notification, so that an override of OnChangedViewList finds the view already
    // attached.
    view->m_pDocument = this;
    OnChangedViewList();
}

void CDocument::RemoveView(CView* view)
{
    auto it = std::find(m_viewList.begin(), m_viewList.end(), view);
    if (it == m_viewList.end())
        return;
    m_viewList.erase(it);
    // Must come before OnChangedViewList, which may delete this document; nothing here may touch a
    // member after that call.
    view->m_pDocument = nullptr;
    OnChangedViewList();
}

void CDocument::OnChangedViewList()
{
    // A document whose last view went away goes too.
    if (m_viewList.empty() && m_bAutoDelete) {
        // May end in "delete this", hence the return before UpdateFrameCounts reads any member.
        OnCloseDocument();
        return;
    }
    UpdateFrameCounts();
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject)
{
    // The loop runs over a copy because OnUpdate may add or remove views, which would invalidate
    // iterators into the list itself. A view added meanwhile is not told.
    std::vector<CView*> views = m_viewList;
    for (CView* view : views)
        if (view != sender)
            view->OnUpdate(sender, hint, hintObject);
}

void CDocument::UpdateFrameCounts()
{
    // Distinct frames in the order of their first visible view. Views without a window, or hidden
    // ones, do not make their frame count.
    std::vector<CFrameWnd*> frames;
    for (CView* view : m_viewList) {
        if (view->m_hWnd == nullptr || !view->IsWindowVisible())
            continue;
        CFrameWnd* frame = view->GetParentFrame();
        if (frame != nullptr && std::find(frames.begin(), frames.end(), frame) == frames.end())
            frames.push_back(frame);
    }
    int number = 1;
    for (CFrameWnd* frame : frames) {
        // Numbers appear only when there is something to tell apart: views in frames A, A and B
        // give A 1 and B 2, while a single frame gets -1.
        frame->m_nWindow = frames.size() > 1 ? number++ : -1;
        frame->OnUpdateFrameTitle(TRUE);
    }
}

BOOL CDocument::OnNewDocument()
{
    // The base DeleteContents does nothing; a derived document empties its data there, so that one
    // object can be used for several files in turn.
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCSTR path)
{
    CFile file;
    CFileException error;
    // The old contents are dropped only after the file has opened, so a wrong name leaves the
    // current document as it was.
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error)) {
        ReportSaveLoadException(path, error.m_cause, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    DeleteContents();
    SetModifiedFlag(TRUE); // half-read contents count as changed
    // A reading that told the user why it stopped (or that the user
    // cancelled) gets no second box.
    const unsigned toldBefore = vl::platform::UserToldCount();
    try {
        CArchive archive(&file, CArchive::load);
        archive.m_pDocument = this;
        Serialize(archive);
        // The archive closes first, while the file beneath it is still open. Both closings stay
        // inside the try, so that their failures count as a failed read.
        archive.Close();
        file.Close();
    } catch (const CFileException& e) {
        // Abort rather than Close, since Close may throw and would leave this handler with a
        // second exception.
        file.Abort();
        DeleteContents();
        if (vl::platform::UserToldCount() == toldBefore)
            ReportSaveLoadException(path, e.m_cause, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    } catch (const CArchiveException&) {
        file.Abort();
        DeleteContents();
        if (vl::platform::UserToldCount() == toldBefore)
            ReportSaveLoadException(path, CFileException::invalidFile, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCSTR path)
{
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &error)) {
        ReportSaveLoadException(path, error.m_cause, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    try {
        CArchive archive(&file, CArchive::store);
        archive.m_pDocument = this;
        Serialize(archive);
        archive.Close();
        // A failing close means a failed save. It is caught below, and the modified flag is then
        // not cleared.
        file.Close();
    } catch (const CFileException& e) {
        file.Abort();
        ReportSaveLoadException(path, e.m_cause, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    } catch (const CArchiveException&) {
        // A document that cannot write itself says so through the archive.
        file.Abort();
        ReportSaveLoadException(path, CFileException::genericException, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument()
{
    // Closing the frames destroys the views; keep the document alive until
    // all of them are gone.
    BOOL autoDelete = m_bAutoDelete;
    // With the flag still set, removing the last view would enter OnCloseDocument again through
    // OnChangedViewList and delete the document inside this loop.
    m_bAutoDelete = FALSE;
    // The front is read afresh on each turn, because destroying one frame can take several views
    // off the list.
    while (!m_viewList.empty()) {
        CView* view = m_viewList.front();
        CFrameWnd* frame = view->GetParentFrame();
        if (frame != nullptr) {
            PreCloseFrame(frame);
            frame->DestroyWindow();
        } else {
            view->DestroyWindow();
        }
        // A view that outlived its window leaves the list here.
        if (!m_viewList.empty() && m_viewList.front() == view)
            RemoveView(view);
    }
    m_bAutoDelete = autoDelete;
    // Runs also for a document that outlives its views, which leaves it empty and ready for the
    // next file.
    DeleteContents();
    if (m_bAutoDelete)
        delete this;
}

BOOL CDocument::SaveModified()
{
    // TRUE means the caller may go on, not that anything was saved.
    if (!IsModified())
        return TRUE;
    return AskToSaveChanges();
}

BOOL CDocument::AskToSaveChanges()
{
    // The question names the path, else the title, else the framework's text for an untitled
    // document.
    CString name = m_strPathName;
    if (name.IsEmpty())
        name = m_strTitle;
    if (name.IsEmpty())
        name = AfxFrameworkString(AFX_IDS_UNTITLED);
    CString prompt = AfxFrameworkString(AFX_IDP_ASK_TO_SAVE, name);
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL, AFX_IDP_ASK_TO_SAVE)) {
    case IDCANCEL: return FALSE;
    // A failed save, or a cancelled file prompt, answers FALSE and so stops the closing too.
    case IDYES: return DoFileSave();
    case IDNO: return TRUE;
    default: return FALSE; // no answer counts as a refusal
    }
}

BOOL CDocument::CanCloseFrame(CFrameWnd* frame)
{
    // One view in a different frame is enough to let this one close without a question. With no
    // views at all the question is still asked if the document is modified.
    for (CView* view : m_viewList)
        if (view->GetParentFrame() != frame)
            return TRUE; // another frame still shows the document
    return SaveModified();
}

BOOL CDocument::DoSave(LPCSTR path, BOOL replace)
{
    CString newName = path != nullptr ? path : "";
    // Null and empty both mean Save As; the prompt starts from the current path.
    if (newName.IsEmpty()) {
        CWinApp* app = AfxGetApp();
        newName = m_strPathName;
        if (app == nullptr || !app->DoPromptFileName(newName, 0, 0, FALSE, m_pDocTemplate))
            return FALSE;
    }
    if (!OnSaveDocument(newName))
        return FALSE;
    // With replace FALSE the data goes to the other file while path and title stay.
    if (replace)
        SetPathName(newName);
    return TRUE;
}

BOOL CDocument::DoFileSave()
{
    if (m_strPathName.IsEmpty())
        return DoSave(nullptr);
    return DoSave(m_strPathName);
}

void CDocument::ReportSaveLoadException(LPCSTR path, int cause, BOOL, UINT defaultId)
{
    // Only fileNotFound has its own text, which names the path; other causes show the caller's
    // default message.
    CString text = cause == CFileException::fileNotFound ? AfxFrameworkString(AFX_IDP_FILE_NOT_FOUND, path)
                                                          : AfxFrameworkString(defaultId);
    AfxMessageBox(text, MB_ICONEXCLAMATION);
}

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The document's own handlers come first; the template sees only what they left, and a
    // document without one answers FALSE.
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocTemplate != nullptr && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

const CommandMap* CDocument::GetCommandMap() const
{
    // Built once, on the first call, and shared by all documents, so it may hold nothing that
    // belongs to one object. The qualified base call is needed: an unqualified one would call this
    // method again.
    static const CommandMap map = CommandMapBuilder<CDocument>(CCmdTarget::GetCommandMap())
                                      .OnCommand(ID_FILE_CLOSE, &CDocument::OnFileClose)
                                      .OnCommand(ID_FILE_SAVE, &CDocument::OnFileSave)
                                      .OnCommand(ID_FILE_SAVE_AS, &CDocument::OnFileSaveAs)
                                      .Build();
    return &map;
}

void CDocument::OnFileClose()
{
    if (!SaveModified())
        return;
    // May delete the document, so it has to stay the last statement.
    OnCloseDocument();
}

void CDocument::OnFileSave()
{
    DoFileSave();
}

void CDocument::OnFileSaveAs()
{
    // Null forces the prompt even when the document already has a path.
    DoSave(nullptr);
}
