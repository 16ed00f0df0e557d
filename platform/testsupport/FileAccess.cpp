#include "platform/testsupport/FileAccess.h"

#include <cstring>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vl::test {

namespace {

constexpr unsigned int kPassBits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

} // namespace

HeldToFilePermissions::HeldToFilePermissions()
{
    if (::geteuid() != 0) {
        active_ = true;
        return;
    }
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    static_assert(sizeof data == sizeof saved_);
    std::memcpy(saved_, data, sizeof data);
    data[0].effective &= ~kPassBits;
    changed_ = ::syscall(SYS_capset, &header, data) == 0;
    active_ = changed_;
}

HeldToFilePermissions::~HeldToFilePermissions()
{
    if (!changed_)
        return;
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    ::syscall(SYS_capset, &header, reinterpret_cast<__user_cap_data_struct*>(saved_));
}

bool HoldChildToFilePermissions()
{
    if (::geteuid() != 0)
        return true;
    return ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0 &&
           ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) == 0;
}

} // namespace vl::test
