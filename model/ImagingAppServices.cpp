/*
 * Holds the application-wide services that the rest of the program reaches through one global
 * pointer, set by the constructor. It owns the folder paths, the file-type list, the command
 * registry and the window positioner, and releases them in ShutdownEngine. Services for documents,
 * drops, status text and dialogs have only neutral answers here: they do nothing or return a fixed
 * value. The positioner methods work only after CreateWindowPositioner; before it they zero their
 * outputs and return null or 0.
 */
#include "model/ImagingAppServices.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>

#include "model/ApplicationFolderSettings.h"
#include "model/CommandRegistry.h"
#include "model/CommandUiState.h"
#include "model/EngineRelease.h"
#include "model/WindowPositioner.h"
#include "platform/framework/CmdTarget.h"
#include "platform/win/Folders.h"
#include "prefs/PreferencesBlock.h"
#include "services/DynString.h"
#include "services/FilePath.h"
#include "services/Geometry.h"

namespace {

// Refers to the object without owning it; null before the first construction and after the
// registered object is destroyed.
ImagingAppServices* g_services = nullptr;

// The caller owns the result. Null stands both for a null path and for failed memory, so the two
// can't be told apart.
FilePath* CopyOf(const FilePath* path)
{
    return path != nullptr ? new (std::nothrow) FilePath(*path) : nullptr;
}

// Lets the rectangle getters accept a null output when there is no positioner.
void ZeroRect(ShortRect* rect)
{
    if (rect != nullptr)
        *rect = ShortRect{};
}

// The extension of a file name without its dot, in upper case; empty when
// the name has none.
std::string UpperExtension(const char* fileName)
{
    if (fileName == nullptr)
        return std::string();
    const char* dot = std::strrchr(fileName, '.');
    const char* slash = std::strrchr(fileName, '/');
    const char* backslash = std::strrchr(fileName, '\\');
    // A dot before the last slash or backslash belongs to a folder: "a.b/file" has no extension,
    // while "a/file.tar.gz" gives "GZ".
    if (dot == nullptr || (slash != nullptr && slash > dot) || (backslash != nullptr && backslash > dot))
        return std::string();
    std::string extension(dot + 1);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // characters above 127 can be where char is signed.
    for (char& c : extension)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return extension;
}

} // namespace

ImagingAppServices* GetAppServices() { return g_services; }

// The object constructed last is the one GetAppServices answers.
ImagingAppServices::ImagingAppServices() { g_services = this; }

ImagingAppServices::~ImagingAppServices()
{
    // The global pointer is still set during the shutdown, so engine releases can call
    // GetAppServices. After an earlier explicit shutdown the owned pointers are already null, and
    // deleting them again has no effect.
    ImagingAppServices::ShutdownEngine();
    // If a newer object has registered itself meanwhile, its registration stays.
    if (g_services == this)
        g_services = nullptr;
}

int ImagingAppServices::InitializeApplication()
{
    RegisterCommandObjects();
    return 1;
}

int ImagingAppServices::ShutdownEngine()
{
    // Engine releases run first, while the folders, lists and registry of this object still exist.
    RunEngineReleases();
    ReleaseServiceObjects();
    return 1;
}

// The pointers are cleared after deletion because the getters and the setters go on using them.
void ImagingAppServices::ReleaseFolderObjects()
{
    ReleaseExampleImage();
    delete catalogFolder_;
    catalogFolder_ = nullptr;
    delete imageFolder_;
    imageFolder_ = nullptr;
    delete downloadFile_;
    downloadFile_ = nullptr;
}

void ImagingAppServices::ReleaseWindowPositioner()
{
    delete windowPositioner_;
    windowPositioner_ = nullptr;
}

void ImagingAppServices::ReleaseServiceObjects()
{
    ReleaseWindowPositioner();
    ReleaseFileTypeList();
    ReleaseCommandRegistry();
    ReleaseFolderObjects();
}

void ImagingAppServices::ReleaseCommandRegistry()
{
    // The test is needed here, unlike for the plain deletes elsewhere, because two methods are
    // called on the registry before it is deleted.
    if (commandRegistry_ == nullptr)
        return;
    commandRegistry_->DeleteObjects();
    commandRegistry_->FreeNodes();
    delete commandRegistry_;
    commandRegistry_ = nullptr;
}

