/*
 * Reads a device's correction recipe from a file into numbered groups, writes it back, and runs
 * one group on an image. Load hands the tags to DeviceDescription::ReadTag, which tracks the
 * current group and passes parameter records to that group's list; the list creates parameters or
 * offers them the value tags. Applying takes the same path down, from description to list to
 * parameters, until one returns a non-zero status. ApplyDeviceGroupToPlane wraps a lone plane in a
 * temporary image and sets a file-wide flag that makes the operations below it work without undo.
 */
#include "acquire/DeviceDescription.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "model/ImagingAppServices.h"
#include "model/UndoStore.h"
#include "model/ImageToolCalls.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/Tmm.h"
#include "operations/ImageOperation.h"
#include "operations/adjustments/AdjustmentTables.h"
#include "operations/adjustments/LevelsOperation.h"
#include "operations/filters/KernelFilterOperation.h"
#include "operations/filters/UnsharpMask.h"
#include "resources/CommandIds.h"
#include "services/ByteOrderFileStream.h"
#include "services/DirectoryScan.h"
#include "services/EngineServices.h"

namespace {

constexpr int32_t kLookupTableObject = 33351;
constexpr int32_t kLevelsObject = 33376;
constexpr int16_t kStatusOutOfMemoryForUnsharp = -7001;

std::string g_testFolder;
// While set, the corrections work on a plane of their own (a preview): the
// operations they run keep no undo version.
bool g_withoutUndo = false;

ImagePlaneDescriptor* CurrentPlaneOf(ImageDescriptorRecord* image)
{
    // Plane number 2 means planes[1]; every other number, including 1, means planes[0].
    return &image->planes[image->currentPlane == 2 ? 1 : 0];
}

// Runs an operation on the image's current plane and selection; the
// operation saves the image's undo version itself.
int16_t RunOnImage(ImageOperation* operation, ImageDescriptorRecord* image, const void* block)
{
    operation->SetParameters(block);
    // A null destImage makes the run a plane-only one; the pixels are still reached through the
    // plane passed on the next line.
    operation->destImage = g_withoutUndo ? nullptr : image;
    return operation->RunOnPlane(CurrentPlaneOf(image), nullptr);
}

// A registered command object of the program; null when it is not registered.
ImageOperation* RegisteredObject(int32_t id)
{
    ImagingAppServices* services = GetAppServices();
    // The lookup demands a place for a second id, which is not used here.
    int secondId = 0;
    return services != nullptr ? services->FindCommandObject(id, &secondId) : nullptr;
}

// Runs a block of look-up tables through a registered object. A run that
// failed or was cancelled part way answers its status, so that the steps
// after it do not run and the correction can be taken back whole; a run
// that did nothing (no planes, no dialog answer) answers 0 and the
// correction goes on. Nothing happens without the object.
int16_t RunTableObject(int32_t id, ImageDescriptorRecord* image, const uint8_t* block)
{
    ImageOperation* object = RegisteredObject(id);
    if (object == nullptr)
        return 0;
    const int16_t status = RunOnImage(object, image, block);
    return status < 0 ? status : 0;
}

// The kind fills the first two bytes of the block. It is copied bytewise because a uint8_t array
// need not be aligned for an int16_t.
void PutKind(uint8_t* block, int16_t kind) { std::memcpy(block, &kind, sizeof kind); }

} // namespace

// ---- Parameters ---------------------------------------------------------------------------

bool DeviceParameter::ReadTag(int16_t tag, ByteOrderFileStream* stream)
{
    // The tag's distance from the first tag is the value's index. With first tag 5 and three
    // values, tag 7 gives index 2, while tag 8 gives 3 and is refused. A refusal must come before
    // any read, so that the value word is still in the stream for the next parameter offered the
    // tag.
    const int index = tag - firstTag_;
    if (values_.empty() || index < 0 || index >= ValueCount())
        return false;
    values_[index] = static_cast<int16_t>(stream->ReadShort());
    return true;
}

