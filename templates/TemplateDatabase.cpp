#include "templates/TemplateDatabase.h"

#include "templates/TmplImage.h"

int TemplateDatabase::HasItemAtPoint(POINT) { return 0; }

int TemplateDatabase::CanDropPictureAt(POINT) { return 0; }

void TemplateDatabase::DropPicture(ITmplImage* picture, POINT)
{
    if (picture != nullptr)
        picture->Release();
}

void TemplateDatabase::DropItemOnItem(void*, POINT) {}
