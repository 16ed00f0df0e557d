#include "formats/coders/LzwStripPool.h"

#include <cstring>
#include <new>

#include "formats/coders/HorizontalDifferencing.h"
#include "formats/coders/LzwEncoder.h"
#include "imaging/tmm/TmmMemory.h"

namespace {
constexpr unsigned kMostWorkers = 4;
constexpr unsigned kSlotsPerWorker = 2;
// A slot gathers strips up to this many bytes, so that a hand-over between
// threads is paid for a few strips rather than for each one.
constexpr uint32_t kSlotBytes = 131072;
} // namespace

// A few strips, coded one after another by one thread.
struct LzwStripPool::Slot {
    // Left uninitialised, the memory put in with one call each: fresh
    // memory otherwise costs a slow fault at the first write of each page.
    std::unique_ptr<BYTE[]> rows;     // the strips as they are coded (after the predictor)
    std::unique_ptr<BYTE[]> coded;    // their codes, each strip's at its Bound
    uint32_t rowsSize = 0;
    uint32_t codedSize = 0;
    struct Strip {
        uint32_t bytes = 0;      // its rows' bytes
        uint32_t codedBytes = 0; // its codes' bytes, once coded
    };
    std::vector<Strip> strips;
    uint32_t used = 0;                // bytes of rows taken
    uint32_t codedUsed = 0;           // bytes of coded set aside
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
    if (workers == 0 || maxStripBytes == 0 || maxStripBytes > (1u << 28))
        return false;
    if (workers > kMostWorkers)
        workers = kMostWorkers;
    predictorSamples_ = predictorSamples;
    maxStripBytes_ = maxStripBytes;
    const uint32_t slotBytes = maxStripBytes > kSlotBytes ? maxStripBytes : kSlotBytes;
    try {
        for (unsigned i = 0; i < workers * kSlotsPerWorker; ++i) {
            auto slot = std::make_unique<Slot>();
            // A slot is queued before a strip of the largest size could
            // overrun either buffer.
            slot->rowsSize = slotBytes;
            slot->codedSize = LzwStripEncoder::Bound(slotBytes) + LzwStripEncoder::Bound(maxStripBytes);
            slot->rows.reset(new BYTE[slot->rowsSize]);
            slot->coded.reset(new BYTE[slot->codedSize]);
            TmmPrefaultBytes(slot->rows.get(), slot->rowsSize);
            TmmPrefaultBytes(slot->coded.get(), slot->codedSize);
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
    callerEncoder_.reset();
    oldest_ = queued_ = taken_ = 0;
    readyWorkers_ = 0;
    filling_ = false;
    stopping_ = false;
    failed_ = false;
}

bool LzwStripPool::Code(LzwStripEncoder& encoder, Slot& slot)
{
    if (!encoder.Begin())
        return false;
    uint32_t in = 0, out = 0;
    for (Slot::Strip& strip : slot.strips) {
        strip.codedBytes = encoder.Encode(slot.rows.get() + in, strip.bytes, slot.coded.get() + out);
        in += strip.bytes;
        out += LzwStripEncoder::Bound(strip.bytes);
    }
    return true;
}

void LzwStripPool::Work()
{
    // Each worker has a dictionary of its own, made on its own thread
    // while the caller reads the first rows.
    LzwStripEncoder encoder;
    encoder.Begin();
    std::unique_lock lock(mutex_);
    ++readyWorkers_;
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || taken_ < queued_; });
        if (stopping_)
            return;
        Slot& slot = *slots_[taken_++ % slots_.size()];
        lock.unlock();
        const bool ok = Code(encoder, slot);
        lock.lock();
        slot.failed = !ok;
        slot.done = true;
        done_.notify_all();
    }
}

bool LzwStripPool::HandOver(std::unique_lock<std::mutex>& lock, Sink sink, void* user)
{
    Slot& slot = *slots_[oldest_ % slots_.size()];
    if (taken_ == oldest_ && readyWorkers_ == workers_.size()) {
        // No worker has come for it though all are ready (they are busy,
        // or the machine is): coding it here costs less than waiting.
        ++taken_;
        lock.unlock();
        bool ok = false;
        try {
            if (!callerEncoder_)
                callerEncoder_ = std::make_unique<LzwStripEncoder>();
            ok = Code(*callerEncoder_, slot);
        } catch (const std::bad_alloc&) {
        }
        lock.lock();
        slot.failed = !ok;
        slot.done = true;
    }
    done_.wait(lock, [&slot] { return slot.done; });
    // The slot is the caller's again until it is queued anew.
    bool ok = !slot.failed && !failed_;
    lock.unlock();
    uint32_t out = 0;
    for (size_t i = 0; ok && i < slot.strips.size(); ++i) {
        ok = sink(slot.coded.get() + out, slot.strips[i].codedBytes, user);
        out += LzwStripEncoder::Bound(slot.strips[i].bytes);
    }
    lock.lock();
    slot.done = false;
    ++oldest_;
    if (!ok)
        failed_ = true;
    return ok;
}

void LzwStripPool::Queue(std::unique_lock<std::mutex>& lock)
{
    filling_ = false;
    ++queued_;
    lock.unlock();
    work_.notify_one();
    lock.lock();
}

bool LzwStripPool::Submit(const BYTE* rows, uint32_t bytes, uint32_t rowBytes, Sink sink, void* user)
{
    if (!started() || rows == nullptr || bytes == 0 || bytes > maxStripBytes_ || rowBytes == 0 ||
        bytes % rowBytes != 0)
        return false;
    std::unique_lock lock(mutex_);
    if (failed_)
        return false;
    if (!filling_) {
        while (queued_ - oldest_ == slots_.size())
            if (!HandOver(lock, sink, user))
                return false;
        Slot& fresh = *slots_[queued_ % slots_.size()];
        fresh.strips.clear();
        fresh.used = fresh.codedUsed = 0;
        filling_ = true;
    }
    // The slot being filled is queued by this thread only: no worker
    // looks at it yet.
    Slot& slot = *slots_[queued_ % slots_.size()];
    lock.unlock();
    BYTE* at = slot.rows.get() + slot.used;
    if (predictorSamples_ > 0)
        ApplyHorizontalDifferencing(rows, at, static_cast<int32_t>(rowBytes), static_cast<int32_t>(bytes / rowBytes),
                                    predictorSamples_);
    else
        std::memcpy(at, rows, bytes);
    try {
        slot.strips.push_back({bytes, 0});
    } catch (const std::bad_alloc&) {
        lock.lock();
        failed_ = true;
        return false;
    }
    slot.used += bytes;
    slot.codedUsed += LzwStripEncoder::Bound(bytes);
    lock.lock();
    if (slot.used + maxStripBytes_ > slot.rowsSize ||
        slot.codedUsed + LzwStripEncoder::Bound(maxStripBytes_) > slot.codedSize)
        Queue(lock);
    return true;
}

bool LzwStripPool::Drain(Sink sink, void* user)
{
    if (!started())
        return false;
    std::unique_lock lock(mutex_);
    if (filling_ && !failed_)
        Queue(lock);
    while (!failed_ && oldest_ < queued_)
        if (!HandOver(lock, sink, user))
            return false;
    return !failed_;
}
