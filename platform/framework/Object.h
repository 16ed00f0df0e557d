// The root of the framework's classes: run-time class records that name a
// class, link it to its base and, for classes made by name (documents, views
// and frames made by document templates), create an object of it.
#pragma once

#include "platform/win/WinTypes.h"

#include <type_traits>

class CObject;
class CArchive;

struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;
    CObject* (*m_pfnCreateObject)();
    const CRuntimeClass* m_pBaseClass;

    // A new object of the class, or null when the class cannot be made
    // (abstract, or without a default constructor).
    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
    // The registered class of that name (classes register on first use of
    // their record, and at start-up for every class with a record).
    static const CRuntimeClass* FromName(const char* className);

    // Builds the record of T (used by VL_RUNTIME_CLASS).
    template <class T>
    static CRuntimeClass Make(const char* name, const CRuntimeClass* base)
    {
        CRuntimeClass rc{name, static_cast<int>(sizeof(T)), 0xFFFF, nullptr, base};
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            rc.m_pfnCreateObject = []() -> CObject* { return new T; };
        return rc;
    }
    // Makes the record known to FromName; answers true.
    static bool Register(const CRuntimeClass* rc);
};

class CObject {
public:
    virtual ~CObject() = default;
    static const CRuntimeClass* ThisClass();
    virtual const CRuntimeClass* GetRuntimeClass() const { return ThisClass(); }
    BOOL IsKindOf(const CRuntimeClass* rc) const { return GetRuntimeClass()->IsDerivedFrom(rc); }
    BOOL IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }
    virtual void Serialize(CArchive&) {}

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

// The run-time class record of a class, for IsKindOf and dynamic creation.
#define RUNTIME_CLASS(Class) (Class::ThisClass())

// Gives a class its run-time record. Put it at the top of the class body;
// the record is made on first use and registered by name.
#define VL_RUNTIME_CLASS(Class, Base)                                                    \
public:                                                                                  \
    static const CRuntimeClass* ThisClass()                                              \
    {                                                                                    \
        static const CRuntimeClass record = CRuntimeClass::Make<Class>(#Class, Base::ThisClass()); \
        static const bool registered = CRuntimeClass::Register(&record);                 \
        (void)registered;                                                                \
        return &record;                                                                  \
    }                                                                                    \
    const CRuntimeClass* GetRuntimeClass() const override { return ThisClass(); }       \
                                                                                         \
private:                                                                                 \
    static inline const CRuntimeClass* const vlRegistered_ = ThisClass();                \
                                                                                         \
public:

// A checked downcast through the run-time records: null when `object` is not
// of (or derived from) T.
template <class T>
T* DynamicDowncast(CObject* object)
{
    return object != nullptr && object->IsKindOf(RUNTIME_CLASS(T)) ? static_cast<T*>(object) : nullptr;
}
