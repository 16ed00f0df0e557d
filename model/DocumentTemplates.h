// The program's document templates, made at start-up by the subsystems that
// own their documents (images, movies and sounds, contact sheets, photo
// pages) and null until then. A fifth slot is never filled; code that walks
// the templates skips the empty ones.
#pragma once

#include <functional>

class CDocTemplate;
class CView;

struct DocumentTemplates {
    CDocTemplate* image = nullptr;
    CDocTemplate* movie = nullptr;
    CDocTemplate* contactSheet = nullptr;
    CDocTemplate* photoPage = nullptr;
    CDocTemplate* fifth = nullptr;
};

DocumentTemplates& GetDocumentTemplates();

// Every document of the template brings all its views up to date (no
// sender, no hint). A null template has none.
void RefreshAllViews(CDocTemplate* docTemplate);
// The first view of the template's documents, in their order, that
// `accepts` answers true for; null when none does (or no template).
CView* FindTemplateView(CDocTemplate* docTemplate, const std::function<bool(CView*)>& accepts);
