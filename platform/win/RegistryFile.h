// The registry's tree of keys and values, and its text file registry.ini:
// the text read into a tree and a tree written back as text. The live
// registry (Registry.cpp) holds one tree and writes it after every change.
//
// The file: one section per key, named by the key's full path with the root's
// name first ("[HKEY_CURRENT_USER\Software\Lumivane\Velluna\Settings]"), one
// line per value in the order the values were set:
//
//   @=sz:the default value
//   WindowPos=sz:0 1 -1 -1 -1 -1 10 10 500 400
//   MonochromeUI=dword:0
//   Blob=hex:00ff10
//   Other=hex(7):610000
//
// Text escapes "\\", "\n", "\r", "\t" and "\xHH" carry every byte value; key
// names in section headers escape their special bytes as "%HH". Keys that
// hold neither values nor sub-keys get a section of their own so they are
// kept; the keys above them are implied by their paths.
#pragma once

#include "platform/win/IniText.h"
#include "platform/win/Registry.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vl::platform::registry {

// Keys nest at most this deep below a root (which also bounds the recursion
// of writing and freeing the tree).
constexpr size_t kMaxDepth = 512;

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

// A name folded to lower case (ASCII only): keys and values are found by
// their folded names.
std::string Fold(std::string_view text);

struct Key {
    std::string name;
    std::map<std::string, std::unique_ptr<Key>> children; // by folded name: name order
    std::vector<Value> values;                           // in the order first set
    std::map<std::string, size_t> valueIndex;            // folded name -> position in values

    Value* FindValue(std::string_view valueName)
    {
        auto it = valueIndex.find(Fold(valueName));
        return it == valueIndex.end() ? nullptr : &values[it->second];
    }

    void AddValue(Value value)
    {
        valueIndex[Fold(value.name)] = values.size();
        values.push_back(std::move(value));
    }

    bool RemoveValue(std::string_view valueName)
    {
        auto it = valueIndex.find(Fold(valueName));
        if (it == valueIndex.end())
            return false;
        values.erase(values.begin() + static_cast<std::ptrdiff_t>(it->second));
        valueIndex.clear();
        for (size_t i = 0; i < values.size(); ++i)
            valueIndex[Fold(values[i].name)] = i;
        return true;
    }

    void Clear()
    {
        children.clear();
        values.clear();
        valueIndex.clear();
    }
};

// The roots in the order they are written. Roots of other names read from a
// file are kept (and written back) but cannot be reached through the calls.
constexpr const char* kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

struct Tree {
    std::vector<std::unique_ptr<Key>> roots;

    Tree()
    {
        for (const char* name : kRootNames) {
            roots.push_back(std::make_unique<Key>());
            roots.back()->name = name;
        }
    }

    Key* Root(std::string_view name, bool create)
    {
        for (auto& root : roots) {
            if (vl::platform::ini::EqualsNoCase(root->name, name))
                return root.get();
        }
        if (!create)
            return nullptr;
        roots.push_back(std::make_unique<Key>());
        roots.back()->name = std::string(name);
        return roots.back().get();
    }
};

// The names of a key path, split at '\'; empty names are dropped.
std::vector<std::string> SplitPath(std::string_view path);

// The sub-key of `parent` called `name` (ASCII case ignored); made when
// missing and `create` is set, else null.
Key* Child(Key& parent, std::string_view name, bool create);

// One change made to the live registry. Changes are kept until they are on
// disk, so that they can be made again on the file as another program left
// it when that program wrote the file meanwhile.
struct Change {
    enum class Kind {
        SetValue,    // `value` set on the key (made with the keys above it when missing)
        DeleteValue, // the value named `value.name` removed
        CreateKey,   // the key made with the keys above it
        DeleteKey,   // the key removed with everything below it
        ClearKey,    // the key's sub-keys and values removed, the key kept
    };
    Kind kind = Kind::SetValue;
    size_t root = 0;               // index into Tree::roots
    std::vector<std::string> path; // names below the root, as spelled
    Value value;
};

// Makes the change on a tree; a change to a key the tree does not have (other
// than setting a value or making the key) does nothing.
void ApplyChange(Tree& tree, const Change& change);

// Reads the text of a registry file; `damaged`, when not null, tells
// whether some line could not be read (what could be read is kept).
Tree ParseTree(std::string_view text, bool* damaged);

// The tree as the text of a registry file.
std::string FormatTree(const Tree& tree);

} // namespace vl::platform::registry