void DeviceParameter::Write(ByteOrderFileStream* stream) const
{
    stream->WriteShort(kDeviceTagParameter);
    stream->WriteShort(static_cast<WORD>(kind_));
    for (int i = 0; i < ValueCount(); ++i) {
        stream->WriteShort(static_cast<WORD>(firstTag_ + i));
        stream->WriteShort(static_cast<WORD>(values_[i]));
    }
}

// Returning 0 lets a group go on past a parameter that has no correction of its own.
int16_t DeviceParameter::Apply(ImageDescriptorRecord*) { return 0; }

int16_t DeviceParameter::GetValue(int index) const
{
    return index >= 0 && index < ValueCount() ? values_[index] : 0;
}

void DeviceParameter::SetValue(int index, int16_t value)
{
    if (index >= 0 && index < ValueCount())
        values_[index] = value;
}

int16_t UnsharpDeviceParameter::Apply(ImageDescriptorRecord* image)
{
    // Any non-zero status, this 1 included, stops the rest of the group.
    if (image == nullptr)
        return 1;
    // The unsharp mask reads the unblurred pixels from the plane's older
    // version: the undo version of an image, or for a plane of its own (a
    // preview) a clone made here, whose result then goes back into the plane.
    const uint8_t code = GetOperationChannelCode(image, image->depth > 8 ? 0x87 : 0x81);
    if (g_withoutUndo) {
        ImagePlaneDescriptor* plane = CurrentPlaneOf(image);
        const int16_t original = plane->tmmImage;
        const int16_t clone = original > 0 ? TmmCloneImage(original) : 0;
        // Without a usable clone the plane has not been touched yet, so returning here needs no
        // cleanup.
        if (clone <= 0)
            return kStatusOutOfMemoryForUnsharp;
        // The low three bits of the original handle are carried over to the clone's: original 18
        // and clone 40 give 40 + 2 = 42. The plane points at the clone only while the mask runs.
        plane->tmmImage = static_cast<int16_t>(clone + (original & 7));
        int16_t status = UnsharpMaskArea(image, code, values_[0], values_[1], values_[2]);
        // The plane gets its own handle back whether or not the mask succeeded; otherwise it would
        // keep one that is deleted below.
        plane->tmmImage = original;
        // The result is copied only after success, so a failed mask leaves the original pixels as
        // they were.
        if (status == 0)
            status = CopyTmmPlaneRegion(static_cast<int16_t>(clone + (original & 7)), plane->planeMask, original,
                                        plane->planeMask, ShortRect(0, 0, plane->width, plane->height),
                                        ShortPoint{0, 0});
        // Deletion comes after the copy, which still reads from the clone, and is reached on
        // success and failure alike. It takes the handle as TmmCloneImage returned it, without the
        // added low bits.
        TmmDeleteImage(clone);
        return status;
    }
    // The undo version has to exist before the mask runs, since the mask reads its unblurred
    // pixels from there. A negative status therefore ends the correction before a pixel changes.
    const int16_t saved = SaveUndoRegion(image, 0, static_cast<uint8_t>(code | 0x80), 1);
    if (saved < 0)
        return saved;
    return UnsharpMaskArea(image, code, values_[0], values_[1], values_[2]);
}

int16_t SharpenDeviceParameter::Apply(ImageDescriptorRecord* image)
{
    if (image == nullptr)
        return 1;
    auto* kernel = new (std::nothrow) KernelFilterOperation;
    if (kernel == nullptr)
        return 1;
    const bool soft = values_[0] != 0;
    // The third field equals the sum of the nine coefficients: 24 - 8 = 16 for a non-zero
    // strength, 16 - 8 = 8 for zero. Dividing by it leaves an evenly coloured area unchanged, and
    // the centre weighs 24/16 = 1.5 or 16/8 = 2, which is why zero sharpens more. Change a
    // coefficient and this field must follow.
    ConvolutionKernelRecord record{3, 0, static_cast<int16_t>(soft ? 16 : 8),
                                   {-1, -1, -1, -1, static_cast<int16_t>(soft ? 24 : 16), -1, -1, -1, -1}};
    const int16_t status = RunOnImage(kernel, image, &record);
    delete kernel;
    return status;
}

