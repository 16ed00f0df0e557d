// Unreadable files for tests of what happens when a file cannot be read. A
// file of mode 000 is unreadable for a user but not for root, who may read
// any file; tests often run as root (containers, CI), so root's power to
// pass file permissions is dropped while such a test runs.
#pragma once

namespace vl::test {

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
