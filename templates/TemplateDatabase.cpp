#include "templates/TemplateDatabase.h"

#include "templates/RenderViewBase.h"
#include "templates/TmplImage.h"

int TemplateDatabase::HasItemAtPoint(POINT) { return 0; }

int TemplateDatabase::CanDropPictureAt(POINT) { return 0; }

void TemplateDatabase::DropPicture(ITmplImage* picture, POINT)
{
    if (picture != nullptr)
        picture->Release();
}

void TemplateDatabase::DropItemOnItem(void*, POINT) {}

int16_t TemplateDatabase::GetPageWidth() const { return 0; }

int16_t TemplateDatabase::GetPageHeight() const { return 0; }

int TemplateDatabase::RenderPageBackground(ITmplRenderView*, const ShortRect*) { return 1; }

int TemplateDatabase::HasBackgroundPicture() { return 0; }

int TemplateDatabase::DrawItems(const ShortRect*) { return 1; }

void TemplateDatabase::Refresh(const ShortRect* rect)
{
    if (renderView_ == nullptr)
        return;
    renderView_->Invalidate(rect != nullptr ? *rect : ShortRect(0, 0, GetPageWidth(), GetPageHeight()));
}