int16_t LevelsDeviceParameter::Apply(ImageDescriptorRecord* image)
{
    uint8_t block[kTableBlockHeader + kTableBytes];
    PutKind(block, kTableKindOne);
    uint8_t* table = block + kTableBlockHeader;
    // The table is filled with an identity ramp first, so the curve builder never starts from
    // uninitialised stack bytes.
    FillIdentityRamp(table, 0, 255);
    LevelsOperation::BuildLevelsCurve(table, values_[0], values_[1], values_[2], 0, 255);
    return RunTableObject(kLevelsObject, image, block);
}

int16_t ChannelCurvesDeviceParameter::Apply(ImageDescriptorRecord* image)
{
    uint8_t block[kTableBlockHeader + 3 * kTableBytes];
    PutKind(block, kTableKindRgb);
    for (int channel = 0; channel < 3; ++channel) {
        // Tables lie one after another behind the header, and each channel takes three consecutive
        // values. Channel 2 starts 2 * kTableBytes after the header and uses values 6 to 8, which
        // are tags 19 to 21.
        uint8_t* table = block + kTableBlockHeader + channel * kTableBytes;
        FillIdentityRamp(table, 0, 255);
        BuildThreeRangeTable(table, values_[channel * 3], values_[channel * 3 + 1], values_[channel * 3 + 2]);
    }
    return RunTableObject(kLookupTableObject, image, block);
}

int16_t BrightnessContrastDeviceParameter::Apply(ImageDescriptorRecord* image)
{
    uint8_t block[kTableBlockHeader + kTableBytes];
    PutKind(block, kTableKindOne);
    uint8_t* table = block + kTableBlockHeader;
    FillIdentityRamp(table, 0, 255);
    // Value 0 is tag 22 and value 1 is tag 23; swapping them would exchange brightness and
    // contrast.
    BuildBrightnessContrastTable(table, values_[0], values_[1]);
    return RunTableObject(kLookupTableObject, image, block);
}

DeviceParameter* MakeDeviceParameter(int32_t kind)
{
    // The caller owns the new object until it is added to a DeviceParameterList, whose Clear
    // deletes it. A new kind needs a case here, or files that hold it are read as having an
    // unknown one.
    switch (kind) {
    case kDeviceUnsharp: return new UnsharpDeviceParameter;
    case kDeviceSharpen: return new SharpenDeviceParameter;
    case kDevicePlain: return new PlainDeviceParameter;
    case kDeviceLevels: return new LevelsDeviceParameter;
    case kDeviceChannelCurves: return new ChannelCurvesDeviceParameter;
    case kDeviceBrightnessContrast: return new BrightnessContrastDeviceParameter;
    default: return nullptr;
    }
}

// ---- Groups -------------------------------------------------------------------------------

DeviceParameterList::~DeviceParameterList() { Clear(); }

bool DeviceParameterList::ReadTag(int16_t tag, ByteOrderFileStream* stream)
{
    if (tag == kDeviceTagCount) {
        stream->ReadShort(); // the count is implied by the records that follow
        return true;
    }
    if (tag == kDeviceTagParameter) {
        const auto kind = static_cast<int16_t>(stream->ReadShort());
        if (DeviceParameter* parameter = MakeDeviceParameter(kind)) {
            Add(parameter);
        } else {
            stream->ReadShort(); // an unknown kind goes with the word after it
        }
        return true;
    }
    // The tag ranges of the kinds do not overlap (5-7, 8, 9, 10-12, 13-21, 22-23), so a value
    // finds its parameter by tag alone. A new kind must keep clear of these and of the record tags
    // 0 to 4.
    ValueListIterator walk(&parameters_);
    ListValue value = 0;
    while (walk.Next(&value))
        if (reinterpret_cast<DeviceParameter*>(value)->ReadTag(tag, stream))
            return true;
    return false;
}

void DeviceParameterList::Add(DeviceParameter* parameter)
{
    // The list stores the bare pointer and owns the object from here on, so a parameter must not
    // be added to two lists.
    if (parameter != nullptr)
        parameters_.Append(reinterpret_cast<ListValue>(parameter));
}

