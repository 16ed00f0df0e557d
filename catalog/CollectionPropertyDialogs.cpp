/*
 * Shows the property dialogs of a collection entry and of the whole collection, and adds an entry
 * to a collection picked in a file dialog. An edit method fills g_values from the content,
 * RunPropertiesDialog opens and runs the template, a Bind function puts the values into the items,
 * and OnOk copies the edited texts back. The edit method then writes back just the texts that
 * differ from those shown. The button callbacks take no arguments, so the dialog, its values, the
 * catalog and the result travel through file-wide variables, and one such dialog can run at a
 * time.
 */
#include "catalog/CollectionPropertyDialogs.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "catalog/CatalogContent.h"
#include "catalog/ContactSheetDocument.h"
#include "catalog/ThumbnailListBase.h"
#include "formats/ImageEntry.h"
#include "formats/MediaEntryFactory.h"
#include "model/DocumentTemplates.h"
#include "model/MediaFile.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/WinApp.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Sound.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "services/FilePath.h"
#include "services/Status.h"

namespace {

constexpr int kShortenedPathLength = 55;
// The fields take what the entry text keeps of them: each field's length
// less its ending.
constexpr int kLineLimit = kEntryLineLength - 1;
constexpr int kNoteLimit = kEntryNoteLength - 1;
// ItemText reads into 257 bytes, so a description of 256 characters still fits with its ending.
constexpr int kDescriptionLimit = 256;

// The values of the dialog while it runs.
struct PropertyValues {
    std::string first, second, note;
    std::string path, date;
    // Borrowed from the content; nothing here deletes it.
    MediaFile* entry = nullptr;
    int32_t kind = 0;
    uint32_t size = 0;
};
PropertyValues g_values;
WindowRef g_ref = kNoWindowRef;
int g_ok = 0;
CatalogFile* g_catalog = nullptr;

std::string ItemText(int16_t id)
{
    char text[257] = "";
    GetDialogItemText(g_ref, id, text, sizeof text);
    return text;
}

std::string StringText(UINT id)
{
    char text[256] = "";
    LoadResourceString(id, text, sizeof text);
    return text;
}

// Reads the texts while the dialog is still open, then sets g_ok, which is how RunPropertiesDialog
// tells OK from Cancel. OnCancel closes without doing either, so the edits are dropped.
void OnOk()
{
    g_values.first = ItemText(kPropertyFirstText);
    // When the template has no second line, the second line and the note keep the values they were
    // filled with. The edit method then finds them unchanged and does not write them.
    if (FindDialogItem(g_ref, kPropertySecondLine) != nullptr) {
        g_values.second = ItemText(kPropertySecondLine);
        g_values.note = ItemText(kPropertyNote);
    }
    g_ok = 1;
    CloseDialogRecord(g_ref);
}

void OnCancel() { CloseDialogRecord(g_ref); }

void BindEdit(int16_t id, const std::string& text, int limit)
{
    BindEditText(g_ref, id, "", nullptr);
    LimitDialogItemText(g_ref, id, limit);
    SetDialogItemText(g_ref, id, text.c_str());
}

void BindEntryItems()
{
    BindPushButton(g_ref, IDOK, OnOk);
    BindPushButton(g_ref, IDCANCEL, OnCancel);
    BindStaticText(g_ref, kPropertyPath, g_values.path.c_str(), 0, 0);
    std::string date, time;
    SplitDateText(g_values.date, &date, &time);
    BindStaticText(g_ref, kPropertyDate, date.c_str(), 0, 0);
    BindStaticText(g_ref, kPropertyTime, time.c_str(), 0, 0);
    BindStaticText(g_ref, kPropertySize, EntrySizeText(g_values.size).c_str(), 0, 0);
    // Only an image entry has depth, size and resolution to show. For the other kinds the picture
    // items are left unbound.
    ImageEntry* image = g_values.kind == kEntryKindImage && g_values.entry != nullptr
                            ? g_values.entry->AsImageEntry()
                            : nullptr;
    if (image != nullptr) {
        BindStaticText(g_ref, kPropertyColourKind,
                       StringText(ColourKindString(image->GetBitsPerPixel(), image->GetColorType())).c_str(), 0, 0);
        BindStaticText(g_ref, kPropertyWidth, std::to_string(image->GetWidth()).c_str(), 0, 0);
        BindStaticText(g_ref, kPropertyHeight, std::to_string(image->GetHeight()).c_str(), 0, 0);
        BindStaticText(g_ref, kPropertyResolution, std::to_string(image->GetHorizontalResolution()).c_str(), 0, 0);
        BindStaticText(g_ref, kPropertyFileType, StringText(PropertyFileTypeString(image->GetFileType())).c_str(),
                       0, 0);
    }
    BindEdit(kPropertyFirstText, g_values.first, kLineLimit);
    BindEdit(kPropertySecondLine, g_values.second, kLineLimit);
    BindEdit(kPropertyNote, g_values.note, kNoteLimit);
}

// Returns g_ok rather than the result of the modal run, because OK and Cancel both end the run by
// closing the record. It gives 0 when the dialog cannot be opened, so callers treat that like
// Cancel.
int RunPropertiesDialog(int16_t templateId, DialogHook bind)
{
    g_ok = 0;
    const WindowRef ref = OpenDialogRecord(0, templateId, bind);
    if (ref == kNoWindowRef)
        return 0;
    // The callbacks and item helpers address the dialog through g_ref, so it has to be set before
    // the modal run starts.
    g_ref = ref;
    if (RunModalDialog(ref, templateId) == 0)
        CloseDialogRecord(ref);
    g_ref = kNoWindowRef;
    return g_ok;
}

// A DynString may hold a null text, and a std::string must not be built from null.
std::string Text(const DynString& text) { return text.Text() != nullptr ? text.Text() : ""; }

// ---- Collection properties ----------------------------------------------------------

void ShowSoundButtons()
{
    // Play shows only while there is an annotation to play. OnRecordSound calls this function
    // again so that the button can appear after a first recording.
    ShowDialogItem(g_ref, kPropertyPlaySound, g_catalog != nullptr && g_catalog->HasSoundAnnotation() ? 1 : 0);
    ShowDialogItem(g_ref, kPropertyRecordSound, waveOutGetNumDevs() != 0 ? 1 : 0);
}

void OnPlaySound()
{
    if (g_catalog != nullptr)
        g_catalog->PlaySoundAnnotation();
}

void OnRecordSound()
{
    if (g_catalog != nullptr)
        g_catalog->LoadSoundAnnotation();
    ShowSoundButtons();
}

void BindCollectionItems()
{
    BindPushButton(g_ref, IDOK, OnOk);
    BindPushButton(g_ref, IDCANCEL, OnCancel);
    BindPushButton(g_ref, kPropertyPlaySound, OnPlaySound);
    BindPushButton(g_ref, kPropertyRecordSound, OnRecordSound);
    BindEdit(kPropertyFirstText, g_values.first, kDescriptionLimit);
    ShowSoundButtons();
}

// ---- Adding to a chosen collection ----------------------------------------------------

std::string g_chosenNote;

// Carries the note between g_chosenNote and the added edit field: filled in when the dialog
// starts, read back on OK while the field still exists.
UINT_PTR AddToCollectionHook(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG)
        SetDlgItemText(dialog, kAddToCollectionNote, g_chosenNote.c_str());
    else if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        char text[258] = "";
        GetDlgItemText(dialog, kAddToCollectionNote, text, sizeof text);
        g_chosenNote = text;
    }
    // Zero passes the message on to the dialog's own handling, so OK still checks and accepts the
    // file name.
    return 0;
}

} // namespace

