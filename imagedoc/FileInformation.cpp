/*
 * Gathers what is known about a file in one shared block and shows it in a modal dialog. Each Show
 * function resets the block with StartBlock, fills it and then calls RunFileInfoDialog; the bind
 * callback turns the block into texts through BuildFileInfoItems. The callback takes no arguments,
 * so the session is its only source of data, and the block must be complete before the dialog
 * runs. Afterwards the block's pointers are cleared, but its name, times and size can still be
 * read through GetFileInfoBlock.
 */
#include "imagedoc/FileInformation.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "imagedoc/JournalDocument.h"
#include "imagedoc/LoadedImageEntry.h"
#include "imaging/image/ImageDescriptor.h"
#include "model/FileFormatCalls.h"
#include "model/FileTypeCodes.h"
#include "model/JournalOperationRecord.h"
#include "model/MediaFile.h"
#include "model/PhotoCdRecords.h"
#include "platform/framework/File.h"
#include "platform/win/Dialogs.h"
#include "prefs/PreferencesBlock.h"
#include "services/DateTime.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "services/FilePath.h"
#include "services/Units.h"

namespace {

constexpr int kNameLimit = 55;
constexpr UINT kOpenForReading = 0;

// Items of the dialogs.
enum : int16_t {
    kItemFormat = 403,
    kItemName = 404,
    kItemSize = 405,
    kItemFirstDate = 406,
    kItemFirstTime = 407,
    kItemSecondDate = 408,
    kItemSecondTime = 409,
    kItemPixelKind = 410,
    kItemWidthPixels = 411,
    kItemHeightPixels = 412,
    kItemWidthInches = 413,
    kItemHeightInches = 414,
    kItemWidthCentimetres = 415,
    kItemHeightCentimetres = 416,
    kItemHorizontalResolution = 417,
    kItemVerticalResolution = 418,
    kItemResolutionUnit = 419,
    // The four mode items change meaning with the dialog: 420 starts as the unit name and is
    // replaced by the disc's text, the journal's operation count or the plain count.
    kItemModeFirst = 420,
    kItemModeSecond = 421,
    kItemModeThird = 422,
    kItemModeFourth = 423,
    kItemOrientation = 424,
    kItemDescription = 425,
    kItemImageVersion = 426,
};

// Names of the kinds of pixels.
constexpr UINT kStringTrueColour = 8701;
constexpr UINT kStringIndexedColour = 8703;
constexpr UINT kStringGrey = 8704;
constexpr UINT kStringOtherPixels = 8706;
// The format names by file-type code; any other code, or no entry, 8613.
constexpr UINT kStringOtherFormat = 8613;
constexpr UINT kStringJpegWithExtraData = 8621;
struct FormatName {
    int16_t fileType;
    UINT string;
};
// Searched from the start by FormatNameFor. The codes are unique, so their order does not matter;
// two codes may share a string, as 4 and 14 do.
constexpr FormatName kFormatNames[] = {
    {0, 8600},  {7, 8601},  {2, 8602},  {6, 8603},  {11, 8604}, {10, 8605}, {8, 8606},   {28, 8623},
    {3, 8607},  {4, 8608},  {14, 8608}, {24, 8609}, {25, 8610}, {26, 8611}, {20, 8619}, {203, 8622},
};

constexpr double kCentimetresPerInch = 2.54;
constexpr double kPointsPerInch = 72.0;

// The dialog open now and what it shows; dialogs of this kind do not nest.
struct FileInfoSession {
    FileInfoBlock block;
    // Also the sign that a dialog is open: it is kNoWindowRef at all other times.
    WindowRef dialog = kNoWindowRef;
};
FileInfoSession g_session;

std::string Printed(const char* format, double value)
{
    // Longer results are cut to 63 characters by snprintf.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Number(long long value) { return std::to_string(value); }

std::string DateText(time_t when)
{
    struct tm local {};
    localtime_r(&when, &local);
    char text[64];
    return FormatShortDate(text, sizeof text, &local);
}

std::string TimeText(time_t when)
{
    struct tm local {};
    localtime_r(&when, &local);
    char text[64];
    return FormatTime(text, sizeof text, &local, 0);
}

std::string VersionText(int major, int minor) { return Number(major) + "." + Number(minor); }

UINT FormatNameFor(MediaFile* entry)
{
    ImageEntryFacts facts;
    if (!GetImageEntryFacts(entry, &facts))
        return kStringOtherFormat;
    const int16_t type = facts.fileType;
    // Must come before the table search: the table also holds code 11 and would answer 8604,
    // hiding the extra data.
    if (type == 11 && entry->GetAttachedBlock() != nullptr)
        return kStringJpegWithExtraData;
    for (const FormatName& name : kFormatNames)
        if (name.fileType == type)
            return name.string;
    return kStringOtherFormat;
}

// Depth decides first and the type counts only at 8 bits. A depth of 8 with a type other than
// indexed is grey; a depth of 1, 32 or 0 falls to the last string.
UINT PixelKindFor(int depth, int type)
{
    if (depth == 24)
        return kStringTrueColour;
    if (depth == 8)
        return type == kImageTypeIndexed ? kStringIndexedColour : kStringGrey;
    return kStringOtherPixels;
}

// The pixel description of mode 2: the entry's, or the plane given.
struct PixelDescription {
    int depth = 0;
    int type = 0;
    int width = 0;
    int height = 0;
    int xResolution = 0;
    int yResolution = 0;
};

// A given plane wins over the entry. With neither, all fields stay 0, and AddImageItems reads the
// depth of 0 as unknown.
PixelDescription DescribePixels(const FileInfoBlock& block)
{
    PixelDescription d;
    if (block.planeGiven) {
        const ImagePlaneDescriptor& p = block.plane;
        // The values are assigned by position, so they must follow the field order of
        // PixelDescription; the same holds for the entry's facts below.
        d = {p.depth, p.type, p.width, p.height, p.xResolution, p.yResolution};
    } else if (ImageEntryFacts e; GetImageEntryFacts(block.entry, &e)) {
        d = {e.bitsPerPixel, e.colorType, e.width, e.height, e.xResolution, e.yResolution};
    }
    return d;
}

std::string ResolutionText(int dotsPerInch, int16_t unit)
{
    char text[40] = "";
    // The value is handed over in pixels per inch together with the unit to show it in, the same
    // unit whose name goes into item 419.
    FormatDialogNumber(text, dotsPerInch, 1, 0, kUnitPixelsPerInch, unit, 0);
    return text;
}

// Inches of `pixels` at `resolution` dots per inch; blank without one.
std::string InchesText(int pixels, int resolution)
{
    // The cast keeps the fraction: 1000 pixels at 300 dots per inch give 3.33, where integer
    // division would give 3.
    return resolution > 0 ? Printed("%.2f", static_cast<double>(pixels) / resolution) : std::string();
}

std::string CentimetresText(int pixels, int resolution)
{
    // Works from the unrounded inches: 1000 pixels at 300 dots per inch give 8.47, while starting
    // from the printed 3.33 would give 8.46.
    return resolution > 0 ? Printed("%.2f", static_cast<double>(pixels) / resolution * kCentimetresPerInch)
                          : std::string();
}

void AddImageItems(const FileInfoBlock& block, int16_t resolutionUnit, std::map<int16_t, FileInfoItem>& items)
{
    auto set = [&items](int16_t id, std::string text) { items[id] = FileInfoItem{id, std::move(text), false}; };
    const PixelDescription d = DescribePixels(block);
    set(kItemPixelKind, LoadResourceText(PixelKindFor(d.depth, d.type)));
    set(kItemHorizontalResolution, ResolutionText(d.xResolution, resolutionUnit));
    set(kItemVerticalResolution, ResolutionText(d.yResolution, resolutionUnit));
    set(kItemWidthPixels, Number(d.width));
    set(kItemHeightPixels, Number(d.height));
    // A depth of 0 means there is no pixel description, so the four physical sizes stay blank. The
    // pixel counts are written regardless.
    const bool known = d.depth != 0;
    set(kItemWidthInches, known ? InchesText(d.width, d.xResolution) : std::string());
    set(kItemHeightInches, known ? InchesText(d.height, d.yResolution) : std::string());
    set(kItemWidthCentimetres, known ? CentimetresText(d.width, d.xResolution) : std::string());
    set(kItemHeightCentimetres, known ? CentimetresText(d.height, d.yResolution) : std::string());
    set(kItemFormat, LoadResourceText(FormatNameFor(block.entry)));
}

void BindFileInfoItems()
{
    // RunFileInfoDialog stores the reference in the session before it calls RunModalDialog, so
    // that the binding and the button handlers can find the dialog here.
    const WindowRef ref = g_session.dialog;
    for (const FileInfoItem& item : BuildFileInfoItems(g_session.block)) {
        if (item.edit) {
            // The kit keeps only the start of an edit field's first text:
            // the whole text goes into the control itself.
            BindEditText(ref, item.id, "", nullptr);
            SetDialogItemText(ref, item.id, item.text.c_str());
        } else {
            BindStaticText(ref, item.id, item.text.c_str(), 0, 0);
        }
    }
    BindPushButton(ref, IDOK, [] { CloseDialogRecord(g_session.dialog); });
    // No Cancel button: Escape and the close box send IDCANCEL all the same,
    // and dismiss the dialog as OK does.
    BindPushButton(ref, IDCANCEL, [] { CloseDialogRecord(g_session.dialog); });
}

// Names, dates and size of something that has no file yet.
void DescribeUnsaved(FileInfoBlock* block)
{
    block->name = LoadResourceText(kStringUntitledFile);
    // One reading of the clock serves both times, so they cannot differ by a second.
    block->times[0] = block->times[1] = std::time(nullptr);
    block->size = 0;
}

void RunFileInfoDialog(int16_t templateId)
{
    if (g_session.dialog != kNoWindowRef)
        return;
    const WindowRef ref = OpenDialogRecord(0, templateId, BindFileInfoItems);
    if (ref != kNoWindowRef) {
        g_session.dialog = ref;
        if (RunModalDialog(ref, templateId) == 0)
            CloseDialogRecord(ref); // the dialog could not be made; the box has been shown
        g_session.dialog = kNoWindowRef;
    }
    // Only an entry made for the dialog is deleted; others belong to the caller. This has to wait
    // until the dialog has ended, because its format name is read from the entry.
    if (g_session.block.temporaryEntry)
        delete g_session.block.entry;
    // The block outlives the dialog, so it must not keep pointers to objects that may go once the
    // Show function returns.
    g_session.block.entry = nullptr;
    g_session.block.temporaryEntry = false;
    g_session.block.disc = nullptr;
    g_session.block.photoCdImage = nullptr;
}

FileInfoBlock& StartBlock(int16_t mode)
{
    // A fresh block drops everything left by the previous dialog, such as planeGiven or a count.
    // The reference returned is to the shared block itself, so callers fill it in place.
    g_session.block = FileInfoBlock{};
    g_session.block.mode = mode;
    return g_session.block;
}

} // namespace

std::string FormatFileSize(uint64_t size)
{
    // The limits are exclusive: 1023 is still in bytes and 1024 is the first size in Kbytes. 1536
    // gives "  1.50 Kbytes", padded to six characters. There is no step above Mbytes, so 5 GB
    // shows as "5120.00 Mbytes".
    if (size < 1024)
        return Number(static_cast<long long>(size)) + " bytes";
    if (size < 1048576)
        return Printed("%6.2f Kbytes", static_cast<double>(size) / 1024.0);
    return Printed("%6.2f Mbytes", static_cast<double>(size) / 1048576.0);
}

std::string ReadDescriptionText(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return std::string();
    // The unique_ptr closes the file on every way out; it does not call fclose for a null pointer,
    // so a failed open needs no special care.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
    if (!file)
        return std::string();
    std::string text(kDescriptionTextLimit, '\0');
    const size_t read = std::fread(text.data(), 1, kDescriptionTextLimit, file.get());
    // Drops the unread rest of the buffer. A file longer than the limit is cut there without
    // notice.
    text.resize(read);
    // The text ends at its first NUL, as the edit field would show it.
    const size_t end = text.find('\0');
    if (end != std::string::npos)
        text.resize(end);
    return text;
}

bool ReadFileTimesAndSize(MediaFile* entry, FileInfoBlock* block)
{
    if (entry == nullptr || block == nullptr)
        return false;
    // The name is taken before the file is opened, so the dialog can still show it when opening
    // fails.
    block->name = FilePath(entry->GetPathText()).GetShortenedPath(kNameLimit + 1);
    block->times[0] = block->times[1] = 0;
    block->size = 0;
    block->fileUnread = false;
    if (!entry->OpenFile(kOpenForReading)) {
        // BuildFileInfoItems leaves dates, times and size blank on this flag; without it the zero
        // times would be shown as real dates.
        block->fileUnread = true;
        return false;
    }
    CFileStream& stream = entry->GetFileStream();
    block->times[0] = stream.GetCreationTime();
    block->times[1] = stream.GetModifiedTime();
    // The size is taken whole: the stream's own size is 32 bits and would
    // show a file of 4 GB or more as its size modulo 4 GB.
    CFileStatus status;
    // When no status can be had, the size keeps the 0 set above.
    if (stream.GetStatus(status))
        block->size = status.m_size;
    entry->CloseFile();
    return true;
}

const FileInfoBlock& GetFileInfoBlock() { return g_session.block; }

std::vector<FileInfoItem> BuildFileInfoItems(const FileInfoBlock& block)
{
    // Keyed by item id, so a later set replaces an earlier one and each item is bound once. The
    // common items go in first and the mode's own may then overwrite them.
    std::map<int16_t, FileInfoItem> items;
    auto set = [&items](int16_t id, std::string text, bool edit = false) {
        items[id] = FileInfoItem{id, std::move(text), edit};
    };
    set(kItemName, block.name);
    // The unit follows the user's preferred units; the same value goes to AddImageItems so that
    // numbers and unit name agree.
    const int16_t resolutionUnit = GetResolutionUnitFor(static_cast<int16_t>(GetPreferenceUnits()));
    char unitName[80] = "";
    LoadUnitName(unitName, resolutionUnit);
    set(kItemResolutionUnit, unitName);
    set(kItemModeFirst, unitName);
    const bool known = !block.fileUnread;
    set(kItemFirstDate, known ? DateText(block.times[0]) : std::string());
    set(kItemFirstTime, known ? TimeText(block.times[0]) : std::string());
    set(kItemSecondDate, known ? DateText(block.times[1]) : std::string());
    set(kItemSecondTime, known ? TimeText(block.times[1]) : std::string());
    // Relies on the order of FileInfoMode: the two Photo CD modes, 0 and 1, come before
    // kFileInfoImage and get no size item.
    if (block.mode >= kFileInfoImage)
        set(kItemSize, known ? FormatFileSize(block.size) : std::string());

    switch (block.mode) {
    case kFileInfoPhotoCdDisc:
        // The text is a fixed array that may be full with no closing NUL, so strnlen bounds the
        // copy by the array's size.
        if (const PhotoCdDiscInfo* disc = block.disc) {
            set(kItemModeFirst, std::string(disc->text, strnlen(disc->text, sizeof disc->text)));
            set(kItemModeSecond, Number(disc->imageCount));
            set(kItemModeThird, VersionText(disc->version[0], disc->version[1]));
            set(kItemModeFourth, Number(disc->sessionCount));
        }
        break;
    case kFileInfoPhotoCdImage:
        if (const PhotoCdDiscInfo* disc = block.disc) {
            set(kItemModeFirst, std::string(disc->text, strnlen(disc->text, sizeof disc->text)));
            set(kItemModeSecond, Number(disc->imageCount));
        }
        // The version holds the major number above the low byte: 0x0102 shows as "1.2". Any base
        // resolution other than 512 or 256 is shown as "Base".
        if (const PhotoCdImageInfo* image = block.photoCdImage) {
            set(kItemImageVersion, VersionText(image->version >> 8, image->version & 0xFF));
            set(kItemOrientation, image->portrait ? "Portrait" : "Landscape");
            set(kItemHorizontalResolution, image->baseResolution == 512   ? "16*Base"
                                           : image->baseResolution == 256 ? "4*Base"
                                                                          : "Base");
            // ReadDescriptionText needs a terminated path, which the fixed array may not provide;
            // the string copy adds the NUL. An empty name gives an empty description.
            const std::string file(image->descriptionFile,
                                   strnlen(image->descriptionFile, sizeof image->descriptionFile));
            set(kItemDescription, ReadDescriptionText(file.c_str()), true);
        }
        break;
    case kFileInfoImage: AddImageItems(block, resolutionUnit, items); break;
    case kFileInfoJournal: {
        // The entry may be null, may not be a loaded image entry, or may have no journal document.
        // Each step is tested, and the journal's items are set only when all succeed.
        LoadedImageEntry* loaded = block.entry != nullptr ? block.entry->AsLoadedImageEntry() : nullptr;
        if (const JournalDocument* journal = loaded != nullptr ? loaded->GetJournalDocument() : nullptr) {
            const JournalOperationRecord* list = journal->GetOperationList();
            set(kItemModeFirst, Number(list != nullptr ? list->GetOperationCount() : 0));
            const JournalSourceInfo& source = journal->GetSourceInfo();
            set(kItemModeSecond, std::string(source.path, strnlen(source.path, sizeof source.path)));
            set(kItemModeThird, journal->GetTagField(), true);
            set(kItemModeFourth, journal->GetLabelField(), true);
        }
        break;
    }
    case kFileInfoCount: set(kItemModeFirst, Number(block.count)); break;
    case kFileInfoPhotoPage: {
        // There are 72 points to the inch: a page of 612 by 792 points shows as 8.50 by 11.00
        // inches and 21.59 by 27.94 centimetres. The divisor is a double, so fractions survive.
        const double width = block.pageWidthPoints / kPointsPerInch;
        const double height = block.pageHeightPoints / kPointsPerInch;
        set(kItemWidthInches, Printed("%.2f", width));
        set(kItemHeightInches, Printed("%.2f", height));
        set(kItemWidthCentimetres, Printed("%.2f", width * kCentimetresPerInch));
        set(kItemHeightCentimetres, Printed("%.2f", height * kCentimetresPerInch));
        break;
    }
    default: break;
    }
    std::vector<FileInfoItem> ordered;
    ordered.reserve(items.size());
    // The map iterates by ascending id, which gives the promised order. The items can be moved out
    // because the map is not used again.
    for (auto& [id, item] : items)
        ordered.push_back(std::move(item));
    return ordered;
}

void ShowPhotoCdDiscInfo(const PhotoCdDiscInfo* disc, const char* drivePath)
{
    if (disc == nullptr)
        return;
    FileInfoBlock& block = StartBlock(kFileInfoPhotoCdDisc);
    // Drives are mount points: the disc's picture folder lies below it.
    std::string name = drivePath != nullptr ? drivePath : "";
    // Adds the separator only where it is lacking: "/mnt/cd" and "/mnt/cd/" both become
    // "/mnt/cd/PHOTO_CD/".
    if (!name.empty() && name.back() != '/')
        name += '/';
    block.name = FilePath((name + "PHOTO_CD/").c_str()).GetShortenedPath(kNameLimit + 1);
    // Both times come from the disc's record; no file is opened for this dialog.
    block.times[0] = disc->creationTime;
    block.times[1] = disc->lastWriteTime;
    // Only the pointer is kept, so the record must stay valid until the dialog has closed.
    block.disc = disc;
    RunFileInfoDialog(kPhotoCdDiscInfoDialog);
}

void ShowPhotoCdImageInfo(const PhotoCdDiscInfo* disc, const PhotoCdImageInfo* image, MediaFile* entry)
{
    FileInfoBlock& block = StartBlock(kFileInfoPhotoCdImage);
    // The result can be ignored: a file that does not open is marked in the block by fileUnread.
    ReadFileTimesAndSize(entry, &block);
    block.entry = entry;
    block.disc = disc;
    block.photoCdImage = image;
    RunFileInfoDialog(kPhotoCdImageInfoDialog);
}

void ShowImageFileInfo(MediaFile* entry, const ImagePlaneDescriptor* plane)
{
    FileInfoBlock& block = StartBlock(kFileInfoImage);
    if (entry != nullptr) {
        ReadFileTimesAndSize(entry, &block);
        block.entry = entry;
    } else {
        DescribeUnsaved(&block);
        // An unsaved image still needs an entry for its format name. NewImageEntry may return
        // null, and then nothing is marked for deletion.
        block.entry = NewImageEntry("");
        block.temporaryEntry = block.entry != nullptr;
    }
    if (plane != nullptr) {
        // DescribePixels goes by this flag, not by the plane's contents.
        block.planeGiven = true;
        block.plane.Assign(*plane);
    }
    RunFileInfoDialog(kImageFileInfoDialog);
}

void ShowJournalFileInfo(MediaFile* entry)
{
    FileInfoBlock& block = StartBlock(kFileInfoJournal);
    ReadFileTimesAndSize(entry, &block);
    block.entry = entry;
    RunFileInfoDialog(kJournalFileInfoDialog);
}

void ShowCountFileInfo(MediaFile* entry, int32_t count)
{
    FileInfoBlock& block = StartBlock(kFileInfoCount);
    ReadFileTimesAndSize(entry, &block);
    block.entry = entry;
    block.count = count;
    RunFileInfoDialog(kCountFileInfoDialog);
}

void ShowPhotoPageFileInfo(MediaFile* entry, int32_t widthPoints, int32_t heightPoints)
{
    FileInfoBlock& block = StartBlock(kFileInfoPhotoPage);
    if (entry != nullptr) {
        ReadFileTimesAndSize(entry, &block);
        block.entry = entry;
    } else {
        // No temporary entry is made here, as the photo page items read nothing from the entry.
        DescribeUnsaved(&block);
    }
    // The sizes stay in points here; BuildFileInfoItems converts them for display.
    block.pageWidthPoints = widthPoints;
    block.pageHeightPoints = heightPoints;
    RunFileInfoDialog(kPhotoPageFileInfoDialog);
}
