#include "imagedoc/ImageFileCommands.h"

#include <cctype>
#include <cstring>
#include <iterator>
#include <new>

#include "imagedoc/ImageCommandExecutor.h"
#include "imagedoc/ImageDocumentCommands.h"
#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/OvImageMFCDoc.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "model/ApplicationFolderSettings.h"
#include "model/CommandUiState.h"
#include "model/DragRecord.h"
#include "model/FileFormatCalls.h"
#include "model/FileTypeCodes.h"
#include "model/ImageRecordClone.h"
#include "model/ImagingAppServices.h"
#include "model/JournalOperationRecord.h"
#include "model/MediaFile.h"
#include "model/PrintingCalls.h"
#include "model/SelectionOutline.h"
#include "model/TextObjectLayer.h"
#include "platform/framework/FileDialog.h"
#include "platform/framework/Module.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Resources.h"
#include "services/FilePath.h"
#include "services/Status.h"

namespace {

ImageFileCommandCalls g_fileCalls;
PrintReplayRunner g_printReplay = nullptr;

constexpr int kPrintDialog = 0;
constexpr int kPrintAtOnce = 4;
constexpr int kPrintKindPicture = 1;
constexpr int kReplayAtRequestedResolution = 2;

ImageDescriptorRecord* ShownImage(OvImageMFCDoc& document)
{
    ImageWindowRecord* window = document.GetCurrentImageWindow();
    return window != nullptr && window->image != nullptr ? window->image : document.GetImage();
}

int16_t ReplayPrintCopy(JournalDocument* copy, const ImageSizeRequest* request)
{
    if (g_printReplay != nullptr)
        return g_printReplay(copy, request);
    return copy->LoadImageAndReplay(nullptr, kReplayAtRequestedResolution, request);
}

// ---- Bodies --------------------------------------------------------------------------------

int16_t RevertCommand(OvImageMFCDoc& document, UINT)
{
    document.RefreshImageWindow();
    if (g_fileCalls.showRevertDialog != nullptr)
        g_fileCalls.showRevertDialog(document.GetCurrentImageWindow());
    return 0;
}

void UpdateRevertCommand(OvImageMFCDoc& document, UINT, CommandUiState* state)
{
    const ImageDescriptorRecord* image = document.GetImage();
    state->enabled = image != nullptr && image->changed != 0 && image->untitledNumber == 0;
}

int16_t PrintLookCommand(OvImageMFCDoc& document, UINT)
{
    document.RefreshImageWindow();
    RunPrintLookDialog(ShownImage(document));
    return 0;
}

int16_t PrintCommand(OvImageMFCDoc& document, UINT id)
{
    PrintImageDocument(document, id == ID_FILE_PRINT ? kPrintDialog : kPrintAtOnce, nullptr);
    return 0;
}

void UpdatePrintCommand(OvImageMFCDoc&, UINT, CommandUiState* state)
{
    ImagingAppServices* services = GetAppServices();
    state->enabled = services != nullptr && services->HasDefaultPrinter() ? 1 : 0;
}

int16_t SendByMailCommand(OvImageMFCDoc& document, UINT)
{
    // Text still being typed, or a shape still being drawn, is part of the
    // picture the user sends: stored first, it makes the picture changed,
    // so the question to save comes and the file sent holds it.
    document.CommitPendingEdits();
    const ImageDescriptorRecord* image = document.GetImage();
    if (document.ImageDocumentData::IsModified() && image != nullptr && image->pictureEdit == nullptr) {
        if (AfxMessageBox(kStringSaveBeforeMail, MB_OKCANCEL, 0) != IDOK)
            return 0;
        document.FileSave();
        if (document.ImageDocumentData::IsModified())
            return 0;
    }
    MediaFile* entry = document.GetMediaEntry();
    // An image that has no file has nothing to send.
    if (entry == nullptr)
        return 0;
    auto* entries = new (std::nothrow) MediaFile*[1];
    if (entries == nullptr) {
        AfxMessageBox(kStringNoMemory, MB_OK, 0);
        return 0;
    }
    entries[0] = entry;
    const int sent = SendDocumentsByMail(entries, 1);
    delete[] entries;
    return static_cast<int16_t>(sent);
}

int16_t FileInfoCommand(OvImageMFCDoc& document, UINT)
{
    ImageDescriptorRecord* image = document.GetImage();
    if (g_fileCalls.fileInfoDialog != nullptr)
        g_fileCalls.fileInfoDialog(document.GetMediaEntry(), image != nullptr ? &image->planes[0] : nullptr);
    return 0;
}

// Crops to the selection, copies what is left, takes the crop back and
// saves the copy under a name of its own: the document keeps its image and
// its file. A crop that fails saves nothing and leaves the history alone.
int16_t SaveSelectionAsCommand(OvImageMFCDoc& document, UINT)
{
    const FilePath kept(document.GetFilePath());
    document.RefreshImageWindow();
    ImageWindowRecord* window = document.GetCurrentImageWindow();
    const int16_t cropped = ExecuteImageCommand(window, kCommandCrop);
    if (cropped != 0)
        return cropped;
    // The copy is a picture of its own. Were it still the document's, the
    // save would hand its file to the document, which would then count as
    // saved, lose its undo steps and write its next Save over the
    // selection's file.
    ImageDescriptorRecord* copy = CloneImageRecord(ShownImage(document));
    ExecuteImageCommand(window, kCommandUndo);
    if (copy != nullptr) {
        copy->pictureEdit = nullptr;
        SaveImageAsDialog(copy, kSaveWithNewName, 1, document.GetMediaEntry());
        FreeImage(copy);
    }
    document.SetFilePath(kept);
    document.OnPathChanged();
    return 0;
}

// The window shows the image planes: none of the separate planes or the
// mask alone (bits 4 to 7) without a colour channel (bits 0 to 3).
void UpdateSaveSelectionAsCommand(OvImageMFCDoc& document, UINT, CommandUiState* state)
{
    document.RefreshImageWindow();
    const ImageWindowRecord* window = document.GetCurrentImageWindow();
    const ImageDescriptorRecord* image = ShownImage(document);
    const bool showsImage = window != nullptr && ((window->viewMask & 0xF0) == 0 || (window->viewMask & 0x0F) != 0);
    state->enabled = image != nullptr && HasSelectionOutline(image) && showsImage;
}

int16_t LoadPaletteCommand(OvImageMFCDoc& document, UINT)
{
    document.RefreshImageWindow();
    FilePath path;
    if (!ChoosePaletteFileToLoad(&path))
        return 0;
    if (!LoadPaletteFromFile(path.GetPath()))
        AfxMessageBox(kStringPaletteNotLoaded, MB_OK, 0);
    else
        document.UpdateAllViews(0); // an indexed picture shows its new colours
    return 0;
}

int16_t SavePaletteCommand(OvImageMFCDoc& document, UINT)
{
    document.RefreshImageWindow();
    FilePath path;
    if (ChoosePaletteFileToSave(&path) && !SavePaletteToFile(path.GetPath()))
        AfxMessageBox(kStringPaletteNotSaved, MB_OK, 0);
    return 0;
}

void UpdatePaletteFileCommand(OvImageMFCDoc& document, UINT, CommandUiState* state)
{
    document.RefreshImageWindow();
    const ImageDescriptorRecord* image = ShownImage(document);
    state->enabled = image != nullptr && image->type != kImageTypeBitmap && image->type != kImageTypeGrey;
}

const ImageDocumentCommandRow kFileCommandRows[] = {
    {kCommandRevert, RevertCommand, UpdateRevertCommand, false, false},
    {kCommandPrintLook, PrintLookCommand, nullptr, false, false},
    {ID_FILE_PRINT, PrintCommand, UpdatePrintCommand, false, false},
    {ID_FILE_PRINT_DIRECT, PrintCommand, nullptr, false, false},
    {kCommandSendByMail, SendByMailCommand, nullptr, false, false},
    {kCommandFileInfo, FileInfoCommand, nullptr, false, false},
    {kCommandSaveSelectionAs, SaveSelectionAsCommand, UpdateSaveSelectionAsCommand, false, false},
    {kCommandLoadPalette, LoadPaletteCommand, UpdatePaletteFileCommand, false, false},
    {kCommandSavePalette, SavePaletteCommand, UpdatePaletteFileCommand, false, false},
};

bool SameTextIgnoringCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

int ChoosePaletteFile(bool save, FilePath* path)
{
    const std::string initial = PaletteDialogInitialName(GetApplicationFolderSettings().paletteFolder);
    char filter[512] = {};
    LoadString(AfxGetResourceHandle(), kStringPaletteFilter, filter, sizeof filter);
    CFileDialog dialog(save ? FALSE : TRUE, "PAL", initial.c_str(), save ? kPaletteSaveFlags : kPaletteOpenFlags,
                       filter);
    // A bare name is one in the palette folder: the dialog starts there.
    const char* paletteFolder = GetApplicationFolderSettings().paletteFolder;
    if (initial.find('/') == std::string::npos && paletteFolder[0] != '\0')
        dialog.m_ofn.lpstrInitialDir = paletteFolder;
    if (dialog.DoModal() != IDOK)
        return 0;
    *path = FilePath(dialog.GetPathName().c_str());
    return 1;
}

} // namespace

