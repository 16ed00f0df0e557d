// Observers of a subject list (a `CursorPtrList` of links).
#pragma once

#include "services/CursorPtrList.h"

#include <cstdint>

// A link that registers itself with a subject list on creation and removes
// itself again when destroyed. Derived classes override Notify.
class ObserverLink {
public:
    explicit ObserverLink(CursorPtrList* subject);
    virtual ~ObserverLink();
    ObserverLink(const ObserverLink&) = delete;
    ObserverLink& operator=(const ObserverLink&) = delete;

    virtual void Notify(int32_t code);

    CursorPtrList* GetSubject() const { return subject_; }

private:
    CursorPtrList* subject_;
};

// Calls Notify (code) on every link of the list, in list order.
void NotifyObservers(CursorPtrList* list, int32_t code);
