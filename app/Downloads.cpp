/*
 * Builds names and folders for downloaded pictures and collections, asks the user where a download
 * should go, and keeps a replaceable table of file-layer calls. Code that fetches the table
 * through GetDownloadFileCalls gets the real functions unless a test has put others in.
 */
#include "app/Downloads.h"

#include <cstdio>

#include "formats/MediaEntryFactory.h"
#include "formats/save/SaveAsDialog.h"
#include "formats/save/SaveNaming.h"
#include "formats/save/SaveTargets.h"
#include "model/FileTypeCodes.h"
#include "platform/framework/Dialog.h"
#include "platform/win/Folders.h"

namespace {

MediaFile* MakeDownloadEntry(const char* path) { return CreateMediaEntryForPath(path); }

// The constant table is kept apart from the working copy so that the real functions can be
// restored.
const DownloadFileCalls kFileLayerCalls = {ConvertImageForFileType, SaveImageAs, MakeDownloadEntry};
DownloadFileCalls g_downloadCalls = kFileLayerCalls;

constexpr const char* kDownloadsSubfolder = "downloads/";

// Dialog 646: each of its three buttons ends it with its choice.
class DownloadChoiceDialog : public CDialog {
public:
    explicit DownloadChoiceDialog(CWnd* parent) : CDialog(kDownloadChoiceDialog, parent) {}

    BOOL OnInitDialog() override
    {
        // The base class's answer about keyboard focus is passed on unchanged after centring.
        const BOOL focus = CDialog::OnInitDialog();
        CenterWindow(m_pParentWnd);
        return focus;
    }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // The low word is the control id; other commands, Cancel among them, go to the base class.
        switch (LOWORD(wParam)) {
        case kDownloadChoiceOpenButton: EndDialog(kDownloadOpen); return TRUE;
        case kDownloadChoiceCurrentButton: EndDialog(kDownloadIntoCurrent); return TRUE;
        case kDownloadChoiceOpenedButton: EndDialog(kDownloadIntoOpened); return TRUE;
        default: return CDialog::OnCommand(wParam, lParam);
        }
    }
};

} // namespace

std::string WithFolderSeparator(std::string folder)
{
    // An empty folder stays empty, so a name joined to it remains relative instead of starting at
    // the root.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder;
}

std::string DownloadFileName(const std::string& folder, const SYSTEMTIME& now, uint16_t counter, int16_t fileType)
{
    char name[kSaveNameBufferSize] = "";
    // Folder "/pics", March 7 and counter 12 give "/pics/03070012" before the extension is
    // applied. Four digits is a minimum width, so counter 12345 is written in full.
    std::snprintf(name, sizeof name, "%s%02u%02u%04u", WithFolderSeparator(folder).c_str(), unsigned{now.wMonth},
                  unsigned{now.wDay}, unsigned{counter});
    ApplyTypeExtension(name, fileType);
    return name;
}

std::string DatedCollectionName(const std::string& folder, const SYSTEMTIME& now, uint16_t counter)
{
    char name[32] = "";
    // March 7, 2024 with counter 5 gives "24030705.COL". A counter above 99 takes more digits and
    // still fits the buffer.
    std::snprintf(name, sizeof name, "%02u%02u%02u%02u.COL", unsigned{now.wYear} % 100u, unsigned{now.wMonth},
                  unsigned{now.wDay}, unsigned{counter});
    return WithFolderSeparator(folder) + name;
}

int32_t NewKindDownloadOptions(int16_t fileType)
{
    if (fileType == kFileTypeTiff)
        return kTiffDownloadOptions;
    if (fileType == kFileTypeJpeg)
        return kJpegDownloadOptions;
    return 0;
}

std::string FallbackDownloadFolder()
{
    // The folder is created before its path is returned; the result of that step is not reported.
    const std::string folder = vl::platform::DataFolder() + kDownloadsSubfolder;
    vl::platform::MakeFolders(folder);
    return folder;
}

int RunDownloadChoiceDialog(CWnd* parent)
{
    DownloadChoiceDialog dialog(parent);
    const INT_PTR answer = dialog.DoModal();
    // Other results, such as -1 from a dialog that could not be made, count as cancelled.
    if (answer == kDownloadOpen || answer == kDownloadIntoCurrent || answer == kDownloadIntoOpened)
        return static_cast<int>(answer);
    return IDCANCEL;
}

void SetDownloadFileCallsForTests(const DownloadFileCalls* calls)
{
    // Starting from the real calls undoes earlier replacements, and a null member keeps the real
    // function. Passing null restores the whole table.
    g_downloadCalls = kFileLayerCalls;
    if (calls == nullptr)
        return;
    if (calls->convertForFileType)
        g_downloadCalls.convertForFileType = calls->convertForFileType;
    if (calls->saveImageAs)
        g_downloadCalls.saveImageAs = calls->saveImageAs;
    if (calls->makeEntry)
        g_downloadCalls.makeEntry = calls->makeEntry;
}

const DownloadFileCalls& GetDownloadFileCalls() { return g_downloadCalls; }