const ImageDocumentCommandRow* ImageFileCommandRows(size_t* count)
{
    *count = std::size(kFileCommandRows);
    return kFileCommandRows;
}

void SetImageFileCommandCalls(const ImageFileCommandCalls* calls)
{
    g_fileCalls = calls ? *calls : ImageFileCommandCalls{};
}

const ImageFileCommandCalls& GetImageFileCommandCalls() { return g_fileCalls; }

void SetPrintReplayRunnerForTests(PrintReplayRunner runner) { g_printReplay = runner; }

void PrintImageDocument(OvImageMFCDoc& document, int mode, const PrintRequest* given)
{
    PrintRequest request;
    if (given != nullptr)
        request = *given;
    document.RefreshImageWindow();
    // Text still being typed, or a shape still being drawn, prints with
    // what is already stored.
    document.CommitPendingEdits();
    request.documentName = document.GetName();
    ImageWindowRecord* window = document.GetCurrentImageWindow();
    ImageDescriptorRecord* image = ShownImage(document);
    if (!PreparePrintLayout(&request, kPrintKindPicture, nullptr, image, mode))
        return;

    bool printed = false;
    bool aborted = false;
    JournalDocument* journal = document.GetJournalDocument();
    const JournalOperationRecord* list = journal != nullptr ? journal->GetOperationList() : nullptr;
    if (image != nullptr && request.sendDpiX > image->xResolution && list != nullptr && list->IsRecording()) {
        ImageSizeRequest resolution;
        resolution.resolution = static_cast<uint16_t>(request.sendDpiX);
        resolution.keepResolution = 1;
        JournalDocument* copy = journal->Clone();
        if (copy != nullptr && copy->GetStatus() == 0) {
            const int16_t status = ReplayPrintCopy(copy, &resolution);
            if (status == 0) {
                const uint8_t planes = window != nullptr ? static_cast<uint8_t>(window->viewMask) : 0;
                RenderTextObjectsIntoImage(copy->GetImage(), planes, 0);
                PrintImage(copy->GetImage(), 1);
                printed = true;
            } else if (status == kStatusAlreadyReported) {
                aborted = true;
            } else if (AfxMessageBox(kStringPrintReplayFailed, MB_OKCANCEL, 0) != IDOK) {
                aborted = true;
            }
        }
        delete copy;
    }
    if (!printed && !aborted)
        PrintImage(image, 1);
    EndPrintJob(aborted ? 1 : 0);
}