void DeviceParameterList::Remove(DeviceParameter* parameter)
{
    // The object is taken out but not deleted, so it belongs to the caller again.
    parameters_.Remove(reinterpret_cast<ListValue>(parameter));
}

void DeviceParameterList::Clear()
{
    // The objects are deleted before the list is emptied, because its nodes hold the only pointers
    // to them. The destructor, Load and a group record in the file all rely on this.
    ValueListIterator walk(&parameters_);
    ListValue value = 0;
    while (walk.Next(&value))
        delete reinterpret_cast<DeviceParameter*>(value);
    parameters_.Clear();
}

DeviceParameter* DeviceParameterList::FindByKind(int32_t kind) const
{
    for (ValueListNode* node = parameters_.Head(); node != nullptr; node = node->next) {
        auto* parameter = reinterpret_cast<DeviceParameter*>(node->value);
        if (parameter->GetKind() == kind)
            return parameter;
    }
    return nullptr;
}

DeviceParameter* DeviceParameterList::At(int index) const
{
    ValueListNode* node = parameters_.Head();
    // Running off the end leaves node null, and a negative index skips the loop and fails the
    // index == 0 test, so both answer null.
    for (; node != nullptr && index > 0; --index)
        node = node->next;
    return node != nullptr && index == 0 ? reinterpret_cast<DeviceParameter*>(node->value) : nullptr;
}

void DeviceParameterList::Write(ByteOrderFileStream* stream) const
{
    // The group record must come first, because the reader assigns the parameters that follow to
    // the group named last.
    stream->WriteShort(kDeviceTagGroup);
    stream->WriteShort(static_cast<WORD>(kind_));
    stream->WriteShort(kDeviceTagCount);
    stream->WriteShort(static_cast<WORD>(parameters_.Count()));
    for (ValueListNode* node = parameters_.Head(); node != nullptr; node = node->next)
        reinterpret_cast<DeviceParameter*>(node->value)->Write(stream);
}

int16_t DeviceParameterList::Apply(ImageDescriptorRecord* image)
{
    // An empty group answers 0, the same as a group whose corrections all succeeded.
    for (ValueListNode* node = parameters_.Head(); node != nullptr; node = node->next) {
        const int16_t status = reinterpret_cast<DeviceParameter*>(node->value)->Apply(image);
        if (status != 0)
            return status;
    }
    return 0;
}

// ---- Descriptions -------------------------------------------------------------------------

DeviceDescription::DeviceDescription()
{
    // The groups are created once and live until the destructor; loading only empties them, so a
    // valid index never meets a null group.
    SetName(kNewDeviceName);
    for (int i = 0; i < kDeviceGroupCount; ++i)
        groups_[i] = new DeviceParameterList(i);
}

DeviceDescription::~DeviceDescription()
{
    for (DeviceParameterList* group : groups_)
        delete group;
}

