// Property-set streams of structured storage (the summary information of
// documents, the image contents of FlashPix files): one section of typed
// values numbered by property id.
//
//   0   byte order FFFE, version 0, system id, class id (16), sections (1)
//   28  the section's format id (16) and offset (48)
//   48  section: size, property count, (id, offset) pairs from the
//       section's start, then each value: its type word and its data,
//       padded to 4 bytes
//
// The types kept: 32-bit unsigned (19), counted byte strings (blob 65) and
// clipboard data (71), whose bytes start with the clipboard format: -1 and
// the Windows format number (8 a device-independent bitmap).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

constexpr uint32_t kPropertyTypeUi4 = 19;
constexpr uint32_t kPropertyTypeBlob = 65;
constexpr uint32_t kPropertyTypeClipboard = 71;

struct PropertyValue {
    uint32_t type = 0;
    std::vector<uint8_t> data; // blob and clipboard data without their count
    uint32_t number = 0;       // a 32-bit value
};

class PropertySetWriter {
public:
    void AddUi4(uint32_t id, uint32_t value);
    void AddBlob(uint32_t id, const std::vector<uint8_t>& bytes);
    // A device-independent bitmap (information header, rows) as clipboard data.
    void AddDib(uint32_t id, const std::vector<uint8_t>& dib);
    // The stream's bytes with the section's format id.
    std::vector<uint8_t> Bytes(const uint8_t formatId[16]) const;

private:
    std::map<uint32_t, PropertyValue> values_;
};

// Parses a property-set stream: false for anything that does not fit the
// stream. Values of other types are skipped.
bool ReadPropertySet(const std::vector<uint8_t>& stream, std::map<uint32_t, PropertyValue>* values);
