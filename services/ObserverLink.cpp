/*
 * Ties observers to a subject list for their lifetime; the list must outlive its links, whose
 * destructors still call Remove.
 */
#include "services/ObserverLink.h"

ObserverLink::ObserverLink(CursorPtrList* subject) : subject_(subject)
{
    if (subject_ != nullptr)
        subject_->Add(this);
}

ObserverLink::~ObserverLink()
{
    if (subject_ != nullptr)
        subject_->Remove(this);
}

void ObserverLink::Notify(int32_t) {}

void NotifyObservers(CursorPtrList* list, int32_t code)
{
    // Iteration uses the list's own cursor.
    list->Reset();
    while (void* item = list->Next())
        static_cast<ObserverLink*>(item)->Notify(code);
    list->EndIteration();
}
