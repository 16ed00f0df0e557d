/*
 * Builds and parses property-set streams that hold their values in one section. The writer
 * collects values in a map, so a second add under the same id replaces the first, and Bytes emits
 * them in ascending id order whatever the order of the calls. Bytes lays out the section on its
 * own, with offsets counted from the section's start, and then copies it behind a 48-byte header.
 * ReadPropertySet goes the other way, checking each offset and length before it reads through
 * them.
 */
#include "formats/storage/PropertySet.h"

#include <cstring>

#include "services/ByteOrder.h"
#include "services/Limits.h"

void PropertySetWriter::AddUi4(uint32_t id, uint32_t value)
{
    PropertyValue v;
    v.type = kPropertyTypeUi4;
    v.number = value;
    values_[id] = v;
}

void PropertySetWriter::AddBlob(uint32_t id, const std::vector<uint8_t>& bytes)
{
    PropertyValue v;
    v.type = kPropertyTypeBlob;
    v.data = bytes;
    values_[id] = std::move(v);
}

void PropertySetWriter::AddDib(uint32_t id, const std::vector<uint8_t>& dib)
{
    PropertyValue v;
    v.type = kPropertyTypeClipboard;
    // These eight bytes are part of the value's data, so the count that Bytes writes includes
    // them: a 1000-byte bitmap gets the count 1008.
    v.data.assign(8, 0);
    PutLe32(v.data.data(), 0xFFFFFFFFu);
    PutLe32(v.data.data() + 4, 8);
    v.data.insert(v.data.end(), dib.begin(), dib.end());
    values_[id] = std::move(v);
}

std::vector<uint8_t> PropertySetWriter::Bytes(const uint8_t formatId[16]) const
{
    // The table of ids and offsets gets its full size first, so that values can be appended behind
    // it: with two values the first one starts at offset 24.
    std::vector<uint8_t> section(8 + 8 * values_.size(), 0);
    size_t index = 0;
    for (const auto& [id, value] : values_) {
        PutLe32(section.data() + 8 + 8 * index, id);
        PutLe32(section.data() + 12 + 8 * index, static_cast<uint32_t>(section.size()));
        ++index;
        uint8_t word[4];
        PutLe32(word, value.type);
        section.insert(section.end(), word, word + 4);
        if (value.type == kPropertyTypeUi4) {
            PutLe32(word, value.number);
            section.insert(section.end(), word, word + 4);
        } else {
            PutLe32(word, static_cast<uint32_t>(value.data.size()));
            section.insert(section.end(), word, word + 4);
            section.insert(section.end(), value.data.begin(), value.data.end());
            // The count written above leaves out this padding: 5 data bytes keep the count 5 but
            // take up 8, so the next value starts on a multiple of 4.
            section.resize((section.size() + 3) / 4 * 4, 0);
        }
    }
    PutLe32(section.data(), static_cast<uint32_t>(section.size()));
    PutLe32(section.data() + 4, static_cast<uint32_t>(values_.size()));

    std::vector<uint8_t> stream(48 + section.size(), 0);
    PutLe16(stream.data(), 0xFFFE);
    PutLe32(stream.data() + 4, 0x00020005); // the system that wrote it
    PutLe32(stream.data() + 24, 1);
    std::memcpy(stream.data() + 28, formatId, 16);
    PutLe32(stream.data() + 44, 48);
    std::memcpy(stream.data() + 48, section.data(), section.size());
    return stream;
}

bool ReadPropertySet(const std::vector<uint8_t>& stream, std::map<uint32_t, PropertyValue>* values)
{
    values->clear();
    if (stream.size() < 48 || Le16(stream.data()) != 0xFFFE || Le32(stream.data() + 24) < 1)
        return false;
    const uint32_t start = Le32(stream.data() + 44);
    if (!RangeFits(start, 8, stream.size()))
        return false;
    const uint8_t* section = stream.data() + start;
    const uint32_t size = Le32(section);
    const uint32_t count = Le32(section + 4);
    // The size is tested against 8 first because size - 8 would wrap below it. Dividing avoids
    // overflow in 8 * count: a 24-byte section admits at most 2 pairs.
    if (size < 8 || !RangeFits(start, size, stream.size()) || count > (size - 8) / 8)
        return false;
    // A bad entry ends the parse with the earlier values still in the map, so its contents count
    // only when the answer is true.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = Le32(section + 8 + 8 * i);
        const uint32_t at = Le32(section + 12 + 8 * i);
        if (!RangeFits(at, 8, size))
            return false;
        PropertyValue v;
        v.type = Le32(section + at);
        if (v.type == kPropertyTypeUi4) {
            v.number = Le32(section + at + 4);
        } else if (v.type == kPropertyTypeBlob || v.type == kPropertyTypeClipboard) {
            const uint32_t bytes = Le32(section + at + 4);
            if (!RangeFits(static_cast<uint64_t>(at) + 8, bytes, size))
                return false;
            v.data.assign(section + at + 8, section + at + 8 + bytes);
        } else {
            continue;
        }
        (*values)[id] = std::move(v);
    }
    return true;
}
