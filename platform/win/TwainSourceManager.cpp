/*
 * Answers a host's TWAIN calls by routing them from DSM_Entry to a handler for the manager or for
 * the one open source. One shared Manager record holds the protocol state, and handlers check it
 * before they act: 2 loaded, 3 manager open, 4 source open, 5 enabled, 6 transfer ready, 7
 * transferring. Scanning itself is left to a DataSource that a SourceProvider opens. Events reach
 * the host as posted window messages, and the step from 5 to 6 happens when the host hands such a
 * message back through MSG_PROCESSEVENT. Ending a transfer leads back to 6 or 5, after which the
 * source is disabled, closed, and the manager closed, in that order.
 */
#include "platform/win/TwainSourceManager.h"

#include "platform/win/Dialogs.h"
#include "platform/win/Memory.h"
#include "platform/win/Profile.h"
#include "platform/win/SaneSource.h"
#include "platform/win/System.h"
#include "platform/win/TwainSourceWindows.h"
#include "platform/win/User.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace vl::platform::twain {

// ---- Capability values ------------------------------------------------------------

CapabilityValue CapabilityValue::One(TW_UINT16 itemType, TW_UINT32 item)
{
    CapabilityValue v;
    v.conType = TWON_ONEVALUE;
    v.itemType = itemType;
    v.items = {item};
    return v;
}

// `current` and `defaultIndex` are positions in `items`, not values.
CapabilityValue CapabilityValue::List(TW_UINT16 itemType, std::vector<TW_UINT32> items, TW_UINT32 current,
                                      TW_UINT32 defaultIndex)
{
    CapabilityValue v;
    v.conType = TWON_ENUMERATION;
    v.itemType = itemType;
    v.items = std::move(items);
    v.currentIndex = current;
    v.defaultIndex = defaultIndex;
    return v;
}

// Unlike in List, `current` and `defaultValue` are the values themselves.
CapabilityValue CapabilityValue::Span(TW_UINT16 itemType, TW_UINT32 min, TW_UINT32 max, TW_UINT32 step,
                                      TW_UINT32 defaultValue, TW_UINT32 current)
{
    CapabilityValue v;
    v.conType = TWON_RANGE;
    v.itemType = itemType;
    v.minValue = min;
    v.maxValue = max;
    v.stepSize = step;
    v.defaultValue = defaultValue;
    v.currentValue = current;
    return v;
}

// A range answers its stored value, an enumeration the item at its index. An index past the end
// falls back to the first item, and an empty list gives 0: {100, 200, 300} with index 1 answers
// 200, with index 7 it answers 100.
TW_UINT32 CapabilityValue::Current() const
{
    if (conType == TWON_RANGE)
        return currentValue;
    if (items.empty())
        return 0;
    return items[conType == TWON_ENUMERATION && currentIndex < items.size() ? currentIndex : 0];
}

// Works as Current does with the default index; a one-value has a single item, so its default and
// current values are the same.
TW_UINT32 CapabilityValue::Default() const
{
    if (conType == TWON_RANGE)
        return defaultValue;
    if (items.empty())
        return 0;
    return items[conType == TWON_ENUMERATION && defaultIndex < items.size() ? defaultIndex : 0];
}

namespace {

// ---- The manager's state ----------------------------------------------------------

struct ListedSource {
    SourceEntry entry;
    // Not owned; it is the provider that must open this entry.
    SourceProvider* provider = nullptr;
    // Counted from 1 at each listing, so an Id can change when the sources are listed again; 0
    // means no Id.
    TW_UINT32 id = 0;
};

// One record for the whole process. The fields of the open source have meaning from state 4 on,
// those of an image in states 6 and 7.
struct Manager {
    int state = 2; // the entry is there: the manager is loaded
    std::vector<SourceProvider*> testProviders;
    bool useTestProviders = false;
    // The providers whose Begin succeeded; CloseManager calls End on exactly these.
    std::vector<SourceProvider*> begun;
    std::vector<ListedSource> sources;
    // The position MSG_GETNEXT reads next; MSG_GETFIRST puts it back to 0.
    size_t nextSource = 0;
    HWND parent = nullptr;
    TW_UINT32 nextAppId = 1;
    TW_UINT16 condition = TWCC_SUCCESS;

