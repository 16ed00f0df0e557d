/*
 * Keeps one shared set of document templates and walks from a template to its documents and their
 * views. Both walks accept a null template, so a slot that is still empty can be passed directly.
 */
#include "model/DocumentTemplates.h"

#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"

DocumentTemplates& GetDocumentTemplates()
{
    static DocumentTemplates templates;
    return templates;
}

void RefreshAllViews(CDocTemplate* docTemplate)
{
    if (docTemplate == nullptr)
        return;
    POSITION pos = docTemplate->GetFirstDocPosition();
    while (pos != nullptr) {
        CDocument* doc = docTemplate->GetNextDoc(pos);
        if (doc != nullptr)
            doc->UpdateAllViews(nullptr);
    }
}

CView* FindTemplateView(CDocTemplate* docTemplate, const std::function<bool(CView*)>& accepts)
{
    if (docTemplate == nullptr)
        return nullptr;
    // GetNextDoc moves docPos on itself, null after the last document, so the loop has no
    // increment and `continue` cannot stall it.
    for (POSITION docPos = docTemplate->GetFirstDocPosition(); docPos != nullptr;) {
        CDocument* document = docTemplate->GetNextDoc(docPos);
        if (document == nullptr)
            continue;
        for (POSITION viewPos = document->GetFirstViewPosition(); viewPos != nullptr;) {
            CView* view = document->GetNextView(viewPos);
            if (view != nullptr && accepts(view))
                return view;
        }
    }
    return nullptr;
}
