#include "formats/save/SaveTargets.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/OpenImageDialog.h"
#include "formats/codec/CodecFrame.h"
#include "formats/codec/FormatOptionBits.h"
#include "formats/save/SaveNaming.h"
#include "imaging/image/ImageDescriptor.h"
#include "model/FileTypeCodes.h"
#include "platform/win/Files.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

constexpr unsigned kSavingProgressText = 5004;
constexpr uint32_t kPreviewOptions = 0x80000000u;
constexpr size_t kAppendPiece = 16384;

struct SaveTargets {
    std::string path;          // the main file
    int16_t fileType = 0;
    bool open = false;
    bool backupMade = false;
    std::string backup;
    HFILE main = HFILE_ERROR;
    HFILE preview = HFILE_ERROR;
    HFILE plates[4] = {HFILE_ERROR, HFILE_ERROR, HFILE_ERROR, HFILE_ERROR};
};
SaveTargets g_targets;

bool IsPostScriptType(int16_t type) { return type == kFileTypeEps || type == kFileTypeDcs; }

bool HasPreview(int16_t type, uint32_t options) { return IsPostScriptType(type) && (options & kEpsOptionPreview) != 0; }

std::string WithExtension(const std::string& path, FixedExtension kind)
{
    char name[kSaveNameBufferSize] = "";
    std::snprintf(name, sizeof name, "%s", path.c_str());
    SetFixedExtension(name, kind);
    return name;
}

bool Exists(const std::string& path) { return GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Creates the file empty, then opens it for reading and writing alone.
HFILE CreateTarget(const std::string& path)
{
    const HFILE made = _lcreat(path.c_str(), 0);
    if (made == HFILE_ERROR)
        return HFILE_ERROR;
    _lclose(made);
    return _lopen(path.c_str(), OF_READWRITE | OF_SHARE_EXCLUSIVE);
}

void CloseFile(HFILE& file)
{
    if (file != HFILE_ERROR)
        _lclose(file);
    file = HFILE_ERROR;
}

// Moves the existing target to the first free backup name of its folder.
// The rename never replaces a file, so two saves cannot take one name.
bool MoveTargetAside(const std::string& target)
{
    const std::string folder = target.substr(0, static_cast<size_t>(FindFileNamePart(target.c_str()) - target.c_str()));
    for (int n = 0; n < kSaveBackupNameLimit; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "imgw%04d.tmp", n);
        const std::string backup = folder + name;
        if (backup.size() >= kSaveNameBufferSize)
            return false;
        if (MoveFile(target.c_str(), backup.c_str())) {
            g_targets.backup = backup;
            g_targets.backupMade = true;
            return true;
        }
        // Only a taken name is worth the next number.
        if (Exists(backup))
            continue;
        return false;
    }
    return false;
}

void RestoreBackup()
{
    if (!g_targets.backupMade)
        return;
    DeleteFile(g_targets.path.c_str());
    MoveFile(g_targets.backup.c_str(), g_targets.path.c_str());
    g_targets.backupMade = false;
}

