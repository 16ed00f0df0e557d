// How far a test's process grows while it works on a large picture: the
// peak resident size (the kernel's high-water mark) is reset at the start,
// and afterwards read against the resident size the process had then.
#pragma once

namespace vl::test {

// The address sanitizer keeps freed memory in quarantine and adds shadow
// memory: there resident sizes say nothing about what the code holds.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPeakMemoryMeaningful = false;
#else
inline constexpr bool kPeakMemoryMeaningful = true;
#endif

// Kilobytes resident now (VmRSS) and at the peak since the last reset
// (VmHWM); -1 when the process status cannot be read.
long ResidentKB();
long PeakResidentKB();

// Starts measuring at construction.
class PeakGrowth {
public:
    PeakGrowth();
    // False when the peak could not be reset or the resident size not
    // read: then GrownKB says nothing.
    bool Measuring() const { return measuring_; }
    // How far the peak rose above the resident size at construction.
    long GrownKB() const;

private:
    long before_ = -1;
    bool measuring_ = false;
};

} // namespace vl::test
