#include "formats/save/SaveTargets.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "formats/OpenImageDialog.h"
#include "formats/codec/CodecFrame.h"
#include "formats/codec/FormatOptionBits.h"
#include "formats/save/SaveNaming.h"
#include "imaging/image/ImageDescriptor.h"
#include "model/FileTypeCodes.h"
#include "platform/win/Files.h"
#include "platform/win/Folders.h"
#include "platform/win/ReplacingFile.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

constexpr unsigned kSavingProgressText = 5004;
constexpr uint32_t kPreviewOptions = 0x80000000u;
constexpr size_t kAppendPiece = 16384;

// The files of the running save. Each is written under a temporary name in
// its folder and takes its name only when the whole save succeeded; the
// preview of an EPS file is a scratch file that never takes a name.
struct SaveTargets {
    std::string path; // the main file
    int16_t fileType = 0;
    bool open = false;
    vl::platform::ReplacingFile main;
    vl::platform::ReplacingFile preview;
    vl::platform::ReplacingFile plates[4];
};
std::unique_ptr<SaveTargets> g_targets;

bool IsPostScriptType(int16_t type) { return type == kFileTypeEps || type == kFileTypeDcs; }

bool HasPreview(int16_t type, uint32_t options) { return IsPostScriptType(type) && (options & kEpsOptionPreview) != 0; }

// The path with a fixed extension; empty when it would be too long.
std::string WithExtension(const std::string& path, FixedExtension kind)
{
    char name[kSaveNameBufferSize] = "";
    std::snprintf(name, sizeof name, "%s", path.c_str());
    return SetFixedExtension(name, kind) ? std::string(name) : std::string();
}

HFILE HandleOf(const vl::platform::ReplacingFile& file) { return file.Started() ? file.Descriptor() : HFILE_ERROR; }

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

// A file of the save that cannot be made: its name is too long, or it or
// its folder may not be written.
int16_t CannotOpenTarget(int error)
{
    ReportErrorCode(error == ENAMETOOLONG ? kStatusNameTooLong : kStatusCannotOpenTarget, 0);
    return kStatusAlreadyReported;
}

int16_t CannotOpenTarget(const vl::platform::ReplacingFile& file) { return CannotOpenTarget(file.Error()); }

int16_t NameTooLong()
{
    ReportErrorCode(kStatusNameTooLong, 0);
    return kStatusAlreadyReported;
}

// Starts the preview's scratch file, which never takes a name: it waits
// beside the target (under a temporary name) until it is joined into the
// EPS file. Where the target's folder has no room for it (a folder that
// may not be written, holding a file that may) or something of the user's
// already has the preview's PVW name (a folder, a locked file, any file:
// none is touched for a scratch), it waits in the cache folder instead.
// 0, or the errno of the first place tried.
int BeginPreview(const std::string& target)
{
    vl::platform::ReplacingFile& preview = g_targets->preview;
    const std::string beside = WithExtension(target, FixedExtension::Preview);
    int error = ENAMETOOLONG;
    if (!beside.empty()) {
        struct stat st {};
        if (::lstat(beside.c_str(), &st) == 0)
            error = EEXIST;
        else if (preview.Begin(beside))
            return 0;
        else
            error = preview.Error() != 0 ? preview.Error() : EIO;
    }
    const std::string cache = vl::platform::CacheFolder();
    if (!cache.empty() && preview.Begin(cache + "eps-preview.pvw") && !preview.InPlace())
        return 0;
    preview.Abandon();
    return error;
}

// 0 when the targets are open; -12345 after a message.
int16_t OpenSaveTargets(ImageDescriptorRecord* image, int16_t type)
{
    SaveTargets& t = *g_targets;
    std::string& target = t.path;
    if (type == kFileTypeEps)
        target = WithExtension(target, FixedExtension::Eps);
    else if (type == kFileTypeDcs)
        target = WithExtension(target, FixedExtension::Dcs);
    if (target.empty())
        return NameTooLong();

    if (!t.main.Begin(target))
        return CannotOpenTarget(t.main);
    image->codecHandle = t.main.Descriptor();
    t.open = true;

    const uint32_t options = static_cast<uint32_t>(image->formatOptions);
    if (HasPreview(type, options)) {
        if (const int error = BeginPreview(target); error != 0)
            return CannotOpenTarget(error);
        // The header's place, filled in once the preview is joined.
        if (!WriteEpsHeader(t.main.Descriptor(), 0, 0, 0)) {
            ReportErrorCode(kStatusWriteFailed, 0);
            return kStatusAlreadyReported;
        }
    }
    if (type == kFileTypeDcs) {
        static constexpr FixedExtension kPlates[] = {FixedExtension::Cyan, FixedExtension::Magenta,
                                                     FixedExtension::Yellow, FixedExtension::Black};
        for (int i = 0; i < 4; ++i) {
            const std::string plate = WithExtension(target, kPlates[i]);
            if (plate.empty())
                return NameTooLong();
            if (!t.plates[i].Begin(plate))
                return CannotOpenTarget(t.plates[i]);
        }
    }
    return 0;
}

