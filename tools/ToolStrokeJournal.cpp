/*
 * Turns paint strokes into journal items and back. Recording maps the tool to an operation code,
 * packs state, count and points into one payload and appends it to the image's journal. Replay
 * checks and unpacks that layout and hands the stroke to the installed call. Both directions share
 * the code table and the Word and PutWord byte order, so a change to either affects journals
 * already written. InstallToolStrokeJournal connects both ends to the paint engine.
 */
#include "tools/ToolStrokeJournal.h"

#include <cstring>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "model/ImageToolCalls.h"
#include "model/JournalOperationRecord.h"
#include "model/JournalReplay.h"
#include "tools/EngineToolHooks.h"
#include "tools/PaintEngine.h"

namespace {

struct StrokeCode {
    int16_t tool;
    uint16_t operation;
};
// Lookups take the first match in either direction. Tools 9 and 10 share operation 3, so the order
// of those two entries decides which tool a replay uses.
constexpr StrokeCode kStrokeCodes[] = {
    {7, 1},   {8, 2},   {9, 3},   {10, 3},  {11, 4},  {12, 5},  {19, 6},  {20, 7},
    {21, 8},  {22, 9},  {23, 10}, {24, 11}, {25, 12}, {26, 13}, {52, 14}, {34, 15},
};

ReplayPaintStrokeCall g_replay = nullptr;

// Low byte first, whatever the machine's own order. The cast restores the sign: the bytes FE FF
// give -2, which is what PutWord stores for -2.
int16_t Word(const uint8_t* at) { return static_cast<int16_t>(at[0] | (at[1] << 8)); }

void PutWord(uint8_t* at, int value)
{
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

} // namespace

uint16_t StrokeOperationOfTool(int16_t toolCode)
{
    for (const StrokeCode& code : kStrokeCodes)
        if (code.tool == toolCode)
            return code.operation;
    return 0;
}

int16_t ToolOfStrokeOperation(uint16_t operation)
{
    for (const StrokeCode& code : kStrokeCodes)
        if (code.operation == operation)
            return code.tool;
    return 0;
}

int16_t RecordToolStroke(ImageDescriptorRecord* image, uint16_t channelCode, int16_t toolCode,
                         const uint8_t* toolState, int16_t pointCount, const ShortPoint* points)
{
    auto* journal = image != nullptr ? static_cast<JournalOperationRecord*>(image->journal) : nullptr;
    if (journal == nullptr || !journal->IsRecording())
        return 0;
    const uint16_t operation = StrokeOperationOfTool(toolCode);
    if (operation == 0)
        return 0;
    // With the points starting at byte 32, the largest stroke takes 32 + 4 * 16375 = 65532 bytes,
    // which still fits the 16-bit size; one more point would make 65536.
    if (pointCount < 0 || pointCount > kStrokeMaxPoints || (pointCount > 0 && points == nullptr))
        return -1;
    // Zero-filled, so a stroke without tool state is stored with 30 zero bytes.
    std::vector<uint8_t> payload(kStrokeHeadBytes + 4u * static_cast<size_t>(pointCount), 0);
    if (toolState != nullptr)
        std::memcpy(payload.data(), toolState, kToolStateBytes);
    PutWord(payload.data() + kToolStateBytes, pointCount);
    for (int i = 0; i < pointCount; ++i) {
        // The conversion works in place, so it gets a copy and the caller's points stay in pixels.
        int16_t point[2] = {points[i].x, points[i].y};
        journal->PointToJournalUnits(point);
        PutWord(payload.data() + kStrokeHeadBytes + 4 * i, point[0]);
        PutWord(payload.data() + kStrokeHeadBytes + 4 * i + 2, point[1]);
    }
    const int16_t status = journal->AddOperation(channelCode, kJournalBrush, operation,
                                                 static_cast<uint16_t>(payload.size()), payload.data());
    return status == 0 ? 0 : -1;
}

int32_t ScaleAmountForJournal(const ImageDescriptorRecord* image, int32_t amount, int32_t scale)
{
    return ScaleAmountForImage(image, amount, scale);
}

void SetReplayPaintStrokeCall(ReplayPaintStrokeCall call) { g_replay = call; }

int16_t ReplayToolStroke(ImageDescriptorRecord* image, uint16_t target, uint16_t category, uint16_t operation,
                         uint16_t size, const uint8_t* payload)
{
    const int16_t tool = ToolOfStrokeOperation(operation);
    if (tool == 0)
        return 0;
    if (payload == nullptr || size < kStrokeHeadBytes)
        return kJournalItemMalformed;
    const int count = Word(payload + kToolStateBytes);
    // The size must match the count exactly, which keeps the loop below inside the payload: 3
    // points need 44 bytes, no more and no fewer.
    if (count < 0 || count > kStrokeMaxPoints || size != kStrokeHeadBytes + 4 * count)
        return kJournalItemMalformed;
    // Comes after the layout checks, so a damaged item is reported as malformed even when no
    // replay is installed.
    if (g_replay == nullptr)
        return RefuseJournalItem(category, operation);
    std::vector<ShortPoint> points;
    points.reserve(static_cast<size_t>(count));
    const auto* journal = static_cast<const JournalOperationRecord*>(image->journal);
    for (int i = 0; i < count; ++i) {
        int16_t point[2] = {Word(payload + kStrokeHeadBytes + 4 * i), Word(payload + kStrokeHeadBytes + 4 * i + 2)};
        // For an image without a journal the points are passed on as stored.
        if (journal != nullptr)
            journal->PointFromJournalUnits(point);
        points.emplace_back(point[0], point[1]);
    }
    return g_replay(image, GetOperationChannelCode(image, target), tool, payload, points.data(), count);
}

namespace {

// The paint engine hands its strokes in with a 32-bit count of points,
// at most what one item holds.
int JournalPaintStroke(ImageDescriptorRecord* image, uint8_t channelCode, int16_t engineToolCode,
                       const uint8_t* record, int32_t pointCount, const ShortPoint* points)
{
    // Checked before the count is narrowed to 16 bits, where 65537 would turn into 1. An oversized
    // stroke therefore gives -1 even when nothing is being recorded.
    if (pointCount < 0 || pointCount > kStrokeMaxPoints)
        return -1;
    return RecordToolStroke(image, channelCode, engineToolCode, record, static_cast<int16_t>(pointCount), points);
}

int16_t ReplayJournaledPaintStroke(ImageDescriptorRecord* image, uint16_t channelCode, int16_t toolCode,
                                   const uint8_t* toolState, const ShortPoint* points, int count)
{
    return ReplayPaintStroke(image, static_cast<uint8_t>(channelCode), toolCode, ReadPaintStrokeRecord(toolState),
                             points, count);
}

} // namespace

void InstallToolStrokeJournal()
{
    // The first call serves recording and the second replay; until the second has run,
    // ReplayToolStroke refuses well-formed strokes.
    SetPaintStrokeJournalCalls(JournalPaintStroke, ScaleAmountForJournal);
    SetReplayPaintStrokeCall(ReplayJournaledPaintStroke);
}
