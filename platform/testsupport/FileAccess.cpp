/*
 * Makes file operations fail on purpose in tests, through a file size limit or by taking away
 * root's power to pass over file permissions. The two classes undo their change when destroyed;
 * HoldChildToFilePermissions can't be undone, so it belongs in a child process.
 */
#include "platform/testsupport/FileAccess.h"

#include <csignal>
#include <cstring>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vl::test {

namespace {

constexpr unsigned int kPassBits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

} // namespace

FileSizeLimit::FileSizeLimit(uint64_t bytes)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    savedCurrent_ = limit.rlim_cur;
    // By default SIGXFSZ ends the process; ignored, a write past the limit fails with EFBIG
    // instead.
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes, as the destructor could not raise a lowered hard limit again
    // without privilege.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = static_cast<rlim_t>(savedCurrent_);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (savedHandler_ != SIG_ERR)
        std::signal(SIGXFSZ, savedHandler_);
}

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
    // Both capabilities are numbered below 32 and so lie in the first element. They stay in the
    // permitted set, which lets the destructor make them effective again.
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
    // The bounding set limits what a program gains at exec, so the drop counts for what the child
    // executes next.
    return ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0 &&
           ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) == 0;
}

} // namespace vl::test
