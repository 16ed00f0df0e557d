// The command registry binds menu command ids to long-lived command objects
// (image operations and the device acquisition operation). Each entry has two
// ids: the first runs the object directly on the current image, the second
// opens its operation in the edit dialog; either may be -1 (no command in
// that role). One object may stand in several entries. The registry owns the
// objects and deletes each exactly once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win/WinTypes.h"

class ImageOperation;

struct CommandRegistryNode {
    HGLOBAL ownHandle;    // the moveable block holding this node
    int32_t firstId;      // runs the object on the current image; -1 none
    int32_t secondId;     // opens the object's operation in the edit dialog; -1 none
    ImageOperation* object; // may be null (the object could not be made)
    void (*destroy)(ImageOperation* object); // deletes the object as what it was made as
    CommandRegistryNode* next;
};

class CommandRegistry {
public:
    CommandRegistry() = default;
    ~CommandRegistry();
    CommandRegistry(const CommandRegistry&) = delete;
    CommandRegistry& operator=(const CommandRegistry&) = delete;

    // Appends an entry; the order of Add calls is the search order. 1 when
    // added, 0 when the node's memory cannot be had (nothing is kept then).
    // The registry deletes the object through `destroy`.
    int Add(ImageOperation* object, int32_t firstId, int32_t secondId, void (*destroy)(ImageOperation*));
    // The same for an object of a type derived from ImageOperation, deleted
    // as that type. (The registry sits below the operations and knows their
    // base class only by name.)
    template <class Object>
    int Add(Object* object, int32_t firstId, int32_t secondId)
    {
        return Add(object, firstId, secondId, [](ImageOperation* made) { delete static_cast<Object*>(made); });
    }
    // An entry without an object (one that could not be made).
    int Add(std::nullptr_t, int32_t firstId, int32_t secondId) { return Add(nullptr, firstId, secondId, nullptr); }

    // The object of the first entry whose first or second id is `id` (the
    // first id of an entry is tested before its second id), null when none.
    // `secondIdFlag`, when given, is set to 1 for a second-id match and to 0
    // otherwise.
    ImageOperation* Find(int32_t id, int* secondIdFlag) const;

    // Deletes every registered object once, also one in several entries.
    void DeleteObjects();
    // Clears the object of every later entry that holds this entry's object.
    void ClearLaterReferences(CommandRegistryNode* node);
    // Unlocks and frees every node block.
    void FreeNodes();

    const CommandRegistryNode* First() const { return first_; }

private:
    CommandRegistryNode* first_ = nullptr;
};
