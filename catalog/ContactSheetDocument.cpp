// The contact-sheet document and its content: the item sources, the folder
// search and the search inside collections.
#include "catalog/ContactSheetDocument.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalog/CatalogRecords.h"
#include "formats/ImageEntry.h"
#include "formats/MediaEntryFactory.h"
#include "model/ImagingAppServices.h"
#include "model/MediaFile.h"
#include "platform/framework/CmdTarget.h"
#include "platform/framework/Frame.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Files.h"
#include "services/Drives.h"
#include "services/ProgressWindow.h"

namespace {

// Null counts as no pattern. The answer decides whether a query text is matched as a pattern or as
// plain text, both in TextMatchesQuery and when SearchFolders sets up its walk.
bool HasWildcards(const char* text) { return text != nullptr && std::strpbrk(text, "*?") != nullptr; }

// '*' any run, '?' one character; letters without regard to case. A
// trailing ".*" also matches a name without a dot, as the find calls do.
bool PatternMatches(const char* pattern, const char* name) { return vl::platform::NameMatchesPattern(pattern, name); }

// Neither argument may be null, so callers substitute a text first. strcasestr finds an empty part
// in any text, so an empty filter lets every name through.
bool ContainsFolded(const char* text, const char* part) { return strcasestr(text, part) != nullptr; }

// The result is never null, so it can go straight to the string functions. It is borrowed from the
// query and holds only while the query keeps its text.
const char* QueryText(const CollectionQuery& query)
{
    return query.text != nullptr && query.text->Text() != nullptr ? query.text->Text() : "";
}

const char* FileTypePattern(int16_t type)
{
    // This only narrows the names a folder walk looks at. Types 4 and 14 share one pattern, so
    // FileMatchesQuery still compares the type code of the entry itself. A type without a case,
    // such as the negative group codes -1 to -3, takes every name and leaves the choice to that
    // later test.
    switch (type) {
    case 0: return "*.tif";
    case 1: return "*.img";
    case 2: return "*.pcx";
    case 3: return "*.eps";
    case 4: return "*.pct";
    case 5: return "*.pnt";
    case 6: return "*.gif";
    case 7: return "*.bmp";
    case 8: return "*.xwd";
    case 10: return "*.ct";
    case 11: return "*.jpg";
    case 14: return "*.pct";
    case 20: return "*.pcd";
    case 21: return "*.jnl";
    case 22: return "*.sst";
    case 23: return "*.ssd";
    case 24: return "*.psd";
    case 26: return "*.tga";
    case 100: return "*.avi";
    case 101: return "*.wav";
    case 200: return "*.shw";
    case 202: return "*.col";
    default: return "*.*";
    }
}

// A day compared with the query's: 1 equal, 2 not equal, 5 before, 6 after.
bool DayMatches(int32_t comparison, int64_t day, int64_t queryDay)
{
    // Equality only works because callers pass both sides through LocalDayOf, which brings each
    // time to the same midnight. A comparison code not listed here matches nothing.
    switch (comparison) {
    case 1: return day == queryDay;
    case 2: return day != queryDay;
    case 5: return day < queryDay;
    case 6: return day > queryDay;
    default: return false;
    }
}

// 4 larger than the query size, any other comparison smaller. The query
// size is in kilobytes, as the dialogs that ask for it say and as the find
// in a shown collection takes it.
bool SizeMatches(int32_t comparison, uint64_t size, int32_t querySize)
{
    // Widened before the multiplication: a query of 3,000,000 KB gives 3,072,000,000 bytes, which
    // does not fit 32 bits.
    const int64_t limit = static_cast<int64_t>(querySize) * 1024;
    // Capped first, so that a huge unsigned size cannot turn negative in the cast and pass as
    // smaller.
    const auto value = static_cast<int64_t>(std::min<uint64_t>(size, INT64_MAX));
    // Both tests are strict. For a query of 10 the limit is 10240 bytes, and a file of exactly
    // 10240 bytes is neither larger nor smaller.
    return comparison == 4 ? value > limit : value < limit;
}

// Times are in seconds since 1970 and the size is in bytes, the units LocalDayOf and SizeMatches
// expect.
struct FileFacts {
    int64_t created = 0;
    int64_t modified = 0;
    uint64_t size = 0;
};

// Times and size of a file; the birth time where the file system keeps one,
// else the modification time stands for the creation.
bool ReadFileFacts(int folder, const char* name, FileFacts* facts)
{
    // With flags of 0 a link is followed, so the facts are those of its target. On failure the
    // caller's facts stay untouched.
    struct statx info {};
    if (::statx(folder, name, 0, STATX_BTIME | STATX_MTIME | STATX_SIZE | STATX_TYPE, &info) != 0)
        return false;
    facts->modified = info.stx_mtime.tv_sec;
    // Asking for the birth time does not mean getting it. The returned mask tells whether the file
    // system filled it in.
    facts->created = (info.stx_mask & STATX_BTIME) != 0 ? static_cast<int64_t>(info.stx_btime.tv_sec)
                                                         : facts->modified;
    facts->size = info.stx_size;
    return true;
}

std::string WithSlash(std::string folder)
{
    // A slash already there is kept single, so callers can append a name directly whether or not
    // the folder came with one.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string FormattedCount(UINT id, int count)
{
    CString format;
    format.LoadString(id);
    if (format.IsEmpty())
        format = "%d";
    char text[256] = {};
    // The loaded text is itself the format, so the string resource may hold no conversion other
    // than one for a single int. Longer results are cut to 255 characters.
    std::snprintf(text, sizeof text, static_cast<LPCSTR>(format), count);
    return text;
}

} // namespace

// ---- Query tests ------------------------------------------------------------------------------

std::string SearchPatternForQuery(const CollectionQuery& query)
{
    // Only a name query can give a text without wildcards, and SearchFolders then uses it as a
    // part to look for instead of a pattern. Date and size queries let every name through here and
    // are decided per file in FileMatchesQuery.
    switch (query.criterion) {
    case 0: return QueryText(query);
    case 2: return FileTypePattern(query.fileType);
    default: return "*.*";
    }
}

int TextMatchesQuery(const CollectionQuery& query, const char* text)
{
    if (text == nullptr)
        text = "";
    const char* wanted = QueryText(query);
    // A working copy, since the wildcard branch below remaps it and the query itself must stay as
    // the user gave it.
    int32_t comparison = query.comparison;
    if (HasWildcards(wanted)) {
        // A pattern stands for the names it matches.
        if (comparison == 1)
            comparison = 0;
        else if (comparison == 2)
            comparison = 7;
        // With "*.tif" and comparison 1 the code has become 0 by now, so "A.TIF" gives 1. With
        // comparison 2 it has become 7, and the same name gives 0.
        if (comparison == 0)
            return PatternMatches(wanted, text) ? 1 : 0;
        if (comparison == 7)
            return PatternMatches(wanted, text) ? 0 : 1;
    }
    switch (comparison) {
    case 0: return ContainsFolded(text, wanted) ? 1 : 0;
    case 1: return strcasecmp(text, wanted) == 0 ? 1 : 0;
    case 2: return strcasecmp(text, wanted) != 0 ? 1 : 0;
    case 7: return ContainsFolded(text, wanted) ? 0 : 1;
    case 8: return strncasecmp(text, wanted, std::strlen(wanted)) == 0 ? 1 : 0;
    default: return 0;
    }
}

// Translates an entry's kind into the numbering that query.fileType uses. An image reports its own
// file type, so one kind covers several codes, while the other kinds have one fixed code each. A
// null entry or a kind without a code gives -1.
int16_t SearchTypeCodeOfEntry(MediaFile* entry)
{
    if (entry == nullptr)
        return -1;
    switch (entry->GetKind()) {
    case kEntryKindImage: {
        ImageEntry* image = entry->AsImageEntry();
        return image != nullptr ? image->GetFileType() : -1;
    }
    case kEntryKindPhotoPage: return 23;
    case kEntryKindCatalog: return kCollectionFileType;
    case 7: return 200;
    case kEntryKindJournal: return 21;
    case kEntryKindMovie: return 100;
    case kEntryKindSound: return 101;
    default: return -1;
    }
}

bool SearchableExtension(const char* name, bool collectionSearch)
{
    static const char* const kExtensions[] = {".tif", ".bmp", ".ct",  ".dcs", ".eps", ".gif", ".jpg", ".pcd", ".pct",
                                              ".pcx", ".psd", ".tga", ".fpx", ".col", ".ssd", ".wav", ".avi"};
    // The last dot of the whole text is taken. For a path like "/a.b/file" that yields ".b/file",
    // which equals no extension, so a dot in a folder name does no harm.
    const char* dot = name != nullptr ? std::strrchr(name, '.') : nullptr;
    if (dot == nullptr)
        return false;
    // This must stay ahead of the loop: the table also lists ".col" and would accept it in
    // ordinary searches too.
    if (strcasecmp(dot, ".col") == 0)
        return collectionSearch;
    for (const char* extension : kExtensions)
        if (strcasecmp(dot, extension) == 0)
            return true;
    return false;
}

// Returns the local midnight that begins the day of the given time, again as seconds. Two times of
// 09:00 and 17:30 on one date give the same value, which lets DayMatches compare whole days with
// plain operators.
int64_t LocalDayOf(int64_t time)
{
    const auto seconds = static_cast<time_t>(time);
    struct tm local {};
    // A time that cannot be broken down is returned unchanged, so the caller still has a value to
    // compare.
    if (localtime_r(&seconds, &local) == nullptr)
        return time;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // Makes mktime work out daylight saving for midnight itself. On a day when the clocks change,
    // the flag of the original time may be wrong for midnight and would shift the result by an
    // hour, so equal days would differ.
    local.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&local));
}

