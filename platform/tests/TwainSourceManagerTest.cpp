// The built-in source manager against a scripted source: every triplet a
// host uses answered in its states and refused out of them, the module
// "TWAIN_32.DLL" and its entry, the image kinds and file transfers passed
// on as the source gives them, cancels and failures.
#include "TwainTestSupport.h"

#include "platform/testsupport/ScriptedTwainSource.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Files.h"
#include "platform/win/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Presenter.h"
#include "platform/win/User.h"
#include "platform/win/Profile.h"
#include "platform/win/Resources.h"

#include <cstdio>

using namespace vl::platform::twain;
using vl::platform::testing::TransferredBlock;
using vl::platform::testing::TwainHost;
using vl::test::MakeScriptedImage;
using vl::test::ScriptedImage;
using vl::test::ScriptedInfo;
using vl::test::ScriptedSourcePlan;
using vl::test::ScriptedTwainSource;

namespace {

// Byte i is i times step, modulo 256, so a misplaced byte or row shows up in a comparison. Ramp(8,
// 37) gives 0, 37, 74, 111, 148, 185, 222 and then 3, as 259 wraps.
std::string Ramp(size_t n, int step = 1)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * static_cast<size_t>(step)) & 0xFF);
    return s;
}

// A grey image of 4 x 4 in two blocks, twice; palette and files offered.
ScriptedSourcePlan TwoImageSource(const char* name = "Scripted Scanner", const char* path = "script:0")
{
    ScriptedSourcePlan s;
    s.entry = {name, "Velluna Tests", "Scripted", path};
    // Four rows of four bytes make the 16 bytes of the ramp, and each of the two blocks carries 8
    // of them. Reach sizes its buffer by that.
    ScriptedImage image = MakeScriptedImage(ScriptedInfo(TWPT_GRAY, 4, 4, 1, 8), 4, Ramp(16), 2);
    image.hasPalette = true;
    image.palette.NumColors = 2;
    image.palette.PaletteType = TWPA_RGB;
    image.file = "scripted file";
    // Two images let the tests tell a normal end, which leaves one pending, from a cancel, which
    // drops the rest.
    s.images = {image, image};
    s.fileFormats = {TWFF_TIFF, TWFF_BMP};
    // The two trailing numbers are indexes into the list, for the current and the default value.
    // Index 1 is TWSX_MEMORY, so block transfers work without any set-up and a file transfer needs
    // ICAP_XFERMECH set first.
    s.caps[ICAP_XFERMECH] = CapabilityValue::List(TWTY_UINT16, {TWSX_FILE, TWSX_MEMORY}, 1, 1);
    return s;
}

// SetUp installs the source but leaves the manager closed, as Reach starts from state 2. TearDown
// unwinds from whatever state a test ended in.
class TwainManagerTest : public ::testing::Test {
protected:
    void SetUp() override { scripted.Install(); }
    void TearDown() override { host.Unwind(); }

    // Walks from state 2 up to `state` (at most 7, inside the first image).
    void Reach(int state)
    {
        // The steps are cumulative: each one makes the call that leads from one state to the next,
        // so Reach(5) opens the manager, opens the source and enables it. It has to start from
        // state 2, since opening an open manager is refused.
        if (state >= 3) {
            ASSERT_EQ(host.OpenManager(), TWRC_SUCCESS);
        }
        if (state >= 4) {
            ASSERT_EQ(host.OpenSource(), TWRC_SUCCESS);
        }
        if (state >= 5) {
            ASSERT_EQ(host.Enable(false), TWRC_SUCCESS);
        }
        if (state >= 6) {
            ASSERT_EQ(host.NextEvent(), MSG_XFERREADY);
        }
        if (state >= 7) {
            // Eight bytes hold exactly the first block, two rows of four. The second block is
            // still to come, so the answer is TWRC_SUCCESS and the state stays at 7.
            std::vector<char> buffer(8);
            TW_IMAGEMEMXFER x{};
            // The flags say that the host owns the memory and that it is given as a plain pointer,
            // not as a global handle.
            x.Memory = {TWMF_APPOWNS | TWMF_POINTER, 8, buffer.data()};
            ASSERT_EQ(host.Source(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x), TWRC_SUCCESS);
        }
        ASSERT_EQ(SourceManagerState(), state);
    }

    ScriptedTwainSource scripted{{TwoImageSource(), TwoImageSource("Second Scanner", "script:1")}};
    TwainHost host;
};

// One row of the table below. Reach walks to the state, the triplet is sent, and the answer and
// the state after it are compared. The condition is looked at only when rc is TWRC_FAILURE, so the
// other rows carry 0.
struct TripletCase {
    const char* name;
    int state;
    TW_UINT32 group;
    TW_UINT16 dat;
    TW_UINT16 msg;
    TW_UINT16 rc;        // the answer
    int stateAfter;      // and the state it leaves
    TW_UINT16 condition; // for a failure
};

// The records a triplet's data points at.
struct TripletData {
    TW_IDENTITY identity{};
    TW_TWUNKIDENTITY unknown{};
    TW_USERINTERFACE ui{};
    MSG msg{};
    TW_EVENT event{};
    TW_CAPABILITY cap{};
    TW_PENDINGXFERS pending{};
    TW_SETUPMEMXFER setupMem{};
    TW_SETUPFILEXFER setupFile{};
    TW_IMAGEINFO info{};
    TW_PALETTE8 palette{};
    // Large enough for the whole 16-byte image, yet the "first block" row expects TWRC_SUCCESS:
    // one call passes one block, however much room there is.
    std::vector<char> buffer = std::vector<char>(64);
    TW_IMAGEMEMXFER memXfer{};
    TW_IMAGELAYOUT layout{};