int SaveAsForTransfer(ImageDocumentData& document)
{
    document.FileSaveAs();
    const ImageDescriptorRecord* image = document.GetImage();
    return image != nullptr && image->untitledNumber == 0 ? 1 : 0;
}

int SaveChangesBeforePlacing(DragRecord* drag, UINT question)
{
    ImageDescriptorRecord* image = drag != nullptr ? drag->sourceImage : nullptr;
    void* owner = image != nullptr ? image->documentData : nullptr;
    if (owner == nullptr || !IsLiveImageDocumentData(owner))
        return 1;
    auto* document = static_cast<ImageDocumentData*>(owner);
    // Only the window's own picture is the document's to save; a picture
    // being edited for a page frame is never changed in this sense.
    if (drag->loadedDocument != document->GetJournalDocument() || document->IsModified() == 0)
        return 1;
    if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION, 0) != IDYES)
        return 0;
    document->FileSave();
    if (document->IsModified() != 0)
        return 0;
    // The save may have given the document a new journal document.
    drag->loadedDocument = document->GetJournalDocument();
    drag->sourceImage = document->GetImage();
    return 1;
}

int ChoosePaletteFileToLoad(FilePath* path) { return ChoosePaletteFile(false, path); }

int ChoosePaletteFileToSave(FilePath* path) { return ChoosePaletteFile(true, path); }

std::string PaletteDialogInitialName(const char* paletteFolder)
{
    const std::string folder = paletteFolder != nullptr ? paletteFolder : "";
    const FilePath text((folder + "*.pal").c_str());
    // The path's parts come back in one shared buffer: each is copied at once.
    auto part = [](const char* p) { return std::string(p != nullptr ? p : ""); };
    const std::string withSeparator = part(text.GetFolder(1));
    std::string folderPart = part(text.GetFolder(0));
    const std::string name = part(text.GetFileName());
    if (SameTextIgnoringCase(withSeparator.c_str(), folder.c_str()))
        return name;
    if (!folderPart.empty() && folderPart.back() != '/')
        folderPart += '/';
    return folderPart + name;
}
