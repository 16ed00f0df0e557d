/*
 * Builds documents together with their frames from runtime classes and one resource id, and keeps
 * track of the open ones. OpenDocumentFile makes the document, then the frame, then fills the
 * document from a file or as new, and only then runs the frame's first update. AddDocument and
 * RemoveDocument keep a document's pointer to its template in step with the list in
 * CMultiDocTemplate. The base class reaches that list only through the virtual GetFirstDocPosition
 * and GetNextDoc.
 */
#include "platform/framework/DocTemplate.h"

#include "platform/win/Dialogs.h"

#include "platform/framework/Document.h"
#include "platform/framework/Frame.h"
#include "platform/framework/Module.h"
#include "platform/framework/View.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Files.h"
#include "platform/win/Menu.h"

#include <algorithm>
#include <strings.h>

CDocTemplate::CDocTemplate(UINT nIDResource, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
                           const CRuntimeClass* viewClass)
    : m_pDocClass(docClass), m_pFrameClass(frameClass), m_pViewClass(viewClass), m_nIDResource(nIDResource)
{
}

CDocTemplate::~CDocTemplate() = default;

void CDocTemplate::LoadTemplate()
{
    if (m_strDocStrings.IsEmpty())
        m_strDocStrings.LoadString(m_nIDResource);
}

// Skips `index` line breaks and takes the text up to the next one. In "App\nImage\n\n.img",
// docName (1) starts at offset 4 and gives "Image", while index 2 is empty and answers FALSE just
// like a missing part.
BOOL CDocTemplate::GetDocString(CString& out, DocStringIndex index) const
{
    out.Empty();
    const std::string& all = m_strDocStrings.str();
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        size_t nl = all.find('\n', start);
        if (nl == std::string::npos)
            return FALSE;
        start = nl + 1;
    }
    size_t end = all.find('\n', start);
    out = CString(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    return !out.IsEmpty();
}

void CDocTemplate::AddDocument(CDocument* doc)
{
    doc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* doc)
{
    doc->m_pDocTemplate = nullptr;
}

CDocument* CDocTemplate::CreateNewDocument()
{
    if (m_pDocClass == nullptr)
        return nullptr;
    CObject* object = m_pDocClass->CreateObject();
    CDocument* doc = DynamicDowncast<CDocument>(object);
    // Null also when the class makes something other than a CDocument; that object is deleted here
    // because nobody else holds it.
    if (doc == nullptr) {
        delete object;
        return nullptr;
    }
    // A virtual call, so a CMultiDocTemplate lists the document before it has a frame or any
    // content.
    AddDocument(doc);
    return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* other)
{
    CCreateContext context;
    context.m_pCurrentFrame = other;
    context.m_pCurrentDoc = doc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    if (m_pFrameClass == nullptr)
        return nullptr;
    CObject* object = m_pFrameClass->CreateObject();
    CFrameWnd* frame = DynamicDowncast<CFrameWnd>(object);
    if (frame == nullptr) {
        delete object;
        return nullptr;
    }
    // A frame that fails to load has deleted itself.
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context))
        return nullptr;
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible)
{
    frame->InitialUpdateFrame(doc, makeVisible);
}

namespace {

// TRUE when the path ends in one of the extensions of "ext" or "*.ext"
// lists separated by ';'.
bool HasExtension(const std::string& path, const std::string& list)
{
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        std::string ext = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Only the leading star goes: "*.img" becomes ".img", compared without regard to case with
        // the end of the path. "*.*" becomes ".*", which is matched literally and is no wildcard.
        if (!ext.empty() && ext[0] == '*')
            ext.erase(0, 1);
        if (!ext.empty() && path.size() >= ext.size() &&
            ::strcasecmp(path.c_str() + path.size() - ext.size(), ext.c_str()) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

} // namespace

// An open document wins over the extension test. Any other file gets at least yesAttemptForeign,
// so this version never turns a file down.
CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCSTR path, CDocument*& match)
{
    match = nullptr;
    std::string full = vl::platform::AbsolutePath(path);
    for (POSITION pos = GetFirstDocPosition(); pos != nullptr;) {
        CDocument* doc = GetNextDoc(pos);
        if (doc->GetPathName() == full.c_str()) {
            match = doc;
            return yesAlreadyOpen;
        }
    }
    CString ext;
    if (GetDocString(ext, filterExt) && HasExtension(full, ext.str()))
        return yesAttemptNative;
    return yesAttemptForeign;
}

BOOL CDocTemplate::SaveAllModified()
{
    for (POSITION pos = GetFirstDocPosition(); pos != nullptr;) {
        CDocument* doc = GetNextDoc(pos);
        // The first refusal ends the walk; documents asked before it stay as SaveModified left
        // them.
        if (!doc->SaveModified())
            return FALSE;
    }
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL)
{
    // Starts from the first document each time, because closing one changes the list and makes old
    // positions stale.
    while (POSITION pos = GetFirstDocPosition()) {
        CDocument* doc = GetNextDoc(pos);
        doc->OnCloseDocument();
        // A document that did not go away would be met again: stop.
        POSITION again = GetFirstDocPosition();
        // Only the pointer is compared, as the document may already be deleted. One that stayed is
        // taken off the list, not deleted, so the loop can end.
        if (again != nullptr && GetNextDoc(again) == doc) {
            RemoveDocument(doc);
        }
    }
}

// ---- CMultiDocTemplate -------------------------------------------------------

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, const CRuntimeClass* docClass,
                                     const CRuntimeClass* frameClass, const CRuntimeClass* viewClass)
    : CDocTemplate(nIDResource, docClass, frameClass, viewClass)
{
}

