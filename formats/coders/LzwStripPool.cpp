#include "formats/coders/LzwStripPool.h"

#include <cstring>
#include <new>

#include "formats/coders/HorizontalDifferencing.h"
#include "formats/coders/LzwEncoder.h"

namespace {
constexpr unsigned kMostWorkers = 4;
constexpr unsigned kSlotsPerWorker = 2;
} // namespace

struct LzwStripPool::Slot {
    std::vector<BYTE> rows;  // the strip as it is coded (after the predictor)
    std::vector<BYTE> coded; // its codes
    uint32_t bytes = 0;
    uint32_t codedBytes = 0;
    bool done = false;
    bool failed = false;
};

LzwStripPool::LzwStripPool() = default;
LzwStripPool::~LzwStripPool() { Stop(); }

unsigned LzwStripPool::WorkersFor(unsigned hardwareThreads)
{
    if (hardwareThreads <= 1)
        return 0;
    return hardwareThreads < kMostWorkers ? hardwareThreads : kMostWorkers;
}

bool LzwStripPool::Start(unsigned workers, uint32_t maxStripBytes, int predictorSamples)
{
    Stop();
    if (workers == 0 || maxStripBytes == 0 || maxStripBytes > (1u << 30))
        return false;
    if (workers > kMostWorkers)
        workers = kMostWorkers;
    predictorSamples_ = predictorSamples;
    maxStripBytes_ = maxStripBytes;
    try {
        for (unsigned i = 0; i < workers * kSlotsPerWorker; ++i) {
            auto slot = std::make_unique<Slot>();
            slot->rows.resize(maxStripBytes);
            slot->coded.resize(LzwStripEncoder::Bound(maxStripBytes));
            slots_.push_back(std::move(slot));
        }
        for (unsigned i = 0; i < workers; ++i)
            workers_.emplace_back([this] { Work(); });
    } catch (...) {
        Stop();
        return false;
    }
    return true;
}

void LzwStripPool::Stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
    workers_.clear();
    slots_.clear();
    oldest_ = queued_ = taken_ = 0;
    stopping_ = false;
    failed_ = false;
}

void LzwStripPool::Work()
{
    // Each worker has a dictionary of its own, made on its own thread.
    LzwStripEncoder encoder;
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || taken_ < queued_; });
        if (stopping_)
            return;
        Slot& slot = *slots_[taken_++ % slots_.size()];
        lock.unlock();
        bool ok = encoder.Begin();
        if (ok)
            slot.codedBytes = encoder.Encode(slot.rows.data(), slot.bytes, slot.coded.data());
        lock.lock();
        slot.failed = !ok;
        slot.done = true;
        done_.notify_all();
    }
}

bool LzwStripPool::HandOver(std::unique_lock<std::mutex>& lock, Sink sink, void* user)
{
    Slot& slot = *slots_[oldest_ % slots_.size()];
    done_.wait(lock, [&slot] { return slot.done; });
    lock.unlock();
    // The slot is the caller's again until it is queued anew.
    const bool ok = !slot.failed && !failed_ && sink(slot.coded.data(), slot.codedBytes, user);
    lock.lock();
    slot.done = false;
    ++oldest_;
    if (!ok)
        failed_ = true;
    return ok;
}

bool LzwStripPool::Submit(const BYTE* rows, uint32_t bytes, uint32_t rowBytes, Sink sink, void* user)
{
    if (!started() || rows == nullptr || bytes > maxStripBytes_ || rowBytes == 0 || bytes % rowBytes != 0)
        return false;
    std::unique_lock lock(mutex_);
    if (failed_)
        return false;
    if (queued_ - oldest_ == slots_.size() && !HandOver(lock, sink, user))
        return false;
    Slot& slot = *slots_[queued_ % slots_.size()];
    lock.unlock();
    if (predictorSamples_ > 0)
        ApplyHorizontalDifferencing(rows, slot.rows.data(), static_cast<int32_t>(rowBytes),
                                    static_cast<int32_t>(bytes / rowBytes), predictorSamples_);
    else
        std::memcpy(slot.rows.data(), rows, bytes);
    slot.bytes = bytes;
    lock.lock();
    ++queued_;
    lock.unlock();
    work_.notify_one();
    return true;
}

bool LzwStripPool::Drain(Sink sink, void* user)
{
    if (!started())
        return false;
    std::unique_lock lock(mutex_);
    while (oldest_ < queued_)
        if (!HandOver(lock, sink, user))
            return false;
    return !failed_;
}