    // The open source.
    std::unique_ptr<DataSource> source;
    // Zeroed while no source is open. Its Id is what the destination of a source call is compared
    // with.
    TW_IDENTITY sourceIdentity{};
    TW_UINT16 units = TWUN_INCHES;
    bool showUI = false;
    HWND uiParent = nullptr;
    HWND dialog = nullptr;
    HWND progress = nullptr;
    // Stays set until EndImage, so that once the user cancels, later blocks of the same image are
    // refused as well.
    bool cancelled = false;
    // The count reported to the host: 1 when a transfer becomes ready, then whatever the source
    // answers after each image.
    TW_UINT16 pending = 0;
    // Set once the source has begun the image, so that StartImage is not called twice for one
    // page.
    bool imageStarted = false;
    // Set when the last block or the file is delivered, or on a cancel; further memory blocks are
    // then refused until MSG_ENDXFER.
    bool imageEnded = false;
    // Stamped on posted events and raised at each enable and disable, which lets EventTriplet tell
    // old events from current ones.
    TW_UINT32 cookie = 0;
    bool fileSetupGiven = false;
    TW_SETUPFILEXFER fileSetup{};
};

// Built at the first call and kept until the program ends, so it is ready whichever public
// function runs first.
Manager& M()
{
    static Manager m;
    return m;
}

std::vector<SourceProvider*> Providers()
{
    Manager& m = M();
    // The flag is separate from the list, so an empty test list means no scanner at all and does
    // not fall back to the real provider.
    if (m.useTestProviders)
        return m.testProviders;
    return {SaneSourceProvider()};
}

// Records the reason and answers TWRC_FAILURE, so a handler can refuse with a single return.
TW_UINT16 Fail(TW_UINT16 condition)
{
    M().condition = condition;
    return TWRC_FAILURE;
}

// Copies at most 33 bytes into the zeroed array, so the result is terminated even when the text is
// cut.
void CopyName(char (&out)[34], const std::string& text)
{
    std::memset(out, 0, sizeof out);
    std::memcpy(out, text.data(), std::min<size_t>(text.size(), sizeof out - 1));
}

// The array comes from the host and may lack a terminator, so the read is bounded by its size.
std::string NameOf(const char (&in)[34])
{
    return std::string(in, strnlen(in, sizeof in));
}

// The record is cleared first, so nothing the host left in it survives. Info has room for 33
// characters of the path; UnknownIdentityTriplet hands out a longer one.
void FillIdentity(const ListedSource& s, TW_IDENTITY* identity)
{
    std::memset(identity, 0, sizeof *identity);
    identity->Id = s.id;
    identity->Version.MajorNum = 1;
    identity->Version.MinorNum = 0;
    identity->Version.Language = TWLG_USA;
    identity->Version.Country = TWCY_USA;
    CopyName(identity->Version.Info, s.entry.path);
    identity->ProtocolMajor = 1;
    identity->ProtocolMinor = 5;
    identity->SupportedGroups = DG_CONTROL | DG_IMAGE;
    CopyName(identity->Manufacturer, s.entry.manufacturer);
    CopyName(identity->ProductFamily, s.entry.productFamily);
    CopyName(identity->ProductName, s.entry.productName);
}

// Lists every provider's sources. ProductNames are cut to 33 characters and
// made unique (a second device of one model is "<model> 2"), since hosts
// find sources by that name.
void ListSources()
{
    Manager& m = M();
    // This ends the life of pointers that DefaultSource and FindSource returned earlier, since
    // they point into this vector.
    m.sources.clear();
    TW_UINT32 id = 1;
    for (SourceProvider* p : m.begun) {
        for (SourceEntry e : p->Sources()) {
            std::string base = e.productName.substr(0, 33);
            std::string name = base;
            for (int n = 2;; ++n) {
                bool taken = std::any_of(m.sources.begin(), m.sources.end(),
                                         [&](const ListedSource& s) { return s.entry.productName == name; });
                if (!taken)
                    break;
                std::string suffix = " " + std::to_string(n);
                // The base is shortened to make room for the number: a 33-character name keeps 31
                // characters before " 2" and 30 before " 10", so the result still fits.
                name = base.substr(0, 33 - suffix.size()) + suffix;
            }
            e.productName = name;
            m.sources.push_back({e, p, id++});
        }
    }
}

// The default source: the one whose path WIN.INI names, else the first.
const ListedSource* DefaultSource()
{
    Manager& m = M();
    if (m.sources.empty())
        return nullptr;
    char stored[260] = {};
    GetProfileString("Twain", "Default Source", "", stored, sizeof stored);
    for (const auto& s : m.sources)
        if (stored[0] != '\0' && s.entry.path == stored)
            return &s;
    return &m.sources.front();
}

// A name, when given, decides alone: if it matches nothing the search fails, even with a valid Id.
// The Id counts only when the name is empty and the Id is not 0.
const ListedSource* FindSource(const TW_IDENTITY& identity)
{
    Manager& m = M();
    std::string name = NameOf(identity.ProductName);
    for (const auto& s : m.sources) {
        if (!name.empty() ? s.entry.productName == name : (identity.Id != 0 && s.id == identity.Id))
            return &s;
    }
    return nullptr;
}

// The event is posted, not sent, so it reaches the host's message loop and comes back through
// EventTriplet. Without a parent window nothing is posted.
void PostEvent(TW_UINT16 message)
{
    Manager& m = M();
    if (m.uiParent != nullptr)
        PostMessage(m.uiParent, TwainEventMessage(), message, static_cast<LPARAM>(m.cookie));
}

// Does nothing when no window is open, so the various ends of a transfer can all call it.
void CloseProgress()
{
    Manager& m = M();
    if (m.progress != nullptr) {
        DestroyTransferProgress(m.progress);
        m.progress = nullptr;
    }
}

// A source that could not scan says why, as a scanner's driver does in a
// box of its own: the host shows nothing when a transfer fails.
void TellSourceFailure()
{
    Manager& m = M();
    if (m.source == nullptr)
        return;
    const std::string text = m.source->TakeFailureText();
    if (text.empty())
        return;
    // The progress window goes first, so that it does not stay up while the message box waits for
    // an answer.
    CloseProgress();
    const std::string caption = NameOf(m.sourceIdentity.ProductName);
    MessageBox(m.uiParent != nullptr ? m.uiParent : m.parent, text.c_str(), caption.c_str(),
               MB_OK | MB_ICONEXCLAMATION);
}

// Forgets one image but leaves the state and the pending count to the caller. OpenSource uses it
// too, to start with clear flags.
void EndImage()
{
    Manager& m = M();
    CloseProgress();
    m.imageStarted = false;
    m.imageEnded = false;
    m.cancelled = false;
}

// ---- Manager triplets -------------------------------------------------------------

TW_UINT16 OpenManager(TW_IDENTITY* origin, TW_MEMREF data)
{
    Manager& m = M();
    if (m.state != 2)
        return Fail(TWCC_SEQERROR);
    m.begun.clear();
    for (SourceProvider* p : Providers()) {
        // Begin is tried only on a provider that says it is available. One that fails is left out,
        // and the others still serve.
        if (p->Available() && p->Begin())
            m.begun.push_back(p);
    }
    // The state is still 2 here, so the host may try again later.
    if (m.begun.empty())
        return Fail(TWCC_BUMMER);
    // `data` points to a window handle; it is not the handle itself.
    m.parent = data != nullptr ? *static_cast<HWND*>(data) : nullptr;
    // A host that brings its own Id keeps it; 0 asks for a new one.
    if (origin->Id == 0)
        origin->Id = m.nextAppId++;
    ListSources();
    m.nextSource = 0;
    m.state = 3;
    return TWRC_SUCCESS;
}

TW_UINT16 CloseManager()
{
    Manager& m = M();
    // Exactly 3 is required: with a source still open the call is refused, so End never runs while
    // a DataSource of that provider is in use here.
    if (m.state != 3)
        return Fail(TWCC_SEQERROR);
    for (SourceProvider* p : m.begun)
        p->End();
    m.begun.clear();
    m.sources.clear();
    m.parent = nullptr;
    m.state = 2;
    return TWRC_SUCCESS;
}

// Opens the source first and changes the manager's record only when that succeeded, so a refused
// open leaves state 3 as it was.
TW_UINT16 OpenSource(TW_IDENTITY* identity)
{
    Manager& m = M();
    // There is room for one open source; a second open gets its own condition code.
    if (m.state != 3)
        return Fail(m.state > 3 ? TWCC_MAXCONNECTIONS : TWCC_SEQERROR);
    if (identity == nullptr)
        return Fail(TWCC_BADVALUE);
    // An identity with neither name nor Id asks for the default source.
    const ListedSource* s = NameOf(identity->ProductName).empty() && identity->Id == 0 ? DefaultSource()
                                                                                        : FindSource(*identity);
    if (s == nullptr)
        return Fail(TWCC_NODS);
    // The reason reported if the provider fails without setting one.
    TW_UINT16 condition = TWCC_NODS;
    std::unique_ptr<DataSource> source = s->provider->Open(s->entry, &condition);
    if (source == nullptr)
        return Fail(condition);
    // The host gets the complete identity back and must pass its Id as the destination of later
    // calls.
    FillIdentity(*s, identity);
    m.source = std::move(source);
    m.sourceIdentity = *identity;
    m.units = TWUN_INCHES;
    m.pending = 0;
    m.fileSetupGiven = false;
    EndImage();
    m.state = 4;
    return TWRC_SUCCESS;
}

TW_UINT16 CloseSource(TW_IDENTITY* identity)
{
    Manager& m = M();
    if (m.state != 4)
        return Fail(TWCC_SEQERROR);
    // A null identity closes whichever source is open; any other must carry its Id.
    if (identity != nullptr && identity->Id != m.sourceIdentity.Id)
        return Fail(TWCC_BADDEST);
    m.source.reset();
    m.sourceIdentity = TW_IDENTITY{};
    m.state = 3;
    return TWRC_SUCCESS;
}

TW_UINT16 IdentityTriplet(TW_UINT16 message, TW_IDENTITY* identity)
{
    Manager& m = M();
    if (m.state < 3)
        return Fail(TWCC_SEQERROR);
    if (identity == nullptr)
        return Fail(TWCC_BADVALUE);
    switch (message) {
    case MSG_GETFIRST:
        // The list is renewed only while no source is open, so that the Ids stay in step with the
        // open source.
        if (m.state == 3)
            ListSources();
        m.nextSource = 0;
        [[fallthrough]];
    case MSG_GETNEXT:
        // The end of the list is not a failure: no condition is set and the identity is left
        // untouched.
        if (m.nextSource >= m.sources.size())
            return TWRC_ENDOFLIST;
        FillIdentity(m.sources[m.nextSource++], identity);
        return TWRC_SUCCESS;
    case MSG_GETDEFAULT: {
        const ListedSource* s = DefaultSource();
        if (s == nullptr)
            return Fail(TWCC_NODS);
        FillIdentity(*s, identity);
        return TWRC_SUCCESS;
    }
    case MSG_USERSELECT: {
        if (m.sources.empty())
            return Fail(TWCC_NODS);
        std::vector<std::string> names;
        size_t initial = 0;
        // The default points into m.sources, so comparing addresses below finds its row.
        const ListedSource* d = DefaultSource();
        for (size_t i = 0; i < m.sources.size(); ++i) {
            names.push_back(m.sources[i].entry.productName);
            if (&m.sources[i] == d)
                initial = i;
        }
        // The answer is a row number; a negative one or one past the list counts as a cancel. The
        // chosen source is returned, not opened: that takes a separate MSG_OPENDS.
        int chosen = RunSourceList(m.parent, names, static_cast<int>(initial));
        if (chosen < 0 || static_cast<size_t>(chosen) >= m.sources.size())
            return TWRC_CANCEL;
        FillIdentity(m.sources[static_cast<size_t>(chosen)], identity);
        return TWRC_SUCCESS;
    }
    case MSG_OPENDS: return OpenSource(identity);
    case MSG_CLOSEDS: return CloseSource(identity);
    default: return Fail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 UnknownIdentityTriplet(TW_UINT16 message, TW_TWUNKIDENTITY* data)
{
    Manager& m = M();
    if (m.state < 3)
        return Fail(TWCC_SEQERROR);
    if (message != MSG_GET || data == nullptr)
        return Fail(TWCC_BADPROTOCOL);
    const ListedSource* s = FindSource(data->identity);
    if (s == nullptr)
        return Fail(TWCC_NODS);
    FillIdentity(*s, &data->identity);
    std::memset(data->dsPath, 0, sizeof data->dsPath);
    // One byte less than the array is copied at most, so the zero written before still ends a cut
    // path.
    std::memcpy(data->dsPath, s->entry.path.data(), std::min<size_t>(s->entry.path.size(), sizeof data->dsPath - 1));
    return TWRC_SUCCESS;
}

// ---- Capability containers --------------------------------------------------------

size_t ItemSize(TW_UINT16 type)
{
    // The width in bytes of one packed item. 0 marks a type the containers here do not carry, and
    // callers use it to refuse one.
    switch (type) {
    case TWTY_INT8:
    case TWTY_UINT8: return 1;
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL: return 2;
    case TWTY_INT32:
    case TWTY_UINT32:
    case TWTY_FIX32: return 4;
    default: return 0;
    }
}

// Writes the low byte first and byte by byte, so the place need not be aligned: 300 as TWTY_UINT16
// becomes 2C 01.
void PutItem(TW_UINT8* at, TW_UINT16 type, TW_UINT32 item)
{
    size_t n = ItemSize(type);
    for (size_t i = 0; i < n; ++i)
        at[i] = static_cast<TW_UINT8>(item >> (8 * i));
}

// The inverse of PutItem. Nothing is sign-extended: a TWTY_INT16 of -1 comes back as 0x0000FFFF.
TW_UINT32 TakeItem(const TW_UINT8* at, TW_UINT16 type)
{
    size_t n = ItemSize(type);
    TW_UINT32 v = 0;
    for (size_t i = 0; i < n; ++i)
        v |= static_cast<TW_UINT32>(at[i]) << (8 * i);
    return v;
}

// A container in a new global block the caller frees: the whole value for
// MSG_GET, the current or default item alone for the others.
HGLOBAL MakeContainer(const CapabilityValue& v, TW_UINT16 message, TW_UINT16* conType)
{
    if (message != MSG_GET) {
        HGLOBAL h = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
        if (h == nullptr)
            return nullptr;
        auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(h));
        one->ItemType = v.itemType;
        // MSG_GETCURRENT and a reset both end up with the current value here.
        one->Item = message == MSG_GETDEFAULT ? v.Default() : v.Current();
        GlobalUnlock(h);
        *conType = TWON_ONEVALUE;
        return h;
    }
    HGLOBAL h = nullptr;
    if (v.conType == TWON_RANGE) {
        h = GlobalAlloc(GHND, sizeof(TW_RANGE));
        if (h == nullptr)
            return nullptr;
        auto* r = static_cast<TW_RANGE*>(GlobalLock(h));
        r->ItemType = v.itemType;
        r->MinValue = v.minValue;
        r->MaxValue = v.maxValue;
        r->StepSize = v.stepSize;
        r->DefaultValue = v.defaultValue;
        r->CurrentValue = v.currentValue;
    } else if (v.conType == TWON_ENUMERATION) {
        size_t header = offsetof(TW_ENUMERATION, ItemList);
        // Sized by the packed items, not by the declared array: three TWTY_UINT16 items take 14 +
        // 3 * 2 + 1 = 21 bytes.
        h = GlobalAlloc(GHND, header + v.items.size() * ItemSize(v.itemType) + 1);
        if (h == nullptr)
            return nullptr;
        auto* e = static_cast<TW_ENUMERATION*>(GlobalLock(h));
        e->ItemType = v.itemType;
        e->NumItems = static_cast<TW_UINT32>(v.items.size());
        e->CurrentIndex = v.currentIndex;
        e->DefaultIndex = v.defaultIndex;
        auto* list = reinterpret_cast<TW_UINT8*>(e) + header;
        for (size_t i = 0; i < v.items.size(); ++i)
            PutItem(list + i * ItemSize(v.itemType), v.itemType, v.items[i]);
    } else {
        h = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
        if (h == nullptr)
            return nullptr;
        auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(h));
        one->ItemType = v.itemType;
        one->Item = v.Current();
    }
    GlobalUnlock(h);
    *conType = v.conType;
    return h;
}

// The one item a caller's container sets, read within the block's size: a
// one-value's item, an enumeration's current item or a range's current
// value.
bool ReadSetContainer(const TW_CAPABILITY& cap, TW_UINT16* itemType, TW_UINT32* item)
{
    if (cap.hContainer == nullptr)
        return false;
    // The real size of the block bounds each read below, since the count and index inside it are
    // the caller's claims.
    size_t size = GlobalSize(cap.hContainer);
    const auto* bytes = static_cast<const TW_UINT8*>(GlobalLock(cap.hContainer));
    if (bytes == nullptr)
        return false;
    bool ok = false;
    if (size >= 2) {
        TW_UINT16 type = static_cast<TW_UINT16>(bytes[0] | (bytes[1] << 8));
        size_t n = ItemSize(type);
        *itemType = type;
        // Refusing unknown types here also keeps the division by `n` below from dividing by zero.
        if (n == 0) {
            ok = false;
        } else if (cap.ConType == TWON_ONEVALUE && size >= sizeof(TW_ONEVALUE)) {
            *item = TakeItem(bytes + offsetof(TW_ONEVALUE, Item), type);
            ok = true;
        } else if (cap.ConType == TWON_RANGE && size >= sizeof(TW_RANGE)) {
            *item = TakeItem(bytes + offsetof(TW_RANGE, CurrentValue), type);
            ok = true;
        } else if (cap.ConType == TWON_ENUMERATION && size >= offsetof(TW_ENUMERATION, ItemList)) {
            TW_UINT32 count = TakeItem(bytes + offsetof(TW_ENUMERATION, NumItems), TWTY_UINT32);
            TW_UINT32 current = TakeItem(bytes + offsetof(TW_ENUMERATION, CurrentIndex), TWTY_UINT32);
            size_t header = offsetof(TW_ENUMERATION, ItemList);
            // The index must lie within both the stated count and the space that is there. A
            // 20-byte block with two-byte items holds (20 - 14) / 2 = 3, so index 2 passes and 3
            // does not. Dividing avoids the overflow that multiplying a huge index could cause.
            if (current < count && (size - header) / n > current) {
                *item = TakeItem(bytes + header + current * n, type);
                ok = true;
            }
        }
    }
    // Reached on each path after the lock, for a refused container too.
    GlobalUnlock(cap.hContainer);
    return ok;
}

// ICAP_UNITS, ICAP_XSCALING and ICAP_YSCALING, kept here for every source.
bool ManagerCapability(TW_UINT16 cap, CapabilityValue* value)
{
    if (cap == ICAP_UNITS) {
        std::vector<TW_UINT32> units = {TWUN_INCHES, TWUN_CENTIMETERS, TWUN_PIXELS};
        // The enumeration wants a position, not the unit's value: TWUN_PIXELS is 5 but stands at
        // index 2. The search succeeds because m.units only ever takes one of these three values.
        TW_UINT32 current = static_cast<TW_UINT32>(std::find(units.begin(), units.end(), M().units) - units.begin());
        *value = CapabilityValue::List(TWTY_UINT16, units, current, 0);
        return true;
    }
    // Scaling is fixed at 100, offered as a single value; MSG_SET accepts just that number.
    if (cap == ICAP_XSCALING || cap == ICAP_YSCALING) {
        *value = CapabilityValue::One(TWTY_FIX32, Fix32ToItem(FloatToFix32(100)));
        return true;
    }
    return false;
}

TW_UINT16 CapabilityTriplet(TW_UINT16 message, TW_CAPABILITY* cap)
{
    Manager& m = M();
    bool asks = message == MSG_GET || message == MSG_GETCURRENT || message == MSG_GETDEFAULT;
    if (!asks && message != MSG_SET && message != MSG_RESET)
        return Fail(TWCC_BADPROTOCOL);
    // Queries are allowed whenever a source is open, but changes only before it is enabled, so
    // settings cannot shift under a running scan.
    if (asks ? m.state < 4 : m.state != 4)
        return Fail(TWCC_SEQERROR);
    if (cap == nullptr)
        return Fail(TWCC_BADVALUE);
    TW_UINT16 condition = TWCC_SUCCESS;
    TW_UINT16 rc = TWRC_SUCCESS;
    if (message == MSG_SET) {
        TW_UINT16 itemType = 0;
        TW_UINT32 item = 0;
        if (!ReadSetContainer(*cap, &itemType, &item))
            return Fail(TWCC_BADVALUE);
        if (cap->Cap == ICAP_UNITS) {
            TW_UINT16 u = static_cast<TW_UINT16>(item);
            if (u != TWUN_INCHES && u != TWUN_CENTIMETERS && u != TWUN_PIXELS)
                return Fail(TWCC_BADVALUE);
            m.units = u;
            return TWRC_SUCCESS;
        }
        if (cap->Cap == ICAP_XSCALING || cap->Cap == ICAP_YSCALING)
            return itemType == TWTY_FIX32 && Fix32ToFloat(ItemToFix32(item)) == 100 ? TWRC_SUCCESS
                                                                                      : Fail(TWCC_BADVALUE);
        // A result other than failure goes through unchanged, so the host can learn from
        // TWRC_CHECKSTATUS that the value was adjusted.
        rc = m.source->SetCapability(cap->Cap, itemType, item, &condition);
        return rc == TWRC_FAILURE ? Fail(condition) : rc;
    }
    // A reset continues into the query below, because it also answers a container, holding the
    // value now in force.
    if (message == MSG_RESET) {
        if (cap->Cap == ICAP_UNITS)
            m.units = TWUN_INCHES;
        else if (cap->Cap != ICAP_XSCALING && cap->Cap != ICAP_YSCALING) {
            rc = m.source->ResetCapability(cap->Cap, &condition);
            if (rc == TWRC_FAILURE)
                return Fail(condition);
        }
    }
    CapabilityValue value;
    // The manager's own capabilities are tried first; the source is asked about the rest.
    if (!ManagerCapability(cap->Cap, &value)) {
        rc = m.source->GetCapability(cap->Cap, &value, &condition);
        if (rc == TWRC_FAILURE)
            return Fail(condition);
    }
    TW_UINT16 conType = TWON_ONEVALUE;
    HGLOBAL h = MakeContainer(value, message == MSG_RESET ? MSG_GETCURRENT : message, &conType);
    if (h == nullptr)
        return Fail(TWCC_LOWMEMORY);
    cap->ConType = conType;
    cap->hContainer = h;
    return TWRC_SUCCESS;
}

// ---- Image layout -----------------------------------------------------------------

double CurrentResolution(TW_UINT16 cap)
{
    // Answers 0 when the source cannot tell its resolution. The item is read as fixed-point.
    CapabilityValue v;
    TW_UINT16 condition = 0;
    if (M().source->GetCapability(cap, &v, &condition) == TWRC_FAILURE)
        return 0;
    return Fix32ToFloat(ItemToFix32(v.Current()));
}

// Inches to the current units and back.
double ToUnits(double inches, bool vertical)
{
    // 8.5 inches become 21.59 centimetres, or 2550 pixels at 300 dpi. The two directions can have
    // different resolutions, hence `vertical`.
    switch (M().units) {
    case TWUN_CENTIMETERS: return inches * 2.54;
    case TWUN_PIXELS: return inches * CurrentResolution(vertical ? ICAP_YRESOLUTION : ICAP_XRESOLUTION);
    default: return inches;
    }
}

double FromUnits(double value, bool vertical)
{
    switch (M().units) {
    case TWUN_CENTIMETERS: return value / 2.54;
    case TWUN_PIXELS: {
        double dpi = CurrentResolution(vertical ? ICAP_YRESOLUTION : ICAP_XRESOLUTION);
        // Without a known resolution the edge becomes 0 instead of a division by zero.
        return dpi > 0 ? value / dpi : 0;
    }
    default: return value;
    }
}

TW_UINT16 LayoutTriplet(TW_UINT16 message, TW_IMAGELAYOUT* layout)
{
    Manager& m = M();
    bool asks = message == MSG_GET || message == MSG_GETCURRENT || message == MSG_GETDEFAULT;
    if (!asks && message != MSG_SET && message != MSG_RESET)
        return Fail(TWCC_BADPROTOCOL);
    // A layout can be read until the transfer itself starts, but set only before the source is
    // enabled.
    if (asks ? (m.state < 4 || m.state > 6) : m.state != 4)
        return Fail(TWCC_SEQERROR);
    if (layout == nullptr)
        return Fail(TWCC_BADVALUE);
    TW_UINT16 rc = TWRC_SUCCESS;
    TW_UINT16 condition = TWCC_SUCCESS;
    if (message == MSG_SET || message == MSG_RESET) {
        // Passing true asks for the default frame. A reset sends it back as it is; a set replaces
        // all four edges.
        FrameInches f = m.source->Frame(true);
        if (message == MSG_SET) {
            f.left = FromUnits(Fix32ToFloat(layout->Frame.Left), false);
            f.top = FromUnits(Fix32ToFloat(layout->Frame.Top), true);
            f.right = FromUnits(Fix32ToFloat(layout->Frame.Right), false);
            f.bottom = FromUnits(Fix32ToFloat(layout->Frame.Bottom), true);
        }
        rc = m.source->SetFrame(f, &condition);
        if (rc == TWRC_FAILURE)
            return Fail(condition);
    }
    // The frame is read again after a change, so the host sees what the source really took, which
    // may differ from the request.
    FrameInches f = m.source->Frame(message == MSG_GETDEFAULT);
    layout->Frame.Left = FloatToFix32(ToUnits(f.left, false));
    layout->Frame.Top = FloatToFix32(ToUnits(f.top, true));
    layout->Frame.Right = FloatToFix32(ToUnits(f.right, false));
    layout->Frame.Bottom = FloatToFix32(ToUnits(f.bottom, true));
    layout->DocumentNumber = 1;
    layout->PageNumber = 1;
    layout->FrameNumber = 1;
    return rc;
}

// ---- Enabling and events ----------------------------------------------------------

TW_UINT16 UserInterfaceTriplet(TW_UINT16 message, TW_USERINTERFACE* ui)
{
    Manager& m = M();
    if (message == MSG_ENABLEDS) {
        if (m.state != 4)
            return Fail(TWCC_SEQERROR);
        if (ui == nullptr)
            return Fail(TWCC_BADVALUE);
        m.uiParent = static_cast<HWND>(ui->hParent);
        if (m.uiParent == nullptr)
            m.uiParent = m.parent;
        m.showUI = ui->ShowUI != 0;
        ++m.cookie;
        // State 5 comes before the dialog is made, because its Scan and Close buttons act only
        // from that state on; if the dialog cannot be made, the state goes back to 4.
        m.state = 5;
        if (m.showUI) {
            m.dialog = CreateSourceDialog(m.uiParent, NameOf(m.sourceIdentity.ProductName));
            if (m.dialog == nullptr) {
                m.state = 4;
                return Fail(TWCC_LOWMEMORY);
            }
        } else {
            // With no dialog there is nobody to press Scan, so the transfer is announced at once.
            // The state stays 5 until the host's loop delivers the event.
            PostEvent(MSG_XFERREADY);
        }
        return TWRC_SUCCESS;
    }
    if (message == MSG_DISABLEDS) {
        // Images still pending must be ended or reset first, which brings the state back to 5.
        if (m.state != 5)
            return Fail(TWCC_SEQERROR);
        if (m.dialog != nullptr) {
            DestroyWindow(m.dialog);
            m.dialog = nullptr;
        }
        ++m.cookie; // events still queued belong to nobody now
        m.uiParent = nullptr;
        m.state = 4;
        return TWRC_SUCCESS;
    }
    return Fail(TWCC_BADPROTOCOL);
}

TW_UINT16 EventTriplet(TW_UINT16 message, TW_EVENT* event)
{
    Manager& m = M();
    if (message != MSG_PROCESSEVENT)
        return Fail(TWCC_BADPROTOCOL);
    if (m.state < 5)
        return Fail(TWCC_SEQERROR);
    if (event == nullptr || event->pEvent == nullptr)
        return Fail(TWCC_BADVALUE);
    auto* msg = static_cast<MSG*>(event->pEvent);
    // Set before anything else, so that messages of the dialog or of other windows report no
    // event.
    event->TWMessage = MSG_NULL;
    // An event with an old cookie, from before the last enable or disable, is not taken here and
    // sets no TWMessage.
    if (msg->message == TwainEventMessage() && static_cast<TW_UINT32>(msg->lParam) == m.cookie) {
        event->TWMessage = static_cast<TW_UINT16>(msg->wParam);
        if (event->TWMessage == MSG_XFERREADY) {
            if (m.state == 5) {
                // The transfer becomes legal here, when the host learns of it, not when the event
                // was posted.
                m.state = 6;
                m.pending = 1;
            } else {
                event->TWMessage = MSG_NULL; // a transfer runs already
            }
        }
        return TWRC_DSEVENT;
    }
    // Dialog messages are offered to IsDialogMessage, which handles keys such as Tab and
    // dispatches them itself; the answer TWRC_DSEVENT keeps the host from dispatching them a
    // second time.
    if (m.dialog != nullptr && (msg->hwnd == m.dialog || IsChild(m.dialog, msg->hwnd)) &&
        IsDialogMessage(m.dialog, msg))
        return TWRC_DSEVENT;
    return TWRC_NOTDSEVENT;
}

// ---- Transfers --------------------------------------------------------------------

TW_UINT16 TransferMechanism()
{
    CapabilityValue v;
    TW_UINT16 condition = 0;
    // If the source cannot say, native is assumed, and then both the memory and the file transfer
    // are refused as out of sequence.
    if (M().source->GetCapability(ICAP_XFERMECH, &v, &condition) == TWRC_FAILURE)
        return TWSX_NATIVE;
    return static_cast<TW_UINT16>(v.Current());
}

// Begins the pending image when it has not begun.
TW_UINT16 EnsureImage()
{
    Manager& m = M();
    // Image info, a memory block or a file transfer may come first; whichever does begins the
    // scan, and the others find it begun.
    if (m.imageStarted)
        return TWRC_SUCCESS;
    TW_UINT16 condition = TWCC_BUMMER;
    TW_UINT16 rc = m.source->StartImage(&condition);
    if (rc != TWRC_SUCCESS) {
        // The box runs before Fail because messages handled meanwhile could lead to other calls
        // that reset the condition.
        TellSourceFailure();
        return Fail(condition);
    }
    m.imageStarted = true;
    m.imageEnded = false;
    return TWRC_SUCCESS;
}

// Also handed to the source as a callback while it reads; false tells it to stop. The pump stands
// first in the condition, so the window is served even after a cancel, and a cancel once seen is
// never undone here.
bool Pulse(long rowsDone)
{
    Manager& m = M();
    if (m.progress != nullptr)
        m.cancelled = PumpTransferProgress(m.progress, rowsDone) || m.cancelled;
    return !m.cancelled;
}

TW_UINT16 MemoryTransfer(TW_IMAGEMEMXFER* block)
{
    Manager& m = M();
    if (m.state != 6 && m.state != 7)
        return Fail(TWCC_SEQERROR);
    if (m.imageEnded || TransferMechanism() != TWSX_MEMORY)
        return Fail(TWCC_SEQERROR);
    if (block == nullptr)
        return Fail(TWCC_BADVALUE);
    if (EnsureImage() != TWRC_SUCCESS)
        return TWRC_FAILURE;
    // Made once per image, with the first block; it needs the image begun, for its number of rows.
    if (m.progress == nullptr)
        m.progress = CreateTransferProgress(m.uiParent, m.source->ImageRows());
    m.state = 7;
    // Catches a cancel made between two blocks before any more is read. The state stays 7, so the
    // host still has to send MSG_ENDXFER.
    if (!Pulse(0)) {
        m.source->CancelImages();
        m.imageEnded = true;
        return TWRC_CANCEL;
    }
    TW_UINT16 condition = TWCC_BUMMER;
    TW_UINT16 rc = m.source->ReadBlock(block, Pulse, &condition);
    // TWRC_SUCCESS means that more blocks follow, so the image stays open for the next call.
    if (rc == TWRC_XFERDONE || rc == TWRC_CANCEL)
        m.imageEnded = true;
    if (rc == TWRC_CANCEL)
        m.cancelled = true;
    if (rc == TWRC_FAILURE) {
        TellSourceFailure();
        return Fail(condition);
    }
    return rc;
}

// Delivers the whole image in one call, so it starts from state 6 only and marks the image as
// ended at once. The file name must have been set while the file mechanism was in force.
TW_UINT16 FileTransfer()
{
    Manager& m = M();
    if (m.state != 6)
        return Fail(TWCC_SEQERROR);
    if (TransferMechanism() != TWSX_FILE || !m.fileSetupGiven)
        return Fail(TWCC_SEQERROR);
    if (EnsureImage() != TWRC_SUCCESS)
        return TWRC_FAILURE;
    TW_UINT16 condition = TWCC_BUMMER;
    TW_UINT16 rc = m.source->TransferFile(m.fileSetup, &condition);
    if (rc == TWRC_FAILURE)
        return Fail(condition);
    m.state = 7;
    m.imageEnded = true;
    if (rc == TWRC_CANCEL)
        m.cancelled = true;
    return rc;
}

TW_UINT16 PendingTriplet(TW_UINT16 message, TW_PENDINGXFERS* pending)
{
    Manager& m = M();
    if (pending == nullptr)
        return Fail(TWCC_BADVALUE);
    if (message == MSG_ENDXFER) {
        if (m.state != 6 && m.state != 7)
            return Fail(TWCC_SEQERROR);
        // An image counts as finished only when it was delivered to its end. If the host ends it
        // early, skips it or the user cancelled, the source is told to drop the images that
        // remain.
        bool finished = m.imageStarted && m.imageEnded && !m.cancelled;
        TW_UINT16 more = 0;
        if (finished) {
            // A feeder may answer 0xFFFF, an unknown number: the state is then 6 and the host goes
            // on. With 0 it goes back to 5.
            more = m.source->NextImagePending();
        } else {
            m.source->CancelImages();
        }
        // Must run before the next line, since it clears imageStarted.
        EndImage();
        m.imageStarted = more != 0; // the next image is begun already
        m.pending = more;
        pending->Count = m.pending;
        m.state = more ? 6 : 5;
        return TWRC_SUCCESS;
    }
    if (message == MSG_RESET) {
        // Dropping the remaining images is possible between transfers only; during one the host
        // has to end it with MSG_ENDXFER first.
        if (m.state != 6)
            return Fail(TWCC_SEQERROR);
        m.source->CancelImages();
        EndImage();
        m.pending = 0;
        pending->Count = 0;
        m.state = 5;
        return TWRC_SUCCESS;
    }
    if (message == MSG_GET) {
        if (m.state < 4)
            return Fail(TWCC_SEQERROR);
        // Before state 6 nothing is ready, so the count is 0 whatever an earlier run left behind.
        pending->Count = m.state >= 6 ? m.pending : 0;
        return TWRC_SUCCESS;
    }
    return Fail(TWCC_BADPROTOCOL);
}

// Casts `data` to the record its type stands for and hands it on; state, message and null checks
// are made in the handler or in the case itself. A combination not listed ends in
// TWCC_BADPROTOCOL.
TW_UINT16 SourceTriplet(TW_UINT32 group, TW_UINT16 dat, TW_UINT16 message, TW_MEMREF data)
{
    Manager& m = M();
    if (group == DG_CONTROL) {
        switch (dat) {
        case DAT_USERINTERFACE: return UserInterfaceTriplet(message, static_cast<TW_USERINTERFACE*>(data));
        case DAT_EVENT: return EventTriplet(message, static_cast<TW_EVENT*>(data));
        case DAT_CAPABILITY: return CapabilityTriplet(message, static_cast<TW_CAPABILITY*>(data));
        case DAT_PENDINGXFERS: return PendingTriplet(message, static_cast<TW_PENDINGXFERS*>(data));
        case DAT_SETUPMEMXFER:
            if (message != MSG_GET)
                return Fail(TWCC_BADPROTOCOL);
            if (m.state < 4 || m.state > 6)
                return Fail(TWCC_SEQERROR);
            if (data == nullptr)
                return Fail(TWCC_BADVALUE);
            m.source->SetupMemoryTransfer(static_cast<TW_SETUPMEMXFER*>(data));
            return TWRC_SUCCESS;
        case DAT_SETUPFILEXFER: {
            if (message != MSG_SET && message != MSG_GET)
                return Fail(TWCC_BADPROTOCOL);
            if (m.state < 4 || m.state > 6)
                return Fail(TWCC_SEQERROR);
            auto* setup = static_cast<TW_SETUPFILEXFER*>(data);
            if (setup == nullptr)
                return Fail(TWCC_BADVALUE);
            if (message == MSG_GET) {
                *setup = m.fileSetup;
                return TWRC_SUCCESS;
            }
            // The name must end within its 255 characters.
            if (TransferMechanism() != TWSX_FILE || strnlen(setup->FileName, sizeof setup->FileName) == 0 ||
                strnlen(setup->FileName, sizeof setup->FileName) >= sizeof setup->FileName)
                return Fail(TWCC_BADVALUE);
            // Copied, so the host's record need not outlive the call.
            m.fileSetup = *setup;
            m.fileSetupGiven = true;
            return TWRC_SUCCESS;
        }
        default: break;
        }
    } else if (group == DG_IMAGE) {
        switch (dat) {
        case DAT_IMAGEINFO: {
            if (message != MSG_GET)
                return Fail(TWCC_BADPROTOCOL);
            if (m.state != 6 && m.state != 7)
                return Fail(TWCC_SEQERROR);
            if (data == nullptr)
                return Fail(TWCC_BADVALUE);
            // The info describes the image in hand, so asking for it starts the scan; the transfer
            // that follows uses the same image.
            if (EnsureImage() != TWRC_SUCCESS)
                return TWRC_FAILURE;
            TW_UINT16 condition = TWCC_BUMMER;
            TW_UINT16 rc = m.source->ImageInfo(static_cast<TW_IMAGEINFO*>(data), &condition);
            return rc == TWRC_FAILURE ? Fail(condition) : rc;
        }
        case DAT_PALETTE8: {
            if (message != MSG_GET)
                return Fail(TWCC_BADPROTOCOL);
            if (m.state < 4)
                return Fail(TWCC_SEQERROR);
            if (data == nullptr)
                return Fail(TWCC_BADVALUE);
            TW_UINT16 condition = TWCC_BUMMER;
            TW_UINT16 rc = m.source->Palette(static_cast<TW_PALETTE8*>(data), &condition);
            return rc == TWRC_FAILURE ? Fail(condition) : rc;
        }
        case DAT_IMAGEMEMXFER:
            if (message != MSG_GET)
                return Fail(TWCC_BADPROTOCOL);
            return MemoryTransfer(static_cast<TW_IMAGEMEMXFER*>(data));
        case DAT_IMAGEFILEXFER:
            if (message != MSG_GET)
                return Fail(TWCC_BADPROTOCOL);
            return FileTransfer();
        case DAT_IMAGELAYOUT: return LayoutTriplet(message, static_cast<TW_IMAGELAYOUT*>(data));
        default: break;
        }
    }
    return Fail(TWCC_BADPROTOCOL);
}

// Takes copies because it rewrites both: backslashes become slashes and trailing ones go, so
// "\a\b\" equals "/a/b". A lone "/" is kept, and upper and lower case differ.
bool SameFolder(std::string a, std::string b)
{
    for (std::string* s : {&a, &b}) {
        std::replace(s->begin(), s->end(), '\\', '/');
        while (s->size() > 1 && s->back() == '/')
            s->pop_back();
    }
    return a == b;
}

} // namespace