// ---- The content's sources ------------------------------------------------------------------

ContactSheetDocContent::~ContactSheetDocContent()
{
    // A listing that was left before NextItem reached its end still holds the handle.
    if (find_ != INVALID_HANDLE_VALUE)
        FindClose(find_);
}

// Starts a listing and hands out its first item; NextItem gives the rest. Both return 1 with the
// path set, or 0 at the end. The items come either from the search results or from a find over the
// folder path's pattern.
int ContactSheetDocContent::BeginItems(FilePath& path)
{
    if (GetUsesResultList()) {
        // The cursor points into the result list and owns nothing, so the list must not be freed
        // while a listing runs.
        cursor_ = ResultList();
        return NextItem(path);
    }
    // An earlier listing may have been left halfway, so its handle is closed before the member is
    // reused.
    if (find_ != INVALID_HANDLE_VALUE)
        FindClose(find_);
    find_ = INVALID_HANDLE_VALUE;
    const char* pattern = GetFolderPath().GetPath();
    if (pattern == nullptr)
        return 0;
    // NextItem joins this directly to each found name, so it has to end in a slash.
    findFolder_ = GetFolderPath().GetFolder(1);
    WIN32_FIND_DATA data{};
    // The first answer is dropped here; it only shows that there is something to list. firstFound_
    // tells NextItem to fetch it again.
    find_ = FindFirstFile(pattern, &data);
    if (find_ == INVALID_HANDLE_VALUE)
        return 0;
    firstFound_ = 1;
    return NextItem(path);
}

