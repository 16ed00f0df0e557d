// The LZW strip pool against one strip encoder on this thread: the same
// strips, in the same order, byte for byte, whatever the number of workers,
// the strip sizes, the predictor's samples and the slot boundaries; and a
// failing sink stops it.
#include "formats/coders/HorizontalDifferencing.h"
#include "formats/coders/LzwEncoder.h"
#include "formats/coders/LzwStripPool.h"
#include "formats/testsupport/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using vl::test::Bytes;

// What the sink has received. The size of coded doubles as the index of the next strip, which is
// how failAt is matched; the default SIZE_MAX is never reached.
struct PoolTestStrips {
    std::vector<Bytes> coded;
    size_t failAt = SIZE_MAX; // the sink refuses this strip
};

bool PoolTestSink(const BYTE* coded, uint32_t bytes, void* user)
{
    auto* strips = static_cast<PoolTestStrips*>(user);
    // Refuses before storing, so the count stays at failAt and any further call is refused too.
    if (strips->coded.size() == strips->failAt)
        return false;
    strips->coded.emplace_back(coded, coded + bytes);
    return true;
}

// The strips of `data` (rows of rowBytes, rowsPerStrip a strip, the last
// strip shorter) coded on this thread as the TIFF writer codes them alone.
std::vector<Bytes> PoolTestReference(const Bytes& data, uint32_t rowBytes, uint32_t rowsPerStrip, int samples)
{
    // One encoder, begun once, codes all the strips in turn, so a strip's bytes must not depend on
    // those before it.
    LzwStripEncoder encoder;
    EXPECT_TRUE(encoder.Begin());
    std::vector<Bytes> strips;
    const uint32_t stripBytes = rowBytes * rowsPerStrip;
    for (size_t at = 0; at < data.size(); at += stripBytes) {
        // The last strip takes what is left. With 333-byte rows, 97 a strip and 700 rows, seven
        // strips hold 32301 bytes each and the eighth 6993, which is 21 rows.
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(stripBytes, data.size() - at));
        Bytes rows(data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + n));
        if (samples > 0) {
            Bytes differences(n);
            ApplyHorizontalDifferencing(rows.data(), differences.data(), static_cast<int32_t>(rowBytes),
                                        static_cast<int32_t>(n / rowBytes), samples);
            rows = differences;
        }
        // Encode needs room for the worst case, so the buffer starts at Bound(n) and is then cut
        // to the length actually coded.
        Bytes coded(LzwStripEncoder::Bound(n));
        coded.resize(encoder.Encode(rows.data(), n, coded.data()));
        strips.push_back(coded);
    }
    return strips;
}

TEST(LzwStripPoolTest, StripsComeBackInOrderAsOneEncoderCodesThem)
{
    const struct {
        const char* name;
        uint32_t width;
        uint32_t height;
        int samples; // bytes a pixel
        uint32_t rowsPerStrip;
        int predictor; // 0, or the predictor's samples
        bool noise;
    } cases[] = {
        {"one-byte rows, one row a strip", 1, 9, 1, 1, 0, true},
        {"odd grey width, many strips across slot ends", 333, 700, 1, 97, 0, true},
        {"grey, predictor", 333, 700, 1, 97, 1, false},
        {"two bytes a pixel", 1001, 180, 2, 16, 0, true},
        {"RGB, one row a strip, wide", 6001, 40, 3, 1, 0, true},
        {"RGB, predictor, last strip short", 517, 301, 3, 21, 3, false},
        {"four bytes a pixel, predictor", 255, 200, 4, 32, 4, false},
        {"five bytes a pixel", 77, 300, 5, 85, 0, true},
        {"strips larger than a slot", 4096, 64, 4, 12, 0, false},
    };
    for (const auto& c : cases) {
        const uint32_t rowBytes = c.width * static_cast<uint32_t>(c.samples);
        // The seeds come from the case's own size, so a failing case gives the same data on the
        // next run.
        const Bytes data = c.noise ? vl::test::RandomBytes(static_cast<size_t>(rowBytes) * c.height, c.width)
                                   : vl::test::NoisyGradient(static_cast<int>(c.width), static_cast<int>(c.height),
                                                             c.samples, c.height);
        const std::vector<Bytes> expected = PoolTestReference(data, rowBytes, c.rowsPerStrip, c.predictor);
        // The reference is made once per case, outside this loop, because the coded strips must
        // not vary with the number of workers.
        for (unsigned workers = 1; workers <= 4; ++workers) {
            SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
            LzwStripPool pool;
            ASSERT_TRUE(pool.Start(workers, rowBytes * c.rowsPerStrip, c.predictor));
            PoolTestStrips got;
            const uint32_t stripBytes = rowBytes * c.rowsPerStrip;
            // The caller's rows change as soon as a strip is handed over.
            Bytes scratch(stripBytes);
            for (size_t at = 0; at < data.size(); at += stripBytes) {
                const uint32_t n = static_cast<uint32_t>(std::min<size_t>(stripBytes, data.size() - at));
                std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), n, scratch.begin());
                // Submit takes the sink as well as Drain, so finished strips may come out during
                // either call. Both append to the same list, which therefore checks the order
                // across them.
                ASSERT_TRUE(pool.Submit(scratch.data(), n, rowBytes, PoolTestSink, &got));
                // A worker still reading the caller's buffer would code these bytes, and the
                // comparison below would show it.
                std::fill(scratch.begin(), scratch.end(), 0xEE);
            }
            // The list is complete only after this, since strips may still be queued when the last
            // Submit returns.
            ASSERT_TRUE(pool.Drain(PoolTestSink, &got));
            ASSERT_EQ(got.coded.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(got.coded[i], expected[i]) << "strip " << i;
        }
    }
}

