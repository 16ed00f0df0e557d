/*
 * Sets VELLUNA_HOME before the first registry unload; the destructor unloads again while the
 * folder and variable still stand.
 */
#include "platform/testsupport/SettingsHome.h"

#include "platform/win/Registry.h"

namespace vl::test {

SettingsHome::SettingsHome() : folder_("vlsettings.")
{
    env_.Set("VELLUNA_HOME", folder_.Root().c_str());
    Reload();
}

SettingsHome::~SettingsHome()
{
    Reload();
}

void SettingsHome::Reload()
{
    vl::platform::UnloadRegistry();
}

} // namespace vl::test
