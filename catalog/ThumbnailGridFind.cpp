// The entry test of find next: an entry of a shown catalog against the
// grid's copy of the query.
#include <fnmatch.h>
#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

#include "catalog/CatalogContent.h"
#include "catalog/ContactSheetDocument.h"
#include "catalog/ThumbnailGrid.h"
#include "platform/win/Drives.h"

namespace {

// An empty part counts as contained in any text, so an empty query lets "contains" match and makes
// "does not contain" fail.
bool ContainsIgnoringCase(const std::string& text, const std::string& part)
{
    if (part.empty())
        return true;
    // The bound adds on the left instead of subtracting on the right: the sizes are unsigned, and
    // a part longer than the text would wrap round to a huge limit.
    for (size_t at = 0; at + part.size() <= text.size(); ++at)
        if (strncasecmp(text.c_str() + at, part.c_str(), part.size()) == 0)
            return true;
    return false;
}

// 0 contains, 1 equal, 2 not equal, 7 does not contain, 8 starts with. A
// query with '*' or '?' is a pattern the whole text has to fit (letters
// without regard to case), as in the searches that build collections.
int CompareText(int32_t comparison, const std::string& text, const std::string& query)
{
    if (query.find_first_of("*?") != std::string::npos) {
        // No FNM_PATHNAME flag is given, so '*' also runs across slashes. Because the whole text
        // has to fit, "b?" does not find "abc" even under "contains", while "*b?" does.
        const bool fits = fnmatch(query.c_str(), text.c_str(), FNM_CASEFOLD) == 0;
        switch (comparison) {
        case 0:
        case 1:
        case 8: return fits ? 1 : 0;
        case 2:
        case 7: return fits ? 0 : 1;
        default: return 0;
        }
    }
    switch (comparison) {
    case 0: return ContainsIgnoringCase(text, query) ? 1 : 0;
    case 1: return text == query ? 1 : 0;
    case 2: return text != query ? 1 : 0;
    case 7: return ContainsIgnoringCase(text, query) ? 0 : 1;
    case 8: return text.size() >= query.size() && strncasecmp(text.c_str(), query.c_str(), query.size()) == 0;
    default: return 0;
    }
}

// The drive of a path: the letter of an old "C:\..." path, else the mount
// point with the longest prefix of the path, without its closing slash
// ("/" for the root).
std::string DriveOfPath(const std::string& path)
{
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
        return path.substr(0, 1);
    std::string best;
    for (const vl::platform::MountPoint& mount : vl::platform::EnumerateMountPoints()) {
        const std::string& root = mount.path;
        // The last test lets a path that names the mount point itself count as held: "/media/cd"
        // plus "/" equals the root "/media/cd/", although the root is one character longer than
        // the path.
        const bool holds = root == "/" || path.compare(0, root.size(), root) == 0 ||
                           path + "/" == root;
        if (holds && root.size() > best.size())
            best = root;
    }
    if (best.size() > 1 && best.back() == '/')
        best.pop_back();
    return best;
}

// Compares whole days: 1 same day, 2 another day, 5 before, 6 after. Other comparison codes match
// nothing.
bool DayMatches(int32_t comparison, int64_t day, int64_t queryDay)
{
    switch (comparison) {
    case 1: return day == queryDay;
    case 2: return day != queryDay;
    case 5: return day < queryDay;
    case 6: return day > queryDay;
    default: return false;
    }
}

std::string Text(const DynString& text) { return text.Text() != nullptr ? text.Text() : ""; }

} // namespace

int ThumbnailGrid::EntryMatchesQuery(int entry)
{
    auto* content = dynamic_cast<CatalogContent*>(content_);
    if (content == nullptr || entry < 0 || entry >= content->GetListCount())
        return 0;
    CatalogFile* catalog = content->GetCatalogFile();
    const int16_t* map = content->GetIndexMap();
    // Two numberings meet here. The catalog facts are read with the mapped index, while the note
    // and text lines further down are asked for with the entry number itself. Without a map the
    // index is -1 and the entry cannot match.
    const int index = map != nullptr ? map[entry] : -1;
    if (catalog == nullptr || index < 0)
        return 0;
    const std::string query = Text(queryText_);
    switch (query_.criterion) {
    case 0: {
        const std::string path = Text(catalog->GetEntryPath(index));
        const size_t slash = path.find_last_of("/\\");
        return CompareText(query_.comparison, slash == std::string::npos ? path : path.substr(slash + 1), query);
    }
    case 1: return CompareText(query_.comparison, DriveOfPath(Text(catalog->GetEntryPath(index))), query);
    case 2: {
        // These three negative values are settled without looking at the entry's type: comparison
        // 1 accepts any entry and every other comparison rejects it.
        if (query_.fileType >= -3 && query_.fileType <= -1)
            return query_.comparison == 1 ? 1 : 0;
        const int16_t type = catalog->GetEntryFileType(index);
        if (query_.comparison == 1)
            return type == query_.fileType ? 1 : 0;
        if (query_.comparison == 2)
            return type != query_.fileType ? 1 : 0;
        return 0;
    }
    case 3:
    case 4:
    case 5: {
        const time_t when = query_.criterion == 3   ? catalog->GetEntryCreatedTime(index)
                            : query_.criterion == 4 ? catalog->GetEntryModifiedTime(index)
                                                    : catalog->GetEntryAddedTime(index);
        query_.date = static_cast<int32_t>(LocalDayOf(query_.date));
        return DayMatches(query_.comparison, LocalDayOf(when), query_.date) ? 1 : 0;
    }
    case 6: {
        const int64_t size = catalog->GetEntryFileSize(index);
        // The limit is widened to 64 bits before multiplying. A query of 3000000 kilobytes gives
        // 3072000000 bytes, which no longer fits a signed 32-bit number.
        const int64_t limit = static_cast<int64_t>(query_.size) * 1024;
        // Comparison 4 means larger and any other code means smaller. A file of exactly the limit,
        // 2048 bytes for a query of 2, matches neither way.
        return query_.comparison == 4 ? (size > limit ? 1 : 0) : (size < limit ? 1 : 0);
    }
    case 8:
    case 9:
    case 10: {
        DynString field;
        if (query_.criterion == 8)
            content->GetNote(entry, field);
        else if (query_.criterion == 9)
            content->GetFirstLine(entry, field);
        else
            content->GetSecondLine(entry, field);
        // The comparison code plays no part for the three text fields: they are searched for the
        // query as plain text, so '*' and '?' stand for themselves here.
        return ContainsIgnoringCase(Text(field), query) ? 1 : 0;
    }
    default: return 0;
    }
}
