/*
 * Holds the one shared set of document templates, built on first use, and updates the views of a
 * template's documents.
 */
#include "app/DocumentTemplates.h"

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
        // Advances pos, which becomes null after the last document.
        CDocument* doc = docTemplate->GetNextDoc(pos);
        if (doc != nullptr)
            doc->UpdateAllViews(nullptr);
    }
}
