// The plug-in host with the sample modules built beside the tests
// (tests/plugins/): Invert.8bf holds the "Invert" and "Probe" filters,
// Gradient.8ba an acquire module, ExportProbe.8be an export module
// described the older way. A test holds a module open with dlopen to set
// and read its control block; the host's own loading then finds the same
// copy.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "acquire/PluginHost.h"
#include "acquire/PluginList.h"
#include "acquire/tests/TwainTestEnvironment.h"
#include "acquire/tests/plugins/SampleControls.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "model/UndoStore.h"
#include "platform/framework/CmdTarget.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Clock.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Menu.h"
#include "platform/win/Resources.h"
#include "services/ProgressWindow.h"

namespace {

using namespace vl::test;

const std::string kSamples = VL_PLUGIN_SAMPLES;

// InstallPluginHost takes a function for the budget, not a number. A test can therefore change
// this variable after SetUp, and the next run sees the new value.
uint32_t g_budgetKB = 4096;
uint32_t TestBudget() { return g_budgetKB; }

// A module held open by the test, with its control block.
template <typename Control>
class HeldModule {
public:
    // dlopen counts its users, so while this object lives the host's load and unload leave the
    // module in memory. The test can set the control block before a run and still read it after
    // the host has let go.
    HeldModule(const std::string& file, const char* symbol)
    {
        handle_ = dlopen((kSamples + file).c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle_, nullptr) << dlerror();
        control = handle_ != nullptr ? static_cast<Control*>(dlsym(handle_, symbol)) : nullptr;
        // The control block is the module's own data and lasts as long as the module stays loaded.
        // Clearing it keeps values from an earlier holder out, and a zeroed block stands for the
        // sample's default behaviour.
        if (control != nullptr)
            std::memset(control, 0, sizeof *control);
    }
    ~HeldModule()
    {
        if (handle_ != nullptr)
            dlclose(handle_);
    }
    // Copies just the logCount entries written, in the order of the calls, so the whole sequence
    // can be compared with one list.
    std::vector<int16_t> Log() const { return std::vector<int16_t>(control->log, control->log + control->logCount); }

    Control* control = nullptr;

private:
    void* handle_ = nullptr;
};

bool LoadedNow(const std::string& path)
{
    // RTLD_NOLOAD gives a handle only if the module is already in memory and loads nothing itself.
    // A handle it does give counts as one more use, so it is closed again; otherwise the question
    // would keep the module loaded.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

// Keeps apart a command that was greyed and one that was not touched: enabled is false in both
// cases, and only called tells the difference.
class RecordingCmdUI : public CCmdUI {
public:
    void Enable(BOOL on) override
    {
        called = true;
        enabled = on != FALSE;
    }
    bool called = false;
    bool enabled = false;
};

// A PiPL description put together property by property.
class Pipl {
public:
    // A count other than 0 is written in place of the real number of properties, which lets a case
    // claim more than it holds.
    explicit Pipl(uint32_t count = 0) : declared_(count) {}
    // Writes a signature, the key, a zero word, the length and the data. The length is 64 bits
    // wide so that -1 can mean "the data's own size" while 0xFFFFFFFF, positive in that type,
    // still reaches the file as it is. The data is not padded here; a caller that wants padding
    // adds it.
    Pipl& Property(const char (&key)[5], std::vector<uint8_t> data, int64_t length = -1)
    {
        Append("8BIM", 4);
        Word(PluginCode(key));
        Word(0);
        Word(length < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(length));
        body_.insert(body_.end(), data.begin(), data.end());
        ++count_;
        return *this;
    }
    // A length byte, the characters and then zero bytes that the length does not count. "Padded"
    // with a pad of 1 takes 1 + 6 + 1 = 8 bytes but still says 6.
    static std::vector<uint8_t> Pascal(const std::string& text, size_t pad = 0)
    {
        std::vector<uint8_t> v(1 + text.size() + pad, 0);
        v[0] = static_cast<uint8_t>(text.size());
        std::memcpy(v.data() + 1, text.data(), text.size());
        return v;
    }
    static std::vector<uint8_t> Code(const char (&code)[5])
    {
        // The code is stored low byte first, as the words of the resource are.
        const uint32_t v = PluginCode(code);
        return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    }
    static std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }
    // A registrable filter named `name`.
    static Pipl Filter(const std::string& name)
    {
        Pipl p;
        // A kind, a name and an entry point, and no host or mode property. Another name added
        // later by a test comes after this one.
        p.Property("kind", Code("8BFM")).Property("name", Pascal(name)).Property("wx86", Text("Entry", true));
        return p;
    }
    static std::vector<uint8_t> Text(const std::string& text, bool terminated)
    {
        std::vector<uint8_t> v(text.begin(), text.end());
        if (terminated)
            v.push_back(0);
        return v;
    }
    std::vector<uint8_t> Bytes() const
    {
        // Six fixed bytes, then the number of properties in bytes 6 to 9, low byte first. A
        // resource shorter than 10 bytes therefore cannot give its count.
        std::vector<uint8_t> out = {1, 0, 0, 0, 0, 0};
        const uint32_t count = declared_ != 0 ? declared_ : count_;
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(count >> (8 * i)));
        out.insert(out.end(), body_.begin(), body_.end());
        return out;
    }

private:
    void Append(const char* bytes, size_t n) { body_.insert(body_.end(), bytes, bytes + n); }
    void Word(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            body_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t> body_;
    uint32_t count_ = 0;
    uint32_t declared_ = 0;
};

// The path is only recorded at registration; no file of that name has to exist, because nothing is
// loaded from it.
bool Register(const Pipl& pipl)
{
    const std::vector<uint8_t> bytes = pipl.Bytes();
    return RegisterPiplPlugin("/plug-ins/Test.8bf", bytes.data(), bytes.size());
}

// Fixture that installs the host with the test's budget, starts the command ids afresh and keeps
// the images and windows a test makes until it ends.
class PluginHostTest : public TwainTest {
protected:
    PluginHostTest() : TwainTest({}) {}

    void SetUp() override
    {
        TwainTest::SetUp();
        // Ids are handed out downwards from one fixed number for the whole process. Without the
        // reset the ids expected in a test would depend on the tests run before it.
        ResetPluginCommandIds();
        g_budgetKB = 4096;
        InstallPluginHost(TestBudget);
        TmmSetReleaseHook(NotifyVersionPurged);
        char buffer[4096] = {};
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        // The folder is noted here and compared in TearDown, so each test of the fixture also
        // checks that the host left it alone.
        cwd_ = buffer;
    }
    void TearDown() override
    {
        // The window records point to the images, so the windows are freed first.
        for (ImageWindowRecord* w : windows_)
            FreeImageWindowRecord(w);
        for (ImageDescriptorRecord* image : images_)
            FreeImage(image);
        ResetPluginCommandIds();
        // The host's calls and the release hook are process-wide and are taken out before the base
        // fixture ends, so that a later test does not reach this host.
        SetPluginHostCalls(nullptr);
        TmmSetReleaseHook(nullptr);
        char buffer[4096] = {};
        // No module run or scan moves the process's working folder.
        EXPECT_EQ(std::string(getcwd(buffer, sizeof buffer)), cwd_);
        TwainTest::TearDown();
    }

    // Looks the plug-in up by its exact name in the current list. A missing name is recorded as a
    // test failure here, and the result is then null.
    PluginModule* Named(const std::string& name)
    {
        for (PluginModule* m = GetPluginListHead(); m != nullptr; m = m->next) {
            if (m->Name() == name)
                return m;
        }
        ADD_FAILURE() << "no plug-in " << name;
        return nullptr;
    }

    // An RGB image in an image window made active; each pixel's red, green
    // and blue come from `pixel` (x, y, channel).
    ImageWindowRecord* ImageWindow(int depth, int type, int width, int height, uint8_t value)
    {
        ImageDescriptorRecord* image = MakeFilledImage(depth, type, width, height, value);
        images_.push_back(image);
        // The selection spans the whole image, so a filter may write everywhere unless a test
        // narrows it.
        image->planes[0].selection = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
        ImageWindowRecord* w = AllocateImageWindowRecord();
        w->image = image;
        windows_.push_back(w);
        SetActiveImageWindow(w);
        return w;
    }
    static std::vector<uint8_t> Pattern(int width, int height)
    {
        // Three bytes a pixel whatever the image's depth; a grey image uses only the front of the
        // array. The uneven steps make neighbouring bytes differ, so shifted rows or swapped
        // channels show up.
        std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 3);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>((i * 37 + i / 7) & 0xFF);
        return bytes;
    }
    PluginCommandContext Context(ImageWindowRecord* w)
    {
        PluginCommandContext context;
        context.window = w;
        context.image = w->image;
        return context;
    }