void PutLe(uint8_t* at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool WriteEpsHeader(HFILE file, uint32_t postScriptLength, uint32_t previewStart, uint32_t previewLength)
{
    uint8_t header[kDosEpsHeaderSize] = {};
    PutLe(header, kDosEpsMagic, 4);
    PutLe(header + 4, kDosEpsHeaderSize, 4);
    PutLe(header + 8, postScriptLength, 4);
    PutLe(header + 20, previewStart, 4);
    PutLe(header + 24, previewLength, 4);
    PutLe(header + 28, 0xFFFF, 2);
    if (_llseek(file, 0, FILE_BEGIN) != 0)
        return false;
    return _lwrite(file, reinterpret_cast<const char*>(header), kDosEpsHeaderSize) == kDosEpsHeaderSize;
}

int16_t CannotOpenTarget()
{
    ReportErrorCode(kStatusCannotOpenTarget, 0);
    return kStatusAlreadyReported;
}

// 0 when the targets are open; -12345 after a message; -1 when an extra
// file does not open.
int16_t OpenSaveTargets(ImageDescriptorRecord* image, int16_t type)
{
    std::string& target = g_targets.path;
    if (type == kFileTypeEps)
        target = WithExtension(target, FixedExtension::Eps);
    else if (type == kFileTypeDcs)
        target = WithExtension(target, FixedExtension::Dcs);

    if (Exists(target)) {
        // Judged with the rights the process works with, as the open will be.
        if (::faccessat(AT_FDCWD, target.c_str(), R_OK | W_OK, AT_EACCESS) != 0)
            return CannotOpenTarget();
        // Every file replaced stays until the new one is complete.
        if (!MoveTargetAside(target))
            return CannotOpenTarget();
    }
    g_targets.main = CreateTarget(target);
    if (g_targets.main == HFILE_ERROR) {
        RestoreBackup();
        return CannotOpenTarget();
    }
    image->codecHandle = g_targets.main;
    g_targets.open = true;

    const uint32_t options = static_cast<uint32_t>(image->formatOptions);
    if (HasPreview(type, options)) {
        g_targets.preview = CreateTarget(WithExtension(target, FixedExtension::Preview));
        if (g_targets.preview == HFILE_ERROR || !WriteEpsHeader(g_targets.main, 0, 0, 0))
            return -1;
    }
    if (type == kFileTypeDcs) {
        static constexpr FixedExtension kPlates[] = {FixedExtension::Cyan, FixedExtension::Magenta,
                                                     FixedExtension::Yellow, FixedExtension::Black};
        for (int i = 0; i < 4; ++i) {
            g_targets.plates[i] = CreateTarget(WithExtension(target, kPlates[i]));
            if (g_targets.plates[i] == HFILE_ERROR)
                return -1;
        }
    }
    return 0;
}

// Joins the preview behind the PostScript part and fills in the header.
int16_t JoinPreview()
{
    const LONG mainLength = _llseek(g_targets.main, 0, FILE_END);
    const LONG previewLength = _llseek(g_targets.preview, 0, FILE_END);
    if (mainLength < static_cast<LONG>(kDosEpsHeaderSize) || previewLength < 0 ||
        _llseek(g_targets.preview, 0, FILE_BEGIN) != 0)
        return kStatusWriteFailed;
    std::vector<char> piece(kAppendPiece);
    for (LONG left = previewLength; left > 0;) {
        const UINT want = static_cast<UINT>(std::min<LONG>(left, static_cast<LONG>(kAppendPiece)));
        if (_lread(g_targets.preview, piece.data(), want) != want || _lwrite(g_targets.main, piece.data(), want) != want)
            return kStatusWriteFailed;
        left -= static_cast<LONG>(want);
    }
    if (!WriteEpsHeader(g_targets.main, static_cast<uint32_t>(mainLength) - kDosEpsHeaderSize,
                        static_cast<uint32_t>(mainLength), static_cast<uint32_t>(previewLength)))
        return kStatusWriteFailed;
    return 0;
}

void DeleteExtraFiles(int16_t type, uint32_t options)
{
    if (HasPreview(type, options))
        DeleteFile(WithExtension(g_targets.path, FixedExtension::Preview).c_str());
    if (type == kFileTypeDcs)
        for (FixedExtension kind :
             {FixedExtension::Cyan, FixedExtension::Magenta, FixedExtension::Yellow, FixedExtension::Black})
            DeleteFile(WithExtension(g_targets.path, kind).c_str());
}

// Completes the targets after a write that answered `status`, or removes
// them; answers the status, made a failure when the joining fails.
int16_t FinishSaveTargets(ImageDescriptorRecord* image, int16_t status, int16_t type, uint32_t options)
{
    if (!g_targets.open) {
        CloseFile(g_targets.preview);
        for (HFILE& plate : g_targets.plates)
            CloseFile(plate);
        return status;
    }
    if (status >= 0 && HasPreview(type, options) && g_targets.preview != HFILE_ERROR) {
        const int16_t joined = JoinPreview();
        if (joined < 0) {
            ReportErrorCode(kStatusWriteFailed, 0);
            status = kStatusAlreadyReported;
        }
    }
    CloseFile(g_targets.preview);
    for (HFILE& plate : g_targets.plates)
        CloseFile(plate);
    CloseFile(g_targets.main);
    image->codecHandle = 0;
    if (status < 0) {
        DeleteFile(g_targets.path.c_str());
        DeleteExtraFiles(type, options);
        RestoreBackup();
    } else {
        if (HasPreview(type, options))
            DeleteFile(WithExtension(g_targets.path, FixedExtension::Preview).c_str());
        if (g_targets.backupMade)
            DeleteFile(g_targets.backup.c_str());
        g_targets.backupMade = false;
    }
    g_targets.open = false;
    return status;
}

// Runs the writer; a failure other than a cancel is reported as -7003.
int16_t WriteWithReport(ImageDescriptorRecord* image)
{
    const int16_t status = SaveImageByType(image, nullptr, kSaveImageAsIs);
    if (status < 0 && status != kStatusAlreadyReported) {
        ReportErrorCode(kStatusWriteFailed, 0);
        return kStatusAlreadyReported;
    }
    return status;
}

} // namespace