int16_t EntryPropertiesTemplate(int32_t kind)
{
    if (kind == kEntryKindPhotoPage)
        return kPhotoPagePropertiesTemplate;
    return kind == kEntryKindImage ? kImagePropertiesTemplate : kEntryPropertiesTemplate;
}

// The number is padded to six characters: 1536 gives "  1.50 KB" and 1048576 gives "  1.00 MB".
// Just below the megabyte limit rounding shows, as 1048575 gives "1024.00 KB".
std::string EntrySizeText(uint32_t size)
{
    char text[64] = "";
    if (size <= 1023)
        std::snprintf(text, sizeof text, "%d bytes", static_cast<int>(size));
    else if (size <= 1048575)
        std::snprintf(text, sizeof text, "%6.2f KB", size / 1024.0);
    else
        std::snprintf(text, sizeof text, "%6.2f MB", size / 1048576.0);
    return text;
}

void SplitDateText(const std::string& text, std::string* date, std::string* time)
{
    // Later blanks stay in the time: "3/4/97 10:15 AM" gives "3/4/97" and "10:15 AM".
    const size_t blank = text.find(' ');
    *date = blank == std::string::npos ? text : text.substr(0, blank);
    *time = blank == std::string::npos ? text : text.substr(blank + 1);
}

UINT ColourKindString(int bitsPerPixel, int colorType)
{
    if (bitsPerPixel == 24)
        return kStringTrueColour;
    // At 8 bits the colour type decides between palette and grey; any depth other than 8 and 24
    // gets the general string.
    if (bitsPerPixel == 8)
        return colorType == 2 ? kStringPaletteColour : kStringGreyColour;
    return kStringOtherColour;
}

UINT PropertyFileTypeString(int fileType) { return fileType == 28 ? 8623 : FileTypeNameString(fileType); }