int ContactSheetDocContent::NextItem(FilePath& path)
{
    if (GetUsesResultList()) {
        // Nodes without a usable path are passed over, so they do not end the listing early.
        while (cursor_ != nullptr && (cursor_->path == nullptr || cursor_->path->GetPath() == nullptr))
            cursor_ = cursor_->next;
        if (cursor_ == nullptr)
            return 0;
        path = *cursor_->path;
        // Moved on before returning, so that the next call starts at the following node.
        cursor_ = cursor_->next;
        return 1;
    }
    if (find_ == INVALID_HANDLE_VALUE)
        return 0;
    WIN32_FIND_DATA data{};
    // The first call takes the find's first answer again.
    bool more = firstFound_ != 0;
    if (more) {
        firstFound_ = 0;
        FindClose(find_);
        // The find is opened anew because BeginItems did not keep the first answer. The folder
        // path must therefore not change between the two calls.
        find_ = FindFirstFile(GetFolderPath().GetPath(), &data);
        more = find_ != INVALID_HANDLE_VALUE;
    } else {
        more = FindNextFile(find_, &data) != FALSE;
    }
    while (more) {
        // The mask 0x16 is 0x02 hidden, 0x04 system and 0x10 folder, so one such attribute is
        // enough to skip the find's answer. Names with a leading dot count as hidden, which also
        // drops "." and "..".
        const bool skipped = (data.dwFileAttributes & 0x16) != 0 || data.cFileName[0] == '.';
        if (!skipped) {
            path = FilePath((findFolder_ + data.cFileName).c_str());
            return 1;
        }
        more = FindNextFile(find_, &data) != FALSE;
    }
    if (find_ != INVALID_HANDLE_VALUE)
        FindClose(find_);
    // With the handle marked invalid, further calls answer 0 at once and the destructor does not
    // close it twice.
    find_ = INVALID_HANDLE_VALUE;
    return 0;
}