int SaveImageAs(ImageDescriptorRecord* image, int16_t fileType, const char* path, int16_t /*command*/)
{
    if (image == nullptr || path == nullptr)
        return 0;
    const int16_t oldUntitled = image->untitledNumber;
    const int32_t oldChanged = image->changed;
    const int16_t oldType = image->fileType;
    const int32_t oldOptions = image->formatOptions;
    char oldPath[sizeof image->path];
    std::memcpy(oldPath, image->path, sizeof oldPath);
    const uint32_t options = static_cast<uint32_t>(oldOptions);

    // Colour plates need colour: a DCS file of fewer colours is refused
    // before any file is made.
    const int16_t depth = image->planes[0].depth != 0 ? image->planes[0].depth : image->depth;
    if (fileType == kFileTypeDcs && depth < 24) {
        ReportErrorCode(kStatusNotSupported, 0);
        return 0;
    }

    g_targets = SaveTargets{};
    g_targets.path = path;
    g_targets.fileType = fileType;
    std::snprintf(image->path, sizeof image->path, "%s", path);
    image->fileType = fileType;

    int16_t status = OpenSaveTargets(image, fileType);
    SetProgressTextById(kSavingProgressText);
    if (status == 0) {
        if (HasPreview(fileType, options)) {
            image->formatOptions = static_cast<int32_t>(kPreviewOptions);
            image->fileType = kFileTypeTiff;
            image->codecHandle = g_targets.preview;
            const int16_t previewStatus = SaveImageByType(image, nullptr, kSaveImageAsIs);
            if (previewStatus < -1)
                ReportErrorCode(previewStatus, 0);
            image->fileType = fileType;
            image->formatOptions = oldOptions;
            image->codecHandle = g_targets.main;
            status = previewStatus < 0 ? kStatusAlreadyReported : 0;
        }
        if (status >= 0 && fileType == kFileTypeDcs) {
            image->formatOptions = 0;
            status = WriteWithReport(image);
            image->formatOptions = oldOptions;
            if (status >= 0 && (options & kDcsOptionSecondPass) != 0)
                status = WriteWithReport(image);
        } else if (status >= 0) {
            status = WriteWithReport(image);
        }
    }
    if (IsPostScriptType(fileType))
        std::snprintf(image->path, sizeof image->path, "%s", g_targets.path.c_str());
    status = FinishSaveTargets(image, status, fileType, options);

    if (status < 0) {
        image->untitledNumber = oldUntitled;
        image->changed = oldChanged;
        image->fileType = oldType;
        image->formatOptions = oldOptions;
        std::memcpy(image->path, oldPath, sizeof oldPath);
    } else {
        image->changed = 0;
        image->untitledNumber = 0;
    }
    UpdateProgress(kProgressEnd, 0);
    return status >= 0 ? 1 : 0;
}

HFILE GetSavePreviewFile() { return g_targets.preview; }

HFILE GetSavePlateFile(int plate) { return plate >= 0 && plate < 4 ? g_targets.plates[plate] : HFILE_ERROR; }