    // The container may come from the set case below or from the source answering a get. The host
    // frees it either way, and there is none when the call gave none.
    ~TripletData()
    {
        if (cap.hContainer != nullptr)
            GlobalFree(cap.hContainer);
    }

    // Fills the record that the triplet needs and returns its address. The records are members, so
    // the pointer is good for as long as this object lives, and it must outlive the call.
    TW_MEMREF For(TwainHost& host, TW_UINT16 dat, TW_UINT16 message)
    {
        switch (dat) {
        case DAT_PARENT: return &host.window;
        case DAT_IDENTITY:
            // Opening and closing use the host's own record, because the manager fills it on
            // opening and the later source calls and Unwind send it as their destination. The
            // listing messages get a scratch identity, so they can't overwrite it.
            if (message == MSG_CLOSEDS)
                return &host.source;
            if (message == MSG_OPENDS)
                return &host.source; // empty: the default source
            return &identity;
        // The manager looks the path up by product name, so this must be the name of a source in
        // the fixture.
        case DAT_TWUNKIDENTITY: std::strcpy(unknown.identity.ProductName, "Second Scanner"); return &unknown;
        // The first field is the wish for a user interface. With 0 the source is enabled without
        // its dialog, and nobody has to answer one.
        case DAT_USERINTERFACE: ui = {0, 0, host.window}; return &ui;
        case DAT_EVENT:
            msg.hwnd = host.window;
            // A mouse move over the host's window means nothing to the source, so it must come
            // back as TWRC_NOTDSEVENT and be left to the host.
            msg.message = WM_MOUSEMOVE;
            event = {&msg, MSG_NULL};
            return &event;
        case DAT_CAPABILITY:
            cap.Cap = ICAP_PIXELTYPE;
            // Only a set brings a container. For the other messages the handle stays null and the
            // source supplies one where it has something to return.
            if (message == MSG_SET) {
                cap.ConType = TWON_ONEVALUE;
                // GHND memory is zeroed and movable: it has to be locked to get a pointer, and is
                // unlocked again before the handle is passed on.
                cap.hContainer = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
                auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(cap.hContainer));
                one->ItemType = TWTY_UINT16;
                one->Item = TWPT_GRAY;
                GlobalUnlock(cap.hContainer);
            }
            return &cap;
        case DAT_PENDINGXFERS: return &pending;
        case DAT_SETUPMEMXFER: return &setupMem;
        case DAT_SETUPFILEXFER: return &setupFile;
        case DAT_IMAGEINFO: return &info;
        case DAT_PALETTE8: return &palette;
        case DAT_IMAGEMEMXFER:
            memXfer.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()};
            return &memXfer;
        case DAT_IMAGELAYOUT:
            // A frame of one by one in the current unit, read by MSG_SET. The get messages
            // overwrite it.
            layout.Frame = {FloatToFix32(0), FloatToFix32(0), FloatToFix32(1), FloatToFix32(1)};
            return &layout;
        // DAT_IMAGEFILEXFER ends up here: it carries no data, as the file was named earlier
        // through DAT_SETUPFILEXFER.
        default: return nullptr;
        }
    }
};

constexpr TW_UINT16 kOk = TWRC_SUCCESS;
constexpr TW_UINT16 kNo = TWRC_FAILURE;
// The condition of every refusal in the table but one: opening a second source answers
// TWCC_MAXCONNECTIONS.
constexpr TW_UINT16 kSeq = TWCC_SEQERROR;
constexpr TW_UINT32 C = DG_CONTROL;
constexpr TW_UINT32 I = DG_IMAGE;