void ContactSheetDocContent::MakePhotoCdItemPath(FilePath& path, int number)
{
    // The disc's mount point stands where the drive letter stood.
    std::string mount = GetFolderPath().GetPath() != nullptr ? GetFolderPath().GetFolder(1) : std::string("/");
    char name[64] = {};
    // The number is padded to four digits: 7 gives IMG0007.PCD.
    std::snprintf(name, sizeof name, "PHOTO_CD/IMAGES/IMG%04d.PCD", number);
    // The mount point is the folder above PHOTO_CD when the content lists
    // a folder inside the disc.
    const size_t inside = mount.find("/PHOTO_CD/");
    // Keeps the slash in front of PHOTO_CD: "/media/disc/PHOTO_CD/IMAGES/" becomes "/media/disc/",
    // and the full item name is then appended to that.
    if (inside != std::string::npos)
        mount.resize(inside + 1);
    path = FilePath((WithSlash(mount) + name).c_str());
}

MediaFile* ContactSheetDocContent::MakeItemEntry(const FilePath& path)
{
    // Every item also has a catalog entry: a file whose full path does not
    // fit an entry's record is no item (it would end a build with a catalog
    // error).
    const char* text = path.GetPath();
    // The test is >= because the terminating zero has to fit into the record as well.
    if (text == nullptr || std::strlen(text) >= static_cast<size_t>(kCatalogPathBytes))
        return nullptr;
    // The caller owns the entry and must also expect null, which FileMatchesQuery takes as no
    // match.
    return CreateMediaEntryForPath(text);
}

// ---- Folder search ------------------------------------------------------------------------------

struct ContactSheetDocContent::FolderWalk {
    // When this is set the name filter is ignored; SearchFolders fills one of the two.
    std::string pattern;   // wildcard pattern the names must match, or empty
    std::string nameFilter; // text the names must contain, or empty
    // When false, only the files directly in the root folder are looked at.
    bool subfolders = false;
    bool stopped = false;
};

// Called on entering a folder and as files or matches are handled, by both searches. It refreshes
// the progress window and returns 0 when the search must end, at the match limit or on the user's
// stop. Matches found so far stay in the list.
int ContactSheetDocContent::ContinueSearch()
{
    if (matchCount_ >= kSearchMatchLimit) {
        AfxMessageBox(kSearchLimitText, MB_OK);
        return 0;
    }
    if (!detailShown_ && GetProgressWindow() != nullptr) {
        // The window shows once the search has run a while.
        SetProgressDetailText(currentFolder_.c_str());
        detailShown_ = true;
    }
    // shownCount_ starts at -1, so the first call writes the text even for a count of 0. After
    // that the text is only rewritten when the count moves.
    if (matchCount_ != shownCount_) {
        shownCount_ = matchCount_;
        SetProgressText(FormattedCount(collectionSearch_ ? kStringCollectionSearchFoundCount
                                                         : kStringSearchFoundCount,
                                       matchCount_)
                            .c_str());
        SetProgressCancelText(kSearchStopText);
    }
    // A window that showed after the last change of the count reads Stop
    // as well.
    if (HWND window = GetProgressWindow(); window != nullptr && window != stopWindow_) {
        SetProgressCancelText(kSearchStopText);
        stopWindow_ = window;
    }
    // This status is how the progress window reports that the user has cancelled.
    if (UpdateProgress(kProgressUpdateCancellable, percent_) == kStatusAlreadyReported)
        return 0;
    return 1;
}

