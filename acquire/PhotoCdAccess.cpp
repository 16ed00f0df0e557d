/*
 * Locates Photo CD discs on the mounted CD drives and recognises them by the identity in their
 * info file, either to match a wanted disc or to let the user pick one. It also keeps a record of
 * each disc opened for a contact sheet, keyed by overview handle, from which image entries get
 * thumbnails and the information dialogs get their facts. InstallPhotoCdAccess hands these
 * functions to the contact sheets and the file layer through call tables. Two further dialogs ask
 * for a kind and a picture source, and keep the last confirmed answer in file-level variables for
 * the next run.
 */
#include "acquire/PhotoCdAccess.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "catalog/ContactSheetCalls.h"
#include "formats/FolderChooser.h"
#include "formats/codec/PhotoCdCodec.h"
#include "formats/codec/PhotoCdPack.h"
#include "imagedoc/FileInformation.h"
#include "imaging/image/CurrentFilePath.h"
#include "model/PhotoCdReader.h"
#include "model/PhotoCdRecords.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Drives.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Memory.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "templates/NewPageChoices.h"

namespace {

// ---- Discs at hand ---------------------------------------------------------------

struct DiscAtHand {
    std::string root; // the drive's mount point, ending with '/'
    // Zeroed to the end, since PhotoCdDiscChooser compares identities as raw bytes and not as
    // strings.
    char identity[13] = {};
};

std::vector<std::string> CdDrives()
{
    std::vector<std::string> drives;
    for (const vl::platform::MountPoint& mount : vl::platform::EnumerateMountPoints())
        if (mount.kind == DRIVE_CDROM)
            drives.push_back(mount.path);
    return drives;
}

// Keeps the drives in their order and drops those whose info file cannot be read, such as empty
// drives or other kinds of disc.
std::vector<DiscAtHand> DiscsIn(const std::vector<std::string>& drives)
{
    static const char* const kInfo[] = {"PHOTO_CD", "INFO.PCD"};
    std::vector<DiscAtHand> discs;
    for (const std::string& root : drives) {
        DiscAtHand disc;
        disc.root = root;
        char identity[kPhotoCdDiscIdBytes] = {};
        if (!ReadPhotoCdInfoFile(FindOnPhotoCd(root, kInfo, 2).c_str(), identity, nullptr))
            continue;
        std::memcpy(disc.identity, identity, kPhotoCdDiscIdBytes);
        // A disc without an identity is left out: it could not be told from others in the list,
        // and an empty identity means "let the user pick" to PhotoCdDiscChooser.
        if (disc.identity[0] != '\0')
            discs.push_back(disc);
    }
    return discs;
}

// The picture's place on another drive: what follows its PHOTO_CD folder
// (in any case) goes under the new drive; a path without one keeps only its
// name, in the disc's image folder.
std::string MoveOntoDrive(const std::string& path, const std::string& root)
{
    // Only this copy is folded to capitals and forward slashes. Its length stays the same, so
    // positions found in it are valid in `path`, whose own spelling is kept.
    std::string upper = path;
    for (char& ch : upper) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (ch == '\\')
            ch = '/';
    }
    // The last such folder counts. With root "/cd/", "/mnt/a/photo_cd/images/img0001.pcd" becomes
    // "/cd/photo_cd/images/img0001.pcd".
    const size_t at = upper.rfind("/PHOTO_CD/");
    if (at != std::string::npos)
        return root + path.substr(at + 1);
    const size_t slash = upper.find_last_of('/');
    // "/copies/IMG0001.PCD" has no such folder and becomes "/cd/PHOTO_CD/IMAGES/IMG0001.PCD". The
    // file is not checked for existence.
    return root + "PHOTO_CD/IMAGES/" + path.substr(slash == std::string::npos ? 0 : slash + 1);
}

// Dialog 370: the identities in the list, the first selected; OK or a
// double click takes the selection.
struct DiscChoice {
    const std::vector<DiscAtHand>* discs = nullptr;
    // An index into *discs; -1 while nothing has been confirmed.
    int chosen = -1;
};

