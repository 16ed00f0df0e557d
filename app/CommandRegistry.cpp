/*
 * Maps command ids to operation objects through a singly linked list, and fills that list from a
 * fixed product table. A node lives in its own global memory block and keeps that block's handle
 * for freeing it later. One object may stand in several nodes, so deletion first clears the later
 * pointers to it. Destroying the registry frees the nodes but not the objects, so DeleteObjects
 * has to run before that.
 */
#include "app/CommandRegistry.h"

#include <new>

#include "acquire/AcquireDeviceOperation.h"
#include "operations/ImageTransforms.h"
#include "operations/OrientationOperation.h"
#include "operations/RegisteredOperations.h"
#include "platform/win/Memory.h"

CommandRegistry::~CommandRegistry()
{
    // The owner releases the objects first (DeleteObjects); whatever nodes
    // are left go with the registry.
    FreeNodes();
}

int CommandRegistry::Add(ImageOperation* object, int32_t firstId, int32_t secondId)
{
    // The block stays locked until FreeNodes, because the list links nodes by raw pointers and a
    // movable block may shift once unlocked.
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, sizeof(CommandRegistryNode));
    if (handle == nullptr)
        return 0;
    auto* node = static_cast<CommandRegistryNode*>(GlobalLock(handle));
    if (node == nullptr) {
        GlobalFree(handle);
        return 0;
    }
    node->ownHandle = handle;
    node->firstId = firstId;
    node->secondId = secondId;
    node->object = object;
    node->next = nullptr;

    // Walking the address of each link lets an empty list and a filled one share the same append.
    // Appending also keeps table order, which decides which node Find meets first.
    CommandRegistryNode** tail = &first_;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = node;
    return 1;
}

ImageOperation* CommandRegistry::Find(int32_t id, int* secondIdFlag) const
{
    if (secondIdFlag != nullptr)
        *secondIdFlag = 0;
    // The first matching node wins, by either id: 33052 and 33187 both give the SquishDistortion,
    // the latter with the flag set to 1. An id of -1 is not special here and would match a row
    // that uses it for "none", so callers must not search for it.
    for (const CommandRegistryNode* node = first_; node != nullptr; node = node->next) {
        if (node->firstId == id)
            return node->object;
        if (node->secondId == id) {
            if (secondIdFlag != nullptr)
                *secondIdFlag = 1;
            return node->object;
        }
    }
    return nullptr;
}

void CommandRegistry::ClearLaterReferences(CommandRegistryNode* node)
{
    for (CommandRegistryNode* later = node->next; later != nullptr; later = later->next) {
        if (later->object == node->object)
            later->object = nullptr;
    }
}

void CommandRegistry::DeleteObjects()
{
    for (CommandRegistryNode* node = first_; node != nullptr; node = node->next) {
        // Must run while node->object still holds the pointer. The RemapOperation stands in two
        // nodes: deleting it at the first leaves null in the second, where delete does nothing.
        ClearLaterReferences(node);
        delete node->object;
        node->object = nullptr;
    }
}

void CommandRegistry::FreeNodes()
{
    CommandRegistryNode* node = first_;
    first_ = nullptr;
    while (node != nullptr) {
        // The node lies inside the block being freed, so its link and handle are read out first.
        CommandRegistryNode* next = node->next;
        HGLOBAL handle = node->ownHandle;
        GlobalUnlock(handle);
        GlobalFree(handle);
        node = next;
    }
}

namespace {

template <typename Operation>
ImageOperation* Make()
{
    // A failed allocation gives null, which is still registered, so a lookup can match a row and
    // yet return null.
    return new (std::nothrow) Operation();
}

template <int16_t Orientation>
ImageOperation* MakeOrientation()
{
    return new (std::nothrow) OrientationOperation(Orientation);
}

} // namespace

int RegisterProductCommandObjects(CommandRegistry& registry)
{
    struct Row {
        int32_t firstId;
        int32_t secondId;
        ImageOperation* (*make)();
    };
    // Row 2 enters the object of row 1 again (make is null there).
    static constexpr Row kRows[] = {
        {-1, 33351, Make<RemapOperation>},
        {-1, 33199, nullptr},
        {-1, 33204, Make<MosaicFilter>},
        {33340, -1, Make<AcquireDeviceOperation>},
        {32902, -1, Make<HistogramCommand>},
        {-1, 33224, Make<BrownToneOperation>},
        {-1, 33196, Make<SobelEdgesFilter>},
        {-1, 33226, Make<SharpenSoftenFilter>},
        {-1, 33179, Make<CellShuffleFilter>},
        {-1, 33195, Make<MotionBlurFilter>},
        {-1, 33197, Make<TexturizeFilter>},
        {33376, -1, Make<LevelsOperation>},
        {33052, 33187, Make<SquishDistortion>},
        {33055, 33193, Make<StretchDistortion>},
        {32817, 33178, Make<BlurFilter>},
        {33053, 33189, Make<ModeFilter>},
        {32811, 33191, Make<EmbossCommand>},
        {33061, 33198, Make<CellRotateFilter>},
        {32814, 33188, Make<ZigzagFilter>},
        {33037, -1, Make<AutoContrastOperation>},
        // The edit dialog's rotation and mirror panels look their
        // operations up by orientation code.
        {kOrientMirrorLeftRight, -1, MakeOrientation<kOrientMirrorLeftRight>},
        {kOrientMirrorTopBottom, -1, MakeOrientation<kOrientMirrorTopBottom>},
        {kOrientTurnClockwise, -1, MakeOrientation<kOrientTurnClockwise>},
        {kOrientHalfTurn, -1, MakeOrientation<kOrientHalfTurn>},
        {kOrientTurnAnticlockwise, -1, MakeOrientation<kOrientTurnAnticlockwise>},
    };

    int added = 0;
    ImageOperation* previous = nullptr;
    for (const Row& row : kRows) {
        // A row without a maker reuses the object of the row before it, so 33351 and 33199 reach
        // the same one.
        const bool shared = row.make == nullptr;
        ImageOperation* object = shared ? previous : row.make();
        if (registry.Add(object, row.firstId, row.secondId) == 0) {
            // The registry holds no pointer to an object whose entry failed.
            if (!shared)
                delete object;
            // The first failure ends the loop, so the result counts the rows entered up to there.
            // A shared object is kept, as the earlier node still holds it.
            break;
        }
        previous = object;
        ++added;
    }
    return added;
}