// The tests run from cheap to costly: extension, file facts, criterion, and only then the making
// of an entry. The order matters for speed, since this runs for every file whose name passed the
// walk's filter.
int ContactSheetDocContent::FileMatchesQuery(const char* path)
{
    if (path == nullptr || !SearchableExtension(path, collectionSearch_))
        return 0;
    const CollectionQuery& query = GetQuery();
    FileFacts facts;
    // A file that vanished or cannot be examined since the folder was read is simply no match.
    if (!ReadFileFacts(AT_FDCWD, path, &facts))
        return 0;
    bool passes = false;
    switch (query.criterion) {
    case 0: {
        const char* slash = std::strrchr(path, '/');
        // Only the name after the last slash is compared, so a folder's name cannot cause a match.
        passes = TextMatchesQuery(query, slash != nullptr ? slash + 1 : path) != 0;
        break;
    }
    // The type can only be judged from the entry, so the decision is put off until it has been
    // made below.
    case 2: passes = true; break;
    case 3: passes = DayMatches(query.comparison, LocalDayOf(facts.created), LocalDayOf(query.date)); break;
    case 4: passes = DayMatches(query.comparison, LocalDayOf(facts.modified), LocalDayOf(query.date)); break;
    case 6: passes = SizeMatches(query.comparison, facts.size, query.size); break;
    // Criteria 5 and 7 ask for the date of adding and the text, which only a catalog record holds,
    // so no plain file can meet them.
    default: passes = false; break;
    }
    if (!passes)
        return 0;
    // The match stands when the file makes an entry.
    std::unique_ptr<MediaFile> entry(MakeItemEntry(FilePath(path)));
    if (entry == nullptr)
        return 0;
    const int16_t code = SearchTypeCodeOfEntry(entry.get());
    if (query.criterion == 2) {
        const int32_t kind = entry->GetKind();
        // The searches' "all pictures, movies and sounds": the documents
        // (photo pages, collections, shows, journals) stay out.
        if (query.fileType == -3)
            return kind == kEntryKindImage || kind == kEntryKindMovie || kind == kEntryKindSound ? 1 : 0;
        // Every kind that has a type code is a document here: movies and
        // sounds too.
        if (query.fileType == -2)
            return kind == kEntryKindImage || code >= 0 ? 1 : 0;
        // The entry's code decides, not the extension: a query for type 4 also walks over type 14
        // files, because both use "*.pct".
        return code == query.fileType ? 1 : 0;
    }
    return code == kCollectionFileType ? 0 : 1;
}

// Searches one folder and then, recursively, its subfolders. The folder must end in a slash, as
// names are appended directly. A result of 0 unwinds every level and ends the search, while 1 lets
// the caller go on with the next folder.
int ContactSheetDocContent::SearchFolderTree(FolderWalk& walk, const std::string& folder, int depth)
{
    // The folder itself: its files first, its subfolders kept for later.
    currentFolder_ = folder;
    // If the window is already open, the text set next reaches it. Otherwise ContinueSearch shows
    // currentFolder_ once the window appears.
    detailShown_ = GetProgressWindow() != nullptr;
    SetProgressDetailText(folder.c_str());
    if (!ContinueSearch())
        return 0;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return 1; // an unreadable folder has nothing to give
    const int dirFd = ::dirfd(dir);
    // Names are copied because readdir may overwrite its entry on the next call. Gathering them
    // first also lets the folder be closed before the recursion, so a deep tree never holds more
    // than one folder open.
    std::vector<std::string> subfolders;
    std::vector<std::string> files;
    while (struct dirent* item = ::readdir(dir)) {
        const char* name = item->d_name;
        if (name[0] == '.')
            continue; // hidden, and the folder itself and its parent
        unsigned char type = item->d_type;
        // Some file systems give no type in the folder listing, so those entries need a stat, as
        // links do.
        if (type == DT_UNKNOWN || type == DT_LNK) {
            struct stat info {};
            // A link is what it points to, but a link to a folder is never
            // entered (a link may lead back up the tree).
            if (::fstatat(dirFd, name, &info, 0) != 0)
                continue;
            const bool link = type == DT_LNK;
            // A link to a folder stays DT_LNK and so fails both tests below, while a link to a
            // regular file becomes DT_REG and is searched like one.
            type = S_ISDIR(info.st_mode) ? (link ? DT_LNK : DT_DIR) : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            if (walk.subfolders)
                subfolders.emplace_back(name);
            continue;
        }
        if (type != DT_REG)
            continue;
        if (!walk.pattern.empty() ? !PatternMatches(walk.pattern.c_str(), name)
                                  : !ContainsFolded(name, walk.nameFilter.c_str()))
            continue;
        files.emplace_back(name);
    }
    ::closedir(dir);
    // The files in the order of their names, as a folder lists them, so
    // that a search cut short keeps the same files every time.
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        const int folded = strcasecmp(a.c_str(), b.c_str());
        return folded != 0 ? folded < 0 : a < b;
    });
    int answer = 1;
    for (const std::string& name : files) {
        const std::string path = folder + name;
        if (FileMatchesQuery(path.c_str())) {
            // A null collection with index -1 marks a file found on disk, as opposed to an entry
            // inside a collection.
            if (AddCollectionResult(&results_, path.c_str(), nullptr, -1, 0) == 0) {
                answer = 0; // out of memory: the search ends
                break;
            }
            ++matchCount_;
            ++foundCount_;
        }
        // Asked after each file, matching or not, so that Stop also works in folders without a
        // single match.
        if (!ContinueSearch()) {
            answer = 0;
            break;
        }
    }
    if (answer == 0 || !walk.subfolders)
        return answer;

    std::sort(subfolders.begin(), subfolders.end());
    const int count = static_cast<int>(subfolders.size());
    // The root's own files count as one share beside its subfolders. With 4 subfolders the bar
    // stands at 100 / 5 = 20 here, then at 20, 40, 60 and 80 as each one is finished. Deeper
    // levels leave the value alone.
    if (depth == 0)
        percent_ = static_cast<int16_t>(100 / (count + 1));
    int done = 0;
    for (const std::string& name : subfolders) {
        // The slash is added here to keep the rule that a folder passed down ends in one.
        if (SearchFolderTree(walk, folder + name + '/', depth + 1) == 0)
            return 0;
        if (depth == 0) {
            ++done;
            percent_ = static_cast<int16_t>(done * 100 / (count + 1));
            if (UpdateProgress(kProgressUpdateCancellable, percent_) == kStatusAlreadyReported) {
                walk.stopped = true;
                return 1;
            }
        }
    }
    return 1;
}