// Returns 1 when the user chose OK, even if no text was changed, and 0 for a bad index, a dialog
// that did not open or Cancel.
int CatalogContent::EditCatalogItemProperties(int index)
{
    MediaFile* entry = GetItem(index);
    if (entry == nullptr)
        return 0;
    // Starts from empty values so that nothing of the entry shown before remains.
    g_values = PropertyValues();
    g_values.entry = entry;
    g_values.kind = entry->GetKind();
    g_values.size = GetItemFileSize(index);
    FilePath path(entry->GetPathText() != nullptr ? entry->GetPathText() : "");
    const char* shortened = path.GetShortenedPath(kShortenedPathLength);
    g_values.path = shortened != nullptr ? shortened : "";
    char date[128] = "";
    GetItemDateText(index, date, sizeof date);
    g_values.date = date;
    DynString text;
    GetFirstLine(index, text);
    g_values.first = Text(text);
    GetSecondLine(index, text);
    g_values.second = Text(text);
    GetNote(index, text);
    g_values.note = Text(text);
    // OnOk overwrites g_values, so the texts as shown are kept apart for the comparison after the
    // dialog.
    const PropertyValues shown = g_values;
    if (!RunPropertiesDialog(EntryPropertiesTemplate(g_values.kind), BindEntryItems))
        return 0;
    // OK on texts left as they were changes nothing.
    if (g_values.first != shown.first)
        SetFirstLine(index, DynString(g_values.first.c_str()));
    if (g_values.second != shown.second)
        SetSecondLine(index, DynString(g_values.second.c_str()));
    if (g_values.note != shown.note)
        SetNote(index, DynString(g_values.note.c_str()));
    return 1;
}

// Only the description waits for OK. The sound buttons act on the catalog at once, through
// g_catalog, which is set just while the dialog runs.
void CatalogContent::EditCollectionProperties()
{
    CatalogFile* catalog = GetCatalogFile();
    if (catalog == nullptr)
        return;
    g_values = PropertyValues();
    DynString description;
    catalog->GetDescription(description);
    g_values.first = Text(description);
    g_catalog = catalog;
    const int ok = RunPropertiesDialog(kCollectionPropertiesTemplate, BindCollectionItems);
    g_catalog = nullptr;
    // The content is marked changed only for a description that really differs, so OK alone does
    // not make the collection need saving.
    if (ok && g_values.first != Text(description)) {
        catalog->SetDescription(DynString(g_values.first.c_str()));
        MarkUserChanged();
    }
}

// Works in two ways. A collection that is open in a window gets the entry through its content, so
// the window and its catalog stay in step; otherwise the file is opened, extended and closed here.
// The note comes from AddToCollectionHook.
int AddEntryToChosenCatalog(MediaFile* entry)
{
    if (entry == nullptr)
        return 0;
    g_chosenNote.clear();
    char file[260] = "*.cat";
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetEngineOwnerWindow();
    ofn.hInstance = GetEngineResourceInstance();
    ofn.lpstrFilter = "Collection files (*.COL)\0*.CAT;*.COL\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.Flags = OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
    ofn.lpTemplateName = MAKEINTRESOURCE(kAddToCollectionTemplate);
    // Without OFN_EXPLORER the hook receives the messages of the file dialog itself, which is why
    // it can watch for IDOK.
    ofn.lpfnHook = AddToCollectionHook;
    if (!GetOpenFileName(&ofn)) {
        // A collection whose whole name is longer than a path may be here is
        // not handed back: the user is told so, not left thinking nothing
        // was chosen.
        if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL)
            ReportErrorCode(kStatusNameTooLong, 0);
        return 0;
    }
    const DynString note(g_chosenNote.c_str());
    // A collection open in a window takes the entry through its content.
    if (CDocTemplate* sheets = GetDocumentTemplates().contactSheet) {
        for (POSITION at = sheets->GetFirstDocPosition(); at != nullptr;) {
            auto* document = dynamic_cast<OvContactSheetMFCDoc*>(sheets->GetNextDoc(at));
            ContactSheetDocContent* content = document != nullptr ? document->GetContent() : nullptr;
            if (content == nullptr || content->GetCatalogFile() == nullptr)
                continue;
            FilePath path;
            content->GetCatalogPath(path);
            // The paths must match exactly, case included. The content is given a new entry made
            // from the path, so the caller's entry is not handed over.
            if (path.GetPath() != nullptr && std::strcmp(path.GetPath(), file) == 0)
                return content->AppendItemWithText(CreateMediaEntryForPath(entry->GetPathText()), &note);
        }
    }
    auto catalog = std::make_unique<CatalogFile>();
    const FilePath where(file);
    if (!catalog->OpenCatalog(&where, 0) || !catalog->IsCatalogValid()) {
        AfxMessageBox(kStringCatalogNotOpened);
        return 0;
    }
    // A negative result is an error code. The catalog is closed before the error is reported, so
    // the file is not held open behind the message.
    const int added = catalog->AddFile(entry, g_chosenNote.c_str(), 1);
    catalog->CloseCatalog(0);
    if (added < 0) {
        CatalogContentBase::ReportCatalogError(added);
        return 0;
    }
    return 1;
}