void ImagingAppServices::ReleaseFileTypeList()
{
    FileTypeNode* node = fileTypeList_;
    while (node != nullptr) {
        // The link is read before the node is deleted; afterwards it would be gone.
        FileTypeNode* next = node->next;
        delete node->extension;
        delete node->second;
        delete node->third;
        delete node;
        node = next;
    }
    fileTypeList_ = nullptr;
    // The matched entry is a node of this same list, not a copy, so it would dangle once the list
    // is freed.
    matchedFileType_ = nullptr;
}

// The document is not opened and the arguments are not looked at; 0 is the answer for any path.
int ImagingAppServices::OpenPathAsDocument(const FilePath*, int16_t) { return 0; }
int ImagingAppServices::Spare8(int32_t) { return 0; }
int ImagingAppServices::Spare9() { return 0; }
void ImagingAppServices::Spare10() {}

// Neither the output word nor, in the next method, the image record is written, so callers keep
// what they put there.
int ImagingAppServices::PrepareNewDocument(int16_t*) { return 0; }
int ImagingAppServices::NewImageDialog(ImageDescriptorRecord*) { return 0; }

// Like the other value setters here, it returns the value just stored.
int16_t ImagingAppServices::SetSpareWord(int16_t value)
{
    spareWord_ = value;
    return value;
}

int16_t ImagingAppServices::GetSpareWord() { return spareWord_; }
void ImagingAppServices::SetActiveViewKind(int) {}

// The drop methods ignore the point and the drag record and answer 0; the record stays with the
// caller.
int ImagingAppServices::DropOutsideTargets(POINT, DragRecord*) { return 0; }
int ImagingAppServices::DropOnPageOrSheet(POINT, DragRecord*) { return 0; }
int ImagingAppServices::DropOnPhotoPage(POINT, DragRecord*) { return 0; }
int ImagingAppServices::PerformDrop(DragRecord*) { return 0; }
void ImagingAppServices::PerformLayerDrop(DragRecord*) {}

void ImagingAppServices::SetDragCursor(int) {}

void ImagingAppServices::Spare22() {}
void ImagingAppServices::NewJournalDocument() {}
int ImagingAppServices::OpenNewImageDocument(ImageDescriptorRecord*, int32_t) { return 0; }

// The status methods from here to ClearStatusText do nothing and read none of their arguments.
void ImagingAppServices::ShowStatusMessage(UINT) {}
void ImagingAppServices::ShowStatusString(const DynString*) {}
void ImagingAppServices::ShowPointerPosition(const ImageWindowRecord*, POINT) {}
void ImagingAppServices::ShowPointerColour(const ImageWindowRecord*, POINT) {}
void ImagingAppServices::ShowRectangleStatus(const ImageWindowRecord*, POINT, POINT, SIZE) {}
void ImagingAppServices::ShowLineStatus(const ImageWindowRecord*, POINT, POINT, double, double) {}
void ImagingAppServices::RestoreStatusText() {}
void ImagingAppServices::Spare32() {}
void ImagingAppServices::Spare33() {}
void ImagingAppServices::ShowModifierIndicator(int) {}
void ImagingAppServices::ShowToolStatus(int) {}
void ImagingAppServices::ShowStatusIcon(int) {}
void ImagingAppServices::Spare37(int32_t) {}
void ImagingAppServices::ClearStatusText() {}

void ImagingAppServices::ShowSplash() {}
void ImagingAppServices::RemoveSplash(int) {}
int ImagingAppServices::Spare41(int32_t) { return 0; }
// The content is neither kept nor released, so it remains the caller's, and GetClipboardContent
// answers null whatever was passed.
void ImagingAppServices::SetClipboardContent(ClipboardContent*) {}
ClipboardContent* ImagingAppServices::GetClipboardContent() { return nullptr; }
CollectionQuery* ImagingAppServices::GetCollectionQuery() { return nullptr; }

int ImagingAppServices::RunDirectCatalogDialog() { return 0; }

void ImagingAppServices::SetCatalogFolder(const FilePath& folder)
{
    // The copy replaced is released here, so that setting a folder twice
    // leaves nothing behind.
    FilePath* copy = CopyOf(&folder);
    // The new copy is made before the old one is deleted, so the argument may even refer to the
    // stored path itself. If the copy failed, no folder is set afterwards.
    delete catalogFolder_;
    catalogFolder_ = copy;
}

// Hands out a fresh copy that the caller must delete; changing it does not change the stored
// folder. Null when no folder is set or memory ran out.
FilePath* ImagingAppServices::GetCatalogFolder() { return CopyOf(catalogFolder_); }