// ---- Public --------------------------------------------------------------------------

void SetSourceProvidersForTests(const std::vector<SourceProvider*>* providers)
{
    // Null brings the real provider back. The list is copied but the providers are not, so they
    // must live as long as they are in use.
    Manager& m = M();
    m.useTestProviders = providers != nullptr;
    m.testProviders = providers != nullptr ? *providers : std::vector<SourceProvider*>{};
}

bool SourceManagerPresent()
{
    // Asks for availability without calling Begin, so it can be used before the manager is opened.
    for (SourceProvider* p : Providers())
        if (p->Available())
            return true;
    return false;
}

std::string SourceManagerPath()
{
    char folder[1024] = {};
    GetWindowsDirectory(folder, sizeof folder);
    std::string path = folder;
    if (path.empty() || (path.back() != '/' && path.back() != '\\'))
        path += '/';
    return path + kSourceManagerFileName;
}

// A bare file name is accepted as it stands; with a folder, that must be the Windows folder. The
// file name is compared without regard to case.
bool IsSourceManagerPath(const std::string& path)
{
    size_t cut = path.find_last_of("/\\");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (strcasecmp(name.c_str(), kSourceManagerFileName) != 0)
        return false;
    if (cut == std::string::npos)
        return true;
    char folder[1024] = {};
    GetWindowsDirectory(folder, sizeof folder);
    return SameFolder(path.substr(0, cut), folder);
}

