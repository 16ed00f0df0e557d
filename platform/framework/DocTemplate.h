// Document templates: the classes of a document, its frame and its view,
// the resource id of the frame's menu, accelerators and document strings,
// and the documents made from it.
#pragma once

#include "platform/framework/CmdTarget.h"
#include "platform/framework/String.h"

#include <vector>

class CDocument;
class CFrameWnd;
class CView;

using POSITION = struct PositionTag*;

class CDocTemplate : public CCmdTarget {
    VL_RUNTIME_CLASS(CDocTemplate, CCmdTarget)
public:
    // The '\n'-separated parts of the template's document string.
    enum DocStringIndex {
        windowTitle,       // the main window's title (single-document programs)
        docName,           // the root of new documents' names ("Image" -> "Image1")
        fileNewName,       // the name in the File New list
        filterName,        // the filter text of the open dialog
        filterExt,         // the extension, with its dot
        regFileTypeId,     // the registered file type
        regFileTypeName,   // the file type's readable name
    };
    enum Confidence { noAttempt, maybeAttemptForeign, maybeAttemptNative, yesAttemptForeign, yesAttemptNative,
                      yesAlreadyOpen };

    ~CDocTemplate() override;

    UINT GetResourceId() const { return m_nIDResource; }
    // Part `index` of the document string; FALSE and empty when missing.
    virtual BOOL GetDocString(CString& out, DocStringIndex index) const;
    // Loads the document string (string `nIDResource`); called by
    // AddDocTemplate.
    virtual void LoadTemplate();

    virtual POSITION GetFirstDocPosition() const = 0;
    virtual CDocument* GetNextDoc(POSITION& pos) const = 0;
    virtual void AddDocument(CDocument* doc);
    virtual void RemoveDocument(CDocument* doc);

    virtual CDocument* CreateNewDocument();
    virtual CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
    virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible = TRUE);
    // Opens the file (or, with a null path, makes a new untitled document);
    // the document, or null when it failed.
    virtual CDocument* OpenDocumentFile(LPCSTR path, BOOL makeVisible = TRUE) = 0;
    virtual void SetDefaultTitle(CDocument* doc) = 0;
    // How well the template suits the file: by extension, and
    // yesAlreadyOpen (with the document) when it is open already.
    virtual Confidence MatchDocType(LPCSTR path, CDocument*& match);
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL endSession);
    // What the template's documents use when they are served to other
    // programs: kept, though nothing embeds them here.
    void SetServerInfo(UINT nIDOleEmbedding, UINT nIDOleInPlaceServer = 0,
                       const CRuntimeClass* inPlaceFrameClass = nullptr, const CRuntimeClass* inPlaceViewClass = nullptr)
    {
        m_nIDServerResource = nIDOleEmbedding;
        m_nIDEmbeddingResource = nIDOleInPlaceServer;
        m_pOleFrameClass = inPlaceFrameClass;
        m_pOleViewClass = inPlaceViewClass;
    }

    const CRuntimeClass* m_pDocClass;
    const CRuntimeClass* m_pFrameClass;
    const CRuntimeClass* m_pViewClass;
    UINT m_nIDResource;
    CString m_strDocStrings;
    UINT m_nIDServerResource = 0;
    UINT m_nIDEmbeddingResource = 0;
    const CRuntimeClass* m_pOleFrameClass = nullptr;
    const CRuntimeClass* m_pOleViewClass = nullptr;

protected:
    CDocTemplate(UINT nIDResource, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
                 const CRuntimeClass* viewClass);
    CDocTemplate() : CDocTemplate(0, nullptr, nullptr, nullptr) {}
};

// The template of a program with many documents open at once, each in MDI
// child frames that share the template's menu and accelerators.
class CMultiDocTemplate : public CDocTemplate {
    VL_RUNTIME_CLASS(CMultiDocTemplate, CDocTemplate)
public:
    CMultiDocTemplate(UINT nIDResource, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
                      const CRuntimeClass* viewClass);
    // Destroys the shared menu and accelerators.
    ~CMultiDocTemplate() override;

    void LoadTemplate() override;
    POSITION GetFirstDocPosition() const override;
    CDocument* GetNextDoc(POSITION& pos) const override;
    void AddDocument(CDocument* doc) override;
    void RemoveDocument(CDocument* doc) override;
    CDocument* OpenDocumentFile(LPCSTR path, BOOL makeVisible = TRUE) override;
    // "<docName><n>" with the next untitled number.
    void SetDefaultTitle(CDocument* doc) override;

    // The menu and accelerators all frames of the template share.
    HMENU m_hMenuShared = nullptr;
    HACCEL m_hAccelTable = nullptr;

protected:
    CMultiDocTemplate() : CMultiDocTemplate(0, nullptr, nullptr, nullptr) {}
    std::vector<CDocument*> m_docList;
    UINT m_nUntitledCount = 0;
};
