#include "acquire/AcquireDeviceOperation.h"

#include <algorithm>
#include <cstring>

#include "acquire/PluginHost.h"
#include "acquire/PluginList.h"
#include "imaging/image/ImageDescriptor.h"
#include "model/UndoStore.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Menu.h"
#include "services/EngineServices.h"
#include "services/MenuSearch.h"

namespace {

constexpr int kCommandGroups[] = {0, 1, 3, 2, 4, 5, 6, 7, 9, 8};

} // namespace

int DeviceGroupForCommand(UINT command)
{
    if (command < kFirstDeviceCorrectionCommand || command > kLastDeviceCorrectionCommand)
        return -1;
    return kCommandGroups[command - kFirstDeviceCorrectionCommand];
}

AcquireDeviceOperation::AcquireDeviceOperation()
{
    executeMode = 4;
    flags = static_cast<uint16_t>(flags | kOperationAllChannelsAtOnce);
    // The documents hand device-menu ids to the registered object through
    // the device menu's selector.
    SetMenuDeviceSelector([](ImageOperation* object, UINT menuId) {
        if (auto* device = dynamic_cast<AcquireDeviceOperation*>(object))
            device->SelectDevice(menuId);
    });
}

AcquireDeviceOperation::~AcquireDeviceOperation() = default;

void AcquireDeviceOperation::SetParameters(const void* block)
{
    if (block != nullptr)
        std::memcpy(&commandId_, block, sizeof commandId_);
    flags = static_cast<uint16_t>(flags & ~kOperationShowDialogNow);
}

bool AcquireDeviceOperation::IsApplicable(ImageViewCore* view)
{
    return selectedDevice_ != 0 && ImageOperation::IsApplicable(view);
}

int16_t AcquireDeviceOperation::ApplySelectedDevice()
{
    if (description_ == nullptr)
        return 1;
    const int group = DeviceGroupForCommand(commandId_);
    // The steps that run operations of their own report their failures
    // themselves; the run then adds no second message for the same one.
    const unsigned told = vl::platform::UserToldCount();
    // A run bound to planes alone (a preview) changes the plane without undo.
    if (destImage == nullptr) {
        const int16_t status = ApplyDeviceGroupToPlane(description_.get(), group, destPlane);
        if (status != 0 && vl::platform::UserToldCount() != told)
            lastStatus = kStatusAlreadyReported;
        return status;
    }
    // A correction is applied whole or not at all: when a step fails or is
    // cancelled, the steps done before it go back with the undo versions
    // they saved, so that the picture is as it was and no undo or redo step
    // keeps half a correction. The status becomes the run's detail, which
    // for a cancel or a failure already reported shows no message.
    const int16_t before = destImage->planes[0].tmmImage;
    const int16_t status = description_->ApplyDeviceGroup(group, destImage);
    if (status != 0) {
        TakeBackCancelledRun(destImage, before);
        lastStatus = vl::platform::UserToldCount() != told ? kStatusAlreadyReported : status;
    } else {
        // Done whole, the steps are one undo step.
        JoinVersionsSince(destImage, before);
    }
    return status;
}

void AcquireDeviceOperation::SetDeviceCorrectionRecord(const DeviceCorrectionRecord& record)
{
    correctionRecord_ = record;
    char name[sizeof record.data + 1] = {};
    std::memcpy(name, record.data, sizeof record.data);
    if (description_ == nullptr || !lookedUp_ || lookedFor_ != name)
        LoadDeviceByName(name);
}

DeviceDescription* AcquireDeviceOperation::EnsureDescription()
{
    if (description_ == nullptr)
        description_ = std::make_unique<DeviceDescription>();
    return description_.get();
}

int AcquireDeviceOperation::LoadDeviceByName(const char* name)
{
    DeviceDescription* description = EnsureDescription();
    if (name == nullptr)
        return 0;
    lookedUp_ = true;
    lookedFor_ = name;
    for (const std::string& file : ListDeviceFiles()) {
        if (description->Load(file.c_str()) != 0)
            continue;
        if (std::strcmp(description->Name(), name) == 0)
            return 1;
    }
    return 0;
}

void AcquireDeviceOperation::ListDeviceNames(std::vector<std::string>* names)
{
    if (names == nullptr)
        return;
    const std::string skipped = LoadResourceText(kStringDeviceListSkipped, 65);
    DeviceDescription reused;
    std::vector<std::string> files = ListDeviceFiles();
    if (files.empty())
        files.emplace_back(""); // one read of nothing: the new description's name
    for (const std::string& file : files) {
        reused.Load(file.c_str());
        if (skipped != reused.Name())
            names->emplace_back(reused.Name());
    }
    names->push_back(LoadResourceText(kStringDeviceListEnd));
}

HMENU FindDeviceMenu(HMENU menuBar) { return FindPopupWithCommand(menuBar, kDeviceMenuMarker); }

void AcquireDeviceOperation::BuildDeviceMenu(HMENU menuBar)
{
    menuBar_ = menuBar;
    deviceMenu_ = FindDeviceMenu(menuBar);
    if (deviceMenu_ == nullptr)
        return;
    while (::GetMenuItemCount(deviceMenu_) > 0)
        ::DeleteMenu(deviceMenu_, 0, MF_BYPOSITION);
    const std::vector<std::string> files = ListDeviceFiles();
    if (files.empty())
        return;
    DeviceDescription reused;
    // One below the plug-ins' first id, unless plug-ins took that id: their
    // commands are dispatched first, so a shared id would never reach here.
    const UINT first = static_cast<UINT>(std::min(GetPluginFirstCommandId() - 1, GetPluginLowestCommandId()));
    UINT id = first;
    for (const std::string& file : files) {
        reused.Load(file.c_str());
        ::AppendMenu(deviceMenu_, MF_STRING, id, reused.Name());
        --id;
    }
    SetDeviceMenuIdRange(first, id + 1);
    if (selectedDevice_ != 0)
        RefreshDeviceMenuChecks();
}

void AcquireDeviceOperation::SelectDevice(UINT menuId)
{
    selectedDevice_ = static_cast<uint16_t>(menuId);
    RefreshDeviceMenuChecks();
}

void AcquireDeviceOperation::RefreshDeviceMenuChecks()
{
    UINT first = 0, last = 0;
    GetDeviceMenuIdRange(&first, &last);
    if (deviceMenu_ == nullptr || ::GetMenuItemCount(deviceMenu_) <= 0 || first == 0)
        return;
    if (selectedDevice_ > first || selectedDevice_ < last)
        return;
    char name[kDeviceNameLength + 1] = {};
    ::GetMenuString(deviceMenu_, first - selectedDevice_, name, sizeof name, MF_BYPOSITION);
    if (!LoadDeviceByName(name))
        return;
    for (UINT id = last; id <= first; ++id)
        ::CheckMenuItem(deviceMenu_, first - id, MF_BYPOSITION | (id == selectedDevice_ ? MF_CHECKED : MF_UNCHECKED));
}