// Describes the latest call, since DSM_Entry resets it at its start.
TW_UINT16 LastConditionCode() { return M().condition; }

int SourceManagerState() { return M().state; }

UINT TwainEventMessage()
{
    // Registered once and then reused, so the posting and the receiving side compare the same
    // number.
    static UINT message = RegisterWindowMessage(kTwainEventMessageName);
    return message;
}

HWND SourceDialogWindow() { return M().dialog; }

HWND TransferProgressWindow() { return M().progress; }

// The source dialog's buttons: Scan applies its settings and reports a
// transfer ready, Close asks the host to close the source.
void SourceDialogScan()
{
    Manager& m = M();
    // Ignored outside state 5, as while a transfer runs. If two presses are queued, the second
    // event arrives in state 6 and EventTriplet turns it into MSG_NULL.
    if (m.state == 5)
        PostEvent(MSG_XFERREADY);
}

void SourceDialogClose()
{
    // Allowed during a transfer too. It only asks: the host decides and then disables and closes
    // the source itself.
    if (M().state >= 5)
        PostEvent(MSG_CLOSEDSREQ);
}

// The manager keeps ownership; the pointer is null without an open source and must not be used
// after MSG_CLOSEDS.
DataSource* OpenDataSource() { return M().source.get(); }

} // namespace vl::platform::twain

