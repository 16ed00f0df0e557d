/*
 * Measures how far a scanned picture leans by reading an edge profile as a staircase.
 * EstimateEdgeSlope cuts the profile into steps, AddStep gathers equal steps into weighted
 * records, and the mean over the heaviest groups of records is the slope. EstimateSkewSlope does
 * this for both edges and gives up as soon as one yields 0, the value for no answer;
 * SkewAngleFromSlope turns a slope into an angle.
 */
#include "operations/adjustments/SkewEstimate.h"

#include <cmath>
#include <cstdlib>

namespace {

// Steps within this many columns of the row that begins them belong to it.
constexpr int kStepTolerance = 3;
// Groups ranked: 8 % of the rows.
constexpr double kGroupShare = 0.08;
// Agreement of a group's last step with the slope, smaller over larger.
constexpr double kGroupAgreement = 0.2;
// Slopes of 20 and 16 agree at 0.8; 20 and 15 give exactly 0.75 and are refused, as the test is
// <=.
constexpr double kEdgeAgreement = 0.75;

void AddStep(std::vector<SlopeRecord>& records, int dx, int dy)
{
    for (SlopeRecord& r : records)
        if (r.dx == dx && r.dy == dy) {
            r.weight = static_cast<int16_t>(r.weight + dy);
            return;
        }
    SlopeRecord r;
    r.dx = static_cast<int16_t>(dx);
    r.dy = static_cast<int16_t>(dy);
    r.weight = static_cast<int16_t>(dy);
    records.push_back(r);
}

bool HasSign(const SlopeRecord& r, bool positive) { return positive ? r.dx >= 1 : r.dx <= -1; }

double Ratio(double a, double b)
{
    a = std::fabs(a);
    b = std::fabs(b);
    const double larger = a > b ? a : b;
    return larger == 0 ? 0 : (a < b ? a : b) / larger;
}

} // namespace

double EstimateEdgeSlope(const int16_t* p, int n, int16_t limit, std::vector<SlopeRecord>* out)
{
    std::vector<SlopeRecord> local;
    std::vector<SlopeRecord>& records = out != nullptr ? *out : local;
    records.clear();
    int first = 0;
    while (first < n && p[first] == kNoEdge)
        ++first;
    if (first >= n)
        return 0;
    int last = n - 1;
    while (p[last] == kNoEdge)
        --last;
    // A flat tail is cut to its first row, so an edge that keeps one column throughout shrinks to
    // a single row and yields 0.
    while (last > first && p[last - 1] == p[last])
        --last;
    if (last <= first)
        return 0;
    int span = last - first + 1;

    for (int j = first; j < last;) {
        const int d = p[j];
        int i = j + 1;
        while (i < n && d - kStepTolerance < p[i] && p[i] < d + kStepTolerance)
            ++i;
        bool voidStep = false;
        if (i + 1 < n && (p[i] == 0 || p[i] == limit) && p[i + 1] == p[i]) {
            voidStep = true;
            while (i + 1 < n && p[i + 1] == p[i]) {
                ++i;
                --span;
            }
        }
        // The step ended because the column left the band, so dx is at least 3 either way and the
        // later division by it never meets 0. A step that runs to the last row has no end column
        // and is not recorded.
        if (i < n && !voidStep && d != kNoEdge && p[i] != kNoEdge)
            AddStep(records, d - p[i], i - j);
        j = i;
    }

    // Below 13 rows this is 0: nothing is ranked and the answer is 0.
    const int k = static_cast<int>(kGroupShare * n);
    int groups = 0;
    for (int round = 0; round < k; ++round) {
        int heaviest = 0;
        for (const SlopeRecord& r : records)
            if (r.group == 0 && r.weight > heaviest)
                heaviest = r.weight;
        if (heaviest == 0)
            break;
        ++groups;
        for (SlopeRecord& r : records)
            if (r.group == 0 && r.weight == heaviest)
                r.group = static_cast<int16_t>(groups);
    }

    int g = k;
    int64_t covered = 0;
    for (int tried = 1; tried <= static_cast<int>(records.size()); ++tried) {
        for (const SlopeRecord& r : records)
            if (r.group == tried)
                covered += r.weight;
        // In the header's example 540 rows against a span of 581 pass at once (1620 > 1162), so g
        // is 1. If two thirds are never passed, g stays k.
        if (covered * 3 > int64_t{span} * 2) {
            g = tried;
            break;
        }
    }
    if (g > k)
        return 0;

    const SlopeRecord* lastOfFirst = nullptr;
    for (const SlopeRecord& r : records)
        if (r.group == 1)
            lastOfFirst = &r;
    if (lastOfFirst == nullptr)
        return 0;
    const bool positive = lastOfFirst->dx >= 1;
    double sum = 0;
    int64_t weights = 0;
    for (const SlopeRecord& r : records)
        if (r.group >= 1 && r.group <= g && HasSign(r, positive)) {
            sum += static_cast<double>(r.weight) * r.dy / r.dx;
            weights += r.weight;
        }
    if (weights == 0)
        return 0;
    const double slope = sum / static_cast<double>(weights);

    const SlopeRecord* held = nullptr;
    for (int group = 1; group <= g; ++group) {
        for (const SlopeRecord& r : records)
            if (r.group == group && HasSign(r, positive))
                held = &r;
        // Against a slope of 20, a step of 4 or of 100 rows per column gives 0.2 and rejects the
        // edge.
        if (held == nullptr || Ratio(static_cast<double>(held->dy) / held->dx, slope) <= kGroupAgreement)
            return 0;
    }
    return slope;
}

double EstimateSkewSlope(const int16_t* left, const int16_t* right, int rows, int16_t limit)
{
    const double sl = EstimateEdgeSlope(left, rows, limit);
    if (sl == 0)
        return 0;
    const double sr = EstimateEdgeSlope(right, rows, limit);
    if (sr == 0)
        return 0;
    if ((sl > 0) != (sr > 0) || Ratio(sl, sr) <= kEdgeAgreement)
        return 0;
    return sl;
}

// Slope 20 gives 2.86 degrees, rounded to 29 tenths and returned as -29. Slope 0 would come out as
// 900, so callers sort it out first.
int16_t SkewAngleFromSlope(double slope)
{
    const double degrees = std::asin(1 / std::sqrt(slope * slope + 1)) * 180 * 0.31830987732601135;
    const int16_t angle = static_cast<int16_t>(std::trunc(degrees * 10 + 0.5));
    return slope > 0 ? static_cast<int16_t>(-angle) : angle;
}