void CentreOverMainWindow(HWND dialog)
{
    HWND main = vl::platform::GetMainWindow();
    RECT over{};
    RECT own{};
    // Without a main window or its rectangle, the dialog simply stays where it was created.
    if (main == nullptr || !GetWindowRect(main, &over) || !GetWindowRect(dialog, &own))
        return;
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    SetWindowPos(dialog, nullptr, over.left + (over.right - over.left - width) / 2,
                 over.top + (over.bottom - over.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// The DiscChoice travels in lParam at WM_INITDIALOG and is kept in the window's user data for
// later messages. It belongs to ChooseAmong, whose stack frame outlives the modal dialog.
INT_PTR DiscChoiceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* choice = reinterpret_cast<DiscChoice*>(GetWindowLongPtr(dialog, GWLP_USERDATA));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtr(dialog, GWLP_USERDATA, lParam);
        choice = reinterpret_cast<DiscChoice*>(lParam);
        // Lines are added in the order of the vector and the selected line is later used as an
        // index into it, so the list box must not sort its lines.
        for (const DiscAtHand& disc : *choice->discs)
            SendDlgItemMessage(dialog, kPhotoCdDiscList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(disc.identity));
        SendDlgItemMessage(dialog, kPhotoCdDiscList, LB_SETCURSEL, 0, 0);
        CentreOverMainWindow(dialog);
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        // A double click reported under id 11 is accepted as well, but the selection is still read
        // from kPhotoCdDiscList.
        const bool doubleClick = (id == kPhotoCdDiscList || id == 11) && code == LBN_DBLCLK;
        if (id == IDOK || doubleClick) {
            // LB_GETCURSEL answers -1 when no line is selected; ChooseAmong then treats OK like
            // Cancel.
            choice->chosen = static_cast<int>(SendDlgItemMessage(dialog, kPhotoCdDiscList, LB_GETCURSEL, 0, 0));
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    default:
        break;
    }
    return FALSE;
}

int ChooseAmong(const std::vector<DiscAtHand>& discs)
{
    DiscChoice choice;
    choice.discs = &discs;
    // The engine's windows are disabled for the length of the modal dialog. Any new exit between
    // this call and EnableEngineWindows would leave them disabled.
    DisableEngineWindows();
    const INT_PTR result = DialogBoxParam(GetEngineResourceInstance(), MAKEINTRESOURCE(kPhotoCdDiscChoiceDialog),
                                          GetEngineOwnerWindow(), DiscChoiceProc, reinterpret_cast<LPARAM>(&choice));
    EnableEngineWindows();
    // The comparison with IDOK also covers a dialog that could not be created, and the range test
    // guards callers that index the vector with the answer.
    if (result != IDOK || choice.chosen < 0 || choice.chosen >= static_cast<int>(discs.size()))
        return -1;
    return choice.chosen;
}

// ---- The contact sheet's calls ------------------------------------------------------

std::map<int32_t, PhotoCdDiscRecord>& OpenDiscs()
{
    // Holds the discs between OpenDisc and CloseDisc. Building it inside the function delays
    // construction until first use.
    static std::map<int32_t, PhotoCdDiscRecord> discs;
    return discs;
}

// Opens a disc's overview and files its record under the handle. On 0 the three outputs are
// untouched. The discId buffer needs kPhotoCdDiscIdLength + 1 bytes, because a terminator is
// written after the identity.
int OpenDisc(const char* folder, int32_t* handle, int16_t* imageCount, char* discId)
{
    PhotoCdDiscRecord record;
    if (!OpenPhotoCdOverview(folder, &record))
        return 0;
    OpenDiscs()[record.overview] = record;
    *handle = record.overview;
    *imageCount = record.imageCount;
    std::memcpy(discId, record.identity, kPhotoCdDiscIdLength);
    discId[kPhotoCdDiscIdLength] = '\0';
    return 1;
}

// Forgets the record as well as closing the overview, so a stale handle yields blank information
// from DiscInfoOf. Erasing an unknown handle does nothing.
void CloseDisc(int32_t handle)
{
    OpenDiscs().erase(handle);
    ClosePhotoCdOverview(handle);
}

// Null when memory is out; otherwise the new entry passes to the caller. The number is narrowed to
// 16 bits, and a handle or number of 0 makes the entry use the ordinary thumbnail.
MediaFile* MakeImageEntry(const char* path, int32_t handle, int number)
{
    auto* entry = new (std::nothrow) PhotoCdImageEntry(path);
    if (entry != nullptr)
        entry->SetOverview(handle, static_cast<int16_t>(number));
    return entry;
}

// Turns the reader's convention, 0 for success, into the table's 1 for success.
int ReadDiscId(const char* path, char* discId) { return ReadPhotoCdDiscIdentity(path, discId) == 0 ? 1 : 0; }

void SetOpenImage(const char* path, int code)
{
    // A null path leaves the current file path as it is and changes the resolution alone.
    if (path != nullptr)
        SetCurrentFilePath(path);
    SetPhotoCdResolution(static_cast<int16_t>(code));
}

PhotoCdDiscInfo DiscInfoOf(int32_t handle)
{
    PhotoCdDiscInfo info;
    auto found = OpenDiscs().find(handle);
    // An unknown handle gives the default information, so the dialogs can open even for a disc
    // that is not in the map.
    if (found == OpenDiscs().end())
        return info;
    const PhotoCdDiscRecord& r = found->second;
    info.creationTime = r.values[0];
    info.lastWriteTime = r.values[1];
    std::memcpy(info.text, r.identity, kPhotoCdDiscIdLength);
    info.imageCount = static_cast<uint16_t>(r.imageCount);
    info.version[0] = r.version[0];
    info.version[1] = r.version[1];
    info.sessionCount = r.sessionByte;
    return info;
}

void ShowDiscInfo(int32_t handle, const char* drivePath)
{
    const PhotoCdDiscInfo info = DiscInfoOf(handle);
    ShowPhotoCdDiscInfo(&info, drivePath);
}

// What an image pack tells of itself: its version (the two bytes after the
// pack's mark), whether it stands upright, its largest size and the
// rights file of the disc.
bool ReadPackInfo(const char* path, PhotoCdImageInfo* out)
{
    PhotoCdPack pack;
    // Failure here leaves *out untouched; ShowImageInfo then shows the defaults of its own record.
    if (path == nullptr || pack.Open(path, false) != 0)
        return false;
    const HFILE file = _lopen(path, OF_READ | OF_SHARE_DENY_NONE);
    uint8_t head[9] = {};
    if (file != HFILE_ERROR) {
        // Nine bytes are read at offset 2048: seven of the mark, then two of the version. A short
        // read clears them all, so a partial header gives version 0 rather than half a number.
        if (SeekFile64(file, 2048, FILE_BEGIN) == 2048 && _lread(file, head, sizeof head) != sizeof head)
            std::memset(head, 0, sizeof head);
        _lclose(file);
    }
    // High byte first: bytes 1 and 2 give 0x0102, which is 258.
    out->version = static_cast<uint16_t>((head[7] << 8) | head[8]);
    // Odd stored rotations mean a quarter turn: 1 and 3 count as upright, 0 and 2 do not.
    out->portrait = (pack.StoredRotation() & 1) != 0 ? 1 : 0;
    out->baseResolution = (pack.ResolutionMask() & (1u << kPhotoCdIndexBase)) != 0 ? 128 : 64;
    static const char* const kRights[] = {"PHOTO_CD", "RIGHTS", "RIGHTS.USE"};
    const std::string rights = FindOnPhotoCd(PhotoCdDiscRoot(path), kRights, 3);
    // A path too long for the field is cut. The field's last byte is not written here, so it must
    // already be zero to end the text.
    std::strncpy(out->descriptionFile, rights.c_str(), sizeof out->descriptionFile - 1);
    return true;
}

void ShowImageInfo(int32_t handle, MediaFile* entry)
{
    const PhotoCdDiscInfo disc = DiscInfoOf(handle);
    PhotoCdImageInfo image;
    if (entry != nullptr)
        ReadPackInfo(entry->GetPathText(), &image);
    ShowPhotoCdImageInfo(&disc, &image, entry);
}

int ChooseDiscForJournal(const char identity[13], std::string* path) { return PhotoCdDiscChooser(path, identity); }

// ---- The picture-source dialogs ---------------------------------------------------

int g_photoCdKind = 7;
// Changed on OK alone; it is also the button preselected when the dialog opens again.
int16_t g_sourceChoice = kSourcePhotoCdButton;
WindowRef g_kindRef = kNoWindowRef;
WindowRef g_sourceRef = kNoWindowRef;

// Reads the chosen button of a group through the id of its first button, and gives the fallback
// when the dialog item has no value.
int16_t RadioOf(WindowRef ref, int16_t firstId, int16_t fallback)
{
    const auto* radio = static_cast<const int16_t*>(GetDialogItemValue(ref, firstId));
    return radio != nullptr ? *radio : fallback;
}

void OnKindOk()
{
    // Must be read before CloseDialogRecord, while the dialog's items still exist. The three
    // buttons give the kinds 7, 5 and 1 in turn.
    const int16_t button = RadioOf(g_kindRef, kPhotoCdKindFirstButton, kPhotoCdKindThirdButton);
    g_photoCdKind = button == kPhotoCdKindFirstButton ? 7 : (button == kPhotoCdKindSecondButton ? 5 : 1);
    CloseDialogRecord(g_kindRef);
}

void OnKindCancel() { CloseDialogRecord(g_kindRef); }

void BindKindItems()
{
    BindPushButton(g_kindRef, IDOK, OnKindOk);
    BindPushButton(g_kindRef, IDCANCEL, OnKindCancel);
    // The reverse of the mapping in OnKindOk; the two must change together, or the dialog would
    // open on a different kind from the one stored.
    const int16_t preset = g_photoCdKind == 7   ? kPhotoCdKindFirstButton
                           : g_photoCdKind == 5 ? kPhotoCdKindSecondButton
                                                : kPhotoCdKindThirdButton;
    BindRadioGroup(g_kindRef, 0, kPhotoCdKindFirstButton, kPhotoCdKindThirdButton, preset, nullptr);
}

void OnSourceOk()
{
    // The choice is stored as soon as this dialog is confirmed, so it stays even if the user then
    // cancels the chooser that follows.
    g_sourceChoice = RadioOf(g_sourceRef, kSourcePhotoCdButton, kSourcePhotoCdButton);
    CloseDialogRecord(g_sourceRef);
}

void OnSourceCancel() { CloseDialogRecord(g_sourceRef); }

void BindSourceItems()
{
    BindPushButton(g_sourceRef, IDOK, OnSourceOk);
    BindPushButton(g_sourceRef, IDCANCEL, OnSourceCancel);
    BindRadioGroup(g_sourceRef, 0, kSourcePhotoCdButton, kSourceTemplateButton, g_sourceChoice, nullptr);
}

// Runs a kit dialog; 1 for OK.
int RunKitDialogForOk(int16_t templateId, WindowRef* slot, DialogHook bind)
{
    // The slot is the same variable the button handlers use, which is how they reach the dialog
    // being run. Any result but IDOK counts as a cancel.
    return RunKitDialog(slot, templateId, bind) == IDOK ? 1 : 0;
}

} // namespace

// ---- Entries ------------------------------------------------------------------------

PhotoCdImageEntry::PhotoCdImageEntry(const char* path) : ImageEntry(path)
{
    // Sets the file type from the outset, since the entry is made for a known Photo CD image.
    SetFileType(kFileTypePhotoCd);
    SetFileOptions(0);
}

HGLOBAL PhotoCdImageEntry::GetThumbnailBits(int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth)
{
    // Both the handle and the number are needed to find an image in the overview. If either is 0,
    // the base class makes the thumbnail.
    if (overview_ == 0 || imageNumber_ == 0)
        return ImageEntry::GetThumbnailBits(width, rowBytes, height, depth);
    ImagePlaneDescriptor plane;
    HGLOBAL block = nullptr;
    // On failure null is returned and the four outputs are not written. On success the block
    // passes to the caller with its layout, at 24 bits per pixel.
    if (!MakeOverviewThumbnail(&plane, &block, overview_, imageNumber_))
        return nullptr;
    *width = plane.width;
    *rowBytes = static_cast<int16_t>(plane.rowBytes);
    *height = plane.height;
    *depth = 24;
    return block;
}

// ---- The chooser ----------------------------------------------------------------------

int PhotoCdDiscChooser(std::string* path, const char* identity)
{
    const bool wanted = identity != nullptr && identity[0] != '\0';
    // Each pass lists the drives and reads the discs afresh, so a disc inserted while the Retry
    // box is up is found. Only Retry repeats the loop.
    for (;;) {
        const std::vector<std::string> drives = CdDrives();
        if (drives.empty()) {
            AfxMessageBox(kStringNoCdDrive, MB_OK);
            return 0;
        }
        const std::vector<DiscAtHand> discs = DiscsIn(drives);
        if (wanted) {
            // The comparison covers all kPhotoCdDiscIdBytes, including what follows a terminator,
            // so `identity` must point to at least that many bytes, padded as ReadPhotoCdInfoFile
            // pads them.
            for (const DiscAtHand& disc : discs)
                if (std::memcmp(disc.identity, identity, kPhotoCdDiscIdBytes) == 0) {
                    // A null path turns the call into a plain test of whether the disc is present.
                    if (path != nullptr)
                        *path = MoveOntoDrive(*path, disc.root);
                    return 1;
                }
            // A wanted disc that is absent brings up no box; telling the user is left to the
            // caller.
            return 0;
        }
        if (discs.empty()) {
            if (AfxMessageBox(kStringNoPhotoCdFound, MB_RETRYCANCEL) == IDRETRY)
                continue;
            return 0;
        }
        // A single disc is taken without asking; the list appears from two discs on.
        int chosen = 0;
        if (discs.size() > 1) {
            chosen = ChooseAmong(discs);
            if (chosen < 0)
                return 0;
        }
        if (path != nullptr)
            *path = discs[static_cast<size_t>(chosen)].root + "*.PCD";
        return 1;
    }
}

int RunPhotoCdKindDialog() { return RunKitDialogForOk(kPhotoCdKindDialog, &g_kindRef, BindKindItems); }

int GetPhotoCdKind() { return g_photoCdKind; }

// Runs in two stages: the dialog settles the source, then that source's own chooser supplies the
// path. A cancel at either stage gives 0 and leaves *path alone.
int RunPictureSourceDialog(std::string* path)
{
    if (!RunKitDialogForOk(kPictureSourceDialog, &g_sourceRef, BindSourceItems))
        return 0;
    std::string chosen;
    int result = 0;
    if (g_sourceChoice == kSourcePhotoCdButton) {
        result = PhotoCdDiscChooser(&chosen, nullptr);
    } else if (g_sourceChoice == kSourceFolderButton) {
        char folder[MAX_PATH] = {};
        result = BrowseForFolder(folder, kFolderKindSource) > 0 ? 1 : 0;
        chosen = folder;
    } else {
        // Receives the template chooser's second output, which is not passed on to the caller.
        int32_t blank = 0;
        result = ChooseTemplateForNewPage(&chosen, &blank);
    }
    // `chosen` may have been set even when the chooser was cancelled, as in the folder branch, so
    // the result decides whether it is copied out.
    if (result && path != nullptr)
        *path = chosen;
    return result;
}

int GetPictureSourceChoice() { return g_sourceChoice; }

// The functions with internal linkage above are reached from other modules through these two
// tables, so their signatures must keep matching the tables' pointer types.
void InstallPhotoCdAccess()
{
    ContactSheetPhotoCdCalls calls;
    calls.openDisc = OpenDisc;
    calls.closeDisc = CloseDisc;
    calls.makeImageEntry = MakeImageEntry;
    calls.readDiscId = ReadDiscId;
    calls.setOpenImage = SetOpenImage;
    calls.showDiscInfo = ShowDiscInfo;
    calls.showImageInfo = ShowImageInfo;
    SetContactSheetPhotoCdCalls(&calls);
    PhotoCdAccessCalls access;
    access.chooseDisc = ChooseDiscForJournal;
    SetPhotoCdAccessCalls(&access);
}