// Runs the current query over a folder tree and adds the matches to results_. SearchCollections
// uses it too, to gather the collection files it will look into.
int ContactSheetDocContent::SearchFolders()
{
    SetFoundCount(0);
    const CollectionQuery& query = GetQuery();
    std::string root;
    bool subfolders = true;
    // A drive of -1 means the query names its own root folder and says whether to go deeper. A
    // real drive is searched from its root with all subfolders.
    if (query.drive == -1) {
        root = query.rootFolder.Text() != nullptr ? query.rootFolder.Text() : "";
        subfolders = query.subfolders != 0;
    } else {
        root = GetDriveRootFolder(query.drive);
    }
    root = WithSlash(root);

    FolderWalk walk;
    const std::string pattern = SearchPatternForQuery(query);
    // A text such as "*.tif" must match the whole name, whereas "beach" only has to occur in it,
    // so "Beach01.tif" passes.
    if (HasWildcards(pattern.c_str()))
        walk.pattern = pattern;
    else
        walk.nameFilter = pattern;
    walk.subfolders = subfolders;
    matchCount_ = 0;
    // No real count is -1, so the first progress update is sure to show the number.
    shownCount_ = -1;
    percent_ = 0;
    stopWindow_ = nullptr;

    // The returned depth has to be restored at the end, which is why a missing root does not
    // return early but runs through to SetProgressDepth.
    const int16_t depth = PushProgressStage(1);
    UpdateProgress(kProgressBegin, 0);
    // The root is looked at, never made the working folder.
    struct stat info {};
    // Read permission is needed to list the folder and execute permission to reach the files in
    // it.
    const bool rootReadable = !root.empty() && ::stat(root.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
                              ::access(root.c_str(), R_OK | X_OK) == 0;
    if (rootReadable)
        SearchFolderTree(walk, root, 0);
    SetProgressDepth(depth);
    UpdateProgress(kProgressEnd, 0);
    // Matches count even when the search was stopped or reached the limit.
    if (foundCount_ > 0)
        return kSearchFound;
    return rootReadable ? kSearchNothingFound : kSearchRootMissing;
}

// ---- Collection search ----------------------------------------------------------------------------

int ContactSheetDocContent::CatalogEntryMatchesQuery(CatalogFile& catalog, int index)
{
    CatalogEntryRecord record;
    // A record that cannot be read counts as no match.
    return catalog.GetEntryRecord(index, &record) ? EntryRecordMatchesQuery(record) : 0;
}

// Judges an entry by what its catalog record holds and never looks at the file, so entries whose
// files are away can still match. The criterion numbers are those of FileMatchesQuery, with 5 and
// 7 added.
int ContactSheetDocContent::EntryRecordMatchesQuery(const CatalogEntryRecord& record)
{
    const CollectionQuery& query = GetQuery();
    // A time of 0 is 1 January 1970, as any other.
    auto day = [](int32_t time) { return LocalDayOf(static_cast<int64_t>(time)); };
    switch (query.criterion) {
    // The whole recorded path is compared, folders included, whereas the folder search compares
    // the bare name.
    case 0: return TextMatchesQuery(query, record.path);
    case 2: {
        // The three group codes take every record, whatever its type.
        if (query.fileType >= -3 && query.fileType <= -1)
            return 1;
        return RecordTypeToFileType(record.recordType) == query.fileType ? 1 : 0;
    }
    case 3: return DayMatches(query.comparison, day(record.createdTime), LocalDayOf(query.date)) ? 1 : 0;
    case 4: return DayMatches(query.comparison, day(record.modifiedTime), LocalDayOf(query.date)) ? 1 : 0;
    case 5: return DayMatches(query.comparison, day(record.addedTime), LocalDayOf(query.date)) ? 1 : 0;
    case 6: return SizeMatches(query.comparison, record.fileSize, query.size) ? 1 : 0;
    case 7: return TextMatchesQuery(query, record.text);
    default: return 0;
    }
}

// Works in two passes: SearchFolders first lists the collection files, then each one is opened and
// its entries are tested against the user's query. The first list is only a work list; results_
// ends up holding the entries of the second pass.
int ContactSheetDocContent::SearchCollections()
{
    // The collection files under the root first.
    CollectionQuery saved;
    // SearchFolders reads the content's own query, so that one is rewritten for the first pass.
    // The copy has to be back in place before the early return below and before any entry is
    // tested.
    CopyCollectionQuery(saved, GetQuery());
    CollectionQuery& query = GetQuery();
    query.scope = 1;
    query.criterion = 2;
    query.comparison = 1;
    query.fileType = kCollectionFileType;
    // Lets SearchableExtension accept collection files, which it otherwise refuses.
    collectionSearch_ = true;
    const int listed = SearchFolders();
    collectionSearch_ = false;
    CopyCollectionQuery(query, saved);
    if (listed != kSearchFound)
        return listed == kSearchNothingFound ? kSearchNothingInCollections : listed;

    SetFoundCount(0);
    // The list is detached so that results_ can start empty for the matches. From here this
    // function owns it and frees it at the end.
    CollectionResultNode* collections = results_;
    results_ = nullptr;
    matchCount_ = 0;
    shownCount_ = -1;
    percent_ = 0;
    stopWindow_ = nullptr;
    collectionSearch_ = true;
    // At least 1, because it divides the percentage below.
    const int total = std::max(CountCollectionResults(collections), 1);

    // Where each path already stands in the new list.
    std::unordered_map<std::string, CollectionResultNode*> listedPaths;
    // One record is reused for all entries, so pointers into it hold only until the next entry is
    // read.
    auto record = std::make_unique<CatalogEntryRecord>();
    int done = 0;
    bool stop = false;
    for (CollectionResultNode* node = collections; node != nullptr && !stop; node = node->next) {
        CatalogFile catalog;
        if (!catalog.OpenCatalog(node->path, 0) || !catalog.IsCatalogValid()) {
            // A damaged collection holds nothing to find; those after it
            // are searched all the same.
            ++done;
            continue;
        }
        const char* collectionPath = node->path->GetPath();
        // One open for the whole walk over its entries.
        catalog.HoldOpenForReading();
        const int entries = catalog.GetEntryCount();
        int seen = 0;
        // Slots may have gaps, so the loop counts the entries read instead of trusting the index.
        // With 3 entries in slots 0, 2 and 5 it ends after slot 5.
        for (int k = 0; k < kCatalogMaxEntries && seen < entries && !stop; ++k) {
            if (catalog.GetEntrySlot(k) == nullptr || !catalog.GetEntryRecord(k, record.get()))
                continue;
            ++seen;
            if (!EntryRecordMatchesQuery(*record))
                continue;
            // A match stands when its entry can be made.
            std::unique_ptr<MediaFile> entry(catalog.MakeEntryObject(k));
            if (entry == nullptr)
                continue;
            const char* pathText = record->path;
            const int32_t changed = record->changedTime;
            auto found = listedPaths.find(pathText);
            if (found != listedPaths.end()) {
                // One node per file: the later change stands for it.
                CollectionResultNode* listedNode = found->second;
                // On equal times the entry listed first stays.
                if (changed > listedNode->changeTime) {
                    // Made before the old path is deleted, so that running out of memory leaves
                    // the listed node intact.
                    auto* collection = new (std::nothrow) FilePath(collectionPath);
                    if (collection == nullptr) {
                        stop = true;
                        break;
                    }
                    delete listedNode->collection;
                    listedNode->collection = collection;
                    listedNode->entryIndex = static_cast<int16_t>(k);
                    listedNode->changeTime = changed;
                }
            } else {
                if (AddCollectionResult(&results_, pathText, collectionPath, static_cast<int16_t>(k), changed) == 0) {
                    stop = true;
                    break;
                }
                // Relies on AddCollectionResult having put the new node at the head of the list.
                // The map owns no nodes; it only points at those in results_.
                listedPaths.emplace(pathText, results_);
                ++matchCount_;
                ++foundCount_;
            }
            if (!ContinueSearch())
                stop = true;
        }
        // Also reached after a break above, which leaves only the inner loop, so the catalog is
        // closed on a stop too.
        catalog.CloseCatalog(0);
        ++done;
        if (auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd()))
            frame->SetMessageText(FormattedCount(kStringSearchFoundCount, matchCount_).c_str());
        // With 3 collections the bar goes to 33, 66 and 100. Damaged ones count as done too.
        percent_ = static_cast<int16_t>(done * 100 / total);
        UpdateProgress(kProgressUpdate, percent_);
    }
    collectionSearch_ = false;
    FreeCollectionResults(&collections);
    return foundCount_ > 0 ? kSearchFound : kSearchNothingInCollections;
}