void ImagingAppServices::SetImageFolder(const FilePath& folder)
{
    FilePath* copy = CopyOf(&folder);
    // Same order as for the catalogue folder: copy first, then delete.
    delete imageFolder_;
    imageFolder_ = copy;
}

FilePath* ImagingAppServices::GetImageFolder() { return CopyOf(imageFolder_); }

int16_t ImagingAppServices::SetFileFormat(int16_t code)
{
    fileFormat_ = code;
    return code;
}

int16_t ImagingAppServices::GetFileFormat() { return fileFormat_; }

int32_t ImagingAppServices::SetSaveToCatalog(int32_t value)
{
    saveToCatalog_ = value;
    return value;
}

int32_t ImagingAppServices::GetSaveToCatalog() { return saveToCatalog_; }

int32_t ImagingAppServices::SetAutoThumbnail(int32_t value)
{
    autoThumbnail_ = value;
    return value;
}

int32_t ImagingAppServices::GetAutoThumbnail() { return autoThumbnail_; }

// Forgets the previous download file and ignores the path given, so GetDownloadFile answers null
// after it. The result is 1 all the same.
int ImagingAppServices::PrepareDownloadFile(FilePath*)
{
    delete downloadFile_;
    downloadFile_ = nullptr;
    return 1;
}

// A copy for the caller to delete, as with the folder getters.
FilePath* ImagingAppServices::GetDownloadFile() { return CopyOf(downloadFile_); }
int ImagingAppServices::FormatChooserDialog(const int16_t*, int) { return 0; }
MediaFile* ImagingAppServices::MediaEntryForPath(const FilePath&) { return nullptr; }
MediaFile* ImagingAppServices::CatalogEntryForPath(const char*) { return nullptr; }
// Answers 1 for any step, unlike the neighbouring defaults of 0.
int ImagingAppServices::AllowDocumentStep(int32_t, int32_t) { return 1; }

// The three product values are stored and returned as they are; nothing here acts on them.
int32_t ImagingAppServices::GetProductValueA() { return productValueA_; }

int32_t ImagingAppServices::SetProductValueA(int32_t value)
{
    productValueA_ = value;
    return value;
}

int32_t ImagingAppServices::GetProductValueB() { return productValueB_; }

int32_t ImagingAppServices::SetProductValueB(int32_t value)
{
    productValueB_ = value;
    return value;
}

int32_t ImagingAppServices::GetProductValueC() { return productValueC_; }

int32_t ImagingAppServices::SetProductValueC(int32_t value)
{
    productValueC_ = value;
    return value;
}

int ImagingAppServices::HasOwnPrintDialog(int) { return 0; }
int ImagingAppServices::RunProductPrintDialog(int, PrintRequest*, PRINTDLG*) { return 0; }
int ImagingAppServices::HasDefaultPrinter() { return 0; }
int ImagingAppServices::LocateLowResolutionImage(FilePath*) { return 0; }
int ImagingAppServices::LocateHighResolutionImage(FilePath*, int) { return 0; }

// ---- Window positioner ----------------------------------------------------------

void* ImagingAppServices::StepWindowPositionBack(int kind)
{
    // The pattern of the methods below: null says that there was no positioner and nothing
    // happened. The pointer returned otherwise remains owned by this object.
    if (windowPositioner_ == nullptr)
        return nullptr;
    windowPositioner_->StepBack(kind);
    return windowPositioner_;
}

WindowPositioner* ImagingAppServices::GetWindowPositioner() { return windowPositioner_; }

// Without a positioner the rectangle is zeroed, so the caller never reads an unset one. With one,
// the answer depends on whether it had a rectangle for the kind.
int ImagingAppServices::GetKindRectangle(int kind, ShortRect* out)
{
    if (windowPositioner_ == nullptr) {
        ZeroRect(out);
        return 0;
    }
    return windowPositioner_->TakeKindRectangle(kind, out) ? 1 : 0;
}

void* ImagingAppServices::GetCascadeOffsets(int16_t* x, int16_t* y)
{
    // Either output may be null on this path; with a positioner both pointers are passed on as
    // they are.
    if (windowPositioner_ == nullptr) {
        if (x != nullptr)
            *x = 0;
        if (y != nullptr)
            *y = 0;
        return nullptr;
    }
    windowPositioner_->GetSteps(x, y);
    return windowPositioner_;
}