void DeviceDescription::ReadTag(int16_t tag, ByteOrderFileStream* stream)
{
    // The records of a group outside 0..13 are skipped word by word up to
    // the next group record.
    if (currentGroup_ == kSkippingGroup && tag != kDeviceTagGroup)
        return;
    switch (tag) {
    case kDeviceTagVersion: {
        const auto version = static_cast<int16_t>(stream->ReadShort());
        // A failed read keeps the earlier version.
        if (stream->GetError() == 0)
            version_ = version;
        return;
    }
    case kDeviceTagName: {
        // The length comes from the file: the bytes are read in small
        // chunks, so a length beyond the file's end reads only what is there
        // and ends the read with the stream's error.
        const WORD length = stream->ReadShort();
        if (stream->GetError() != 0)
            return;
        char kept[kDeviceNameLength + 1] = {};
        char chunk[64];
        UINT done = 0;
        while (done < length) {
            // A length of 100 is read as 64 and then 36 bytes. Only the first 31 are kept, but the
            // rest must still be consumed so that the next read starts at a tag.
            const UINT want = std::min<UINT>(sizeof chunk, length - done);
            const UINT got = stream->ReadBytes(chunk, want);
            if (done < kDeviceNameLength)
                std::memcpy(kept + done, chunk, std::min<UINT>(got, kDeviceNameLength - done));
            done += got;
            if (got < want)
                return; // a cut-off name is not taken
        }
        // The zero-filled buffer has one byte more than is ever copied, so the name is terminated.
        SetName(kept);
        return;
    }
    case kDeviceTagGroup: {
        const auto index = static_cast<int16_t>(stream->ReadShort());
        if (stream->GetError() != 0)
            return;
        // Index 13 selects the last group, while 14 or -1 switches to skipping.
        currentGroup_ = index >= 0 && index < kDeviceGroupCount ? index : kSkippingGroup;
        // A group that appears twice in a file is replaced by its later record, not added to.
        if (currentGroup_ >= 0)
            groups_[currentGroup_]->Clear();
        return;
    }
    default:
        if (currentGroup_ < 0)
            return;
        // With 256 parameters already in the group, the next one sets readEnded_, which stops the
        // loop in Load; those already read stay.
        if (tag == kDeviceTagParameter && groups_[currentGroup_]->Count() >= kDeviceGroupParameterLimit) {
            readEnded_ = true;
            return;
        }
        groups_[currentGroup_]->ReadTag(tag, stream);
        return;
    }
}

int16_t DeviceDescription::Load(const char* path)
{
    ByteOrderFileStream stream;
    const SHORT opened = stream.Open(path, 0);
    if (opened != 0)
        return opened;
    // A group the file does not hold must not keep what another device's
    // file put there.
    for (DeviceParameterList* group : groups_)
        group->Clear();
    currentGroup_ = -1;
    readEnded_ = false;
    stream.ReadByteOrderMark();
    for (int32_t records = 0; records < kDeviceFileRecordLimit && stream.GetError() == 0 && !readEnded_;
         ++records) {
        const auto tag = static_cast<int16_t>(stream.ReadShort());
        // Checked again after the read, because a tag fetched past the end of the file must not be
        // acted on.
        if (stream.GetError() != 0)
            break;
        ReadTag(tag, &stream);
    }
    currentGroup_ = -1;
    readEnded_ = false;
    return stream.Close();
}

int16_t DeviceDescription::Save(const char* path) const
{
    ByteOrderFileStream stream;
    const SHORT opened = stream.Open(path, 2);
    if (opened != 0)
        return opened;
    stream.WriteByteOrderMark();
    stream.WriteShort(kDeviceTagVersion);
    stream.WriteShort(1);
    // The length leaves out the terminator, as the reader supplies its own; it is at most 31.
    const auto length = static_cast<WORD>(std::strlen(name_));
    stream.WriteShort(kDeviceTagName);
    stream.WriteShort(length);
    stream.WriteBytes(name_, length);
    for (const DeviceParameterList* group : groups_)
        group->Write(&stream);
    // The write error is picked up before the stream is closed, and it is what the caller gets.
    const SHORT status = stream.GetError();
    stream.Close();
    return status;
}

int16_t DeviceDescription::ApplyDeviceGroup(int group, ImageDescriptorRecord* image)
{
    // A command with no group arrives as -1, finds no list and answers 1.
    DeviceParameterList* list = GetGroup(group);
    return list != nullptr ? list->Apply(image) : 1;
}

DeviceParameterList* DeviceDescription::GetGroup(int index)
{
    return index >= 0 && index < kDeviceGroupCount ? groups_[index] : nullptr;
}

void DeviceDescription::SetName(const char* text)
{
    // Clearing all 32 bytes first guarantees the terminator: a 40-character text keeps 31 and the
    // last byte stays 0. The text must not point into name_, which is wiped before the copy.
    std::memset(name_, 0, sizeof name_);
    if (text != nullptr)
        std::memcpy(name_, text, strnlen(text, kDeviceNameLength));
}

void DeviceDescription::GetName(char* buffer) const
{
    if (buffer == nullptr)
        return;
    // The buffer must hold 32 bytes, since strncpy pads short names with zeros up to 31 and the
    // terminator follows.
    std::strncpy(buffer, name_, kDeviceNameLength);
    buffer[kDeviceNameLength] = '\0';
}

