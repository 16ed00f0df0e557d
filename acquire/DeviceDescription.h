// Device descriptions: a per-device recipe of image corrections kept in a
// ".DVK" file of the program's "PlugIns" folder. A description holds
// fourteen numbered groups of typed correction parameters; a correction
// command applies one group's parameters in order to an image.
//
// The file is a ByteOrderFileStream file: the byte-order mark, then records
// of a 16-bit tag and its 16-bit words, in the writer's byte order:
//
//   0 version   1 n name-bytes   then per group 0..13:
//   2 index   3 count   then per parameter: 4 kind, value-tag value, ...
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "acquire/ValueList.h"

class ByteOrderFileStream;
struct ImageDescriptorRecord;
struct ImagePlaneDescriptor;

constexpr int kDeviceGroupCount = 14;
constexpr int kDeviceNameLength = 31;
constexpr const char* kNewDeviceName = "No Device";

// Record tags.
constexpr int16_t kDeviceTagVersion = 0;
constexpr int16_t kDeviceTagName = 1;
constexpr int16_t kDeviceTagGroup = 2;
constexpr int16_t kDeviceTagCount = 3;
constexpr int16_t kDeviceTagParameter = 4;
// The most parameters one group takes from a file. A recipe holds a few
// (one of each kind is all that counts); a file asking for more is damaged,
// and its read ends there rather than let it fill the memory.
constexpr int32_t kDeviceGroupParameterLimit = 256;
// The most records a read takes from one file: far more than fourteen full
// groups need, so that only a damaged file (a run of tags nothing takes)
// ends there instead of keeping the program busy for its whole length.
constexpr int32_t kDeviceFileRecordLimit = 65536;

// Parameter kinds.
constexpr int32_t kDeviceUnsharp = 0;
constexpr int32_t kDeviceSharpen = 1;
constexpr int32_t kDevicePlain = 2;
constexpr int32_t kDeviceLevels = 3;
constexpr int32_t kDeviceChannelCurves = 4;
constexpr int32_t kDeviceBrightnessContrast = 5;

class DeviceParameter {
public:
    explicit DeviceParameter(int32_t kind = 0) : kind_(kind) {}
    virtual ~DeviceParameter() = default;
    DeviceParameter(const DeviceParameter&) = delete;
    DeviceParameter& operator=(const DeviceParameter&) = delete;

    // Whether the tag was taken (its value word then read); the base takes none.
    virtual bool ReadTag(int16_t tag, ByteOrderFileStream* stream);
    // The words 4 and the kind, then each value preceded by its tag.
    virtual void Write(ByteOrderFileStream* stream) const;
    // 0, or the status of the correction.
    virtual int16_t Apply(ImageDescriptorRecord* image);
    int32_t GetKind() const { return kind_; }

    // The values in the order of their tags, and the first tag.
    int ValueCount() const { return static_cast<int>(values_.size()); }
    int16_t GetValue(int index) const;
    void SetValue(int index, int16_t value);
    int16_t FirstTag() const { return firstTag_; }

protected:
    DeviceParameter(int32_t kind, int16_t firstTag, int count) : kind_(kind), firstTag_(firstTag), values_(count, 0) {}

    int32_t kind_;
    int16_t firstTag_ = 0;
    std::vector<int16_t> values_;
};

// Amount (tag 5), radius (6), threshold (7).
class UnsharpDeviceParameter : public DeviceParameter {
public:
    UnsharpDeviceParameter() : DeviceParameter(kDeviceUnsharp, 5, 3) {}
    int16_t Apply(ImageDescriptorRecord* image) override;
};

// Strength (8): a 3 x 3 sharpening kernel, stronger for 0.
class SharpenDeviceParameter : public DeviceParameter {
public:
    SharpenDeviceParameter() : DeviceParameter(kDeviceSharpen, 8, 1) {}
    int16_t Apply(ImageDescriptorRecord* image) override;
};

// Value (9); applies nothing.
class PlainDeviceParameter : public DeviceParameter {
public:
    PlainDeviceParameter() : DeviceParameter(kDevicePlain, 9, 1) {}
};

// Shadow (10), midtone (11), highlight (12): the levels command object.
class LevelsDeviceParameter : public DeviceParameter {
public:
    LevelsDeviceParameter() : DeviceParameter(kDeviceLevels, 10, 3) {}
    int16_t Apply(ImageDescriptorRecord* image) override;
};