int ImagingAppServices::GetCascadeMode()
{
    return windowPositioner_ != nullptr ? static_cast<int>(windowPositioner_->GetCascadeMode()) : 0;
}

void ImagingAppServices::CreateWindowPositioner()
{
    // A second call keeps the existing positioner and its settings. If memory runs out the pointer
    // stays null, which the other methods handle.
    if (windowPositioner_ == nullptr)
        windowPositioner_ = new (std::nothrow) WindowPositioner();
}

// Only kinds 7 and 17 answer with the cascade mode. Any other kind gives its own number less 7, so
// 10 gives 3 and 5 gives -2; that result is not a mode.
int ImagingAppServices::QueryKindCascade(int kind)
{
    if (kind == 7)
        return GetCascadeModeForKind7();
    if (kind == 17)
        return GetCascadeModeForKind17();
    return kind - 7;
}

int ImagingAppServices::GetCascadeModeForKind17() { return GetCascadeMode(); }
int ImagingAppServices::GetCascadeModeForKind7() { return GetCascadeMode(); }

int ImagingAppServices::SetCascadeModeAndQuery(int mode, int kind)
{
    // The mode is set before the query, so kinds 7 and 17 answer with the new one. Without a
    // positioner the setting is lost and they answer 0.
    SetCascadeMode(mode);
    return QueryKindCascade(kind);
}

void* ImagingAppServices::SetCascadeMode(int mode)
{
    if (windowPositioner_ == nullptr)
        return nullptr;
    windowPositioner_->SetCascadeMode(mode);
    return windowPositioner_;
}

// The list passes out of the caller's hands either way, so the caller must not use or delete it
// afterwards.
void* ImagingAppServices::AttachPositionerValue(WindowPresetList* list)
{
    if (windowPositioner_ == nullptr) {
        // Without a positioner nobody takes the list; it is not kept.
        delete list;
        return nullptr;
    }
    windowPositioner_->AttachPresetList(list);
    return windowPositioner_;
}

int ImagingAppServices::Spare85() { return 0; }

void* ImagingAppServices::GetPositionerRectangles(ShortRect* first, ShortRect* second)
{
    if (windowPositioner_ == nullptr) {
        ZeroRect(first);
        ZeroRect(second);
        return nullptr;
    }
    windowPositioner_->GetPairedRectangles(first, second);
    return windowPositioner_;
}

// With a positioner the answer is 1 without asking whether a rectangle was ever set.
int ImagingAppServices::GetKind19Rectangle(ShortRect* out)
{
    if (windowPositioner_ == nullptr) {
        ZeroRect(out);
        return 0;
    }
    windowPositioner_->GetKind19Rectangle(out);
    return 1;
}

int ImagingAppServices::GetKind19RectangleAgain(ShortRect* out) { return GetKind19Rectangle(out); }

int ImagingAppServices::GetKind7Rectangle(ShortRect* out)
{
    if (windowPositioner_ == nullptr) {
        ZeroRect(out);
        return 0;
    }
    windowPositioner_->GetKind7Rectangle(out);
    return 1;
}

// The rectangle setters keep nothing while there is no positioner, so a rectangle set too early
// has to be set again after CreateWindowPositioner.
void* ImagingAppServices::SetPositionerRectangles(const ShortRect& first, const ShortRect& second)
{
    if (windowPositioner_ == nullptr)
        return nullptr;
    windowPositioner_->SetPairedRectangles(first, second);
    return windowPositioner_;
}

void* ImagingAppServices::SetKind1Rectangle(const ShortRect& rect)
{
    if (windowPositioner_ == nullptr)
        return nullptr;
    // The rectangle of kind 1 is the one the positioner cascades from its own cascade setting, not
    // a separate field as for kinds 7 and 19.
    windowPositioner_->SetCascadeRectangle(rect);
    return windowPositioner_;
}

void* ImagingAppServices::SetKind19Rectangle(const ShortRect& rect)
{
    if (windowPositioner_ == nullptr)
        return nullptr;
    windowPositioner_->SetKind19Rectangle(rect);
    return windowPositioner_;
}

void* ImagingAppServices::SetKind7Rectangle(const ShortRect& rect)
{
    if (windowPositioner_ == nullptr)
        return nullptr;
    windowPositioner_->SetKind7Rectangle(rect);
    return windowPositioner_;
}