TEST(LzwStripPoolTest, AFailingSinkStopsThePoolAndCanBeRestarted)
{
    const uint32_t rowBytes = 3000;
    const Bytes data = vl::test::RandomBytes(rowBytes * 400, 3);
    // Every row is a strip, so these refuse the first of 400 strips, one early on and the last.
    for (const size_t failAt : {size_t(0), size_t(5), size_t(399)}) {
        SCOPED_TRACE(failAt);
        LzwStripPool pool;
        ASSERT_TRUE(pool.Start(3, rowBytes, 0));
        PoolTestStrips got;
        got.failAt = failAt;
        bool ok = true;
        // A refusal may surface some rows after the refused strip was submitted, so the loop
        // watches the result, not the row number.
        for (uint32_t row = 0; row < 400 && ok; ++row)
            ok = pool.Submit(data.data() + static_cast<size_t>(row) * rowBytes, rowBytes, rowBytes, PoolTestSink, &got);
        // The last strips may not reach the sink until the drain, so for 399 the failure may
        // appear only here.
        if (ok)
            ok = pool.Drain(PoolTestSink, &got);
        EXPECT_FALSE(ok);
        // Exactly the strips before the refused one arrived: for failAt 5, strips 0 to 4.
        EXPECT_EQ(got.coded.size(), failAt);
        // Later calls keep failing until the pool starts again.
        EXPECT_FALSE(pool.Submit(data.data(), rowBytes, rowBytes, PoolTestSink, &got));
        // Restarts the same pool without a Stop in between, and with two workers instead of three.
        ASSERT_TRUE(pool.Start(2, rowBytes, 0));
        PoolTestStrips again;
        ASSERT_TRUE(pool.Submit(data.data(), rowBytes, rowBytes, PoolTestSink, &again));
        ASSERT_TRUE(pool.Drain(PoolTestSink, &again));
        // Exactly one strip must come out. Anything left over from the failed run would appear
        // here as an extra or wrong strip.
        EXPECT_EQ(again.coded, PoolTestReference(Bytes(data.begin(), data.begin() + rowBytes), rowBytes, 1, 0));
    }
}

TEST(LzwStripPoolTest, RefusesWhatDoesNotFitAndStopsWithStripsQueued)
{
    LzwStripPool pool;
    EXPECT_FALSE(pool.Start(0, 100, 0));
    EXPECT_FALSE(pool.started());
    ASSERT_TRUE(pool.Start(9, 100, 0)); // at most four workers
    PoolTestStrips got;
    const Bytes rows(300, 1);
    // Each refusal leaves the pool running, unlike a failing sink: the 50 strips submitted
    // afterwards are accepted.
    EXPECT_FALSE(pool.Submit(rows.data(), 200, 100, PoolTestSink, &got)); // beyond the largest strip
    EXPECT_FALSE(pool.Submit(rows.data(), 90, 60, PoolTestSink, &got));   // not whole rows
    EXPECT_FALSE(pool.Submit(nullptr, 100, 100, PoolTestSink, &got));
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(pool.Submit(rows.data(), 100, 100, PoolTestSink, &got));
    pool.Stop(); // drops what is queued without handing it over
    EXPECT_FALSE(pool.started());
    // Some strips may have reached the sink during the Submit calls, so the count can be anything
    // from 0 to 50.
    EXPECT_LE(got.coded.size(), 50u);

    // With 0 or 1 the answer is no workers at all, a number Start refuses, so a caller has to code
    // the strips itself. Larger values are capped at four, the same limit as in Start.
    EXPECT_EQ(LzwStripPool::WorkersFor(0), 0u);
    EXPECT_EQ(LzwStripPool::WorkersFor(1), 0u);
    EXPECT_EQ(LzwStripPool::WorkersFor(2), 2u);
    EXPECT_EQ(LzwStripPool::WorkersFor(64), 4u);
}

} // namespace