// ---- The document --------------------------------------------------------------------------------

OvContactSheetMFCDoc::OvContactSheetMFCDoc() : OvContactSheetMFCDoc(new ContactSheetDocContent) {}

// The document takes ownership of the content and deletes it in its destructor, so it must come
// from new and not be shared.
OvContactSheetMFCDoc::OvContactSheetMFCDoc(ContactSheetDocContent* content) : content_(content)
{
    // Gives the content its way back to the document that holds it.
    content_->SetDocument(this);
}

OvContactSheetMFCDoc::~OvContactSheetMFCDoc() { delete content_; }

BOOL OvContactSheetMFCDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return FALSE;
    // A failed build makes the whole creation fail, before a title is set.
    if (!content_->BuildCatalog(nullptr))
        return FALSE;
    const DynString name = content_->GetName();
    SetTitle(name.Text() != nullptr ? name.Text() : "");
    return TRUE;
}

BOOL OvContactSheetMFCDoc::OnOpenDocument(LPCSTR path)
{
    if (path == nullptr)
        return FALSE;
    // The content does all the opening; the base class method is not called.
    return content_->OnOpenDocument(FilePath(path)) ? TRUE : FALSE;
}

// Both arguments are ignored: the name shown comes from the content, either the disc title or the
// folder path. With neither, the text stays empty.
void OvContactSheetMFCDoc::SetPathName(LPCSTR, BOOL)
{
    std::string text;
    if (content_->IsPhotoCdContent()) {
        CString format;
        format.LoadString(kStringPhotoCdTitle);
        std::string formatted = static_cast<LPCSTR>(format);
        // Only the first %1 is replaced by the disc's id, and a title without it is used as it is.
        const size_t at = formatted.find("%1");
        if (at != std::string::npos)
            formatted.replace(at, 2, content_->GetPhotoCdDiscId());
        text = formatted;
    } else if (content_->GetFolderPath().GetPath() != nullptr) {
        text = content_->GetFolderPath().GetPath();
    }
    CDocument::SetPathName(text.c_str(), FALSE);
    // Set after the base call so that the full text stands as the title, whatever the base class
    // made of the path.
    SetTitle(text.c_str());
}

void OvContactSheetMFCDoc::SetDocumentTitles(const char* text)
{
    // Title and content name are set together so that they stay the same. A null text clears both.
    SetTitle(text != nullptr ? text : "");
    content_->SetName(text != nullptr ? text : "");
}

void OvContactSheetMFCDoc::OnAddFiles() { content_->AddItemsFromDialog(); }

const CommandMap* OvContactSheetMFCDoc::GetCommandMap() const
{
    // Built once on the first call and shared by all documents. It is chained to the base class
    // map, so commands not listed here are still found there.
    static const CommandMap map = CommandMapBuilder<OvContactSheetMFCDoc>(CDocument::GetCommandMap())
                                      .OnCommand(kCommandAddFilesToCollection, &OvContactSheetMFCDoc::OnAddFiles)
                                      .Build();
    return &map;
}