    std::vector<ImageDescriptorRecord*> images_;
    std::vector<ImageWindowRecord*> windows_;
    std::string cwd_;
};

TEST_F(PluginHostTest, ScanRegistersEveryDescriptionWithoutLoadingAnyModule)
{
    const int lowest = ScanPluginFolder(kSamples);
    EXPECT_EQ(GetPluginFirstCommandId(), 28671);
    // Four descriptions take 28671 down to 28668. The next free id is 28667, and the scan answers
    // one less, 28666.
    EXPECT_EQ(lowest, 28666); // the next free id less 1
    // Files in name order; within Invert.8bf the later description has the
    // lower id and comes first in the list.
    struct Expected {
        const char* name;
        int id;
        int kind;
        const char* entry;
        const char* category;
        uint16_t modes;
    } expected[] = {
        {"Probe", 28668, kPluginKindFilter, "ProbeEntry", "", kPluginAllModes},
        {"Invert", 28669, kPluginKindFilter, "InvertEntry", "Samples", 0x001E},
        {"Gradient", 28670, kPluginKindAcquire, "GradientEntry", "", kPluginAllModes},
        {"Export Probe", 28671, kPluginKindExport, "ENTRYPOINT1", "Export", 0x0008},
    };
    // The list is walked along with the table, so order, contents and, by the null check at the
    // end, length are tested together.
    PluginModule* m = GetPluginListHead();
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Name(), e.name);
        EXPECT_EQ(m->commandId, e.id);
        EXPECT_EQ(m->kind, e.kind);
        EXPECT_EQ(m->EntryPointName(), e.entry);
        EXPECT_EQ(m->Category(), e.category);
        EXPECT_EQ(m->ModeFlags(), e.modes);
        EXPECT_EQ(m->Path()[0], '/');
        int kind = 0;
        EXPECT_EQ(GetPluginCommandKind(static_cast<UINT>(e.id), &kind), 1);
        EXPECT_EQ(kind, e.kind);
        m = m->next;
    }
    EXPECT_EQ(m, nullptr);
    // The ids just below the last one given and just above the first one are refused, so the range
    // has no slack at either end.
    int kind = 0;
    EXPECT_EQ(GetPluginCommandKind(28667, &kind), 0);
    EXPECT_EQ(GetPluginCommandKind(28672, &kind), 0);
    // Listing read the files: none of their code was loaded.
    for (const char* file : {"Invert.8bf", "Gradient.8ba", "ExportProbe.8be"})
        EXPECT_FALSE(LoadedNow(kSamples + file)) << file;

    // Of the four plug-ins only the acquire one is named; filters and the export module are left
    // out.
    std::vector<std::string> names;
    ListAcquirePlugins(&names);
    EXPECT_EQ(names, std::vector<std::string>{"Gradient"});
}

TEST_F(PluginHostTest, ModeFlagsSelectTheModesAPluginRuns)
{
    PluginModule module;
    // Bit n stands for mode n, and two bits stand for a second mode as well: 0x0002 also turns on
    // 8 and 0x0008 also 9. Modes 5, 6, 7 and 10 stay off whatever the flags are, even with 0.
    struct Case {
        uint16_t flags;
        std::vector<int> on;
    } cases[] = {
        {0, {0, 1, 2, 3, 4, 8, 9}}, // 0 in a description: every mode
        {0x0001, {0}},
        {0x0002, {1, 8}},
        {0x0004, {2}},
        {0x0008, {3, 9}},
        {0x0010, {4}},
    };
    for (const Case& c : cases) {
        module.SetPluginModeFlags(c.flags);
        std::vector<int> on;
        for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})
            if (module.PluginSupportsMode(mode))
                on.push_back(mode);
        EXPECT_EQ(on, c.on) << "flags " << c.flags;
    }
}

TEST_F(PluginHostTest, PiplDescriptionsAreCheckedAgainstTheResource)
{
    struct Case {
        const char* what;
        Pipl pipl;
        bool registered;
    };
    std::vector<Case> cases;
    cases.push_back({"a plain filter", Pipl::Filter("Plain"), true});
    // A description without a host property is accepted, and so is one naming "8BIM"; any other
    // host code makes it one that is passed over.
    cases.push_back({"host 8BIM", Pipl::Filter("A").Property("host", Pipl::Code("8BIM")), true});
    cases.push_back({"a foreign host", Pipl::Filter("A").Property("host", Pipl::Code("ABCD")), false});
    // The name is given twice, "x" first and "Padded" second. The later one wins, and the zero
    // byte after it must not become part of it.
    cases.push_back({"a name padded to 4 bytes", Pipl::Filter("x").Property("name", Pipl::Pascal("Padded", 1)), true});
    {
        Pipl p;
        p.Property("kind", Pipl::Code("8BFM")).Property("name", Pipl::Pascal("No entry"));
        cases.push_back({"no entry point", p, false});
    }
    {
        Pipl p;
        p.Property("kind", Pipl::Code("XXXX")).Property("wx86", Pipl::Text("Entry", true));
        cases.push_back({"a kind of no use", p, false});
    }
    {
        // Both properties are whole and would be enough for a filter, but the count promises over
        // two thousand million. The description is refused as a whole, not taken as far as it
        // goes.
        Pipl p(0x7FFFFFFF);
        p.Property("kind", Pipl::Code("8BFM")).Property("wx86", Pipl::Text("Entry", true));
        cases.push_back({"a huge count", p, false});
    }
    {
        Pipl p;
        // The property claims 64 bytes where "Entry" and its terminator give 6.
        p.Property("kind", Pipl::Code("8BFM")).Property("wx86", Pipl::Text("Entry", true), 64);
        cases.push_back({"a property past the end", p, false});
    }
    {
        Pipl p;
        // The largest 32-bit length: added to an offset in 32 bits it would wrap round to a small
        // number, so a bounds check done that way would let it pass.
        p.Property("kind", Pipl::Code("8BFM")).Property("wx86", Pipl::Text("Entry", true), 0xFFFFFFFF);
        cases.push_back({"length 0xFFFFFFFF", p, false});
    }
    {
        Pipl p;
        // The text fills the property to its end without a zero byte, so reading it as a C string
        // would run past the data.
        p.Property("kind", Pipl::Code("8BFM")).Property("wx86", Pipl::Text("Entry", false));
        cases.push_back({"an entry name without NUL", p, false});
    }
    {
        Pipl p;
        std::vector<uint8_t> name = Pipl::Pascal("Long");
        // The length byte says 200 while four characters follow it.
        name[0] = 200;
        p.Property("kind", Pipl::Code("8BFM")).Property("name", name).Property("wx86", Pipl::Text("Entry", true));
        cases.push_back({"a Pascal length past the data", p, false});
    }
    // Registrations have to stand between the begin and end calls; the finished list is looked at
    // only after the end call.
    BeginPluginRegistration();
    for (const Case& c : cases)
        EXPECT_EQ(Register(c.pipl), c.registered) << c.what;
    EndPluginRegistration();
    EXPECT_NE(Named("Padded"), nullptr);

    // Too short to hold the count.
    const uint8_t shortBytes[8] = {};
    // Eight bytes end in the middle of the count, which occupies bytes 6 to 9.
    EXPECT_FALSE(RegisterPiplPlugin("/x.8bf", shortBytes, sizeof shortBytes));
}