// Joins the preview behind the PostScript part and fills in the header.
int16_t JoinPreview()
{
    const HFILE main = g_targets->main.Descriptor();
    const HFILE preview = g_targets->preview.Descriptor();
    const LONG mainLength = _llseek(main, 0, FILE_END);
    const LONG previewLength = _llseek(preview, 0, FILE_END);
    if (mainLength < static_cast<LONG>(kDosEpsHeaderSize) || previewLength < 0 || _llseek(preview, 0, FILE_BEGIN) != 0)
        return kStatusWriteFailed;
    std::vector<char> piece(kAppendPiece);
    for (LONG left = previewLength; left > 0;) {
        const UINT want = static_cast<UINT>(std::min<LONG>(left, static_cast<LONG>(kAppendPiece)));
        if (_lread(preview, piece.data(), want) != want || _lwrite(main, piece.data(), want) != want)
            return kStatusWriteFailed;
        left -= static_cast<LONG>(want);
    }
    if (!WriteEpsHeader(main, static_cast<uint32_t>(mainLength) - kDosEpsHeaderSize, static_cast<uint32_t>(mainLength),
                        static_cast<uint32_t>(previewLength)))
        return kStatusWriteFailed;
    return 0;
}

void AbandonAll()
{
    SaveTargets& t = *g_targets;
    t.preview.Abandon();
    for (vl::platform::ReplacingFile& plate : t.plates)
        plate.Abandon();
    t.main.Abandon();
}

// Completes the targets after a write that answered `status`, or drops
// them; answers the status, made a failure when completing fails.
int16_t FinishSaveTargets(ImageDescriptorRecord* image, int16_t status, int16_t type, uint32_t options)
{
    SaveTargets& t = *g_targets;
    image->codecHandle = 0;
    if (!t.open) {
        AbandonAll();
        return status;
    }
    if (status >= 0 && HasPreview(type, options) && t.preview.Started() && JoinPreview() < 0) {
        ReportErrorCode(kStatusWriteFailed, 0);
        status = kStatusAlreadyReported;
    }
    // The preview was scratch only.
    t.preview.Abandon();
    if (status < 0) {
        AbandonAll();
        t.open = false;
        return status;
    }
    // The plates first, the main file last: a save that fails on the way
    // leaves the main file as it was.
    int error = 0;
    for (vl::platform::ReplacingFile& plate : t.plates)
        if (error == 0 && plate.Started() && !plate.Commit())
            error = plate.Error();
    if (error == 0 && !t.main.Commit())
        error = t.main.Error() != 0 ? t.main.Error() : EIO;
    if (error != 0) {
        // Flushing or renaming failed: on a full disk the flush is where
        // the written data fails to find room, and the box says so.
        errno = error;
        ReportErrorCode(kStatusWriteFailed, 0);
        AbandonAll();
        status = kStatusAlreadyReported;
    }
    t.open = false;
    return status;
}

// Runs the writer; a failure other than a cancel is reported as -7003, as
// a full disk when the file layer's last failure was one (a size limit or a
// quota counts as a full disk).
int16_t WriteWithReport(ImageDescriptorRecord* image)
{
    const int16_t status = SaveImageByType(image, nullptr, kSaveImageAsIs);
    if (status < 0 && status != kStatusAlreadyReported) {
        if (LastRuntimeError() == 28)
            errno = ENOSPC;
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

    // A name the image's path cannot hold is refused, never cut.
    if (std::strlen(path) >= sizeof image->path) {
        ReportErrorCode(kStatusNameTooLong, 0);
        return 0;
    }
    SetLastRuntimeError(0); // what the writer meets is the save's own
    g_targets = std::make_unique<SaveTargets>();
    g_targets->path = path;
    g_targets->fileType = fileType;
    std::snprintf(image->path, sizeof image->path, "%s", path);
    image->fileType = fileType;

    int16_t status = OpenSaveTargets(image, fileType);
    SetProgressTextById(kSavingProgressText);
    if (status == 0) {
        if (HasPreview(fileType, options)) {
            image->formatOptions = static_cast<int32_t>(kPreviewOptions);
            image->fileType = kFileTypeTiff;
            image->codecHandle = HandleOf(g_targets->preview);
            const int16_t previewStatus = SaveImageByType(image, nullptr, kSaveImageAsIs);
            if (previewStatus < -1)
                ReportErrorCode(previewStatus, 0);
            image->fileType = fileType;
            image->formatOptions = oldOptions;
            image->codecHandle = HandleOf(g_targets->main);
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
        std::snprintf(image->path, sizeof image->path, "%s", g_targets->path.c_str());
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

HFILE GetSavePreviewFile() { return g_targets != nullptr ? HandleOf(g_targets->preview) : HFILE_ERROR; }

HFILE GetSavePlateFile(int plate)
{
    return g_targets != nullptr && plate >= 0 && plate < 4 ? HandleOf(g_targets->plates[plate]) : HFILE_ERROR;
}