// Red a, b, c (13..15), green (16..18), blue (19..21): three tone curves
// through the look-up-table command object.
class ChannelCurvesDeviceParameter : public DeviceParameter {
public:
    ChannelCurvesDeviceParameter() : DeviceParameter(kDeviceChannelCurves, 13, 9) {}
    int16_t Apply(ImageDescriptorRecord* image) override;
};

// Brightness (22), contrast (23) through the look-up-table command object.
class BrightnessContrastDeviceParameter : public DeviceParameter {
public:
    BrightnessContrastDeviceParameter() : DeviceParameter(kDeviceBrightnessContrast, 22, 2) {}
    int16_t Apply(ImageDescriptorRecord* image) override;
};

// A new parameter of the kind with every value 0; null for another kind.
DeviceParameter* MakeDeviceParameter(int32_t kind);

// One group of a description: its parameters in the order they were added.
// The kind field holds the group's index.
class DeviceParameterList : public DeviceParameter {
public:
    explicit DeviceParameterList(int32_t index = 0) : DeviceParameter(index) {}
    ~DeviceParameterList() override;

    // CreateDeviceParameter: a count, a new parameter, or a value tag for
    // the first parameter that takes it.
    bool ReadTag(int16_t tag, ByteOrderFileStream* stream) override;
    virtual void Add(DeviceParameter* parameter);
    virtual void Remove(DeviceParameter* parameter);
    virtual void Clear();
    virtual DeviceParameter* FindByKind(int32_t kind) const;
    void Write(ByteOrderFileStream* stream) const override;
    // The parameters in order, stopping at the first non-zero status.
    int16_t Apply(ImageDescriptorRecord* image) override;
    int32_t GetIndex() const { return kind_; }

    int32_t Count() const { return parameters_.Count(); }
    DeviceParameter* At(int index) const;

private:
    ValueList parameters_;
};

class DeviceDescription {
public:
    DeviceDescription();
    virtual ~DeviceDescription();
    DeviceDescription(const DeviceDescription&) = delete;
    DeviceDescription& operator=(const DeviceDescription&) = delete;

    virtual void ReadTag(int16_t tag, ByteOrderFileStream* stream);
    // The open status when the file cannot be opened (the description stays
    // as it was), else the close result. Every group is emptied before the
    // records are read, so a group the file lacks is empty afterwards.
    virtual int16_t Load(const char* path);
    // The stream's status after writing.
    virtual int16_t Save(const char* path) const;
    // The group's status; 1 when there is no such group.
    virtual int16_t ApplyDeviceGroup(int group, ImageDescriptorRecord* image);
    virtual DeviceParameterList* GetGroup(int index);
    virtual void SetName(const char* text);
    // At most 31 characters and the terminator.
    virtual void GetName(char* buffer) const;
    // The 8.3 file name made from the name, ".dvk" appended; 0.
    virtual int BuildDeviceFileName(char* buffer) const;
    // At most 12 characters ending in exactly ".dvk".
    virtual bool IsDeviceFileName(const char* name) const;

    const char* Name() const { return name_; }
    int16_t GetVersion() const { return version_; }

private:
    char name_[kDeviceNameLength + 1] = {};
    DeviceParameterList* groups_[kDeviceGroupCount] = {};
    int16_t version_ = 1;
    static constexpr int kSkippingGroup = -2;
    int currentGroup_ = -1; // the group the records being read belong to; -1 none yet
    bool readEnded_ = false; // a record of the file being read ended the read
};

// Applies a group to a plane alone, as the correction previews do: the
// operations keep no undo version, and the unsharp mask, which needs one,
// fails with -7001. 1 without a description or plane.
int16_t ApplyDeviceGroupToPlane(DeviceDescription* description, int group, const ImagePlaneDescriptor* plane);

// The program folder followed by "PlugIns/"; 0.
int GetDeviceFolder(char* buffer, size_t size);
std::string GetDeviceFolder();
// Another folder for the device descriptions (tests); empty restores the
// program's own.
void SetDeviceFolderForTesting(const std::string& folder);
// The description files of the device folder (names ending in ".DVK" in any
// case), full paths, in the order the scan finds them.
std::vector<std::string> ListDeviceFiles();