TEST_F(PluginHostTest, OlderDescriptionsNeedTheirPimiResource)
{
    // Two leading bytes, then the name with its terminator, which gives "Old".
    const std::vector<uint8_t> kindBytes = {0, 0, 'O', 'l', 'd', 0};
    // Version 3, category "Cat", mode flags at 16, host at 18.
    std::vector<uint8_t> pimi = {3, 0, 'C', 'a', 't', 0};
    // Filling up to 16 bytes puts the mode flags, low byte first, at 16 and the four-character
    // host at 18, 22 bytes in all.
    pimi.resize(16, 0);
    pimi.insert(pimi.end(), {0x08, 0x00, ' ', ' ', ' ', ' '});
    BeginPluginRegistration();
    // Without the second resource there are no version, flags or host to check, so the kind and
    // name alone do not register anything.
    EXPECT_FALSE(RegisterPimiPlugin("/m.8bf", PluginCode("8BFM"), 7, kindBytes.data(), kindBytes.size(), nullptr, 0));
    std::vector<uint8_t> foreign = pimi;
    foreign[18] = 'X';
    EXPECT_FALSE(RegisterPimiPlugin("/m.8bf", PluginCode("8BFM"), 7, kindBytes.data(), kindBytes.size(),
                                    foreign.data(), foreign.size()));
    // One byte short: the host field starts at 18 but only three of its four bytes are left.
    std::vector<uint8_t> cut(pimi.begin(), pimi.end() - 1);
    EXPECT_FALSE(RegisterPimiPlugin("/m.8bf", PluginCode("8BFM"), 7, kindBytes.data(), kindBytes.size(), cut.data(),
                                    cut.size()));
    ASSERT_TRUE(RegisterPimiPlugin("/m.8bf", PluginCode("8BFM"), 7, kindBytes.data(), kindBytes.size(), pimi.data(),
                                   pimi.size()));
    EndPluginRegistration();
    PluginModule* m = Named("Old");
    ASSERT_NE(m, nullptr);
    // The older description names no entry point; the name is formed from the resource's number,
    // so 7 gives "ENTRYPOINT7".
    EXPECT_EQ(m->EntryPointName(), "ENTRYPOINT7");
    EXPECT_EQ(m->Category(), "Cat");
    EXPECT_EQ(m->version, 3);
    EXPECT_EQ(m->ModeFlags(), 0x0008);
    EXPECT_EQ(m->kind, kPluginKindFilter);
}

TEST_F(PluginHostTest, MenusTakeThePluginsAtTheirPlaceholdersInColumnsOf24)
{
    BeginPluginRegistration();
    // Thirty filters, more than one column of 24 holds. Their ids run from 28671 for "Filter 0"
    // down to 28642 for "Filter 29".
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(Register(Pipl::Filter("Filter " + std::to_string(i))));
    EndPluginRegistration();

    HMENU bar = CreateMenu();
    HMENU filters = CreatePopupMenu();
    HMENU file = CreatePopupMenu();
    AppendMenu(filters, MF_STRING, kFilterPluginPlaceholder, "Plug-in filters");
    AppendMenu(filters, MF_STRING, 100, "After");
    AppendMenu(file, MF_STRING, 101, "Open");
    AppendMenu(file, MF_STRING, kAcquirePluginPlaceholder, "Acquire");
    AppendMenu(file, MF_STRING, kExportPluginPlaceholder, "Export");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "File");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(filters), "Filters");
    InsertPluginMenus(bar);

    // Thirty commands take the place of the one placeholder, and the item "After" behind it stays:
    // 30 + 1 = 31.
    ASSERT_EQ(GetMenuItemCount(filters), 31);
    for (int position = 0; position < 30; ++position) {
        // Position and id rise together while the number in the name falls: position 0 holds 28642
        // and "Filter 29", position 29 holds 28671 and "Filter 0".
        SCOPED_TRACE(position);
        // The last registered comes first.
        EXPECT_EQ(GetMenuItemID(filters, position), static_cast<UINT>(28642 + position));
        char text[64] = {};
        GetMenuString(filters, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
        EXPECT_EQ(std::string(text), "Filter " + std::to_string(29 - position));
        const bool breaks = (GetMenuState(filters, static_cast<UINT>(position), MF_BYPOSITION) & MF_MENUBARBREAK) != 0;
        // Only the item at position 24 starts a new column, which leaves 24 items in the first and
        // 6 in the second.
        EXPECT_EQ(breaks, position == 24);
    }
    EXPECT_EQ(GetMenuItemID(filters, 30), 100u);
    // No acquire or export plug-ins: their placeholders stay.
    EXPECT_EQ(GetMenuItemCount(file), 3);
    EXPECT_EQ(GetMenuItemID(file, 1), kAcquirePluginPlaceholder);
    EXPECT_EQ(GetMenuItemID(file, 2), kExportPluginPlaceholder);
    // Destroying the bar takes the two popup menus attached to it along, so they are not destroyed
    // separately.
    DestroyMenu(bar);
}

