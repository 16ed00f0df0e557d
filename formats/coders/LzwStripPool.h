// TIFF LZW strips coded on a few worker threads while the caller goes on
// reading rows. Strips are independent (each starts with a fresh table),
// so they can be coded in any order; they are handed over in file order
// and come back in the same order, each byte for byte what one
// LzwStripEncoder on the caller's thread gives.
//
//   LzwStripPool pool;
//   pool.Start(LzwStripPool::WorkersFor(std::thread::hardware_concurrency()), maxStripBytes, samples);
//   pool.Submit(rows, bytes, rowBytes, sink, user);   // strip after strip
//   pool.Drain(sink, user);                            // the last ones
//
// The rows are copied (through the predictor when the pool has one) into
// one of a few slots of 128 KB before Submit returns, so the caller's rows
// may change at once; the caller alone reads the picture. At most two
// slots a worker are in flight: when every slot is taken, Submit hands the
// oldest slot's strips to the sink first, coding them itself when no worker
// has begun them (as on a busy machine). The sink runs on the caller's
// thread only, in file order.
#pragma once

#include "platform/win/WinTypes.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class LzwStripEncoder;

class LzwStripPool {
public:
    // Takes a coded strip: false stops the pool's work (a failed write).
    using Sink = bool (*)(const BYTE* coded, uint32_t bytes, void* user);

    LzwStripPool();
    LzwStripPool(const LzwStripPool&) = delete;
    LzwStripPool& operator=(const LzwStripPool&) = delete;
    ~LzwStripPool();

    // The workers for a machine with this many hardware threads (0 when it
    // is unknown): none on one core, where strips are best coded inline,
    // otherwise as many as there are threads, at most four.
    static unsigned WorkersFor(unsigned hardwareThreads);

    // Starts `workers` threads (at least 1) for strips of up to maxStripBytes
    // bytes; predictorSamples is 0 for plain LZW, or the samples a pixel
    // (1 to 4) whose rows go through the horizontal predictor first. False
    // when memory or a thread cannot be had; the pool is then stopped.
    bool Start(unsigned workers, uint32_t maxStripBytes, int predictorSamples);
    bool started() const { return !workers_.empty(); }

    // Queues a strip of `bytes` bytes (whole rows of rowBytes); hands the
    // oldest strips to the sink first while every slot is taken. False when
    // coding or the sink failed, now or for a strip before.
    bool Submit(const BYTE* rows, uint32_t bytes, uint32_t rowBytes, Sink sink, void* user);

    // Hands every queued strip to the sink, in order. False as for Submit.
    bool Drain(Sink sink, void* user);

    // Drops the strips still queued and ends the threads.
    void Stop();

private:
    struct Slot;
    void Work();
    // Codes the strips of a slot: false when the dictionary cannot be had.
    static bool Code(LzwStripEncoder& encoder, Slot& slot);
    // Hands the oldest slot's strips to the sink, coding them here when no
    // worker has begun them. Called with the lock held.
    bool HandOver(std::unique_lock<std::mutex>& lock, Sink sink, void* user);
    // Queues the slot being filled. Called with the lock held.
    void Queue(std::unique_lock<std::mutex>& lock);

    std::vector<std::thread> workers_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::unique_ptr<LzwStripEncoder> callerEncoder_; // for strips the caller codes itself
    std::mutex mutex_;
    std::condition_variable work_;  // a strip was queued, or the pool stops
    std::condition_variable done_;  // a strip was coded
    // Slots in sequence: the first not yet handed to the sink, the first
    // not yet queued (being filled when filling_), the first no thread has
    // begun coding.
    uint64_t oldest_ = 0;
    uint64_t queued_ = 0;
    uint64_t taken_ = 0;
    bool filling_ = false;
    size_t readyWorkers_ = 0; // workers whose dictionary is made
    int predictorSamples_ = 0;
    uint32_t maxStripBytes_ = 0;
    bool stopping_ = false;
    bool failed_ = false;
};
