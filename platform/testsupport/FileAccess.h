// Unreadable files for tests of what happens when a file cannot be read. A
// file of mode 000 is unreadable for a user but not for root, who may read
// any file; tests often run as root (containers, CI), so root's power to
// pass file permissions is dropped while such a test runs.
#pragma once

#include <cstdint>

namespace vl::test {

// While it lives, files this process writes cannot grow past `bytes`: a
// write beyond fails with EFBIG (SIGXFSZ is ignored meanwhile), as on a full
// disk. The limit and the signal's handling come back at the end.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Active() const { return active_; }

private:
    uint64_t savedCurrent_ = 0;
    void (*savedHandler_)(int) = nullptr;
    bool active_ = false;
};

// While it lives, this process (root included) is held to file permissions:
// the capabilities that pass them are dropped from the effective set and
// given back at the end.
class HeldToFilePermissions {
public:
    HeldToFilePermissions();
    ~HeldToFilePermissions();
    HeldToFilePermissions(const HeldToFilePermissions&) = delete;
    HeldToFilePermissions& operator=(const HeldToFilePermissions&) = delete;

    // False when the process could not be held to them (root that cannot
    // change its capabilities): the test then cannot make a file unreadable.
    bool Active() const { return active_; }

private:
    bool active_ = false;
    bool changed_ = false;
    unsigned int saved_[6] = {};
};

// For a child between fork and exec: the program it runs is held to file
// permissions for good (the capabilities leave its bounding set). Only
// async-signal-safe calls. False when that could not be done for root.
bool HoldChildToFilePermissions();

} // namespace vl::test
