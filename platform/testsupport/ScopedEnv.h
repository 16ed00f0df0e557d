// Sets or clears environment variables for one test and puts each back as it
// was when the object goes, however the test ends.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vl::test {

class ScopedEnv {
public:
    ScopedEnv() = default;
    // One variable set (or cleared, when `value` is null) at once.
    ScopedEnv(const char* name, const char* value) { Set(name, value); }
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Sets the variable, or clears it when `value` is null. The value it had
    // before the first change is the one put back.
    void Set(const char* name, const char* value);

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace vl::test