void ImagingAppServices::SetSaveThumbnails(int16_t value) { saveThumbnails_ = value; }
int32_t ImagingAppServices::GetSaveThumbnails() { return saveThumbnails_; }
int ImagingAppServices::GetDefaultUnits() { return 2; }
// The units live in the preferences and not in this object, so a change made there shows here at
// once.
int ImagingAppServices::GetUnits() { return GetPreferenceUnits(); }
// Only the low three bits are kept: 10 is stored as 2.
void ImagingAppServices::SetUnits(int code) { SetPreferenceUnits(code & 7); }

void ImagingAppServices::UpdateUnitsCommand(CommandUiState* record, int code)
{
    if (record == nullptr)
        return;
    // The state is recorded even when there is no command interface to show it on.
    record->checkState = code == GetUnits() ? 1 : 0;
    if (record->commandUi != nullptr)
        record->commandUi->SetCheck(record->checkState);
}

FileTypeNode* ImagingAppServices::GetMatchedFileType() { return matchedFileType_; }
FileTypeNode* ImagingAppServices::GetFileTypeList() { return fileTypeList_; }

void ImagingAppServices::MatchFileType(const char* fileName, int taken)
{
    const std::string extension = UpperExtension(fileName);
    // A temporary file leaves before the match is cleared, so the file type found earlier remains
    // the matched one.
    if (extension == "TMP")
        return;
    // Any other name drops the old match first, so an unknown extension ends with null.
    matchedFileType_ = nullptr;
    for (FileTypeNode* node = fileTypeList_; node != nullptr; node = node->next) {
        const char* text = node->extension->Text();
        // Both sides are in upper case, AddFileType having converted the stored one, so a plain
        // comparison ignores case. A name without an extension matches only an entry whose
        // extension is empty.
        if (extension == (text != nullptr ? text : "")) {
            matchedFileType_ = node;
            // The state stays on the node after later matches; only another match of the same node
            // rewrites it.
            node->state = taken != 0 ? 2 : 1;
            return;
        }
    }
}

void ImagingAppServices::Spare103(int32_t) {}

ImageOperation* ImagingAppServices::FindCommandObject(int32_t id, int* secondIdFlag)
{
    CommandRegistry* registry = GetCommandRegistry();
    // Without a registry the flag is not written, so callers should set it beforehand.
    return registry != nullptr ? registry->Find(id, secondIdFlag) : nullptr;
}

ImageOperation* ImagingAppServices::GetCommandObject(int32_t id, int* secondIdFlag)
{
    return FindCommandObject(id, secondIdFlag);
}

// The extension is expected without its dot: "jpg" is stored as "JPG" and matches "a.jpg", while
// ".jpg" would match nothing. A null extension is stored as an empty one.
int ImagingAppServices::AddFileType(const char* extension, const char* second, const char* third)
{
    std::string upper = extension != nullptr ? extension : "";
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The node starts with null strings, so the clean-up below can delete all three whichever
    // allocation failed.
    auto* node = new (std::nothrow) FileTypeNode{nullptr, nullptr, nullptr, 0, nullptr};
    if (node == nullptr)
        return 0;
    node->extension = new (std::nothrow) DynString(upper.c_str());
    node->second = new (std::nothrow) DynString(second);
    node->third = new (std::nothrow) DynString(third);
    if (node->extension == nullptr || node->second == nullptr || node->third == nullptr) {
        delete node->extension;
        delete node->second;
        delete node->third;
        delete node;
        return 0;
    }
    // Walking the address of each link lets an empty list and a filled one be extended in the same
    // way. Entries keep the order of adding and duplicates are accepted, but MatchFileType stops
    // at the first, so a second "JPG" is not reached.
    FileTypeNode** tail = &fileTypeList_;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = node;
    return 1;
}

void ImagingAppServices::Spare107() {}

// Starts with no registry, so command lookups answer null until one is set.
void ImagingAppServices::RegisterCommandObjects() { commandRegistry_ = nullptr; }

CommandRegistry* ImagingAppServices::GetCommandRegistry() { return commandRegistry_; }
CommandRegistry* ImagingAppServices::GetCommandRegistryForward() { return GetCommandRegistry(); }

// The folder name is joined without a separator, so ProgramFolder has to end in one. The same
// holds for GetPapersFolder.
std::string ImagingAppServices::GetTexturesFolder() { return vl::platform::ProgramFolder() + "TEXTURES/"; }

int32_t ImagingAppServices::GetCountryCode() { return 1; }

std::string ImagingAppServices::GetPapersFolder() { return vl::platform::ProgramFolder() + "PAPERS/"; }
