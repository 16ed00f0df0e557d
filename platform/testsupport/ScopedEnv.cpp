/*
 * Changes environment variables and undoes the changes at destruction from a list of first-seen
 * values.
 */
#include "platform/testsupport/ScopedEnv.h"

#include <cstdlib>

namespace vl::test {

void ScopedEnv::Set(const char* name, const char* value)
{
    bool saved = false;
    // Saving a name twice would record the test's own value as the old one.
    for (const auto& entry : saved_)
        saved = saved || entry.first == name;
    if (!saved) {
        const char* old = std::getenv(name);
        // An empty optional marks a variable that was unset, as distinct from one set to an empty
        // string.
        saved_.emplace_back(name, old == nullptr ? std::optional<std::string>() : std::string(old));
    }
    if (value == nullptr)
        ::unsetenv(name);
    else
        ::setenv(name, value, 1);
}

ScopedEnv::~ScopedEnv()
{
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second)
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            ::unsetenv(it->first.c_str());
    }
}

} // namespace vl::test
