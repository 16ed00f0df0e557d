/*
 * Runs two modal dialogs whose callbacks take no arguments, so what they need travels through
 * file-level globals. Each runner fills the globals, opens a dialog record with a bind callback,
 * stores the record's reference and then runs it modally. The handlers read item values by that
 * reference, and OK passes them to the settings host. Both runners share g_host and the chooser
 * sets it to null when it ends, so neither may be started from inside the other.
 */
#include "app/DirectCatalogDialog.h"

#include <memory>
#include <optional>
#include <string>
#include <new>
#include <vector>

#include "app/DirectCatalogChoices.h"
#include "app/FolderChoice.h"
#include "app/MessageText.h"
#include "platform/win/Dialogs.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "services/FilePath.h"

namespace {

// The Direct Catalog dialog while it runs.
WindowRef g_catalogRef = kNoWindowRef;
// Borrowed from the caller; OnCatalogOk and the chooser's callbacks use it without a null test, so
// it must be set before a dialog runs.
SettingsHost* g_host = nullptr;
// Working copy for one run; folder choices gather here and reach the host only through
// OnCatalogOk.
DirectCatalogState g_state;
DirectCatalogForm g_form = DirectCatalogForm::WithSaveChoice;

// Holds the string ids of kCatalogFormats in the 16-bit form that is handed to the combo box.
uint16_t g_formatStrings[8];

void ApplyRadioChoice()
{
    const auto* radio = static_cast<const int16_t*>(GetDialogItemValue(g_catalogRef, kDirectCatalogSaveNormally));
    // With no value to read, the choice counts as "save as usual", which disables items 517 to
    // 521.
    const bool enabled = DirectCatalogItemsEnabled(radio != nullptr ? *radio : kDirectCatalogSaveNormally);
    for (int16_t id = kDirectCatalogText; id <= kDirectCatalogCatalogFolderButton; ++id)
        EnableDialogItem(g_catalogRef, id, enabled ? 1 : 0);
}

// The chooser runs with the dialog and the engine's windows disabled; when
// it is gone they are put back as the modal dialog wants them.
std::optional<std::string> ChooseFolder(int16_t mode, const std::optional<std::string>& current)
{
    HWND dialog = GetDialogWindow(g_catalogRef);
    EnableWindow(dialog, FALSE);
    // Without a stored folder, or when the allocation fails, the chooser is given no starting
    // path.
    std::unique_ptr<FilePath> start(current ? new (std::nothrow) FilePath(current->c_str()) : nullptr);
    std::unique_ptr<FilePath> chosen(BrowseForFolderPath(mode, start.get()));
    DisableEngineWindows();
    BeginModalUi();
    // The dialog is enabled before SetFocus, since a disabled window cannot take the keyboard
    // focus.
    EnableWindow(dialog, TRUE);
    SetFocus(dialog);
    // No result means the caller leaves its folder as it was.
    if (chosen == nullptr || chosen->GetPath() == nullptr)
        return std::nullopt;
    return std::string(chosen->GetPath());
}

void OnImageFolder()
{
    // The present choice is the starting point, so opening the chooser again begins at the folder
    // picked last, even before OK.
    if (std::optional<std::string> folder = ChooseFolder(kImageFolderChooserMode, g_state.imageFolder))
        g_state.ChooseImageFolder(*folder);
}

void OnCatalogFolder()
{
    if (std::optional<std::string> folder = ChooseFolder(kCatalogFolderChooserMode, g_state.catalogFolder))
        g_state.ChooseCatalogFolder(*folder);
}

void OnCatalogOk()
{
    // The product's form leaves the save-to-catalog value to the download
    // option (a choice below 0).
    int radioChoice = -1;
    if (g_form == DirectCatalogForm::WithSaveChoice) {
        const auto* radio = static_cast<const int16_t*>(GetDialogItemValue(g_catalogRef, kDirectCatalogSaveNormally));
        radioChoice = radio != nullptr ? *radio : kDirectCatalogSaveNormally;
    }
    // The item values are read and stored before the record is closed. A missing check box value
    // counts as unchecked and a missing list value as position 0.
    const auto* thumbnails = static_cast<const int32_t*>(GetDialogItemValue(g_catalogRef, kDirectCatalogAutoThumbnail));
    const auto* format = static_cast<const int16_t*>(GetDialogItemValue(g_catalogRef, kDirectCatalogFormatList));
    g_state.Store(*g_host, radioChoice, thumbnails != nullptr && *thumbnails != 0, format != nullptr ? *format : 0);
    CloseDialogRecord(g_catalogRef);
}

void OnCatalogCancel() { CloseDialogRecord(g_catalogRef); }

// Gives the items their handlers and starting values from g_state, so the state must have been
// taken before this runs.
void BindDirectCatalogItems()
{
    const WindowRef ref = g_catalogRef;
    BindPushButton(ref, IDOK, OnCatalogOk);
    BindPushButton(ref, IDCANCEL, OnCatalogCancel);
    BindPushButton(ref, kDirectCatalogImageFolderButton, OnImageFolder);
    BindPushButton(ref, kDirectCatalogCatalogFolderButton, OnCatalogFolder);
    // ApplyRadioChoice is the group's callback, so changing the radio choice enables or disables
    // the dependent items.
    if (g_form == DirectCatalogForm::WithSaveChoice)
        BindRadioGroup(ref, 0, kDirectCatalogSaveNormally, kDirectCatalogSaveToCatalog,
                       static_cast<int16_t>(g_state.InitialRadio()), ApplyRadioChoice);
    BindCheckBox(ref, kDirectCatalogAutoThumbnail, g_state.autoThumbnail != 0 ? 1 : 0, nullptr);
    for (int i = 0; i < 8; ++i)
        g_formatStrings[i] = static_cast<uint16_t>(kCatalogFormats[i].stringId);
    BindComboBoxStringIds(ref, kDirectCatalogFormatList, 8, g_formatStrings,
                          static_cast<int16_t>(CatalogFormatIndex(g_state.fileFormat)), nullptr);
    BindStaticText(ref, kDirectCatalogText, nullptr, 0, 0);
    if (g_form == DirectCatalogForm::WithSaveChoice) {
        // Called once by hand, after the items are bound, so that they start in step with the
        // initial radio choice.
        ApplyRadioChoice();
    } else {
        // The product's form has no save choice: its radio buttons, left
        // unbound in the shared template, are taken off the dialog.
        HWND dialog = GetDialogWindow(ref);
        ShowWindow(GetDlgItem(dialog, kDirectCatalogSaveNormally), SW_HIDE);
        ShowWindow(GetDlgItem(dialog, kDirectCatalogSaveToCatalog), SW_HIDE);
    }
}

// The format chooser while it runs.
WindowRef g_chooserRef = kNoWindowRef;
// The caller's array, not a copy: it has to stay valid until the modal run ends.
const int16_t* g_codes = nullptr;
int g_codeCount = 0;
std::vector<uint16_t> g_chooserStrings;
std::string g_currentFormatName;
// Only OnChooserOk sets this after the reset at the start, so cancelling or a failed open answers
// 0.
int g_chooserAnswer = 0;

void OnChooserOk()
{
    const auto* chosen = static_cast<const int16_t*>(GetDialogItemValue(g_chooserRef, kFormatChooserList));
    // A missing list value becomes -1, which StoreFormatChoice turns down without changing the
    // format.
    g_chooserAnswer = StoreFormatChoice(*g_host, g_codes, g_codeCount, chosen != nullptr ? *chosen : -1);
    CloseDialogRecord(g_chooserRef);
}

void OnChooserCancel() { CloseDialogRecord(g_chooserRef); }

void BindFormatChooserItems()
{
    const WindowRef ref = g_chooserRef;
    BindPushButton(ref, IDOK, OnChooserOk);
    BindPushButton(ref, IDCANCEL, OnChooserCancel);
    // Position 0 is the fallback when the current format is not offered. With codes {7, 11}, a
    // current 11 selects position 1, while a current 0 selects position 0 although the text still
    // names the current format.
    int selected = 0;
    const int16_t current = g_host->GetFileFormat();
    for (int i = 0; i < g_codeCount; ++i) {
        if (g_codes[i] == current) {
            selected = i;
            break;
        }
    }
    BindComboBoxStringIds(ref, kFormatChooserList, static_cast<int16_t>(g_codeCount), g_chooserStrings.data(),
                          static_cast<int16_t>(selected), nullptr);
    BindStaticText(ref, kFormatChooserCurrentText, g_currentFormatName.c_str(), 0, 0);
}

} // namespace

