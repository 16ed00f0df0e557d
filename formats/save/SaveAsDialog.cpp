#include "formats/FileDialogFilter.h"
#include "formats/save/SaveAsDialog.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/FolderChooser.h"
#include "formats/ImageEntry.h"
#include "formats/codec/FormatOptionBits.h"
#include "formats/OpenImageDialog.h"
#include "formats/save/NewFolderDialog.h"
#include "formats/save/SaveColorModes.h"
#include "formats/save/SaveNaming.h"
#include "formats/save/SaveOptions.h"
#include "formats/save/SaveTargets.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/Tmm.h"
#include "model/FileFormatCalls.h"
#include "model/FileTypeCodes.h"
#include "model/ImageCommands.h"
#include "model/ImageDocumentCalls.h"
#include "model/ImageModeConversion.h"
#include "model/ImageRecordClone.h"
#include "model/JournalOperationRecord.h"
#include "model/MediaFile.h"
#include "model/ReductionPalette.h"
#include "model/TemplateSave.h"
#include "model/TextObjectLayer.h"
#include "model/UndoStore.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/WinApp.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Files.h"
#include "platform/win/Resources.h"
#include "platform/win/User.h"
#include "platform/win/gdi/GdiDc.h"
#include "prefs/PreferencesBlock.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "services/HelpContext.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"
#include "services/WindowHelpers.h"