// The rows rely on the plan of TwoImageSource. The last block leaves state 7 in place, because
// only MSG_ENDXFER ends a transfer. Ending in state 6, before any block was read, goes to 5
// although two images were offered. "file while memory" is in the right state for a transfer, but
// is refused because the current mechanism is memory. A new row needs a record in
// TripletData::For, or it is sent with a null pointer.
const TripletCase kTriplets[] = {
    // In their states.
    {"open manager", 2, C, DAT_PARENT, MSG_OPENDSM, kOk, 3, 0},
    {"close manager", 3, C, DAT_PARENT, MSG_CLOSEDSM, kOk, 2, 0},
    {"first source", 3, C, DAT_IDENTITY, MSG_GETFIRST, kOk, 3, 0},
    {"default source", 3, C, DAT_IDENTITY, MSG_GETDEFAULT, kOk, 3, 0},
    {"source path", 3, C, DAT_TWUNKIDENTITY, MSG_GET, kOk, 3, 0},
    {"open source", 3, C, DAT_IDENTITY, MSG_OPENDS, kOk, 4, 0},
    {"close source", 4, C, DAT_IDENTITY, MSG_CLOSEDS, kOk, 3, 0},
    {"capability get", 4, C, DAT_CAPABILITY, MSG_GET, kOk, 4, 0},
    {"capability current", 4, C, DAT_CAPABILITY, MSG_GETCURRENT, kOk, 4, 0},
    {"capability default", 4, C, DAT_CAPABILITY, MSG_GETDEFAULT, kOk, 4, 0},
    {"capability set", 4, C, DAT_CAPABILITY, MSG_SET, kOk, 4, 0},
    {"capability reset", 4, C, DAT_CAPABILITY, MSG_RESET, kOk, 4, 0},
    {"memory set-up", 4, C, DAT_SETUPMEMXFER, MSG_GET, kOk, 4, 0},
    {"default layout", 4, I, DAT_IMAGELAYOUT, MSG_GETDEFAULT, kOk, 4, 0},
    {"set layout", 4, I, DAT_IMAGELAYOUT, MSG_SET, kOk, 4, 0},
    {"palette", 4, I, DAT_PALETTE8, MSG_GET, kOk, 4, 0},
    {"enable", 4, C, DAT_USERINTERFACE, MSG_ENABLEDS, kOk, 5, 0},
    {"disable", 5, C, DAT_USERINTERFACE, MSG_DISABLEDS, kOk, 4, 0},
    {"other message", 5, C, DAT_EVENT, MSG_PROCESSEVENT, TWRC_NOTDSEVENT, 5, 0},
    {"capability get enabled", 5, C, DAT_CAPABILITY, MSG_GET, kOk, 5, 0},
    {"image info", 6, I, DAT_IMAGEINFO, MSG_GET, kOk, 6, 0},
    {"layout while ready", 6, I, DAT_IMAGELAYOUT, MSG_GET, kOk, 6, 0},
    {"first block", 6, I, DAT_IMAGEMEMXFER, MSG_GET, kOk, 7, 0},
    {"reset pending", 6, C, DAT_PENDINGXFERS, MSG_RESET, kOk, 5, 0},
    {"end before the image", 6, C, DAT_PENDINGXFERS, MSG_ENDXFER, kOk, 5, 0},
    {"last block", 7, I, DAT_IMAGEMEMXFER, MSG_GET, TWRC_XFERDONE, 7, 0},
    {"image info transferring", 7, I, DAT_IMAGEINFO, MSG_GET, kOk, 7, 0},
    {"other message transferring", 7, C, DAT_EVENT, MSG_PROCESSEVENT, TWRC_NOTDSEVENT, 7, 0},
    // Out of sequence: refused, nothing changes.
    {"close manager unopened", 2, C, DAT_PARENT, MSG_CLOSEDSM, kNo, 2, kSeq},
    {"list unopened", 2, C, DAT_IDENTITY, MSG_GETFIRST, kNo, 2, kSeq},
    {"open source unopened", 2, C, DAT_IDENTITY, MSG_OPENDS, kNo, 2, kSeq},
    {"open manager twice", 3, C, DAT_PARENT, MSG_OPENDSM, kNo, 3, kSeq},
    {"close source unopened", 3, C, DAT_IDENTITY, MSG_CLOSEDS, kNo, 3, kSeq},
    {"capability without source", 3, C, DAT_CAPABILITY, MSG_GET, kNo, 3, kSeq},
    {"enable without source", 3, C, DAT_USERINTERFACE, MSG_ENABLEDS, kNo, 3, kSeq},
    {"close manager with source", 4, C, DAT_PARENT, MSG_CLOSEDSM, kNo, 4, kSeq},
    {"open a second source", 4, C, DAT_IDENTITY, MSG_OPENDS, kNo, 4, TWCC_MAXCONNECTIONS},
    {"disable not enabled", 4, C, DAT_USERINTERFACE, MSG_DISABLEDS, kNo, 4, kSeq},
    {"event not enabled", 4, C, DAT_EVENT, MSG_PROCESSEVENT, kNo, 4, kSeq},
    {"image info not ready", 4, I, DAT_IMAGEINFO, MSG_GET, kNo, 4, kSeq},
    {"block not ready", 4, I, DAT_IMAGEMEMXFER, MSG_GET, kNo, 4, kSeq},
    {"end not ready", 4, C, DAT_PENDINGXFERS, MSG_ENDXFER, kNo, 4, kSeq},
    {"file not ready", 4, I, DAT_IMAGEFILEXFER, MSG_GET, kNo, 4, kSeq},
    {"close source enabled", 5, C, DAT_IDENTITY, MSG_CLOSEDS, kNo, 5, kSeq},
    {"enable twice", 5, C, DAT_USERINTERFACE, MSG_ENABLEDS, kNo, 5, kSeq},
    {"capability set enabled", 5, C, DAT_CAPABILITY, MSG_SET, kNo, 5, kSeq},
    {"capability reset enabled", 5, C, DAT_CAPABILITY, MSG_RESET, kNo, 5, kSeq},
    {"layout set enabled", 5, I, DAT_IMAGELAYOUT, MSG_SET, kNo, 5, kSeq},
    {"image info enabled", 5, I, DAT_IMAGEINFO, MSG_GET, kNo, 5, kSeq},
    {"block enabled", 5, I, DAT_IMAGEMEMXFER, MSG_GET, kNo, 5, kSeq},
    {"end enabled", 5, C, DAT_PENDINGXFERS, MSG_ENDXFER, kNo, 5, kSeq},
    {"close manager enabled", 5, C, DAT_PARENT, MSG_CLOSEDSM, kNo, 5, kSeq},
    {"disable while ready", 6, C, DAT_USERINTERFACE, MSG_DISABLEDS, kNo, 6, kSeq},
    {"capability set while ready", 6, C, DAT_CAPABILITY, MSG_SET, kNo, 6, kSeq},
    {"close source while ready", 6, C, DAT_IDENTITY, MSG_CLOSEDS, kNo, 6, kSeq},
    {"disable transferring", 7, C, DAT_USERINTERFACE, MSG_DISABLEDS, kNo, 7, kSeq},
    {"reset transferring", 7, C, DAT_PENDINGXFERS, MSG_RESET, kNo, 7, kSeq},
    {"layout transferring", 7, I, DAT_IMAGELAYOUT, MSG_GET, kNo, 7, kSeq},
    {"memory set-up transferring", 7, C, DAT_SETUPMEMXFER, MSG_GET, kNo, 7, kSeq},
    {"file while memory", 6, I, DAT_IMAGEFILEXFER, MSG_GET, kNo, 6, kSeq},
};