using namespace vl::platform::twain;

// A null destination selects the manager's own calls, which open, list and close; any other goes
// to the open source. The condition is cleared first, so that a code left by an earlier call is
// not taken for this one's.
TW_UINT16 DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* destination, TW_UINT32 group, TW_UINT16 dataType,
                    TW_UINT16 message, TW_MEMREF data)
{
    Manager& m = M();
    if (origin == nullptr)
        return Fail(TWCC_BADPROTOCOL);
    m.condition = TWCC_SUCCESS;
    if (destination == nullptr) {
        if (group != DG_CONTROL)
            return Fail(TWCC_BADDEST);
        switch (dataType) {
        case DAT_PARENT:
            if (message == MSG_OPENDSM)
                return OpenManager(origin, data);
            if (message == MSG_CLOSEDSM)
                return CloseManager();
            return Fail(TWCC_BADPROTOCOL);
        case DAT_IDENTITY: return IdentityTriplet(message, static_cast<TW_IDENTITY*>(data));
        case DAT_TWUNKIDENTITY: return UnknownIdentityTriplet(message, static_cast<TW_TWUNKIDENTITY*>(data));
        // With a source open, the call probably lacks its destination; otherwise the manager
        // simply does not know the data type.
        default: return Fail(m.state >= 4 ? TWCC_BADDEST : TWCC_BADPROTOCOL);
        }
    }
    if (m.state < 4)
        return Fail(TWCC_SEQERROR);
    // Id 0 cannot match here, because listed sources are numbered from 1.
    if (destination->Id != m.sourceIdentity.Id)
        return Fail(TWCC_BADDEST);
    return SourceTriplet(group, dataType, message, data);
}