namespace {

constexpr int16_t kFileTypeJournal = 21;
constexpr int16_t kFileTypeTemplate = 22;
constexpr int16_t kFileTypePhotoPage = 23;
constexpr int kTitleLimit = 256;
constexpr int kModeTextLimit = 128;   // 127 characters and the zero
constexpr int32_t kSaveHelpContext = 242;
constexpr int kScreenBitsDefault = 24;
constexpr UINT kStringReplaceExistingFile = 16; // "%s already exists. ... replace it?"
constexpr UINT kStringFileOpenElsewhere = 7089;  // "%s is open in another window. ..."

// The run of one save.
struct SaveRun {
    int16_t type = kFileTypeTiff;
    uint16_t chosenMode = kColorModeRgb;
    uint16_t imageMode = kColorModeRgb;
    int screenBits = kScreenBitsDefault;
    bool batch = false;
    bool keepExtension = false;
    int mode = kSaveModeImage;
    std::vector<SaveTypeRow> rows;
    // The files the saved picture's own document shows (its picture file,
    // the file of the entry it came from): saving over them is its own
    // business, never another window's.
    std::vector<std::string> ownFiles;
};
SaveRun g_run;
PhotoPageEntryRenderer g_photoPageRenderer = nullptr;

std::string WorkingFolder()
{
    const FolderChooserHost& host = GetFolderChooserHost();
    const char* folder = host.workingFolder != nullptr ? host.workingFolder() : nullptr;
    return folder != nullptr ? folder : "";
}

// The folder part of a path, without its separator (the root keeps it).
std::string FolderOf(const std::string& path)
{
    const size_t name = static_cast<size_t>(FindFileNamePart(path.c_str()) - path.c_str());
    if (name == 0)
        return {};
    if (name == 1)
        return path.substr(0, 1);
    return path.substr(0, name - 1);
}

std::string WithoutTrailingSlash(std::string folder)
{
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder;
}

int ReadScreenBits()
{
    HDC info = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    if (info == nullptr)
        return kScreenBitsDefault;
    const int bits = GetDeviceCaps(info, BITSPIXEL);
    DeleteDC(info);
    return bits;
}

void ShowSaveHelp()
{
    ShowHelpForContext(kSaveHelpContext);
}

// ---- The colour-mode box -------------------------------------------------------

void FillColorModeBox(HWND child)
{
    HWND box = GetDlgItem(child, kSaveColorModeBox);
    if (box == nullptr)
        return;
    uint16_t offered = 0;
    const uint16_t preferred = ChooseSaveColorMode(g_run.type, g_run.imageMode, g_run.screenBits, &offered);
    SendMessage(box, CB_RESETCONTENT, 0, 0);
    if (preferred == 0) {
        const std::string text = LoadResourceText(GetSaveColorModeInfo(kColorModeRgb)->stringId, kModeTextLimit);
        const LRESULT at = SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessage(box, CB_SETITEMDATA, static_cast<WPARAM>(at), kColorModeRgb);
        SendMessage(box, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        EnableWindow(box, FALSE);
        EnableWindow(GetDlgItem(child, kSaveExtraItem), FALSE);
        return;
    }
    WPARAM selected = 0;
    for (uint16_t code = 1; code <= kColorModeBitmap; code = static_cast<uint16_t>(code << 1)) {
        if ((offered & code) == 0)
            continue;
        const std::string text = LoadResourceText(GetSaveColorModeInfo(code)->stringId, kModeTextLimit);
        const LRESULT at = SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        // The modes never offered (a palette of the picture's own, the
        // second greys) keep the picture's mode under the entry that names
        // them, so that OK leaves it as it is.
        const bool standsIn = (code == kColorModeIndexed && preferred == kColorModeIndexedSecond) ||
                              (code == kColorModeGrey && preferred == kColorModeGreySecond);
        SendMessage(box, CB_SETITEMDATA, static_cast<WPARAM>(at), standsIn ? preferred : code);
        if (code == preferred || standsIn)
            selected = static_cast<WPARAM>(at);
    }
    SendMessage(box, CB_SETCURSEL, selected, 0);
    EnableWindow(box, TRUE);
    EnableWindow(GetDlgItem(child, kSaveExtraItem), TRUE);
}

uint16_t SelectedColorMode(HWND child)
{
    HWND box = GetDlgItem(child, kSaveColorModeBox);
    if (box == nullptr)
        return g_run.chosenMode;
    const LRESULT at = SendMessage(box, CB_GETCURSEL, 0, 0);
    if (at < 0)
        return g_run.chosenMode;
    return static_cast<uint16_t>(SendMessage(box, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}

// ---- New folder ----------------------------------------------------------------

// Asks for a name and makes the folder in the folder the Save dialog
// shows (or the folder typed in its name box); the dialog then shows it.
void MakeNewFolder(HWND child)
{
    HWND dialog = GetParent(child);
    char shown[kSaveNameBufferSize * 4] = "";
    SendMessage(dialog, CDM_GETFOLDERPATH, sizeof shown, reinterpret_cast<LPARAM>(shown));
    char typed[kSaveNameBufferSize] = "";
    GetDlgItemText(dialog, edt1, typed, sizeof typed);
    std::string parent = shown;
    const std::string typedFolder = FolderOf(typed);
    if (!typedFolder.empty() && std::strpbrk(typed, "*?") == nullptr)
        parent = typedFolder[0] == '/' ? typedFolder : WithoutTrailingSlash(parent) + "/" + typedFolder;

    const std::string made = AskForNewFolder(dialog, parent, "");
    if (made.empty())
        return;
    // Naming the folder and pressing OK makes the dialog show it.
    SetDlgItemText(dialog, edt1, made.c_str());
    SendMessage(dialog, WM_COMMAND, IDOK, 0);
    SetDlgItemText(dialog, edt1, kBatchSaveName);
}

// ---- The Save dialog -----------------------------------------------------------------

int16_t RowType(DWORD filterIndex)
{
    if (filterIndex >= 1 && filterIndex <= g_run.rows.size())
        return g_run.rows[filterIndex - 1].type;
    return g_run.type;
}

// A box over the save dialog, under its caption, about the chosen file:
// `stringId` is a format that takes the file's name.
int ChosenFileBox(HWND dialog, UINT stringId, const char* file, UINT type)
{
    const std::string format = LoadResourceText(stringId, kSaveNameBufferSize);
    char text[2 * kSaveNameBufferSize] = "";
    std::snprintf(text, sizeof text, format.c_str(), file);
    char caption[kTitleLimit] = "";
    GetWindowText(dialog, caption, sizeof caption);
    return MessageBox(dialog, text, caption, type);
}

// True when a document other than the saved picture's own shows `file`.
// Two documents on one file would each take the other's file for their own:
// the one saved last would silently replace what the other wrote, and a
// revert would read pixels that were never its own.
bool FileShownByAnotherDocument(const char* file)
{
    const std::string full = vl::platform::AbsolutePath(file);
    for (const std::string& own : g_run.ownFiles)
        if (!own.empty() && vl::platform::AbsolutePath(own.c_str()) == full)
            return false;
    return FindOpenDocument(full.c_str()) != nullptr;
}

// The file a save writes is the chosen name with the chosen type's
// extension, so the checks before writing it are made on that name (the
// dialog itself could only check the name typed). A file another window
// shows is refused with a message, and the dialog stays open for another
// name; an existing file is replaced only when the user says so. False when
// the name is not taken.
bool MayWriteChosenFile(HWND dialog, const OPENFILENAME* ofn)
{
    if (g_run.batch || ofn == nullptr || ofn->lpstrFile == nullptr)
        return true;
    char file[kSaveNameBufferSize] = "";
    std::snprintf(file, sizeof file, "%s", ofn->lpstrFile);
    // A name too long for the extension is refused after the dialog.
    if (!ApplyTypeExtension(file, RowType(ofn->nFilterIndex)))
        return true;
    if (FileShownByAnotherDocument(file)) {
        ChosenFileBox(dialog, kStringFileOpenElsewhere, file, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    struct stat existing {};
    if (::stat(file, &existing) != 0)
        return true;
    return ChosenFileBox(dialog, kStringReplaceExistingFile, file, MB_YESNO | MB_ICONWARNING) == IDYES;
}

UINT_PTR SaveDialogHookProc(HWND child, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND dialog = GetParent(child);
    switch (msg) {
    case WM_INITDIALOG:
        CenterDialogWindow(dialog);
        FillColorModeBox(child);
        ShowWindow(GetDlgItem(child, kSaveExtraItem), SW_HIDE);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == kSaveNewFolderButton) {
            MakeNewFolder(child);
            return TRUE;
        }
        if (LOWORD(wParam) == pshHelp) {
            ShowSaveHelp();
            return TRUE;
        }
        return 0;
    case WM_NOTIFY: {
        const auto* note = reinterpret_cast<const OFNOTIFY*>(lParam);
        if (note->hdr.code == CDN_INITDONE) {
            CenterDialogWindow(dialog);
        } else if (note->hdr.code == CDN_TYPECHANGE) {
            const int16_t type = RowType(note->lpOFN->nFilterIndex);
            if (type != g_run.type) {
                g_run.type = type;
                FillColorModeBox(child);
                char name[kSaveNameBufferSize] = "";
                GetDlgItemText(dialog, edt1, name, sizeof name);
                if (name[0] != '\0' && std::strpbrk(name, "*?") == nullptr) {
                    ApplyTypeExtension(name, type);
                    SendMessage(dialog, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(name));
                }
            }
        } else if (note->hdr.code == CDN_FILEOK) {
            if (!MayWriteChosenFile(dialog, note->lpOFN)) {
                SetWindowLong(child, DWLP_MSGRESULT, 1);
                return 1;
            }
            g_run.chosenMode = SelectedColorMode(child);
            g_run.keepExtension = false;
        } else if (note->hdr.code == CDN_HELP) {
            ShowSaveHelp();
        }
        return 0;
    }
    default: return 0;
    }
}

std::string BuildFilter(const std::vector<SaveTypeRow>& rows)
{
    std::string filter;
    for (const SaveTypeRow& row : rows)
        AppendFileFilterRow(&filter, row.description, row.pattern);
    filter += '\0';
    return filter;
}

// ---- Saving ------------------------------------------------------------------------

int16_t SaveDepthOf(const ImageDescriptorRecord* image)
{
    return image->planes[0].depth != 0 ? image->planes[0].depth : image->depth;
}

// The mode a picture keeps when it is saved: its own in memory, except for
// a picture that is RGB only because it was read so from a file of fewer
// colours (a grey TIFF, a black-and-white scan, a GIF) and whose pixels
// still fit that file's mode. An entry that does not describe its file yet
// (the one a document takes over after a save) is asked what the file
// holds.
uint16_t PictureColorMode(const ImageDescriptorRecord* image, MediaFile* entry, int16_t saveDepth)
{
    const uint16_t own = ColorModeForDepth(saveDepth, image->type, image->palette.tag);
    auto* file = entry != nullptr && entry->GetKind() == kEntryKindImage ? dynamic_cast<ImageEntry*>(entry) : nullptr;
    if (own != kColorModeRgb || image->type != kImageTypeRgb || file == nullptr)
        return own;
    int16_t fileBits = file->GetBitsPerPixel();
    int16_t fileType = file->GetColorType();
    if (fileBits == 0 && file->GetPathText() != nullptr) {
        ImageEntry probe(file->GetPathText());
        if (probe.IdentifyFile()) {
            fileBits = probe.GetBitsPerPixel();
            fileType = probe.GetColorType();
        }
    }
    if (fileBits >= 24 || fileBits <= 0)
        return own;
    uint16_t fileMode = kColorModeGrey;
    if (fileType == kImageTypeIndexed)
        fileMode = kColorModeIndexed;
    else if (fileBits == 1 || fileType == kImageTypeBitmap)
        fileMode = kColorModeBitmap;
    PlaneColourSummary colours;
    if (SummarisePlaneColours(&image->planes[0], &colours) < 0)
        return own;
    const bool fits = fileMode == kColorModeIndexed ? colours.colours <= 256
                      : fileMode == kColorModeBitmap ? colours.blackAndWhite
                                                     : colours.grey;
    return fits ? fileMode : own;
}

// A picture of no more than 256 colours goes to an indexed file with a
// palette of exactly its colours, whatever palette the mode names.
uint16_t ExactPaletteMode(ImageDescriptorRecord* image, uint16_t mode)
{
    if (mode != kColorModeIndexed || image->type == kImageTypeIndexed)
        return mode;
    PlaneColourSummary colours;
    if (SummarisePlaneColours(&image->planes[0], &colours) < 0 || colours.colours > 256)
        return mode;
    return kColorModeIndexedSecond;
}

// The palette a conversion of few colours made holds the centres of the
// 5-5-5 cells its colours fall in, up to four levels off each colour, and
// colours of one cell share an entry. Each entry whose pixels all had one
// colour in `source` (the RGB plane the indexed one was made from) takes
// that colour back; the pixels of entries that stand for several colours
// are given entries of their own colour (those entries and the unused
// ones), so a picture of no more than 256 colours keeps every one.
void RestoreExactColours(ImageDescriptorRecord* image, int16_t source)
{
    const ImagePlaneDescriptor& plane = image->planes[0];
    if (source <= 0 || plane.depth != 8 || plane.width <= 0 || plane.height <= 0 || image->palette.count <= 0)
        return;
    const int width = plane.width;
    const int rows = std::max(1, 65536 / (width * 3));
    std::vector<uint8_t> rgb, indexes;
    try {
        rgb.resize(static_cast<size_t>(rows) * width * 3);
        indexes.resize(static_cast<size_t>(rows) * width);
    } catch (const std::bad_alloc&) {
        return;
    }
    auto readBand = [&](int top, int count) {
        return TmmSelectImage(source) >= 0 && TmmGetPixelRect(rgb.data(), top, 0, count, width, 0x07) >= 0 &&
               TmmSelectImage(plane.tmmImage) >= 0 && TmmGetPixelRect(indexes.data(), top, 0, count, width, 0x01) >= 0;
    };
    auto colourAt = [&rgb](size_t i) {
        return (uint32_t{rgb[i * 3]} << 16) | (uint32_t{rgb[i * 3 + 1]} << 8) | rgb[i * 3 + 2];
    };
    uint32_t colour[256] = {};
    enum : uint8_t { kUnused, kOne, kMixed };
    uint8_t state[256] = {};
    for (int top = 0; top < plane.height; top += rows) {
        const int count = std::min(rows, plane.height - top);
        if (!readBand(top, count))
            return;
        for (size_t i = 0; i < static_cast<size_t>(count) * width; ++i) {
            const uint8_t k = indexes[i];
            const uint32_t c = colourAt(i);
            if (state[k] == kUnused) {
                state[k] = kOne;
                colour[k] = c;
            } else if (state[k] == kOne && colour[k] != c) {
                state[k] = kMixed;
            }
        }
    }
    auto setEntry = [image](int k, uint32_t c) {
        image->palette.entries[k][0] = static_cast<uint8_t>(c >> 16);
        image->palette.entries[k][1] = static_cast<uint8_t>(c >> 8);
        image->palette.entries[k][2] = static_cast<uint8_t>(c);
    };
    bool mixed = false;
    for (int k = 0; k < 256; ++k) {
        if (state[k] == kOne && k < image->palette.count)
            setEntry(k, colour[k]);
        mixed = mixed || (state[k] == kMixed && k < image->palette.count);
    }
    if (!mixed)
        return;

    // The entries that stand for one colour keep it; a shared entry and an
    // unused one take the first colour that needs an entry, the shared
    // entry its own pixels' colour when that is still free.
    std::vector<std::pair<uint32_t, uint8_t>> taken; // colour, entry; sorted by colour
    for (int k = 0; k < 256 && k < image->palette.count; ++k)
        if (state[k] == kOne)
            taken.emplace_back(colour[k], static_cast<uint8_t>(k));
    std::sort(taken.begin(), taken.end());
    auto find = [&taken](uint32_t c) {
        auto at = std::lower_bound(taken.begin(), taken.end(), std::make_pair(c, uint8_t{0}));
        return at != taken.end() && at->first == c ? at->second : -1;
    };
    bool free[256];
    for (int k = 0; k < 256; ++k)
        free[k] = state[k] != kOne || k >= image->palette.count;
    int nextFree = 0;
    auto take = [&](int preferred, uint32_t c) {
        int k = preferred >= 0 && free[preferred] ? preferred : -1;
        while (k < 0 && nextFree < 256)
            if (free[nextFree])
                k = nextFree;
            else
                ++nextFree;
        if (k < 0)
            return -1;
        free[k] = false;
        setEntry(k, c);
        image->palette.count = std::max<uint16_t>(image->palette.count, static_cast<uint16_t>(k + 1));
        taken.insert(std::upper_bound(taken.begin(), taken.end(), std::make_pair(c, uint8_t{255})),
                     std::make_pair(c, static_cast<uint8_t>(k)));
        return k;
    };
    for (int top = 0; top < plane.height; top += rows) {
        const int count = std::min(rows, plane.height - top);
        if (!readBand(top, count))
            return;
        bool changed = false;
        for (size_t i = 0; i < static_cast<size_t>(count) * width; ++i) {
            const uint8_t k = indexes[i];
            if (state[k] != kMixed)
                continue;
            const uint32_t c = colourAt(i);
            int entry = find(c);
            if (entry < 0)
                entry = take(k, c);
            if (entry >= 0 && entry != k) {
                indexes[i] = static_cast<uint8_t>(entry);
                changed = true;
            }
        }
        if (changed && TmmPutPixelRect(indexes.data(), top, 0, count, width, 0x01) < 0)
            return;
    }
}

// Whether the file at `path` is a BMP of 4 bits per pixel. Such a file is
// read as 8 bits; its picture keeps 4 bits when saved again.
bool IsFourBitBmpFile(const char* path)
{
    if (path == nullptr || *path == '\0')
        return false;
    const HFILE file = _lopen(path, OF_READ);
    if (file == HFILE_ERROR)
        return false;
    uint8_t header[30] = {};
    const bool read = _lread(file, header, sizeof header) == sizeof header;
    _lclose(file);
    return read && header[0] == 'B' && header[1] == 'M' && header[28] == 4 && header[29] == 0;
}

// A picture of fewer than 16 colours written to a BMP that had 4 bits per
// pixel gets a palette of 16 entries (the rest black), which the BMP
// writer stores with 4 bits again.
void KeepFourBitPalette(ImageDescriptorRecord* image)
{
    if (image->type != kImageTypeIndexed || image->planes[0].depth != 8 || image->palette.count == 0 ||
        image->palette.count >= 16)
        return;
    for (int k = image->palette.count; k < 16; ++k)
        image->palette.entries[k][0] = image->palette.entries[k][1] = image->palette.entries[k][2] = 0;
    image->palette.count = 16;
}

// The image converted for the chosen mode; answers whether the save may go
// on and, in `undoable`, whether undo brings the image back. `kept` says
// that the picture stays converted after the write.
int16_t ConvertForSave(ImageDescriptorRecord* image, uint16_t mode, bool* undoable, bool kept = false)
{
    *undoable = false;
    if (IsInSaveColorMode(image, mode))
        return 0;
    mode = ExactPaletteMode(image, mode);
    const int16_t before = image->planes[0].tmmImage;
    // The conversion is undone after the save, so it needs its undo version
    // even when no window shows the image: a record that shows nothing
    // asks for the version without changing any window. A conversion for
    // the file alone goes that way too: told of it, the window and the
    // colour palettes would follow a picture the user never sees (the
    // current colours snapping to the file's palette).
    ImageWindowRecord beside;
    ImageWindowRecord* window = GetCommandWindow();
    if (!kept || window == nullptr || window->image != image)
        window = &beside;
    const int16_t status = ConvertToSaveColorMode(window, image, mode);
    *undoable = status >= 0 && image->planes[0].tmmImage != before && TmmGetCloneSource(image->planes[0].tmmImage) == before;
    if (*undoable && mode == kColorModeIndexedSecond)
        RestoreExactColours(image, before);
    return status;
}

void UndoConversion(ImageDescriptorRecord* image, bool undoable)
{
    if (!undoable)
        return;
    ShortRect area;
    SwitchUndoVersion(image, &area, kUndoToOlder);
    DiscardNewerVersions(&image->planes[0]);
}

// After a write the picture goes back to what it was before its conversion
// for the file; the record the undo brings back still names the old file,
// so the written file's name, type, options and state are kept.
void UndoConversionAfterWrite(ImageDescriptorRecord* image, bool undoable)
{
    if (!undoable)
        return;
    char path[sizeof image->path];
    std::memcpy(path, image->path, sizeof path);
    const int16_t fileType = image->fileType;
    const int32_t options = image->formatOptions;
    const int16_t untitled = image->untitledNumber;
    const int32_t changed = image->changed;
    UndoConversion(image, true);
    std::memcpy(image->path, path, sizeof path);
    image->fileType = fileType;
    image->formatOptions = options;
    image->untitledNumber = untitled;
    image->changed = changed;
}

bool JournalRecords(const ImageDescriptorRecord* image)
{
    const auto* list = static_cast<const JournalOperationRecord*>(image->journal);
    return list != nullptr && list->IsRecording();
}

// Hands the written file to the image's document.
void AdoptWrittenFile(ImageDescriptorRecord* image, const char* path)
{
    if (!ImageHasDocument(image))
        return;
    std::unique_ptr<ImageEntry> entry(new (std::nothrow) ImageEntry(path));
    if (!entry)
        return;
    entry->SetKind(kEntryKindImage);
    entry->SetFileType(image->fileType);
    entry->SetFileOptions(image->formatOptions);
    entry->SetBitsPerPixel(SaveDepthOf(image));
    entry->SetColorType(image->type);
    entry->SetWidth(image->width);
    entry->SetHeight(image->height);
    entry->SetHorizontalResolution(static_cast<int16_t>(image->xResolution));
    entry->SetVerticalResolution(static_cast<int16_t>(image->yResolution));
    GetImageDocumentCalls().adoptSavedFile(image, entry.get(), image->fileType, image->formatOptions);
}

// The planes of an image of the depth, with the selection mask.
int16_t PlaneMaskOfDepth(int16_t saveDepth)
{
    return saveDepth == 32 ? 143 : (saveDepth == 24 ? 135 : 129);
}

} // namespace

std::vector<SaveTypeRow> BuildSaveTypeList(int mode)
{
    static constexpr struct {
        int16_t type;
        unsigned description;
    } kListed[] = {{kFileTypeBmp, 1583}, {kFileTypeEps, 1605}, {kFileTypeGif, 1587},  {kFileTypeJpeg, 1591},
                   {kFileTypePict, 1585}, {kFileTypePcx, 1582}, {kFileTypePsd, 1600}, {kFileTypeFlashPix, 1621},
                   {kFileTypeTiff, 1580}};
    std::vector<SaveTypeRow> rows;
    if (mode == kSaveModePhotoPage)
        rows.push_back({kFileTypePhotoPage, 1598, std::string("*.") + GetTypeExtension(kFileTypePhotoPage)});
    for (const auto& listed : kListed)
        rows.push_back({listed.type, listed.description, std::string("*.") + GetTypeExtension(listed.type)});
    return rows;
}

int RunSaveDialog(char* name, ImageDescriptorRecord* /*image*/)
{
    if (g_run.type == kFileTypePhotoCd) {
        g_run.type = kFileTypeTiff;
        ApplyTypeExtension(name, kFileTypeTiff);
    }
    g_run.rows = BuildSaveTypeList(g_run.mode);
    if (g_run.mode == kSaveModePhotoPage) {
        ApplyTypeExtension(name, kFileTypePhotoPage);
        g_run.type = kFileTypePhotoPage;
    }
    const std::string filter = BuildFilter(g_run.rows);
    DWORD filterIndex = 0;
    for (size_t i = 0; i < g_run.rows.size(); ++i)
        if (g_run.rows[i].type == g_run.type)
            filterIndex = static_cast<DWORD>(i + 1);

    const std::string title = LoadResourceText(g_run.batch ? kSaveBatchTitleString : kSaveTitleString, kTitleLimit);
    const std::string working = WorkingFolder();
    char file[kSaveNameBufferSize] = "";
    if (strcasecmp(WithoutTrailingSlash(FolderOf(name)).c_str(), WithoutTrailingSlash(working).c_str()) == 0)
        std::snprintf(file, sizeof file, "%s", FindFileNamePart(name));
    else
        std::snprintf(file, sizeof file, "%s", name);

    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetEngineOwnerWindow();
    ofn.hInstance = GetEngineResourceInstance();
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = filterIndex;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = working.empty() ? nullptr : working.c_str();
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_ENABLEHOOK | OFN_HIDEREADONLY;
    // The question before replacing a file is the hook's, about the name
    // with its type's extension (MayWriteChosenFile).
    const LPCSTR templateName = MAKEINTRESOURCE(g_run.batch ? kSaveBatchTemplate : kSaveDialogTemplate);
    if (FindResource(GetEngineResourceInstance(), templateName, RT_DIALOG) != nullptr) {
        ofn.Flags |= OFN_ENABLETEMPLATE;
        ofn.lpTemplateName = templateName;
    }
    ofn.lpfnHook = SaveDialogHookProc;
    g_run.screenBits = ReadScreenBits();
    RegisterWindowMessage(FILEOKSTRING);

    const EngineWindowsHold hold = HoldEngineWindows();
    const BOOL chosen = GetSaveFileName(&ofn);
    if (ofn.hwndOwner != nullptr)
        UpdateWindow(ofn.hwndOwner);
    ReleaseEngineWindows(hold);
    if (!chosen) {
        // A name longer than a path may be is refused with a message, not
        // taken for a cancel.
        if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL)
            ReportErrorCode(kStatusNameTooLong, 0);
        return 0;
    }
    const FolderChooserHost& host = GetFolderChooserHost();
    if (host.setWorkingFolder != nullptr)
        host.setWorkingFolder(FolderOf(file).c_str());
    g_run.type = RowType(ofn.nFilterIndex);
    if (!g_run.keepExtension && !ApplyTypeExtension(file, g_run.type)) {
        ReportErrorCode(kStatusNameTooLong, 0);
        return 0;
    }
    std::snprintf(name, kSaveNameBufferSize, "%s", file);
    return 1;
}

int ShowSaveImageAs(ImageDescriptorRecord* image, int16_t command, int mode, MediaFile* entry)
{
    if (image == nullptr)
        return 0;
    g_run = SaveRun{};
    g_run.mode = mode;
    const int16_t saveDepth = mode == kSaveModePhotoPage ? 24 : SaveDepthOf(image);
    g_run.imageMode = mode == kSaveModePhotoPage ? ColorModeForDepth(saveDepth, image->type, image->palette.tag)
                                                 : PictureColorMode(image, entry, saveDepth);

    char name[kSaveNameBufferSize] = "";
    bool journalEntry = false;
    if (image->untitledNumber != 0) {
        const int n = image->untitledNumber;
        if (mode == kSaveModePhotoPage) {
            g_run.type = kFileTypePhotoPage;
            std::snprintf(name, sizeof name, "photo%d", n);
        } else if (JournalRecords(image)) {
            g_run.type = kFileTypeJournal;
            std::snprintf(name, sizeof name, "journl%d", n);
        } else {
            g_run.type = kFileTypeTiff;
            const std::string format = LoadResourceText(kStringUntitledImage, 64);
            std::snprintf(name, sizeof name, format.empty() ? "Image %d" : format.c_str(), n);
        }
        ApplyTypeExtension(name, g_run.type);
        std::snprintf(image->path, sizeof image->path, "%s", name);
    } else {
        const char* path = entry != nullptr ? entry->GetPathText() : image->path;
        std::snprintf(name, sizeof name, "%s", path != nullptr ? path : "");
        if (entry != nullptr && entry->GetKind() == kEntryKindJournal) {
            g_run.type = kFileTypeJournal;
            journalEntry = true;
        } else if (image->fileType == kFileTypePlugin) {
            // A plug-in's format is saved as TIFF; the image keeps its own
            // image type for the colour mode.
            image->fileType = kFileTypeTiff;
            g_run.type = kFileTypeTiff;
            char base[kSaveNameBufferSize] = "";
            std::snprintf(base, sizeof base, "%s", FindFileNamePart(name));
            ApplyTypeExtension(base, kFileTypeTiff);
            std::snprintf(name, sizeof name, "%s", base);
            std::snprintf(image->path, sizeof image->path, "%s", base);
        } else {
            g_run.type = image->fileType;
        }
    }
    if (!journalEntry)
        g_run.chosenMode = ChooseSaveColorMode(g_run.type, g_run.imageMode, ReadScreenBits(), nullptr);
    g_run.screenBits = ReadScreenBits();

    if (command == kSaveWithNewName || image->untitledNumber != 0) {
        g_run.ownFiles = {image->untitledNumber == 0 ? image->path : "", entry != nullptr && entry->GetPathText() != nullptr ? entry->GetPathText() : ""};
        if (!RunSaveDialog(name, image))
            return 0;
    }
    SetSaveFolder(std::string(name, static_cast<size_t>(FindFileNamePart(name) - name)).c_str());

    // A floating selection is put down where it is before the pixels are written.
    if (HasFloatImage(image)) {
        ImageWindowRecord* window = GetCommandWindow();
        if (window != nullptr && window->image == image)
            ExecuteImageCommand(window, kCommandSettleFloatingPlane);
    }

    const int16_t type = g_run.type;
    if (type == kFileTypeJournal) {
        std::unique_ptr<MediaFile> journal(NewImageEntry(name));
        if (!ImageHasDocument(image) || !journal)
            return 0;
        journal->SetKind(kEntryKindJournal);
        return GetImageDocumentCalls().saveAsJournal(image, journal.get()) > 0 ? 1 : 0;
    }
    if (type == kFileTypeTemplate || type == kFileTypePhotoPage) {
        // Photo pages and templates write themselves: the content owning
        // the image is the page.
        const int16_t status = SaveTemplateDocument(image->documentData, name, type == kFileTypeTemplate ? 1 : 0);
        return status == 0 && mode != kSaveModePhotoPage ? 1 : 0;
    }

    ImageDescriptorRecord* written = image;
    const bool fourBitFile = type == kFileTypeBmp && image->untitledNumber == 0 &&
                             IsFourBitBmpFile(entry != nullptr ? entry->GetPathText() : image->path);
    if (mode == kSaveModePhotoPage) {
        written = CloneImageRecord(image);
        if (written == nullptr)
            return 0;
    }
    const SaveColorModeInfo* target = GetSaveColorModeInfo(g_run.chosenMode);
    ImageDescriptorRecord header;
    header.Assign(*written);
    if (target != nullptr) {
        header.type = target->imageType;
        header.depth = target->depth;
        header.planes[0].depth = target->depth;
    }
    int result = 0;
    bool undoableWrite = false;
    if (ShowSaveOptions(&header, type, command)) {
        written->formatOptions = header.formatOptions;
        bool undoable = false;
        int16_t status = RenderTextObjectsIntoImage(written, static_cast<uint8_t>(PlaneMaskOfDepth(saveDepth)), 1);
        if (status >= 0 && ImageHasDocument(written))
            DeleteAllTextObjects(written);
        if (status >= 0)
            status = ConvertForSave(written, g_run.chosenMode, &undoable,
                                    mode == kSaveModeImage && type == kFileTypeNoCodec27);
        // A failed conversion stops the save: the writer would get pixels
        // its format cannot hold.
        if (status >= 0 && fourBitFile)
            KeepFourBitPalette(written);
        if (status >= 0) {
            result = SaveImageAs(written, type, name, command);
            if (result == 0)
                UndoConversion(written, undoable);
            else
                undoableWrite = undoable;
        }
    }

    if (mode == kSaveModePhotoPage) {
        FreeImagePixels(&written->planes[0], 0, written->serial);
        FreeImageDescriptor(written);
        return 0;
    }
    if (result == 1 && mode == kSaveModeImage && type != kFileTypeNoCodec27) {
        // The window keeps the picture as it was; only the file holds the
        // converted pixels.
        UndoConversionAfterWrite(image, undoableWrite);
        AdoptWrittenFile(image, image->path);
    }
    return result;
}

int ConvertImageForFileType(ImageDescriptorRecord* image)
{
    if (image == nullptr)
        return 0;
    const uint16_t imageMode = GetImageColorMode(image);
    const uint16_t mode = ChooseSaveColorMode(image->fileType, imageMode, ReadScreenBits(), nullptr);
    if (IsInSaveColorMode(image, mode))
        return 1;
    return ConvertToSaveColorMode(GetCommandWindow(), image, mode) == 0 ? 1 : 0;
}

int SaveEntriesAs(MediaFile** entries, int count)
{
    if (entries == nullptr || count <= 0)
        return 0;
    g_run = SaveRun{};
    g_run.batch = count > 1;
    g_run.type = kFileTypeTiff;
    g_run.imageMode = kColorModeRgb;
    char name[kSaveNameBufferSize] = "";
    std::snprintf(name, sizeof name, "%s", g_run.batch ? kBatchSaveName : entries[0]->GetPathText());
    g_run.screenBits = ReadScreenBits();
    g_run.chosenMode = ChooseSaveColorMode(g_run.type, g_run.imageMode, g_run.screenBits, nullptr);
    if (!RunSaveDialog(name, nullptr))
        return 0;
    std::string folder;
    if (g_run.batch)
        folder = std::string(name, static_cast<size_t>(FindFileNamePart(name) - name));

    const SaveColorModeInfo* target = GetSaveColorModeInfo(g_run.chosenMode);
    ImageDescriptorRecord header;
    header.type = target != nullptr ? target->imageType : static_cast<int16_t>(kImageTypeRgb);
    header.depth = target != nullptr ? target->depth : 24;
    header.planes[0].depth = header.depth;
    header.fileType = g_run.type;
    ShowSaveOptions(&header, g_run.type, kSaveUnderCurrentName);
    // No dialog asks for a JPEG quality here: the files get the one the
    // JPEG dialog would start at, not the library's lowest.
    if (g_run.type == kFileTypeJpeg && (header.formatOptions & kJpegQualityMask) == 0)
        header.formatOptions = static_cast<int32_t>(static_cast<uint32_t>(header.formatOptions) |
                                                    JpegQualityBits(GetRememberedJpegQuality()));

    UpdateProgress(kProgressBegin, 0);
    for (int i = 0; i < count; ++i) {
        MediaFile* entry = entries[i];
        if (entry == nullptr)
            continue;
        const int32_t kind = entry->GetKind();
        const bool photoPage = kind == kEntryKindPhotoPage && g_photoPageRenderer != nullptr;
        if (kind != kEntryKindImage && kind != kEntryKindJournal && !photoPage)
            continue;
        SetProgressSuppressed(1);
        // Fitted by the longer side to 768 pixels at 128 dots per inch.
        ImageSizeRequest request;
        request.mode = 2;
        request.resolution = 128;
        request.width = 768;
        const ImageDocumentCalls& documents = GetImageDocumentCalls();
        ImageDescriptorRecord* image = nullptr;
        JournalDocument* loaded = nullptr;
        if (photoPage)
            image = g_photoPageRenderer(entry, &request);
        else if (documents.loadEntry != nullptr)
            loaded = documents.loadEntry(entry, &request, &image);
        if (loaded == nullptr && image == nullptr) {
            SetProgressSuppressed(0);
            break;
        }
        // A rendered page is this loop's own; a loaded entry its document's.
        const auto release = [&] {
            if (loaded != nullptr)
                documents.releaseLoaded(loaded);
            else
                FreeImage(image);
        };
        char path[kSaveNameBufferSize] = "";
        const int length = g_run.batch ? std::snprintf(path, sizeof path, "%s%s", folder.c_str(),
                                                       FindFileNamePart(entry->GetPathText()))
                                       : std::snprintf(path, sizeof path, "%s", name);
        if (length < 0 || static_cast<size_t>(length) >= sizeof path || !ApplyTypeExtension(path, g_run.type)) {
            // Never a cut name: the run ends with a message.
            ReportErrorCode(kStatusNameTooLong, 0);
            release();
            SetProgressSuppressed(0);
            break;
        }

        bool undoable = false;
        int16_t status = RenderTextObjectsIntoImage(image, 135, 1);
        if (status >= 0) {
            DeleteAllTextObjects(image);
            status = ConvertForSave(image, g_run.chosenMode, &undoable);
        }
        int written = 0;
        if (status >= 0) {
            image->fileType = header.fileType;
            image->formatOptions = header.formatOptions;
            written = SaveImageAs(image, g_run.type, path, kSaveUnderCurrentName);
        }
        release();
        SetProgressSuppressed(0);
        if (written == 0)
            break;
        if (UpdateProgress(kProgressUpdateCancellable, static_cast<int16_t>((i + 1) * 100 / count)) ==
            kStatusAlreadyReported)
            break;
    }
    UpdateProgress(kProgressEnd, 0);
    return 0;
}

void SetPhotoPageEntryRenderer(PhotoPageEntryRenderer renderer) { g_photoPageRenderer = renderer; }

int16_t GetSaveFileType() { return g_run.type; }
uint16_t GetChosenSaveColorMode() { return g_run.chosenMode; }
int GetSaveScreenBits() { return g_run.screenBits; }

namespace {
int16_t SaveAsForDocuments(ImageDescriptorRecord* image, int16_t code, int mode, MediaFile* entry)
{
    return static_cast<int16_t>(ShowSaveImageAs(image, code, mode, entry));
}
} // namespace

void InstallSaveAs()
{
    FileFormatCalls calls = GetFileFormatCalls();
    calls.saveImageAsDialog = SaveAsForDocuments;
    SetFileFormatCalls(&calls);
}