TEST_F(TwainManagerTest, EachTripletAnswersInItsStatesAndFailsOutOfThem)
{
    for (const TripletCase& c : kTriplets) {
        SCOPED_TRACE(c.name);
        Reach(c.state);
        TripletData data;
        TW_MEMREF p = data.For(host, c.dat, c.msg);
        // These three are answered by the manager itself and are sent without a destination
        // source, so the group column isn't used for them. The rest go to the source in
        // host.source.
        bool manager = c.dat == DAT_PARENT || (c.dat == DAT_IDENTITY) || c.dat == DAT_TWUNKIDENTITY;
        TW_UINT16 rc = manager ? host.Manager(c.dat, c.msg, p) : host.Source(c.group, c.dat, c.msg, p);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(SourceManagerState(), c.stateAfter);
        // Read before the unwinding below, which sends triplets of its own through the same
        // manager.
        if (c.rc == TWRC_FAILURE) {
            EXPECT_EQ(LastConditionCode(), c.condition);
        }
        // Back to state 2 from wherever the row ended, as Reach needs for the next row.
        host.Unwind();
    }
}

TEST_F(TwainManagerTest, TripletsToAnotherSourceOrWithoutCallerAreRefused)
{
    Reach(4);
    // A copy of the open source's identity that differs just in its Id, so the refusal shows that
    // the manager compares the Id and not merely the name.
    TW_IDENTITY other = host.source;
    other.Id += 7;
    TW_CAPABILITY cap{ICAP_PIXELTYPE, TWON_DONTCARE16, nullptr};
    // Called directly, because the host's helper fills in its own identity and source and couldn't
    // send a wrong or a null one.
    EXPECT_EQ(DSM_Entry(&host.app, &other, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_FAILURE);
    EXPECT_EQ(LastConditionCode(), TWCC_BADDEST);
    EXPECT_EQ(DSM_Entry(nullptr, &host.source, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_FAILURE);
    // The caller and the destination are right here and a capability record is passed, so what
    // gets refused is DAT_STATUS itself.
    EXPECT_EQ(host.Source(DG_CONTROL, DAT_STATUS, MSG_GET, &cap), TWRC_FAILURE);
    EXPECT_EQ(LastConditionCode(), TWCC_BADPROTOCOL);
}

TEST_F(TwainManagerTest, SourcesAreListedOpenedByNameAndRememberedByPath)
{
    Reach(3);
    TW_IDENTITY id{};
    std::vector<std::string> names;
    // MSG_GETFIRST starts the listing and MSG_GETNEXT goes on until the answer is no longer
    // success. The call after the loop shows that asking again past the end still gives
    // TWRC_ENDOFLIST.
    for (TW_UINT16 rc = host.Manager(DAT_IDENTITY, MSG_GETFIRST, &id); rc == TWRC_SUCCESS;
         rc = host.Manager(DAT_IDENTITY, MSG_GETNEXT, &id))
        names.push_back(id.ProductName);
    EXPECT_EQ(names, (std::vector<std::string>{"Scripted Scanner", "Second Scanner"}));
    EXPECT_EQ(host.Manager(DAT_IDENTITY, MSG_GETNEXT, &id), TWRC_ENDOFLIST);

    TW_TWUNKIDENTITY unknown{};
    std::strcpy(unknown.identity.ProductName, "Second Scanner");
    ASSERT_EQ(host.Manager(DAT_TWUNKIDENTITY, MSG_GET, &unknown), TWRC_SUCCESS);
    EXPECT_STREQ(unknown.dsPath, "script:1");

    // The default source follows WIN.INI's stored path; an empty identity
    // opens it.
    WriteProfileString("Twain", "Default Source", "script:1");
    ASSERT_EQ(host.Manager(DAT_IDENTITY, MSG_GETDEFAULT, &id), TWRC_SUCCESS);
    EXPECT_STREQ(id.ProductName, "Second Scanner");
    ASSERT_EQ(host.OpenSource(), TWRC_SUCCESS);
    EXPECT_STREQ(host.source.ProductName, "Second Scanner");
    // The manager gives the source its Id on opening. Later triplets are matched against it.
    EXPECT_NE(host.source.Id, 0u);
    // One source can be open at a time, so this one is closed first. Otherwise the next open would
    // fail with TWCC_MAXCONNECTIONS instead of TWCC_NODS.
    ASSERT_EQ(host.Manager(DAT_IDENTITY, MSG_CLOSEDS, &host.source), TWRC_SUCCESS);

    EXPECT_EQ(host.OpenSource("Nobody"), TWRC_FAILURE);
    EXPECT_EQ(LastConditionCode(), TWCC_NODS);
    EXPECT_EQ(SourceManagerState(), 3);
}

TEST_F(TwainManagerTest, TheModuleExistsWhileABackendIsThereAndItsOrdinalOneIsTheEntry)
{
    std::string path = SourceManagerPath();
    // The same path with a backslash before the file name and the name in lower case. Both
    // spellings must find the module, as hosts write Windows paths either way.
    std::string backslashed = path.substr(0, path.rfind('/')) + "\\twain_32.dll";
    struct Case {
        bool available;
        const std::string* name;
    } cases[] = {{true, &path}, {true, &backslashed}, {false, &path}};
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.name + (c.available ? " present" : " absent"));
        scripted.SetAvailable(c.available);
        OFSTRUCT of{};
        // Hosts look for the module in different ways, so the attributes, OpenFile and LoadLibrary
        // must agree on whether it is there.
        EXPECT_EQ(GetFileAttributes(c.name->c_str()) != INVALID_FILE_ATTRIBUTES, c.available);
        EXPECT_EQ(OpenFile(c.name->c_str(), &of, OF_EXIST) != HFILE_ERROR, c.available);
        HMODULE module = LoadLibrary(c.name->c_str());
        EXPECT_EQ(module != nullptr, c.available);
        if (module == nullptr)
            continue;
        // MAKEINTRESOURCE(1) asks for the export by its ordinal, not by a name. Ordinal 2 must
        // give null.
        auto entry = reinterpret_cast<DSMENTRYPROC>(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCE(1))));
        EXPECT_EQ(entry, &DSM_Entry);
        EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(2)), nullptr);
        ASSERT_NE(entry, nullptr);
        // Opens the manager through the pointer just looked up. Unwind then closes it again before
        // the library is freed.
        EXPECT_EQ(entry(&host.app, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &host.window), TWRC_SUCCESS);
        host.Unwind();
        EXPECT_TRUE(FreeLibrary(module));
    }
    // Elsewhere the name is only a file like any other.
    EXPECT_EQ(GetFileAttributes("/nonexistent-folder/TWAIN_32.DLL"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(TwainManagerTest, CapabilitiesComeInTheirContainersAndUnitsConvertTheFrame)
{
    Reach(4);
    struct Case {
        TW_UINT16 cap;
        TW_UINT16 msg;
        TW_UINT16 conType;
        // For a range this is compared with its CurrentValue. Fractional values are packed into
        // the 32-bit item by Fix32ToItem.
        TW_UINT32 current; // of a one-value or an enumeration
    } cases[] = {
        {ICAP_PIXELTYPE, MSG_GET, TWON_ENUMERATION, TWPT_RGB},
        {ICAP_PIXELTYPE, MSG_GETCURRENT, TWON_ONEVALUE, TWPT_RGB},
        {ICAP_XRESOLUTION, MSG_GET, TWON_RANGE, Fix32ToItem(FloatToFix32(100))},
        {ICAP_XSCALING, MSG_GET, TWON_ONEVALUE, Fix32ToItem(FloatToFix32(100))},
        {ICAP_UNITS, MSG_GET, TWON_ENUMERATION, TWUN_INCHES},
        {ICAP_XFERMECH, MSG_GETDEFAULT, TWON_ONEVALUE, TWSX_MEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        // TWON_DONTCARE16 leaves the choice of container to the source, and the answer's ConType
        // says which one came.
        TW_CAPABILITY cap{c.cap, TWON_DONTCARE16, nullptr};
        ASSERT_EQ(host.Source(DG_CONTROL, DAT_CAPABILITY, c.msg, &cap), TWRC_SUCCESS);
        EXPECT_EQ(cap.ConType, c.conType);
        const auto* bytes = static_cast<const TW_UINT8*>(GlobalLock(cap.hContainer));
        // Packed fields are copied out before they are compared.
        if (c.conType == TWON_ONEVALUE) {
            TW_UINT32 item = reinterpret_cast<const TW_ONEVALUE*>(bytes)->Item;
            EXPECT_EQ(item, c.current);
        } else if (c.conType == TWON_RANGE) {
            TW_UINT32 current = reinterpret_cast<const TW_RANGE*>(bytes)->CurrentValue;
            EXPECT_EQ(current, c.current);
        } else {
            const auto* e = reinterpret_cast<const TW_ENUMERATION*>(bytes);
            ASSERT_EQ(e->ItemType, TWTY_UINT16);
            // The items are two bytes each, so the block must reach to the end of the header plus
            // twice the item count before an item may be read.
            ASSERT_GE(GlobalSize(cap.hContainer), offsetof(TW_ENUMERATION, ItemList) + 2 * e->NumItems);
            // An enumeration holds an index, not a value: the current item lies CurrentIndex times
            // two bytes into the list. Its two bytes are put together low byte first.
            const TW_UINT8* item = bytes + offsetof(TW_ENUMERATION, ItemList) + 2 * e->CurrentIndex;
            EXPECT_EQ(static_cast<TW_UINT32>(item[0] | (item[1] << 8)), c.current);
        }
        GlobalUnlock(cap.hContainer);
        GlobalFree(cap.hContainer);
    }
    // Scaling is fixed at 100; a pixel frame is taken at the resolution.
    EXPECT_EQ(host.SetCap(ICAP_XSCALING, TWTY_FIX32, Fix32ToItem(FloatToFix32(50))), TWRC_FAILURE);
    ASSERT_EQ(host.SetResolution(200), TWRC_SUCCESS);
    // The pixels are divided by the resolution of 200 to give inches: 100, 50, 300 and 250 become
    // 0.5, 0.25, 1.5 and 1.25. The resolution has to be set before the frame for these numbers to
    // come out.
    ASSERT_EQ(host.SetFrame(TWUN_PIXELS, 100, 50, 300, 250), TWRC_SUCCESS);
    ASSERT_FALSE(scripted.frames.empty());
    EXPECT_DOUBLE_EQ(scripted.frames.back().left, 0.5);
    EXPECT_DOUBLE_EQ(scripted.frames.back().top, 0.25);
    EXPECT_DOUBLE_EQ(scripted.frames.back().right, 1.5);
    EXPECT_DOUBLE_EQ(scripted.frames.back().bottom, 1.25);
    // Changing the unit changes how the frame is reported, not the frame: its right edge of 1.5
    // inches is read back as 3.81 centimetres. The tolerance covers the rounding to steps of
    // 1/65536.
    ASSERT_EQ(host.SetCap(ICAP_UNITS, TWTY_UINT16, TWUN_CENTIMETERS), TWRC_SUCCESS);
    TW_IMAGELAYOUT layout{};
    ASSERT_EQ(host.Source(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
    EXPECT_NEAR(Fix32ToFloat(layout.Frame.Right), 1.5 * 2.54, 1e-4);
    // A container cut short, or an enumeration pointing past its items, is refused.
    TW_CAPABILITY shortCap{ICAP_PIXELTYPE, TWON_ENUMERATION, GlobalAlloc(GHND, 8)};
    auto* e = static_cast<TW_ENUMERATION*>(GlobalLock(shortCap.hContainer));
    e->ItemType = TWTY_UINT16;
    GlobalUnlock(shortCap.hContainer);
    EXPECT_EQ(host.Source(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &shortCap), TWRC_FAILURE);
    EXPECT_EQ(LastConditionCode(), TWCC_BADVALUE);
    GlobalFree(shortCap.hContainer);
}

// ---- Image kinds, passed on block by block -------------------------------------------

struct KindCase {
    const char* name;
    ScriptedImage image;
    // The value the source offers for ICAP_PIXELFLAVOR. It tells the host how to read the pixels,
    // while the bytes themselves are passed on as they are.
    TW_UINT16 flavor;
};

// Each kind has its own layout of rows, samples or palette. The ramps are as long as the rows
// times the bytes per row, times the planes for planar data, so no block runs past its data.
std::vector<KindCase> ImageKinds()
{
    std::vector<KindCase> out;
    // An 8-bit palette image and a 4-bit one of 16 colours.
    ScriptedImage palette8 = MakeScriptedImage(ScriptedInfo(TWPT_PALETTE, 5, 3, 1, 8), 8, Ramp(24, 3), 2);
    palette8.hasPalette = true;
    palette8.palette.NumColors = 256;
    // The entries all differ, so a palette with its entries or channels swapped would be noticed.
    // Entry 10, for example, is {10, 10, 245, 7}.
    for (int i = 0; i < 256; ++i)
        palette8.palette.Colors[i] = {static_cast<TW_UINT8>(i), static_cast<TW_UINT8>(i), static_cast<TW_UINT8>(255 - i), 7};
    out.push_back({"palette 8-bit", palette8, TWPF_CHOCOLATE});
    // Seven pixels of four bits take 28 bits, so a row is four bytes with half a byte unused. The
    // step of 17 gives the bytes 0x00, 0x11, 0x22 and so on up to 0x77.
    ScriptedImage palette4 = MakeScriptedImage(ScriptedInfo(TWPT_PALETTE, 7, 2, 1, 4), 4, Ramp(8, 17), 1);
    palette4.hasPalette = true;
    palette4.palette.NumColors = 16;
    palette4.palette.PaletteType = TWPA_CMY;
    out.push_back({"palette 4-bit", palette4, TWPF_CHOCOLATE});
    // Planar RGB: each plane's blocks start at row 0 again.
    out.push_back({"planar RGB", MakeScriptedImage(ScriptedInfo(TWPT_RGB, 4, 3, 3, 8, true), 4, Ramp(36, 5), 2),
                   TWPF_CHOCOLATE});
    // Four samples for each of three pixels make 12 bytes a row, and two rows make the 24.
    out.push_back({"CMY", MakeScriptedImage(ScriptedInfo(TWPT_CMY, 3, 2, 4, 8), 12, Ramp(24, 9), 1), TWPF_CHOCOLATE});
    // Twelve one-bit pixels fill a byte and a half, so each of the four rows takes two bytes. This
    // is the one kind offered as vanilla.
    out.push_back({"vanilla 1-bit", MakeScriptedImage(ScriptedInfo(TWPT_BW, 12, 4, 1, 1), 2, Ramp(8, 37), 3),
                   TWPF_VANILLA});
    // Blocks that overlap rows already sent.
    ScriptedImage overlap = MakeScriptedImage(ScriptedInfo(TWPT_GRAY, 2, 4, 1, 8), 2, Ramp(8), 2);
    // The extra block covers rows 1 and 2 again with the bytes 0, 2, 4 and 6, where the image had
    // 2, 3, 4 and 5. It goes between the two regular blocks, so the image still ends with its own
    // last block.
    overlap.blocks.insert(overlap.blocks.begin() + 1, {1, 2, Ramp(4, 2), TWRC_SUCCESS});
    out.push_back({"YOffset blocks", overlap, TWPF_CHOCOLATE});
    return out;
}

TEST(TwainImageKinds, EachImageArrivesAsTheSourceGaveIt)
{
    for (const KindCase& k : ImageKinds()) {
        SCOPED_TRACE(k.name);
        ScriptedSourcePlan plan;
        plan.entry = {"Kinds", "Velluna Tests", "Scripted", "script:kinds"};
        plan.images = {k.image};
        plan.caps[ICAP_PIXELFLAVOR] = CapabilityValue::One(TWTY_UINT16, k.flavor);
        // Each kind gets its own source and host, installed anew. The host comes second, so it is
        // destroyed while the source is still there.
        ScriptedTwainSource scripted({plan});
        scripted.Install();
        TwainHost host;
        ASSERT_EQ(host.OpenManager(), TWRC_SUCCESS);
        ASSERT_EQ(host.OpenSource(), TWRC_SUCCESS);
        TW_UINT32 flavor = 99;
        ASSERT_TRUE(host.CurrentCap(ICAP_PIXELFLAVOR, &flavor));
        EXPECT_EQ(flavor, k.flavor);
        ASSERT_EQ(host.Enable(false), TWRC_SUCCESS);
        ASSERT_EQ(host.NextEvent(), MSG_XFERREADY);
        TW_IMAGEINFO info{};
        ASSERT_EQ(host.Source(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        // Compares the whole record byte for byte, so a field that the manager changed or left out
        // would fail. The palette is checked the same way, and must be refused for an image that
        // has none.
        EXPECT_EQ(std::memcmp(&info, &k.image.info, sizeof info), 0);
        TW_PALETTE8 palette{};
        EXPECT_EQ(host.Source(DG_IMAGE, DAT_PALETTE8, MSG_GET, &palette), k.image.hasPalette ? TWRC_SUCCESS : TWRC_FAILURE);
        if (k.image.hasPalette) {
            EXPECT_EQ(std::memcmp(&palette, &k.image.palette, sizeof palette), 0);
        }
        std::vector<TransferredBlock> blocks;
        ASSERT_EQ(host.ReadImage(&blocks), TWRC_XFERDONE);
        // The number of blocks must match before they are compared one by one. The offsets, rows
        // and bytes show that the manager neither joins, reorders nor trims them.
        ASSERT_EQ(blocks.size(), k.image.blocks.size());
        for (size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].yOffset, k.image.blocks[i].yOffset) << i;
            EXPECT_EQ(blocks[i].rows, k.image.blocks[i].rows) << i;
            EXPECT_EQ(blocks[i].bytesPerRow, k.image.bytesPerRow) << i;
            EXPECT_EQ(blocks[i].bytes, k.image.blocks[i].bytes) << i;
        }
        TW_UINT16 count = 9;
        EXPECT_EQ(host.EndTransfer(&count), TWRC_SUCCESS);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(SourceManagerState(), 5);
        host.Unwind();
    }
}

TEST_F(TwainManagerTest, FileTransfersWriteTheNamedFileAndMemoryIsOfferedBeside)
{
    vl::test::TempFolder folder;
    Reach(4);
    // Memory is the current mechanism in this plan, so file transfer has to be chosen. That must
    // happen in state 4, since capabilities can't be set once the source is enabled.
    ASSERT_EQ(host.SetCap(ICAP_XFERMECH, TWTY_UINT16, TWSX_FILE), TWRC_SUCCESS);
    ASSERT_EQ(host.SetCap(ICAP_IMAGEFILEFORMAT, TWTY_UINT16, TWFF_BMP), TWRC_SUCCESS);
    // The plan offers TIFF and BMP, so another format is refused.
    EXPECT_EQ(host.SetCap(ICAP_IMAGEFILEFORMAT, TWTY_UINT16, TWFF_JFIF), TWRC_FAILURE);
    TW_SETUPFILEXFER setup{};
    std::string name = folder.Path("scan.bmp");
    std::strcpy(setup.FileName, name.c_str());
    setup.Format = TWFF_BMP;
    ASSERT_EQ(host.Source(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
    // A name without its end within 255 characters is refused.
    TW_SETUPFILEXFER unterminated{};
    // Fills the field to its last byte, leaving no room for the terminator. The refusal must also
    // keep the name set before, since the file is expected under that name below.
    std::memset(unterminated.FileName, 'a', sizeof unterminated.FileName);
    EXPECT_EQ(host.Source(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &unterminated), TWRC_FAILURE);
    ASSERT_EQ(host.Enable(false), TWRC_SUCCESS);
    ASSERT_EQ(host.NextEvent(), MSG_XFERREADY);
    // A file transfer is done in one call, without blocks, so the first answer is already
    // TWRC_XFERDONE.
    EXPECT_EQ(host.Source(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
    EXPECT_EQ(vl::test::ReadAll(name), "scripted file");
    TW_UINT16 count = 0;
    ASSERT_EQ(host.EndTransfer(&count), TWRC_SUCCESS);
    EXPECT_EQ(count, 1); // the second image waits
    // With an image still pending the end leads back to 6, ready for the next transfer, and not to
    // 5.
    EXPECT_EQ(SourceManagerState(), 6);
}

TEST(TwainTransferEnds, CancelsAndFailuresEndTheImage)
{
    struct Case {
        const char* name;
        TW_UINT16 blockResult; // of the second block
        bool pressCancel;      // in the progress window before the second block
        bool quitSignal;       // the system shuts down before the second block
        TW_UINT16 rc;
    } cases[] = {
        {"source cancels", TWRC_CANCEL, false, false, TWRC_CANCEL},
        {"source fails", TWRC_FAILURE, false, false, TWRC_FAILURE},
        {"user cancels", TWRC_SUCCESS, true, false, TWRC_CANCEL},
        {"quit signal", TWRC_SUCCESS, false, true, TWRC_CANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSourcePlan plan = TwoImageSource();
        // Changes only the second block of the first image, so the first read succeeds and brings
        // up the progress window in every case. In the last two cases the block itself would
        // succeed, and the cancel comes from outside the source.
        plan.images[0].blocks[1].result = c.blockResult;
        ScriptedTwainSource scripted({plan});
        scripted.Install();
        TwainHost host;
        ASSERT_EQ(host.OpenManager(), TWRC_SUCCESS);
        ASSERT_EQ(host.OpenSource(), TWRC_SUCCESS);
        ASSERT_EQ(host.Enable(false), TWRC_SUCCESS);
        ASSERT_EQ(host.NextEvent(), MSG_XFERREADY);
        std::vector<char> buffer(64);
        TW_IMAGEMEMXFER x{};
        x.Memory = {TWMF_APPOWNS | TWMF_POINTER, 64, buffer.data()};
        ASSERT_EQ(host.Source(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x), TWRC_SUCCESS);
        HWND progress = TransferProgressWindow();
        ASSERT_NE(progress, nullptr);
        // The command is posted, so it waits in the queue. The host runs no message loop before
        // the next read, which therefore has to take it from inside the call.
        if (c.pressCancel)
            PostMessage(progress, WM_COMMAND, IDCANCEL, 0);
        if (c.quitSignal) {
            // The host's window is the application's main window for the length of the quit
            // request and the read after it. It is cleared again below so that the next case
            // starts without one.
            vl::platform::SetMainWindow(host.window);
            vl::platform::RequestQuitCancellingModalWindows();
        }
        EXPECT_EQ(host.Source(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x), c.rc);
        vl::platform::SetMainWindow(nullptr);
        TW_UINT16 count = 9;
        // After a cancel or a failure the host still has to end the transfer. The plan holds a
        // second image, so a count of 0 shows that it was dropped too.
        ASSERT_EQ(host.EndTransfer(&count), TWRC_SUCCESS);
        EXPECT_EQ(count, 0); // nothing further is transferred
        EXPECT_EQ(TransferProgressWindow(), nullptr);
        // The source must be told to stop in every case, also when it gave the cancel or failure
        // itself.
        EXPECT_GE(scripted.cancels, 1);
        host.Unwind();
    }
}

// A display with a person at it: what it is shown is counted, and once
// armed it hands over a click on the scan's Cancel button, as a real
// display would while the scan reads.
class ScanWatchingPresenter final : public vl::platform::Presenter {
public:
    void PumpEvents() override
    {
        HWND progress = TransferProgressWindow();
        // Does nothing until the test arms it and the window exists. If the button can't be found
        // below, it stays armed and tries again at the next call.
        if (!clickCancel || progress == nullptr)
            return;
        HWND cancel = GetDlgItem(progress, IDCANCEL);
        RECT r{};
        if (cancel == nullptr || !GetWindowRect(cancel, &r))
            return;
        // The middle of the button in screen coordinates. A button from 100 to 180 across is
        // clicked at 140.
        const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        // Queued in the order a real mouse gives: the move, the press and the release at one
        // point. The click then passes through the normal input path instead of being sent to the
        // button.
        vl::platform::QueueMouseMove(at);
        vl::platform::QueueMouseButton(vl::platform::MouseButton::Left, true, at);
        vl::platform::QueueMouseButton(vl::platform::MouseButton::Left, false, at);
        // Disarmed after one click, however often the display is looked at afterwards.
        clickCancel = false;
    }
    // Returns at once, so code that waits for input on this display can't hold up the test.
    void WaitEvents(int) override {}
    void Present() override
    {
        if (TransferProgressWindow() != nullptr)
            ++presentsWithProgress;
    }
    bool IsInteractive() const override { return true; }
    // Static, because the presenter object is handed over to the platform and the test keeps no
    // pointer to it. The values outlive the object, so the test resets them before it starts.
    static inline bool clickCancel = false;
    static inline int presentsWithProgress = 0;
};

// The scan's progress window is shown on the display while the blocks are
// read, and a click on its Cancel button there stops the scan: the reads
// run without the message loop, so the display must be looked at from
// inside them.
TEST(TwainTransferEnds, TheScanProgressShowsOnTheDisplayAndItsCancelIsTaken)
{
    ScriptedTwainSource scripted({TwoImageSource()});
    scripted.Install();
    TwainHost host;
    vl::platform::SetPresenter(std::make_unique<ScanWatchingPresenter>());
    ScanWatchingPresenter::clickCancel = false;
    ScanWatchingPresenter::presentsWithProgress = 0;
    ASSERT_EQ(host.OpenManager(), TWRC_SUCCESS);
    ASSERT_EQ(host.OpenSource(), TWRC_SUCCESS);
    ASSERT_EQ(host.Enable(false), TWRC_SUCCESS);
    ASSERT_EQ(host.NextEvent(), MSG_XFERREADY);
    std::vector<char> buffer(64);
    TW_IMAGEMEMXFER x{};
    x.Memory = {TWMF_APPOWNS | TWMF_POINTER, 64, buffer.data()};
    ASSERT_EQ(host.Source(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x), TWRC_SUCCESS);
    ASSERT_NE(TransferProgressWindow(), nullptr);
    // The first read alone must have drawn the window, as no message loop has run since it was
    // called.
    EXPECT_GE(ScanWatchingPresenter::presentsWithProgress, 1);

    // A second later the user clicks Cancel.
    vl::platform::AdvanceClock(1000);
    // Armed only now, so that the first block gets through. The click is queued when the second
    // read looks at the display, and that same read must answer with the cancel.
    ScanWatchingPresenter::clickCancel = true;
    EXPECT_EQ(host.Source(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x), TWRC_CANCEL);
    TW_UINT16 count = 9;
    ASSERT_EQ(host.EndTransfer(&count), TWRC_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_GE(scripted.cancels, 1);
    host.Unwind();
    // Takes the watching display away again, after the unwinding, so that later tests don't run
    // with it.
    vl::platform::SetPresenter(nullptr);
}

} // namespace