CMultiDocTemplate::~CMultiDocTemplate()
{
    // Documents still open outlive nothing: their template is gone.
    for (CDocument* doc : m_docList)
        doc->m_pDocTemplate = nullptr;
    if (m_hMenuShared != nullptr)
        ::DestroyMenu(m_hMenuShared);
    if (m_hAccelTable != nullptr)
        ::DestroyAcceleratorTable(m_hAccelTable);
}

void CMultiDocTemplate::LoadTemplate()
{
    CDocTemplate::LoadTemplate();
    if (m_nIDResource != 0 && m_hMenuShared == nullptr) {
        m_hMenuShared = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(m_nIDResource));
        m_hAccelTable = ::LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(m_nIDResource));
    }
}

POSITION CMultiDocTemplate::GetFirstDocPosition() const
{
    // A position is the list index plus one, which leaves null free to mean the end.
    return m_docList.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

CDocument* CMultiDocTemplate::GetNextDoc(POSITION& pos) const
{
    // With two documents, position 1 gives index 0 and moves on to 2; position 2 gives index 1 and
    // becomes null. Removing a document shifts the later indexes, so do not carry a position
    // across a removal.
    size_t index = reinterpret_cast<uintptr_t>(pos) - 1;
    if (pos == nullptr || index >= m_docList.size()) {
        pos = nullptr;
        return nullptr;
    }
    CDocument* doc = m_docList[index];
    pos = index + 1 < m_docList.size() ? reinterpret_cast<POSITION>(index + 2) : nullptr;
    return doc;
}

void CMultiDocTemplate::AddDocument(CDocument* doc)
{
    CDocTemplate::AddDocument(doc);
    // Adding a document twice keeps one entry, at its first place.
    if (std::find(m_docList.begin(), m_docList.end(), doc) == m_docList.end())
        m_docList.push_back(doc);
}

void CMultiDocTemplate::RemoveDocument(CDocument* doc)
{
    CDocTemplate::RemoveDocument(doc);
    m_docList.erase(std::remove(m_docList.begin(), m_docList.end(), doc), m_docList.end());
}

CDocument* CMultiDocTemplate::OpenDocumentFile(LPCSTR path, BOOL makeVisible)
{
    CDocument* doc = CreateNewDocument();
    if (doc == nullptr) {
        AfxMessageBox(AfxFrameworkString(AFX_IDP_FAILED_TO_OPEN_DOC));
        return nullptr;
    }
    // The document stays alive while its frame is being made, even if the
    // frame fails half-way.
    BOOL autoDelete = doc->m_bAutoDelete;
    // Switched off so that a failing frame cannot delete the document, which the error branch
    // below deletes itself. The old value is put back whether or not the frame was made.
    doc->m_bAutoDelete = FALSE;
    const unsigned boxesBefore = vl::platform::UserToldCount();
    CFrameWnd* frame = CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (frame == nullptr) {
        // A frame whose making told the user why it failed (the document
        // reported it, or the user cancelled the reading) needs no second,
        // vaguer box.
        if (vl::platform::UserToldCount() == boxesBefore)
            AfxMessageBox(AfxFrameworkString(AFX_IDP_FAILED_TO_OPEN_DOC));
        delete doc;
        return nullptr;
    }
    if (path == nullptr) {
        SetDefaultTitle(doc);
        if (!doc->OnNewDocument()) {
            // From here on a failure destroys the frame's window and does not delete the document
            // directly, unlike the branch above.
            frame->DestroyWindow();
            return nullptr;
        }
        // Counted only after OnNewDocument succeeds, so a failed attempt uses up no number.
        m_nUntitledCount++;
    } else {
        if (!doc->OnOpenDocument(path)) {
            frame->DestroyWindow();
            return nullptr;
        }
        doc->SetPathName(path);
    }
    // Comes last so that the views first update from a document that already has its content and
    // title.
    InitialUpdateFrame(frame, doc, makeVisible);
    return doc;
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* doc)
{
    CString name;
    if (!GetDocString(name, docName))
        name = AfxFrameworkString(AFX_IDS_UNTITLED);
    CString title;
    // With the name "Image" and a count of 0 the title is "Image1", and after one success it is
    // "Image2". Nothing here lowers the count, so closing a document does not free its number.
    title.Format("%s%u", name.c_str(), m_nUntitledCount + 1);
    doc->SetTitle(title);
}
