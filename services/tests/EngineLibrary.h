// The program's resource library loaded for one test and given to the
// engine services, as start-up does; the engine is left without one again
// when the object goes.
#pragma once

#include "platform/testsupport/ProgramResources.h"
#include "platform/win/Resources.h"
#include "services/EngineServices.h"

class EngineLibrary {
public:
    EngineLibrary()
    {
        library_ = vl::test::LoadProgramResources();
        if (library_ != nullptr)
            InitEngineServices(library_, "Velluna", "/opt/velluna/");
    }
    ~EngineLibrary()
    {
        InitEngineServices(nullptr, "", "");
        if (library_ != nullptr)
            FreeLibrary(library_);
    }
    EngineLibrary(const EngineLibrary&) = delete;
    EngineLibrary& operator=(const EngineLibrary&) = delete;

    // Null when VL_BIN_DIR is unset or the library is missing.
    HMODULE Get() const { return library_; }

private:
    HMODULE library_ = nullptr;
};
