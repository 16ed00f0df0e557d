/*
 * Measures memory growth by parsing the kernel's status text for this process.
 */
#include "platform/testsupport/PeakMemory.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace vl::test {
namespace {

// The colon must follow the key directly, so a longer field name with the same prefix is passed
// over; atol skips the blanks and stops at the unit.
long StatusKB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(key);
    while (std::getline(status, line))
        if (line.compare(0, length, key) == 0 && line.size() > length && line[length] == ':')
            return std::atol(line.c_str() + length + 1);
    return -1;
}

} // namespace

long ResidentKB() { return StatusKB("VmRSS"); }
long PeakResidentKB() { return StatusKB("VmHWM"); }

PeakGrowth::PeakGrowth()
{
    // Writing 5 sets the high-water mark back to the present size.
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    // The reset must reach the kernel before the baseline is read and the stream's state is
    // judged.
    refs.flush();
    before_ = ResidentKB();
    measuring_ = refs.good() && before_ > 0;
}

long PeakGrowth::GrownKB() const { return PeakResidentKB() - before_; }

} // namespace vl::test