int RunDirectCatalogDialog(SettingsHost& host, DirectCatalogForm form)
{
    g_host = &host;
    g_form = form;
    g_state = DirectCatalogState::Take(host);
    const WindowRef ref = OpenDialogRecord(0, kDirectCatalogTemplate, BindDirectCatalogItems);
    if (ref == kNoWindowRef)
        return 0;
    // Set before the modal run, because the bind callback and the handlers find the dialog through
    // this global.
    g_catalogRef = ref;
    const int16_t result = RunModalDialog(ref, kDirectCatalogTemplate);
    if (result == 0)
        CloseDialogRecord(ref); // the dialog could not be made; the box has been shown
    // Reset only after the modal run, when the handlers no longer need these values.
    g_catalogRef = kNoWindowRef;
    g_state = DirectCatalogState{};
    g_host = nullptr;
    g_form = DirectCatalogForm::WithSaveChoice;
    return result;
}

int RunFormatChooserDialog(SettingsHost& host, const int16_t* codes, int count)
{
    // The count and the selected position are cast to int16_t for the combo box, hence the upper
    // limit.
    if (codes == nullptr || count <= 0 || count > INT16_MAX)
        return 0;
    g_host = &host;
    g_codes = codes;
    g_codeCount = count;
    g_chooserAnswer = 0;
    const std::vector<UINT> strings = FormatChooserStrings(codes, count);
    // Narrows the ids to 16 bits. A code without a name keeps its place as 0, so list positions
    // still match g_codes.
    g_chooserStrings.assign(strings.begin(), strings.end());
    const UINT currentName = CatalogFormatString(host.GetFileFormat());
    // A current format that has no name string is shown as empty text.
    g_currentFormatName = currentName != 0 ? LoadMessageText(currentName, 79) : std::string();
    const WindowRef ref = OpenDialogRecord(0, kFormatChooserTemplate, BindFormatChooserItems);
    if (ref != kNoWindowRef) {
        g_chooserRef = ref;
        if (RunModalDialog(ref, kFormatChooserTemplate) == 0)
            CloseDialogRecord(ref);
        g_chooserRef = kNoWindowRef;
    }
    g_chooserStrings.clear();
    g_codes = nullptr;
    g_codeCount = 0;
    g_host = nullptr;
    return g_chooserAnswer;
}
