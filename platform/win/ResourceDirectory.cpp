/*
 * Packs typed, named data blocks into one little-endian byte block and reads such a block back as
 * sorted entries. Building sorts and checks the items, then lays out a header, a table of
 * fixed-size rows, the names and the aligned data, with every offset counted from the start of the
 * block. Reading checks the header, each row and each name before it hands out entries that point
 * into the caller's bytes. Both directions share one name order and one rule for sound names.
 */
#include "platform/win/ResourceDirectory.h"

#include <algorithm>
#include <cstring>

#include "platform/win/BoundedReader.h"
#include "platform/win/Limits.h"

namespace vl::platform {

namespace {

constexpr BYTE kMagic[4] = {'V', 'L', 'R', 'D'};
constexpr WORD kVersion = 1;

char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Applied when building and again when reading, so a name that the builder accepts also passes
// this test in the reader.
bool NameIsSound(const std::string& name)
{
    return !name.empty() && name.size() <= kResourceNameMaxLength && name.find('\0') == std::string::npos;
}

bool EntryLess(const ResourceEntry& a, const ResourceEntry& b)
{
    int c = CompareResourceNames(a.type, b.type);
    if (c != 0)
        return c < 0;
    return CompareResourceNames(a.id, b.id) < 0;
}

} // namespace

ResourceName ResourceName::Id(WORD value)
{
    ResourceName n;
    n.isId = true;
    n.id = value;
    return n;
}

ResourceName ResourceName::Named(std::string text)
{
    ResourceName n;
    n.isId = false;
    n.name = std::move(text);
    return n;
}

ResourceName ResourceName::FromArgument(LPCSTR argument)
{
    if (argument == nullptr || IS_INTRESOURCE(argument))
        return Id(static_cast<WORD>(reinterpret_cast<uintptr_t>(argument)));
    if (argument[0] == '#' && argument[1] != '\0') {
        unsigned long value = 0;
        const char* p = argument + 1;
        // Stopping once the value passes 0xFFFF keeps a long digit string from overflowing. "#123"
        // becomes id 123, while "#70000" and "#12a" fail the test below and stay names, the '#'
        // included.
        for (; *p >= '0' && *p <= '9' && value <= 0xFFFF; ++p)
            value = value * 10 + static_cast<unsigned long>(*p - '0');
        if (*p == '\0' && value <= 0xFFFF)
            return Id(static_cast<WORD>(value));
    }
    return Named(argument);
}

std::string ResourceName::ToString() const
{
    return isId ? std::to_string(id) : "\"" + name + "\"";
}

// Ids sort before names. Names compare with ASCII letters folded to upper case, so "icon" and
// "ICON" give 0, and a name that is a prefix of another comes first.
int CompareResourceNames(const ResourceName& a, const ResourceName& b)
{
    if (a.isId != b.isId)
        return a.isId ? -1 : 1;
    if (a.isId)
        return static_cast<int>(a.id) - static_cast<int>(b.id);
    size_t n = std::min(a.name.size(), b.name.size());
    for (size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so bytes above 0x7F sort after ASCII whether or not char is
        // signed.
        unsigned char ca = static_cast<unsigned char>(UpperAscii(a.name[i]));
        unsigned char cb = static_cast<unsigned char>(UpperAscii(b.name[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.name.size() == b.name.size())
        return 0;
    return a.name.size() < b.name.size() ? -1 : 1;
}

// --- little-endian fields -------------------------------------------------

void ResourceBytesWriter::U16(WORD v)
{
    bytes_.push_back(static_cast<BYTE>(v & 0xFF));
    bytes_.push_back(static_cast<BYTE>(v >> 8));
}

void ResourceBytesWriter::U32(DWORD v)
{
    for (int i = 0; i < 4; ++i)
        bytes_.push_back(static_cast<BYTE>((v >> (8 * i)) & 0xFF));
}

void ResourceBytesWriter::Text(const std::string& text)
{
    // The length prefix has 16 bits, so longer text is cut to keep the prefix and the bytes in
    // agreement.
    size_t length = std::min<size_t>(text.size(), 0xFFFF);
    U16(static_cast<WORD>(length));
    Bytes(reinterpret_cast<const BYTE*>(text.data()), length);
}

// --- the directory --------------------------------------------------------

bool BuildResourceDirectory(std::vector<ResourceItem> items, std::vector<BYTE>* out, std::string* error)
{
    // Sorting brings equal keys together, which lets the duplicate check below compare neighbours
    // only.
    std::stable_sort(items.begin(), items.end(), [](const ResourceItem& a, const ResourceItem& b) {
        int c = CompareResourceNames(a.type, b.type);
        return c != 0 ? c < 0 : CompareResourceNames(a.id, b.id) < 0;
    });
    for (size_t i = 0; i < items.size(); ++i) {
        for (const ResourceName* n : {&items[i].type, &items[i].id}) {
            if (!n->isId && !NameIsSound(n->name)) {
                *error = "resource name " + n->ToString() + " must be 1 to 255 bytes without NUL";
                return false;
            }
        }
        if (i > 0 && items[i].type == items[i - 1].type && items[i].id == items[i - 1].id) {
            *error = "resource " + items[i].id.ToString() + " of type " + items[i].type.ToString() + " is defined twice";
            return false;
        }
    }

    // Names first, then data blocks aligned to 4 bytes.
    const size_t tableEnd = kResourceDirectoryHeaderSize + kResourceDirectoryEntrySize * items.size();
    // Everything after the table gathers here first. The table's size depends only on the item
    // count, so final offsets are known before any row is written: a 16-byte header and two
    // 20-byte rows put the tail at 56.
    ResourceBytesWriter tail;
    auto offsetOf = [&](size_t tailOffset) { return tableEnd + tailOffset; };
    std::vector<size_t> typeName(items.size()), idName(items.size()), dataAt(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].type.isId) {
            typeName[i] = offsetOf(tail.bytes().size());
            tail.Text(items[i].type.name);
        }
        if (!items[i].id.isId) {
            idName[i] = offsetOf(tail.bytes().size());
            tail.Text(items[i].id.name);
        }
    }
    for (size_t i = 0; i < items.size(); ++i) {
        // Alignment is that of the offset in the whole block, not in the tail. If the names end at
        // 61, three zero bytes move the data to 64.
        while (offsetOf(tail.bytes().size()) % 4 != 0)
            tail.U8(0);
        dataAt[i] = offsetOf(tail.bytes().size());
        tail.Bytes(items[i].data.data(), items[i].data.size());
    }
    const size_t total = tableEnd + tail.bytes().size();
    // No offset or size exceeds the total, so this one test keeps all the DWORD casts below from
    // losing bits.
    if (total > 0xFFFFFFFFu) {
        *error = "the resources exceed 4 GB";
        return false;
    }

    ResourceBytesWriter w;
    w.Bytes(kMagic, 4);
    w.U16(kVersion);
    w.U16(0);
    w.U32(static_cast<DWORD>(items.size()));
    w.U32(static_cast<DWORD>(total));
    for (size_t i = 0; i < items.size(); ++i) {
        const ResourceItem& it = items[i];
        // Kind 0 means the value field holds the id itself; kind 1 means it holds the offset of a
        // length-prefixed name.
        w.U8(it.type.isId ? 0 : 1);
        w.U8(it.id.isId ? 0 : 1);
        w.U16(0);
        w.U32(it.type.isId ? it.type.id : static_cast<DWORD>(typeName[i]));
        w.U32(it.id.isId ? it.id.id : static_cast<DWORD>(idName[i]));
        w.U32(static_cast<DWORD>(dataAt[i]));
        w.U32(static_cast<DWORD>(it.data.size()));
    }
    w.Bytes(tail.bytes().data(), tail.bytes().size());
    *out = std::move(w.bytes());
    return true;
}

namespace {

bool ReadName(const BYTE* bytes, size_t size, BYTE kind, DWORD value, ResourceName* out)
{
    if (kind == 0) {
        if (value > 0xFFFF)
            return false;
        *out = ResourceName::Id(static_cast<WORD>(value));
        return true;
    }
    if (kind != 1 || value >= size)
        return false;
    // The reader ends where the directory does, so a name's length prefix cannot carry the read
    // past it.
    BoundedReader r(bytes + value, size - value);
    std::string name = r.Text();
    if (!r.ok() || !NameIsSound(name))
        return false;
    *out = ResourceName::Named(std::move(name));
    return true;
}

} // namespace

bool ReadResourceDirectory(const BYTE* bytes, size_t size, std::vector<ResourceEntry>* entries)
{
    // Filled again only on success, so a refused block leaves the list empty.
    entries->clear();
    if (bytes == nullptr || size < kResourceDirectoryHeaderSize || std::memcmp(bytes, kMagic, 4) != 0)
        return false;
    BoundedReader r(bytes, size);
    r.Skip(4);
    WORD version = r.U16();
    r.U16();
    DWORD count = r.U32();
    DWORD total = r.U32();
    if (version != kVersion || total < kResourceDirectoryHeaderSize || total > size)
        return false;
    // Only the declared directory is looked at from here on.
    size = total;
    // Dividing avoids the overflow that multiplying the count could cause, and bounds the reserve
    // below. A total of 56 leaves room for (56 - 16) / 20 = 2 rows.
    if (count > (size - kResourceDirectoryHeaderSize) / kResourceDirectoryEntrySize)
        return false;
    r = BoundedReader(bytes, size);
    r.Skip(kResourceDirectoryHeaderSize);

    std::vector<ResourceEntry> found;
    found.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        BYTE typeKind = r.U8();
        BYTE idKind = r.U8();
        r.U16(); // language
        DWORD type = r.U32();
        DWORD id = r.U32();
        DWORD offset = r.U32();
        DWORD length = r.U32();
        if (!r.ok())
            return false;
        ResourceEntry e;
        if (!ReadName(bytes, size, typeKind, type, &e.type) || !ReadName(bytes, size, idKind, id, &e.id))
            return false;
        if (!RangeFits(offset, length, size))
            return false;
        // Not a copy: the caller's bytes must outlive the entries.
        e.data = bytes + offset;
        e.size = length;
        found.push_back(std::move(e));
    }
    // The rows may be stored in any order, so they are sorted here before neighbours are checked
    // for duplicates.
    std::sort(found.begin(), found.end(), EntryLess);
    for (size_t i = 1; i < found.size(); ++i) {
        if (found[i].type == found[i - 1].type && found[i].id == found[i - 1].id)
            return false;
    }
    *entries = std::move(found);
    return true;
}

} // namespace vl::platform