TEST_F(PluginHostTest, CommandsAreEnabledByModeSourceAndLink)
{
    ScanPluginFolder(kSamples);
    const UINT invert = static_cast<UINT>(Named("Invert")->commandId);   // grey, indexed, RGB, CMYK
    const UINT gradient = static_cast<UINT>(Named("Gradient")->commandId);
    const UINT exporter = static_cast<UINT>(Named("Export Probe")->commandId); // RGB only
    ImageDescriptorRecord rgb;
    rgb.type = 3;
    ImageDescriptorRecord bitmap;
    bitmap.type = 0;
    ImageDescriptorRecord linked;
    linked.type = 3;
    // Any address other than null marks the image as linked; what it points to is not used by this
    // check.
    int frame = 0;
    linked.pictureEdit = &frame;
    // Filters are refused from a contact sheet and on a linked image, whatever the mode. A missing
    // image counts as RGB. Acquire needs neither a context nor an image, while export from a
    // contact sheet is enabled without a look at the image's mode.
    struct Case {
        const char* what;
        UINT id;
        bool withContext;
        int16_t source;
        ImageDescriptorRecord* image;
        int handled;
        bool enabled;
    } cases[] = {
        {"filter on RGB", invert, true, 0, &rgb, 1, true},
        {"filter on a bitmap", invert, true, 0, &bitmap, 1, false},
        {"filter without an image (RGB)", invert, true, 0, nullptr, 1, true},
        {"filter from a contact sheet", invert, true, 1, &rgb, 1, false},
        {"filter on a linked image", invert, true, 0, &linked, 1, false},
        {"filter without a context", invert, false, 0, nullptr, 0, false},
        {"acquire without a context", gradient, false, 0, nullptr, 1, true},
        {"acquire from a contact sheet", gradient, true, 1, &bitmap, 1, true},
        {"export from a contact sheet", exporter, true, 1, &linked, 1, true},
        {"export on a bitmap", exporter, true, 0, &bitmap, 1, false},
        {"no plug-in's id", 28000, true, 0, &rgb, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PluginCommandContext context;
        context.source = c.source;
        context.image = c.image;
        RecordingCmdUI ui;
        EXPECT_EQ(UpdatePluginCommandUi(c.id, &ui, c.withContext ? &context : nullptr), c.handled);
        // Enable must be called exactly when the command is answered as handled. For an id that is
        // not the host's, the item is left to whoever else handles it.
        EXPECT_EQ(ui.called, c.handled != 0);
        if (c.handled) {
            EXPECT_EQ(ui.enabled, c.enabled);
        }
    }
}

TEST_F(PluginHostTest, MaxSpaceFollowsTheBudgetAndIsLimited)
{
    // The budget is in KB and the result in bytes, held between 262144 and 786432. In the third
    // case 1000 - 4 x 3 x 96 - 256 is -408, and a budget of 0 comes out negative too, so both give
    // the lower limit.
    struct Case {
        uint32_t budget;
        int width;
        int planes;
        int32_t expected;
    } cases[] = {
        {4096, 1024, 3, 786432}, // (4096 - 4 x 3 x 96 - 256) x 1024 = 2752512, limited
        {1000, 256, 1, 663552},  // (1000 - 96 - 256) x 1024
        {1000, 1024, 3, 262144}, // negative
        {0, 1, 1, 262144},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PluginFilterMaxSpace(c.budget, c.width, c.planes), c.expected) << c.budget << " " << c.width;
}

TEST_F(PluginHostTest, AFilterRunCallsTheSelectorsInOrderAndDeliversThePlanesAsked)
{
    ScanPluginFolder(kSamples);
    HeldModule<ProbeControl> probe("Invert.8bf", "vl_probe_control");
    ASSERT_NE(probe.control, nullptr);
    ImageWindowRecord* w = ImageWindow(24, 3, 1024, 4, 0);
    std::vector<uint8_t> pixels(1024 * 4 * 3);
    // Each plane has one value throughout, so the first bytes the filter receives tell which
    // planes were delivered and in what order.
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = 10;
        pixels[i + 1] = 20;
        pixels[i + 2] = 30;
    }
    WritePlanePixels(w->image->planes[0], pixels);
    PluginModule* module = Named("Probe");
    // A single plane arrives packed, one byte a pixel and 1024 a row; three planes arrive
    // interleaved at 3072. In the last case -3 to 9 is brought back to 0 to 2.
    struct Case {
        int16_t lo, hi;
        int32_t rowBytes;
        std::vector<uint8_t> first;
    } cases[] = {
        {0, 2, 3 * 1024, {10, 20, 30, 10, 20, 30}},
        {1, 1, 1024, {20, 20, 20, 20, 20, 20}},
        {2, 2, 1024, {30, 30, 30, 30, 30, 30}},
        {-3, 9, 3 * 1024, {10, 20, 30, 10, 20, 30}}, // planes kept inside the image's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lo);
        std::memset(probe.control, 0, sizeof *probe.control);
        probe.control->loPlane = c.lo;
        probe.control->hiPlane = c.hi;
        probe.control->fillValue = -1;
        // The rectangle is given as top, left, bottom, right and reaches past the 1024 x 4 plane
        // on every side. It must come back as bottom 4 and right 1024.
        probe.control->rect = PluginRect{-4, -9, 100, 5000}; // clipped to the plane
        // RunPluginFilter expects the module to be loaded already and does not unload it;
        // RunPluginCommand, used in other tests, does both itself.
        ASSERT_TRUE(module->LoadPluginModule());
        EXPECT_EQ(RunPluginFilter(module, w), 0);
        module->UnloadPluginModule();
        // The selectors in the order of one full run. The failure cases in a later test name 1 as
        // the parameters, 3 as the start and 4 as continuing; 5 closes the run.
        EXPECT_EQ(probe.Log(), (std::vector<int16_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(probe.control->maxSpace, 786432);
        EXPECT_EQ(probe.control->bufferSpace, 786432);
        EXPECT_EQ(probe.control->planes, 3);
        EXPECT_EQ(probe.control->imageMode, 3);
        EXPECT_EQ(probe.control->hostSig, VL_PLUGIN_HOST_SIGNATURE);
        EXPECT_EQ(probe.control->inRowBytes, c.rowBytes);
        EXPECT_EQ(probe.control->inRect.bottom, 4);
        EXPECT_EQ(probe.control->inRect.right, 1024);
        EXPECT_EQ(std::vector<uint8_t>(probe.control->inBytes, probe.control->inBytes + 6), c.first);
        // Copying in to out leaves the pixels as they were.
        EXPECT_EQ(ReadPlanePixels(w->image->planes[0]), pixels);
    }
}

// A run of planes that does not start at the first: the planes asked for,
// from the low one, are the ones read and written.
TEST_F(PluginHostTest, APlaneRunFromAnyLowPlaneReadsAndWritesThosePlanes)
{
    ScanPluginFolder(kSamples);
    HeldModule<ProbeControl> probe("Invert.8bf", "vl_probe_control");
    ASSERT_NE(probe.control, nullptr);
    PluginModule* module = Named("Probe");
    // Here first holds the bytes of one pixel as the filter reads them, and pixel what the image
    // must hold afterwards. Reading and writing are checked apart, since an error in only one of
    // them could move values between channels.
    struct Case {
        const char* what;
        int depth, type;
        int16_t lo, hi;
        int32_t rowBytes;
        std::vector<uint8_t> first;  // the first pixel's bytes read
        std::vector<uint8_t> pixel;  // every pixel after writing 99
    } cases[] = {
        {"RGB, green and blue", 24, 3, 1, 2, 2 * 8, {20, 30}, {10, 99, 99}},
        {"RGB, red and green", 24, 3, 0, 1, 2 * 8, {10, 20}, {99, 99, 30}},
        {"CMYK, the last three", 32, 4, 1, 3, 3 * 8, {20, 30, 40}, {10, 99, 99, 99}},
        {"CMYK, the middle two", 32, 4, 1, 2, 2 * 8, {20, 30}, {10, 99, 99, 40}},
        {"CMYK, black alone", 32, 4, 3, 3, 8, {40}, {10, 20, 30, 99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int channels = c.depth / 8;
        ImageWindowRecord* w = ImageWindow(c.depth, c.type, 8, 4, 0);
        std::vector<uint8_t> pixels(8 * 4 * channels);
        // Channel by channel the values are 10, 20, 30 and, for CMYK, 40, so a wrong starting
        // plane shows at once in the bytes read.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(10 * (i % channels + 1));
        WritePlanePixels(w->image->planes[0], pixels);
        std::memset(probe.control, 0, sizeof *probe.control);
        probe.control->loPlane = c.lo;
        probe.control->hiPlane = c.hi;
        // A fill of 99 replaces whatever the filter was given, so each plane inside the run must
        // turn 99 and each one outside must keep its value.
        probe.control->fillValue = 99;
        ASSERT_TRUE(module->LoadPluginModule());
        EXPECT_EQ(RunPluginFilter(module, w), 0);
        module->UnloadPluginModule();
        EXPECT_EQ(probe.Log(), (std::vector<int16_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(probe.control->inRowBytes, c.rowBytes);
        EXPECT_EQ(std::vector<uint8_t>(probe.control->inBytes, probe.control->inBytes + c.first.size()), c.first);
        std::vector<uint8_t> expected;
        for (int i = 0; i < 8 * 4; ++i)
            expected.insert(expected.end(), c.pixel.begin(), c.pixel.end());
        EXPECT_EQ(ReadPlanePixels(w->image->planes[0]), expected);
    }
}

TEST_F(PluginHostTest, FailedRunsLeaveThePixelsAsTheyWere)
{
    ScanPluginFolder(kSamples);
    HeldModule<ProbeControl> probe("Invert.8bf", "vl_probe_control");
    ASSERT_NE(probe.control, nullptr);
    ImageWindowRecord* w = ImageWindow(24, 3, 64, 48, 0);
    // An irregular pattern is used so that a band written back by mistake would change it.
    const std::vector<uint8_t> before = Pattern(64, 48);
    WritePlanePixels(w->image->planes[0], before);
    w->image->changed = 0;
    PluginModule* module = Named("Probe");
    int boxes = 0;
    ui.SetResponder([&](HWND modal) {
        ++boxes;
        // The answer is posted, not sent, so the box handles it in its own message loop after the
        // responder has returned.
        PostMessage(modal, WM_COMMAND, IDOK, 0);
        return true;
    });
    // Once the filter has got past its parameters, selector 5 follows even after an error; a
    // failure in selector 1 ends the run at once. The filter's own result is passed on as it is,
    // but a call to hostProc gives 1. A box then appears for results of 0 and below, not for a
    // positive one.
    struct Case {
        const char* what;
        int16_t emptyStart, callHost, failSelector, failResult;
        int expected;
        std::vector<int16_t> log;
        int boxes;
    } cases[] = {
        {"empty rectangles at start", 1, 0, 0, 0, 0, {1, 2, 3, 5}, 0},
        {"an error while continuing", 0, 0, 4, -30, -30, {1, 2, 3, 4, 5}, 0},
        {"an error at start", 0, 0, 3, 7, 7, {1, 2, 3, 5}, 0},
        {"an error in parameters", 0, 0, 1, -1, -1, {1}, 0},
        {"hostProc called with success", 0, 1, 0, 0, 1, {1, 2, 3, 5}, 1},
        {"hostProc called with an error", 0, 1, 3, -4, 1, {1, 2, 3, 5}, 1},
        {"hostProc called with a positive result", 0, 1, 3, 9, 1, {1, 2, 3, 5}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(probe.control, 0, sizeof *probe.control);
        probe.control->emptyStart = c.emptyStart;
        probe.control->callHost = c.callHost;
        probe.control->failSelector = c.failSelector;
        probe.control->failResult = c.failResult;
        // A fill of 0 would blacken the picture, so if anything were delivered before the failure,
        // the comparison with the pattern would show it.
        probe.control->fillValue = 0;
        probe.control->loPlane = 0;
        probe.control->hiPlane = 2;
        boxes = 0;
        ASSERT_TRUE(module->LoadPluginModule());
        EXPECT_EQ(RunPluginFilter(module, w), c.expected);
        module->UnloadPluginModule();
        EXPECT_EQ(probe.Log(), c.log);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(ReadPlanePixels(w->image->planes[0]), before);
        EXPECT_EQ(w->image->changed, 0);
        // A failed run must not leave an undo step either, or Undo would offer to take back a
        // change that did not happen.
        EXPECT_FALSE(CanUndo(w->image));
    }
}

// The sample's result against ImageMagick's on the same picture, then Undo.
TEST_F(PluginHostTest, TheInvertPluginMatchesImageMagicksNegateAndUndoes)
{
    ScanPluginFolder(kSamples);
    // An odd width gives rows of 97 x 3 = 291 bytes, not a multiple of 4, so a mistake in the row
    // padding would slant the picture and fail the comparison.
    const int width = 97, height = 61;
    ImageWindowRecord* w = ImageWindow(24, 3, width, height, 0);
    const std::vector<uint8_t> before = Pattern(width, height);
    WritePlanePixels(w->image->planes[0], before);
    w->image->changed = 0;
    TempFolder folder;
    const std::string in = folder.Folder() + "in.ppm";
    const std::string out = folder.Folder() + "out.ppm";
    {
        std::ofstream f(in, std::ios::binary);
        // A binary PPM: magic, size and largest value as text, then bare RGB bytes, the same
        // layout as the pattern.
        f << "P6\n" << width << " " << height << "\n255\n";
        f.write(reinterpret_cast<const char*>(before.data()), static_cast<std::streamsize>(before.size()));
    }
    const std::string command = "convert " + in + " -negate " + out;
    // ImageMagick's convert has to be installed on the machine; without it the test stops here.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream f(out, std::ios::binary);
    std::string magic;
    int w2 = 0, h2 = 0, maxValue = 0;
    f >> magic >> w2 >> h2 >> maxValue;
    // Exactly one white-space byte stands between the largest value and the pixels. Reading a
    // number leaves it in the stream, and if it stayed there each byte would be off by one.
    f.get();
    std::vector<uint8_t> expected(before.size());
    f.read(reinterpret_cast<char*>(expected.data()), static_cast<std::streamsize>(expected.size()));
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(w2, width);

    g_budgetKB = 1100; // small bands: the filter asks for several rectangles
    PluginCommandContext context = Context(w);
    // The answer 1 means that the command was handled, not that the filter succeeded; the pixels
    // below show the success.
    EXPECT_EQ(RunPluginCommand(static_cast<UINT>(Named("Invert")->commandId), &context), 1);
    EXPECT_EQ(ReadPlanePixels(w->image->planes[0]), expected);
    EXPECT_EQ(w->image->changed, 1);
    // The command loads the module for its run and lets it go afterwards. This test holds no
    // handle of its own, so the check can see that.
    EXPECT_FALSE(LoadedNow(Named("Invert")->Path()));

    // One step back restores the picture, so the filter's bands together make a single undo step.
    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(w->image, &area, kUndoToOlder), 0);
    EXPECT_EQ(ReadPlanePixels(w->image->planes[0]), before);
}

// A selection that is not a rectangle: the filter works on the selection's
// rectangle, and what it writes lands only where the selection mask lets it
// through, as with the program's own filters.
//
//   mask of the 8 x 6 selection at (4, 3)    1 = selected
//   1 1 1 1 0 0 0 0
//   1 1 1 1 0 0 0 0      (a triangle below the diagonal would do as well;
//   1 1 1 1 0 0 0 0       the left half keeps the arithmetic plain)
//   ...
TEST_F(PluginHostTest, AFilterWritesOnlyWhereTheSelectionMaskSelects)
{
    ScanPluginFolder(kSamples);
    const int width = 20, height = 12;
    const ShortRect selection(4, 3, 12, 9);
    // Run for RGB and for grey, since the mask has one byte a pixel and the image three or one;
    // the mask must be stretched over the channels in the first case.
    for (int depth : {24, 8}) {
        SCOPED_TRACE(depth);
        ImageWindowRecord* w = ImageWindow(depth, depth == 24 ? 3 : 1, width, height, 0);
        ImagePlaneDescriptor& plane = w->image->planes[0];
        const int channels = depth == 24 ? 3 : 1;
        std::vector<uint8_t> before = Pattern(width, height);
        // The pattern has three bytes a pixel; for grey the first 20 x 12 = 240 are kept.
        before.resize(static_cast<size_t>(width) * height * channels);
        WritePlanePixels(plane, before);
        // The fill calls work on the image selected last, so the mask must be selected before
        // them. The first fill clears the whole mask and the second sets 255 in the left four
        // columns of the selection's six rows.
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
        ASSERT_EQ(TmmFillPlaneRectForDepth(0, 0, 0, height, width), kTmmOk);
        ASSERT_EQ(TmmFillPlaneRectForDepth(255, selection.top, selection.left, selection.bottom - selection.top, 4),
                  kTmmOk);
        // The rectangle is wider than the mask's marked part. The filter is given columns 4 to 11,
        // but changes may land only in 4 to 7.
        plane.selection = selection;
        PluginCommandContext context = Context(w);
        EXPECT_EQ(RunPluginCommand(static_cast<UINT>(Named("Invert")->commandId), &context), 1);
        std::vector<uint8_t> expected = before;
        for (int y = selection.top; y < selection.bottom; ++y)
            for (int x = selection.left; x < selection.left + 4; ++x)
                for (int c = 0; c < channels; ++c) {
                    // The offset of one channel: row times width plus column, times the channels,
                    // plus the channel. Inverting only these bytes in the copy leaves the rest to
                    // be compared as unchanged.
                    const size_t i = (static_cast<size_t>(y) * width + x) * channels + c;
                    expected[i] = static_cast<uint8_t>(255 - before[i]);
                }
        EXPECT_EQ(ReadPlanePixels(plane), expected);
    }
}

TEST_F(PluginHostTest, TheGradientModuleDeliversEachImageToTheApplication)
{
    ScanPluginFolder(kSamples);
    HeldModule<GradientControl> gradient("Gradient.8ba", "vl_gradient_control");
    ASSERT_NE(gradient.control, nullptr);
    const UINT id = static_cast<UINT>(Named("Gradient")->commandId);
    // Acquire needs no open image, so the command runs without a context.
    EXPECT_EQ(RunPluginCommand(id, nullptr), 1);
    // One call of 4 opens the run; each image then takes 1, two calls of 2 that bring its blocks,
    // and 3. With a zeroed control block the module offers two images, hence the group twice.
    EXPECT_EQ(gradient.Log(), (std::vector<int16_t>{4, 1, 2, 2, 3, 1, 2, 2, 3}));
    // The whole budget is offered, turned from KB into bytes.
    EXPECT_EQ(gradient.control->offeredMaxData, 4096 * 1024);
    EXPECT_EQ(gradient.control->hostModes, 15);
    ASSERT_EQ(services.images.size(), 2u);
    for (size_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        const DeliveredImage& d = services.images[n];
        EXPECT_EQ(d.type, 3);
        EXPECT_EQ(d.width, 40);
        EXPECT_EQ(d.height, 30);
        EXPECT_EQ(d.xResolution, 300);
        ASSERT_EQ(d.pixels.size(), 40u * 30 * 3);
        // Red across, green down, blue the image's number.
        EXPECT_EQ(d.pixels[0], 0);
        // The last pixel of the first row has full red, and the first pixel of the last row full
        // green. Blue is 0 in the first image and 100 in the second, which proves that the images
        // were not mixed up.
        EXPECT_EQ(d.pixels[39 * 3], 255);
        EXPECT_EQ(d.pixels[(29 * 40) * 3 + 1], 255);
        EXPECT_EQ(d.pixels[2], n * 100);
    }
}

TEST_F(PluginHostTest, AcquireDescriptionsAndFaultsGiveTheirStatuses)
{
    ScanPluginFolder(kSamples);
    HeldModule<GradientControl> gradient("Gradient.8ba", "vl_gradient_control");
    ASSERT_NE(gradient.control, nullptr);
    PluginModule* module = Named("Gradient");
    // A width of 0 leaves the module's own 40. With finalize set, a 5 closes the log, on failure
    // too. A description that is refused still gets its 3 but no 2, so no data is asked for;
    // raising maxData stops the run before the first 1.
    struct Case {
        const char* what;
        int16_t mode;
        int32_t resolution;
        int16_t width;
        int16_t raise;
        int16_t finalize;
        int expected;
        size_t images;
        uint16_t dpi;
        std::vector<int16_t> log;
    } cases[] = {
        {"300 dpi", 0, 300, 0, 0, 0, 0, 2, 300, {4, 1, 2, 2, 3, 1, 2, 2, 3}},
        {"0 dpi becomes 72", 0, -1, 0, 0, 1, 0, 2, 72, {4, 1, 2, 2, 3, 1, 2, 2, 3, 5}},
        {"16.16 dpi", 0, 150 << 16, 0, 0, 0, 0, 2, 150, {4, 1, 2, 2, 3, 1, 2, 2, 3}},
        {"mode 5", 5, 0, 0, 0, 1, -27000, 0, 0, {4, 1, 3, 5}},
        {"too wide for RGB", 0, 0, 20000, 0, 0, -27000, 0, 0, {4, 1, 3}},
        {"a negative side", 0, 0, -5, 0, 0, -27000, 0, 0, {4, 1, 3}},
        {"maxData raised", 0, 0, 0, 1, 1, -7001, 0, 0, {4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(gradient.control, 0, sizeof *gradient.control);
        gradient.control->mode = c.mode;
        gradient.control->resolution = c.resolution;
        gradient.control->width = c.width;
        gradient.control->raiseMaxData = c.raise;
        gradient.control->wantFinalize = c.finalize;
        services.images.clear();
        ASSERT_TRUE(module->LoadPluginModule());
        EXPECT_EQ(RunAcquirePlugin(module), c.expected);
        module->UnloadPluginModule();
        EXPECT_EQ(gradient.Log(), c.log);
        ASSERT_EQ(services.images.size(), c.images);
        // For the refused cases the list is empty and nothing is compared here; the count above
        // has already checked them.
        for (const DeliveredImage& d : services.images) {
            EXPECT_EQ(d.xResolution, c.dpi);
            EXPECT_EQ(d.yResolution, c.dpi);
        }
    }
}

// Blocks of some of the image's planes land in those planes: plane 0
// alone, then planes 1 and 2 together; the same picture as in one block.
// On CMYK the three planes are cyan, magenta and yellow, black untouched.
TEST_F(PluginHostTest, AcquiredPlaneRunsLandInTheirOwnChannels)
{
    ScanPluginFolder(kSamples);
    HeldModule<GradientControl> gradient("Gradient.8ba", "vl_gradient_control");
    ASSERT_NE(gradient.control, nullptr);
    PluginModule* module = Named("Gradient");
    const int width = 40, height = 30;
    struct Case {
        const char* what;
        int16_t mode;
        int16_t split;
        int channels;
    } cases[] = {
        {"RGB in one block", 0, 0, 3},
        {"RGB in a block of one plane and one of two", 0, 1, 3},
        {"CMYK in one block of three planes", 4, 0, 4},
        {"CMYK in a block of one plane and one of two", 4, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(gradient.control, 0, sizeof *gradient.control);
        // One image is enough, and it is the first, so its blue is 0. The split cases must
        // therefore give the same bytes as the whole ones.
        gradient.control->images = 1;
        gradient.control->mode = c.mode;
        gradient.control->splitPlanes = c.split;
        services.images.clear();
        ASSERT_TRUE(module->LoadPluginModule());
        EXPECT_EQ(RunAcquirePlugin(module), 0);
        module->UnloadPluginModule();
        ASSERT_EQ(services.images.size(), 1u);
        std::vector<uint8_t> expected;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Integer division takes the last column to 39 x 255 / 39 = 255 and column 20 to
                // 130; the rows do the same with 29.
                expected.push_back(static_cast<uint8_t>(x * 255 / (width - 1)));
                expected.push_back(static_cast<uint8_t>(y * 255 / (height - 1)));
                expected.push_back(0);
                if (c.channels == 4)
                    expected.push_back(0); // black as the new image had it
            }
        EXPECT_EQ(services.images[0].pixels, expected);
    }
}

TEST_F(PluginHostTest, AnExportCommandOnlyLoadsAndUnloadsItsModule)
{
    ScanPluginFolder(kSamples);
    PluginModule* module = Named("Export Probe");
    ASSERT_NE(module, nullptr);
    ImageWindowRecord* w = ImageWindow(24, 3, 8, 8, 40);
    PluginCommandContext context = Context(w);
    // Held open so that the module's call counter can be set before the command and read after it;
    // without the handle the counter would go when the host unloads the module.
    void* held = dlopen(module->Path().c_str(), RTLD_NOW);
    ASSERT_NE(held, nullptr);
    auto* calls = static_cast<int32_t*>(dlsym(held, "vl_export_calls"));
    ASSERT_NE(calls, nullptr);
    *calls = 0;
    EXPECT_EQ(RunPluginCommand(static_cast<UINT>(module->commandId), &context), 1);
    EXPECT_EQ(*calls, 0);
    // The module knows only the host's own handle, so it answers false while the test still holds
    // the file open. Whether it has left memory can be asked only after the test's dlclose.
    EXPECT_FALSE(module->IsLoaded());
    dlclose(held);
    EXPECT_FALSE(LoadedNow(module->Path()));
    EXPECT_EQ(w->image->changed, 0);
}

TEST_F(PluginHostTest, BrokenModuleFilesAreSkippedWithoutLoading)
{
    TempFolder folder;
    const std::string whole = kSamples + "Invert.8bf";
    const auto size = std::filesystem::file_size(whole);
    std::filesystem::copy_file(whole, folder.Folder() + "Cut.8bf");
    // Half of the file keeps a valid start, but what its headers refer to further on is gone. Such
    // a file must be recognised from its contents, without trying to load it.
    std::filesystem::resize_file(folder.Folder() + "Cut.8bf", size / 2);
    {
        std::ofstream f(folder.Folder() + "Windows.8bf", std::ios::binary);
        // Begins like a Windows executable and has a suitable extension, but is no module this
        // platform can load.
        f << "MZ" << std::string(200, '\0');
    }
    // A folder whose name ends like a module's must be passed over as well.
    std::filesystem::create_directory(folder.Folder() + "Folder.8bf");
    // The extension is in capitals here: it is matched without regard to case, and this file is
    // the only one of the four to be listed.
    std::filesystem::copy_file(kSamples + "Gradient.8ba", folder.Folder() + "Good.8BA");
    ScanPluginFolder(folder.Folder());
    ASSERT_NE(GetPluginListHead(), nullptr);
    EXPECT_EQ(GetPluginListHead()->Name(), "Gradient");
    EXPECT_EQ(GetPluginListHead()->next, nullptr);
    EXPECT_FALSE(LoadedNow(folder.Folder() + "Cut.8bf"));
    // A module that cannot be loaded when its command runs: not handled.
    GetPluginListHead()->SetPath(folder.Folder() + "Cut.8bf");
    EXPECT_EQ(RunPluginCommand(static_cast<UINT>(GetPluginListHead()->commandId), nullptr), 0);
    EXPECT_FALSE(LoadedNow(folder.Folder() + "Cut.8bf"));
}

// Module code runs inside the program: it is taken only from files and
// folders that no one but the user (or root) can change, wherever a link
// leads, and never from a folder named relative to the working folder.
TEST_F(PluginHostTest, ModulesOthersCouldChangeAreNotListed)
{
    namespace fs = std::filesystem;
    TempFolder open;
    ASSERT_TRUE(open.Made());
    fs::copy_file(kSamples + "Invert.8bf", open.Path("Invert.8bf"));
    // Anyone may write to this folder, so the copy in it must not be used, not even through a link
    // from a closed folder.
    fs::permissions(open.Root(), fs::perms::all);
    const std::vector<std::string> both = {"Probe", "Invert"};
    const std::vector<std::string> none;
    // The first case is the plain one that must be listed, and each other case differs from it in
    // one respect. The sticky bit makes no exception, and write permission for the group counts
    // the same as for everyone.
    struct Case {
        const char* what;
        fs::perms file;   // the copy's permissions
        fs::perms folder; // the folder's
        bool link;        // a link to the module in the folder others can write
        bool otherOwner;  // the copy belongs to another user
        std::vector<std::string> listed;
    } cases[] = {
        {"a module of the user's own", fs::perms(0644), fs::perms(0700), false, false, both},
        {"a module others can write", fs::perms(0646), fs::perms(0700), false, false, none},
        {"a module its group can write", fs::perms(0664), fs::perms(0700), false, false, none},
        {"a folder others can write", fs::perms(0644), fs::perms(0777), false, false, none},
        {"a shared folder with the sticky bit", fs::perms(0644), fs::perms(01777), false, false, none},
        {"a folder its group can write", fs::perms(0644), fs::perms(0770), false, false, none},
        {"a link into a folder others can write", fs::perms(0644), fs::perms(0700), true, false, none},
        {"a module of another user", fs::perms(0644), fs::perms(0700), false, true, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Giving a file to another owner needs root, so for other users this case is passed over.
        if (c.otherOwner && ::geteuid() != 0)
            continue; // only the system can give a file away
        TempFolder folder;
        ASSERT_TRUE(folder.Made());
        if (c.link) {
            fs::create_symlink(open.Path("Invert.8bf"), folder.Path("Invert.8bf"));
        } else {
            fs::copy_file(kSamples + "Invert.8bf", folder.Path("Invert.8bf"));
            fs::permissions(folder.Path("Invert.8bf"), c.file);
            if (c.otherOwner) {
                // 65534 is a user and group other than root's, which runs this case, while the
                // permission bits stay as in the accepted one. Only the owner can be the reason
                // for the refusal.
                ASSERT_EQ(::chown(folder.Path("Invert.8bf").c_str(), 65534, 65534), 0);
            }
        }
        fs::permissions(folder.Root(), c.folder);
        ScanPluginFolder(folder.Folder());
        std::vector<std::string> names;
        for (PluginModule* m = GetPluginListHead(); m != nullptr; m = m->next)
            names.push_back(m->Name());
        EXPECT_EQ(names, c.listed);
        // Put back to 0700 before the temporary folder is removed at the end of the round.
        fs::permissions(folder.Root(), fs::perms(0700));
    }
    // A link to a module the user keeps elsewhere is followed.
    TempFolder linked;
    fs::create_symlink(kSamples + "Gradient.8ba", linked.Path("Gradient.8ba"));
    ScanPluginFolder(linked.Folder());
    ASSERT_NE(GetPluginListHead(), nullptr);
    EXPECT_EQ(GetPluginListHead()->Name(), "Gradient");
    // The same folder named from the working folder is not searched.
    const std::string relative = fs::relative(kSamples, cwd_).string() + "/";
    ASSERT_NE(relative[0], '/');
    // The module must be reachable under the relative name; otherwise the empty list below would
    // prove only that the folder was not found.
    ASSERT_TRUE(fs::exists(relative + "Invert.8bf"));
    ScanPluginFolder(relative);
    EXPECT_EQ(GetPluginListHead(), nullptr);
    EXPECT_TRUE(GetPluginFiles().empty());
}

// A module listed at start-up and changed or replaced afterwards: its
// command is not run (not handled, nothing loaded, the picture as it was);
// put right again, it runs.
TEST_F(PluginHostTest, AModuleChangedSinceTheScanIsNotLoaded)
{
    namespace fs = std::filesystem;
    TempFolder folder;
    TempFolder open;
    ASSERT_TRUE(folder.Made() && open.Made());
    const std::string module = folder.Path("Invert.8bf");
    fs::copy_file(kSamples + "Invert.8bf", module);
    fs::permissions(module, fs::perms(0644));
    fs::copy_file(kSamples + "Invert.8bf", open.Path("Invert.8bf"));
    fs::permissions(open.Root(), fs::perms::all);
    ScanPluginFolder(folder.Folder());
    ASSERT_NE(GetPluginListHead(), nullptr);
    // The id is taken once, before the changes. There is no second scan, so each command below
    // goes to the entry made when the file was still in order.
    const UINT invert = static_cast<UINT>(Named("Invert")->commandId);
    ImageWindowRecord* w = ImageWindow(24, 3, 16, 8, 40);
    w->image->changed = 0;
    const std::vector<uint8_t> before = ReadPlanePixels(w->image->planes[0]);
    PluginCommandContext context = Context(w);

    // The changes run in this order and build on each other: the second first puts the file's
    // permissions right, and the third the folder's, so that each round has one thing wrong.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"others can now write it", [&] { fs::permissions(module, fs::perms(0666)); }},
        {"its folder is now open to others", [&] {
             fs::permissions(module, fs::perms(0644));
             fs::permissions(folder.Root(), fs::perms(0777));
         }},
        {"it is now a link into an open folder", [&] {
             fs::permissions(folder.Root(), fs::perms(0700));
             fs::remove(module);
             fs::create_symlink(open.Path("Invert.8bf"), module);
         }},
        {"it is now a pipe", [&] {
             fs::remove(module);
             ASSERT_EQ(::mkfifo(module.c_str(), 0600), 0);
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        EXPECT_EQ(RunPluginCommand(invert, &context), 0);
        if (!fs::is_fifo(module)) { // the loader's own look would wait on a pipe
            EXPECT_FALSE(LoadedNow(module));
        }
        // With the link in place the file it leads to could be in memory under its own path, so
        // that path is asked for as well.
        EXPECT_FALSE(LoadedNow(open.Path("Invert.8bf")));
        EXPECT_EQ(ReadPlanePixels(w->image->planes[0]), before);
        EXPECT_EQ(w->image->changed, 0);
    }
    // The folder has been back at 0700 since the third change; only the pipe has to make way for a
    // proper copy with proper permissions.
    fs::remove(module);
    fs::copy_file(kSamples + "Invert.8bf", module);
    fs::permissions(module, fs::perms(0644));
    EXPECT_EQ(RunPluginCommand(invert, &context), 1);
    // The picture was filled with 40, so one inversion gives 255 - 40 = 215 throughout. A second
    // run by mistake would bring back 40.
    EXPECT_EQ(ReadPlanePixels(w->image->planes[0]), std::vector<uint8_t>(before.size(), 255 - 40));
    EXPECT_EQ(w->image->changed, 1);
    EXPECT_FALSE(LoadedNow(module));
}

// The entry point a description names must be the module's own: a name
// the module only uses from a library (the C library's getpid, memset)
// counts as a missing entry, and the module is not loaded.
TEST_F(PluginHostTest, AnEntryPointOnlyALibraryOfTheModuleHasIsMissing)
{
    const std::string module = kSamples + "Invert.8bf";
    // A lookup with dlsym also searches the libraries a module depends on, so getpid and memset
    // would be found in the C library. Called as a filter entry they would receive arguments they
    // were not made for.
    struct Case {
        const char* entry;
        bool loads;
        int handled;
    } cases[] = {
        {"InvertEntry", true, 1},
        {"NoSuchEntry", false, 0},
        {"getpid", false, 0},
        {"memset", false, 0},
    };
    BeginPluginRegistration();
    for (const Case& c : cases) {
        Pipl p;
        p.Property("kind", Pipl::Code("8BFM")).Property("name", Pipl::Pascal(c.entry));
        p.Property("wx86", Pipl::Text(c.entry, true));
        const std::vector<uint8_t> bytes = p.Bytes();
        // Registration accepts an entry name as it stands, even one that does not exist; whether
        // the module has it comes out when it is loaded.
        ASSERT_TRUE(RegisterPiplPlugin(module, bytes.data(), bytes.size())) << c.entry;
    }
    EndPluginRegistration();
    ImageWindowRecord* w = ImageWindow(8, 1, 8, 4, 40);
    w->image->changed = 0;
    PluginCommandContext context = Context(w);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        PluginModule* m = Named(c.entry);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->LoadPluginModule(), c.loads);
        EXPECT_EQ(m->IsLoaded(), c.loads);
        m->UnloadPluginModule();
        // Checked after a refused load too: a module opened for the lookup must have been closed
        // again when the entry was missing.
        EXPECT_FALSE(LoadedNow(module));
        // Read afresh in each round, because the first case really inverts the picture that the
        // later ones must leave alone.
        const std::vector<uint8_t> before = ReadPlanePixels(w->image->planes[0]);
        EXPECT_EQ(RunPluginCommand(static_cast<UINT>(m->commandId), &context), c.handled);
        EXPECT_FALSE(LoadedNow(module));
        if (c.handled == 0) {
            EXPECT_EQ(ReadPlanePixels(w->image->planes[0]), before);
        }
    }
}

// Escape while a filter runs: the plug-in sees the abort at its next band
// and stops; the picture is as it was, not marked changed, with nothing to
// undo, and the next run is not cancelled by the same press.
TEST_F(PluginHostTest, ACancelledFilterLeavesThePictureAsItWas)
{
    ScanPluginFolder(kSamples);
    // The clock stands still unless it is moved, so the test decides how much time passes and does
    // not depend on the machine's speed.
    vl::platform::UseManualClock(1000); // Escape is looked for every 100 ms
    ResetProgress();
    const int width = 97, height = 3000;
    ImageWindowRecord* w = ImageWindow(24, 3, width, height, 0);
    const std::vector<uint8_t> before = Pattern(width, height);
    WritePlanePixels(w->image->planes[0], before);
    w->image->changed = 0;
    // For 97 pixels a row (1100 - 3 x 96 - 256) x 1024 gives 569344 bytes. At 2 x 291 bytes a row
    // for input and output that is 978 rows, so 3000 rows take four bands and the cancel has a
    // band boundary to act on.
    g_budgetKB = 1100; // bands of 978 rows
    PluginCommandContext context = Context(w);
    const UINT invert = static_cast<UINT>(Named("Invert")->commandId);
    // The key press already waits in the queue when the filter starts and is found during the run.
    ASSERT_TRUE(PostMessage(window, WM_KEYDOWN, VK_ESCAPE, 0));
    // A cancelled command still counts as handled and answers 1, just like a successful one; the
    // picture, the changed mark and the undo state tell them apart.
    EXPECT_EQ(RunPluginCommand(invert, &context), 1);
    EXPECT_EQ(ReadPlanePixels(w->image->planes[0]), before);
    EXPECT_EQ(w->image->changed, 0);
    EXPECT_FALSE(CanUndo(w->image));
    EXPECT_EQ(IsProgressCancelled(), 0);
    // The same command on the same picture now runs through, which shows that the cancelled run
    // left no state behind.
    EXPECT_EQ(RunPluginCommand(invert, &context), 1);
    std::vector<uint8_t> inverted(before.size());
    for (size_t i = 0; i < before.size(); ++i)
        inverted[i] = static_cast<uint8_t>(255 - before[i]);
    EXPECT_EQ(ReadPlanePixels(w->image->planes[0]), inverted);
    EXPECT_EQ(w->image->changed, 1);
    EXPECT_TRUE(CanUndo(w->image));
    ResetProgress();
    // The manual clock is process-wide, and later tests expect time to pass again.
    vl::platform::UseRealClock();
}

TEST_F(PluginHostTest, TheHandleBufferAndPropertySuitesKeepTheirPromises)
{
    PluginHandleProcs* handles = GetPluginHandleProcs();
    EXPECT_EQ(handles->version, 1);
    EXPECT_EQ(handles->count, 7);
    EXPECT_EQ(handles->reserved, nullptr);
    PluginHandle h = handles->newHandle(4);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetPluginHandleError(), 0);
    auto* data = static_cast<uint8_t*>(handles->lock(h, 0));
    EXPECT_EQ(handles->getSize(h), 4);
    std::memset(data, 0xAB, 4);
    EXPECT_EQ(handles->setSize(h, 64), 0);
    // Locked again after the resize, because growing may move the block and the earlier pointer
    // would then be stale. The old bytes must have come along.
    data = static_cast<uint8_t*>(handles->lock(h, 0));
    EXPECT_EQ(handles->getSize(h), 64);
    EXPECT_EQ(data[3], 0xAB);
    for (int i = 4; i < 64; ++i)
        ASSERT_EQ(data[i], 0) << i; // growth is zeroed
    handles->dispose(h);
    // A null handle is answered with 147, and the same code is kept for the separate error call. A
    // size of 0 alone would not show that something went wrong.
    EXPECT_EQ(handles->setSize(nullptr, 8), 147);
    EXPECT_EQ(handles->getSize(nullptr), 0);
    EXPECT_EQ(GetPluginHandleError(), 147);

    PluginBufferProcs* buffers = GetPluginBufferProcs();
    EXPECT_EQ(buffers->version, 2);
    EXPECT_EQ(buffers->count, 5);
    EXPECT_EQ(buffers->space(), 0x100000);
    void* buffer = nullptr;
    ASSERT_EQ(buffers->allocate(100, &buffer), 0);
    auto* bytes = static_cast<uint8_t*>(buffers->lock(buffer, 0));
    ASSERT_NE(bytes, nullptr);
    // The last of the 100 bytes is zero: buffers come cleared, like the growth of a handle.
    EXPECT_EQ(bytes[99], 0);
    buffers->unlock(buffer);
    buffers->free(buffer);
    // A negative size is refused with -108 instead of being turned into a huge unsigned one.
    EXPECT_EQ(buffers->allocate(-1, &buffer), -108);

    PluginPropertyProcs* properties = GetPluginPropertyProcs();
    intptr_t simple = 0;
    // Both property calls answer the same error, so a plug-in that asks for a property learns that
    // it is not available here.
    EXPECT_EQ(properties->getProperty(0, 0, 0, &simple, nullptr), -30901);
    EXPECT_EQ(properties->setProperty(0, 0, 0, 0, nullptr), -30901);
}

TEST_F(PluginHostTest, TransfersRefuseWhatThePlaneDoesNotHave)
{
    ImageWindowRecord* w = ImageWindow(24, 3, 16, 16, 9);
    const ImagePlaneDescriptor& plane = w->image->planes[0];
    ScopedTmmRegionBuffer region(plane.tmmImage, 16384, kRegionStoredLayout);
    ASSERT_TRUE(region);
    // Room for four planes of 16 x 16 although the image has three, so the transfers that must be
    // refused would still fit this buffer if they were carried out.
    std::vector<uint8_t> buffer(16 * 16 * 4, 0);
    const PluginRect all{0, 0, 16, 16};
    // A row needs width times planes, 16 x 3 = 48, so 47 is one byte short. An empty rectangle
    // succeeds before the buffer or row length matters, even with null and 0. Planes count from 0,
    // so a low plane of 3 in an RGB image is the fourth.
    struct Case {
        const char* what;
        PluginRect rect;
        int count, low;
        int32_t rowBytes;
        bool nullBuffer;
        int expected;
    } cases[] = {
        {"three planes", all, 3, 0, 48, false, 0},
        {"one plane", all, 1, 2, 16, false, 0},
        {"an empty rectangle", PluginRect{4, 4, 4, 9}, 3, 0, 0, true, 0},
        {"a null buffer", all, 3, 0, 48, true, -7001},
        {"rows too short", all, 3, 0, 47, false, -7001},
        {"a fourth plane", all, 1, 3, 16, false, -7001},
        {"four planes of three", all, 4, 0, 64, false, -7001},
        {"past the plane", PluginRect{0, 0, 17, 16}, 3, 0, 48, false, -7001},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransferPluginRect(region.get(), plane, c.nullBuffer ? nullptr : buffer.data(), c.rowBytes, c.rect,
                                     c.count, c.low, 0),
                  c.expected)
            << c.what;
    // The image was filled with 9, so the accepted transfers really copied pixels into the buffer
    // and did not just answer 0.
    EXPECT_EQ(buffer[0], 9);
}

} // namespace