int DeviceDescription::BuildDeviceFileName(char* buffer) const
{
    std::vector<std::string> words;
    std::string word;
    for (const char* p = name_; *p != '\0'; ++p) {
        // Spaces, underscores and hyphens separate words; runs of them, or ones at either end,
        // produce no empty word.
        if (*p == ' ' || *p == '_' || *p == '-') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += *p;
        }
    }
    if (!word.empty())
        words.push_back(word);

    std::string base;
    if (words.size() == 1) {
        base = words[0].substr(0, 8);
    } else {
        // Joined words are used whole if they fit in 8 characters: "No Device" gives
        // "NoDevice.dvk". Otherwise the first word shrinks to its initial and the others fill up
        // the rest: "Office Scan 1200" gives "O", "OScan", then "OScan120".
        for (const std::string& w : words)
            base += w;
        if (base.size() > 8) {
            base = words[0].substr(0, 1);
            for (size_t i = 1; i < words.size() && base.size() < 8; ++i)
                base += words[i].substr(0, 8 - base.size());
        }
    }
    // 13 bytes are 8 for the base, 4 for the extension and 1 for the terminator, so the buffer
    // must be at least that large.
    std::snprintf(buffer, 13, "%s.dvk", base.c_str());
    return 0;
}

bool DeviceDescription::IsDeviceFileName(const char* name) const
{
    if (name == nullptr)
        return false;
    const size_t length = std::strlen(name);
    // The minimum of 4 keeps name + length - 4 from pointing before the string. The comparison is
    // case-sensitive, unlike the folder scan.
    return length <= 12 && length >= 4 && std::strcmp(name + length - 4, ".dvk") == 0;
}

// ---- The device folder --------------------------------------------------------------------

std::string GetDeviceFolder()
{
    // A test folder is used exactly as given, with no "PlugIns/" appended.
    if (!g_testFolder.empty())
        return g_testFolder;
    const char* program = GetProgramFolder();
    return std::string(program != nullptr ? program : "") + "PlugIns/";
}

int GetDeviceFolder(char* buffer, size_t size)
{
    if (buffer != nullptr && size > 0)
        std::snprintf(buffer, size, "%s", GetDeviceFolder().c_str());
    return 0;
}

void SetDeviceFolderForTesting(const std::string& folder) { g_testFolder = folder; }

std::vector<std::string> ListDeviceFiles()
{
    std::vector<std::string> files;
    DirectoryScan scan(GetDeviceFolder().c_str(), FileNameFilter(".DVK"));
    DynString path;
    // The first non-zero status ends the scan, so a folder without matches gives an empty list.
    for (int status = scan.FindFirst(&path); status == 0; status = scan.FindNext(&path))
        if (path.Text() != nullptr)
            files.emplace_back(path.Text());
    return files;
}

int16_t ApplyDeviceGroupToPlane(DeviceDescription* description, int group, const ImagePlaneDescriptor* plane)
{
    if (description == nullptr || plane == nullptr)
        return 1;
    ImageDescriptorRecord scratch;
    scratch.type = plane->type;
    scratch.depth = plane->depth;
    scratch.width = plane->width;
    scratch.height = plane->height;
    scratch.xResolution = plane->xResolution;
    scratch.yResolution = plane->yResolution;
    // Number 1 makes CurrentPlaneOf pick planes[0], the slot filled next.
    scratch.currentPlane = 1;
    // This copies the descriptor but not the pixels: the handle is shared, so the corrections
    // change the caller's plane.
    scratch.planes[0] = *plane;
    // The flag is global and must be cleared right after the call, or later corrections of whole
    // images would run without saving undo.
    g_withoutUndo = true;
    const int16_t status = description->ApplyDeviceGroup(group, &scratch);
    g_withoutUndo = false;
    // The scratch record only borrowed the plane's pixels.
    scratch.planes[0] = ImagePlaneDescriptor{};
    return status;
}
