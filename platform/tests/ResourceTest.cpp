// Resource modules: the test module vl_test_resources.so is compiled by vlrc
// at build time from tests/data/TestResources.rc and sits beside this test.
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Cursor.h"
#include "platform/win/DataFileModules.h"
#include "platform/win/Folders.h"
#include "platform/win/ResourceDirectory.h"
#include "platform/win/ResourceScript.h"
#include "platform/win/ResourceTemplates.h"
#include "platform/win/Resources.h"
#include "platform/win/SharedObjectFile.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace vl::platform;

namespace {

// Returns a copy of the resource's bytes, with the length taken from SizeofResource, so zero bytes
// inside the data survive. If the resource can't be loaded or locked, the result is an empty
// string, which the callers' comparisons then report.
std::string Bytes(HMODULE module, HRSRC resource)
{
    HGLOBAL loaded = LoadResource(module, resource);
    const char* p = static_cast<const char*>(LockResource(loaded));
    return p == nullptr ? std::string() : std::string(p, SizeofResource(module, resource));
}

// Loads the test module anew for each test and releases it afterwards, so a test that leaks or
// drops a reference shows up in its own TearDown. Tests may call FreeLibrary only for references
// they took themselves; the one held in module_ belongs to the fixture.
class ResourceModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibrary((ProgramFolder() + "vl_test_resources.so").c_str());
        // A fatal failure here makes gtest skip the test body, so the tests use module_ without
        // checking it.
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp failed, and then there is no reference to give back.
        if (module_ != nullptr) {
            EXPECT_TRUE(FreeLibrary(module_));
        }
    }

    HMODULE module_ = nullptr;
};

} // namespace

TEST_F(ResourceModule, FindsResourcesByTypeAndIdAndByName)
{
    struct Case {
        LPCSTR type;
        LPCSTR name;
        std::string bytes;
    };
    // Numbers are stored low byte first: the word 0x0304 becomes 04 03 and 'catg' becomes the
    // characters g, t, a, c. That makes 2 + 2 + 4 = 8 bytes.
    const std::string rcdata("\x01\x02\x04\x03gtac", 8); // byte 1 2, word 0x0304, dword 'catg'
    // The explicit length 15 is needed because the text holds zero bytes: 5 + 1 for "gsave" and 8
    // + 1 for "grestore". Without it the string would end after "gsave".
    const std::string postscript("gsave\0grestore\0", 15);
    // Several rows reach the same resource by different spellings: an integer id and "#2",
    // RT_RCDATA and the number 10, and names that differ only in case. In the PIPL row the literal
    // is split before "8BIM" because 8 and B are hex digits and would otherwise be read as part of
    // the preceding \x00 escape. Its 30 bytes are 10 + 4 + 12 + 4.
    const Case cases[] = {
        {RT_RCDATA, MAKEINTRESOURCE(2), rcdata},
        {RT_RCDATA, "#2", rcdata},
        {MAKEINTRESOURCE(10), MAKEINTRESOURCE(2), rcdata},
        {"PS_STR", "PS_STR", postscript},
        {"ps_str", "Ps_Str", postscript},
        {"PIPL", MAKEINTRESOURCE(16000), std::string("\x01\x00\x00\x00\x00\x00\x01\x00\x00\x00" "8BIM"
                                                     "dnik\x00\x00\x00\x00\x04\x00\x00\x00" "MF8B", 30)},
    };
    for (const Case& c : cases) {
        // An integer type is a small number carried in a pointer, so it must be turned into text
        // here; reading it as a string would dereference address 10, for example.
        SCOPED_TRACE(IS_INTRESOURCE(c.type) ? std::to_string(reinterpret_cast<uintptr_t>(c.type)) : c.type);
        HRSRC found = FindResource(module_, c.name, c.type);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(Bytes(module_, found), c.bytes);
    }

    // Type and name must match together: id 2 exists under other types, and "PS_STR" exists as a
    // type, yet neither helps these lookups.
    EXPECT_EQ(FindResource(module_, MAKEINTRESOURCE(2), RT_DIALOG), nullptr);
    EXPECT_EQ(FindResource(module_, "nosuch", RT_BITMAP), nullptr);
    EXPECT_EQ(FindResource(module_, MAKEINTRESOURCE(2), "PS_STR"), nullptr);
    // A failed FindResource can be passed straight on: the null handle yields null data and size
    // 0.
    EXPECT_EQ(LoadResource(module_, nullptr), nullptr);
    EXPECT_EQ(SizeofResource(module_, nullptr), 0u);
}

TEST_F(ResourceModule, SameIdUnderSeveralTypesStaysDistinct)
{
    // Id 2 is a menu, an accelerator table, raw data and string block 2.
    HRSRC menu = FindResource(module_, MAKEINTRESOURCE(2), RT_MENU);
    HRSRC accel = FindResource(module_, MAKEINTRESOURCE(2), RT_ACCELERATOR);
    HRSRC data = FindResource(module_, MAKEINTRESOURCE(2), RT_RCDATA);
    HRSRC strings = FindResource(module_, MAKEINTRESOURCE(2), RT_STRING);
    ASSERT_TRUE(menu && accel && data && strings);
    // If two of the reads failed, both would be empty strings and the comparison below would
    // report them as equal.
    std::vector<std::string> contents = {Bytes(module_, menu), Bytes(module_, accel), Bytes(module_, data),
                                         Bytes(module_, strings)};
    for (size_t i = 0; i < contents.size(); ++i) {
        // Starting at i + 1 compares each pair once and no entry with itself: four contents give
        // six comparisons.
        for (size_t j = i + 1; j < contents.size(); ++j)
            EXPECT_NE(contents[i], contents[j]) << i << " " << j;
    }
    // A resource handle of one module means nothing to another.
    EXPECT_EQ(LoadResource(GetModuleHandle(nullptr), menu), nullptr);
}

TEST_F(ResourceModule, LoadStringCopiesAndTruncatesWithTerminator)
{
    struct Case {
        UINT id;
        int bufferMax;
        const char* text;
    };
    // Lengths are in bytes of UTF-8 and bufferMax includes the terminator. "Grüße" takes 7 bytes,
    // as ü and ß need two each. With bufferMax 5 there is room for 4 bytes, exactly "Grü"; with 4
    // there is room for 3, which would split ü, so "Gr" remains. With bufferMax 1 only the
    // terminator fits.
    const Case cases[] = {
        {1, 100, "one"},
        {2, 100, "Velluna test"},
        {2, 4, "Vel"},
        {3, 100, "from the included script"},
        {17, 100, "Grüße"},
        {17, 4, "Gr"},  // the buffer ends inside "ü": the character is left out whole
        {17, 5, "Grü"},
        {300, 100, "tab\thereA"},
        {65535, 5, "last"},
        {65535, 1, ""},
        {4, 100, ""},    // missing inside an existing block
        {5000, 100, ""}, // missing block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        char buffer[100];
        // Filling the buffer with 'x' makes sure that a zero found after the call was written by
        // LoadString and wasn't there already.
        std::memset(buffer, 'x', sizeof buffer);
        int count = LoadString(module_, c.id, buffer, c.bufferMax);
        // The returned count is the number of bytes copied without the terminator, so it is 0 for
        // a missing string as well as for a buffer of one byte.
        EXPECT_EQ(count, static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(buffer, c.text);
    }
    char untouched[4] = {'x', 'x', 'x', 'x'};
    // With bufferMax 0 there is no room even for the terminator, so nothing may be written; the
    // next check looks at the first byte to confirm it.
    EXPECT_EQ(LoadString(module_, 1, untouched, 0), 0);
    EXPECT_EQ(untouched[0], 'x');
    EXPECT_EQ(LoadString(module_, 1, nullptr, 10), 0);
}

TEST_F(ResourceModule, MenusByIdAndByName)
{
    MenuTemplate menu;
    ASSERT_TRUE(ReadMenuResource(module_, MAKEINTRESOURCE(2), &menu));
    // Sizes are asserted before items are indexed, since reading past the end of a short list
    // would crash the test program instead of failing one test.
    ASSERT_EQ(menu.items.size(), 2u);
    const MenuTemplateItem& file = menu.items[0];
    EXPECT_EQ(file.text, "&File");
    // Flags are compared whole, not bit by bit, so a stray bit left over from the stored template,
    // such as a mark on the last item of a list, would fail these checks.
    EXPECT_EQ(file.flags, static_cast<UINT>(MF_POPUP));
    ASSERT_EQ(file.items.size(), 5u);
    EXPECT_EQ(file.items[0].text, "&New\tCtrl+N");
    // Command ids use the full unsigned 16-bit range. Read as a signed word, 57600 would come out
    // as -7936.
    EXPECT_EQ(file.items[0].id, 57600u);
    EXPECT_EQ(file.items[1].flags, static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(file.items[2].flags, static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(file.items[3].flags, static_cast<UINT>(MF_POPUP));
    ASSERT_EQ(file.items[3].items.size(), 1u);
    EXPECT_EQ(file.items[3].items[0].flags, static_cast<UINT>(MF_DISABLED | MF_CHECKED));
    EXPECT_EQ(file.items[4].flags, static_cast<UINT>(MF_MENUBREAK));
    EXPECT_EQ(menu.items[1].flags, static_cast<UINT>(MF_POPUP | MF_MENUBARBREAK));
    EXPECT_EQ(menu.items[1].items[0].id, 57664u);

    MenuTemplate context;
    // The stored name is "ContextMenu", as the enumeration test shows; the lookup ignores case.
    ASSERT_TRUE(ReadMenuResource(module_, "contextmenu", &context));
    ASSERT_EQ(context.items.size(), 1u);
    EXPECT_EQ(context.items[0].text, "Copy");
    EXPECT_FALSE(ReadMenuResource(module_, MAKEINTRESOURCE(3), &context));
}

TEST_F(ResourceModule, AcceleratorTable)
{
    std::vector<ACCEL> table;
    ASSERT_TRUE(ReadAcceleratorResource(module_, MAKEINTRESOURCE(2), &table));
    // The loop below runs to table.size() and indexes expected with the same number, so the sizes
    // must agree first.
    ASSERT_EQ(table.size(), 5u);
    struct Expected {
        BYTE fVirt;
        WORD key;
        WORD cmd;
    };
    // Entries are expected in this order. Where FVIRTKEY is set, key is a virtual key code;
    // without it, key is a character code, as in the rows with 'a' and 3.
    const Expected expected[] = {
        {FVIRTKEY | FCONTROL, 'N', 57600},
        {FVIRTKEY | FSHIFT, 0x2E, 57632},
        {0, 'a', 100},
        {0, 3, 57634},
        {FVIRTKEY | FALT | FNOINVERT, 0x70, 57670},
    };
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table[i].fVirt, expected[i].fVirt);
        EXPECT_EQ(table[i].key, expected[i].key);
        EXPECT_EQ(table[i].cmd, expected[i].cmd);
    }
}

TEST_F(ResourceModule, DialogTemplatesByIdAndByName)
{
    DialogTemplate d;
    // Reads the dialog by integer id and then compares the decoded fields one by one, covering the
    // header, the font and four controls that each stress a different part of the item format.
    ASSERT_TRUE(ReadDialogResource(module_, MAKEINTRESOURCE(106), &d));
    EXPECT_EQ(d.style, 0x80C80000u | 0x80u | 0x40u); // popup, caption, system menu, modal frame, set font
    EXPECT_EQ(d.exStyle, 0x80u);
    EXPECT_EQ(d.x, 10);
    EXPECT_EQ(d.y, 20);
    EXPECT_EQ(d.cx, 220);
    EXPECT_EQ(d.cy, 120);
    EXPECT_EQ(d.caption, "About");
    // Point size and face name belong to the set-font bit 0x40 in the style above. The second
    // dialog below has no font, and its point size reads as 0.
    EXPECT_EQ(d.pointSize, 8);
    EXPECT_EQ(d.faceName, "MS Sans Serif");
    ASSERT_EQ(d.items.size(), 4u);

    const DialogItemTemplate& ok = d.items[0];
    EXPECT_EQ(ok.className, "BUTTON");
    EXPECT_EQ(ok.id, 1);
    EXPECT_EQ(ok.text, ResourceName::Named("OK"));
    EXPECT_EQ(ok.style, 0x50000000u | 0x00010000u | 0x1u); // child, visible, tab stop, default push button
    EXPECT_EQ(ok.x, 160);
    EXPECT_EQ(ok.cy, 14);
    // The id is a signed 16-bit value here: the stored word 0xFFFF has to come back as -1, not as
    // 65535.
    EXPECT_EQ(d.items[1].id, -1);
    EXPECT_EQ(d.items[1].style, 0x40000000u); // "not WS_VISIBLE" took the default bit away
    // A control's text is either a string or an integer resource id. This one refers to 113, the
    // id under which the bitmap test finds its bitmap.
    EXPECT_EQ(d.items[2].text, ResourceName::Id(113));
    EXPECT_EQ(d.items[2].style, 0x5000000Eu);
    EXPECT_EQ(d.items[3].className, "msctls_trackbar32");
    // Coordinates are signed, so a control may start to the left of the dialog's origin.
    EXPECT_EQ(d.items[3].x, -4);
    EXPECT_EQ(d.items[3].exStyle, 0x200u);
    EXPECT_EQ(d.items[3].text, ResourceName::Named(""));

    DialogTemplate named;
    ASSERT_TRUE(ReadDialogResource(module_, "CatalogOpen", &named));
    EXPECT_EQ(named.caption, "Open catalog");
    EXPECT_EQ(named.pointSize, 0);
    ASSERT_EQ(named.items.size(), 1u);
    // The top digit 5 is the child bit 0x40000000 plus the visible bit 0x10000000; the remaining
    // bits come from the control itself.
    EXPECT_EQ(named.items[0].style, 0x50A00003u);
}

TEST_F(ResourceModule, BitmapsAndCursors)
{
    DibView rgb;
    ASSERT_TRUE(ReadBitmapResource(module_, MAKEINTRESOURCE(113), &rgb));
    EXPECT_EQ(rgb.header.biWidth, 3);
    EXPECT_EQ(rgb.header.biHeight, 2);
    EXPECT_EQ(rgb.header.biBitCount, 24);
    EXPECT_TRUE(rgb.colors.empty());
    // Rows are padded to a multiple of four bytes: 3 pixels of 3 bytes make 9, padded to 12, and
    // two rows make 24.
    ASSERT_EQ(rgb.bitsSize, 24u);
    EXPECT_EQ(rgb.bits[2], 255); // bottom-left pixel is red (B, G, R)
    EXPECT_EQ(rgb.bits[0], 0);

    DibView indexed;
    ASSERT_TRUE(ReadBitmapResource(module_, "RMBUTTU", &indexed));
    EXPECT_EQ(indexed.header.biBitCount, 8);
    // Four colours of four bytes each give the 16 in the dibSize sum below; the other terms are
    // the 40-byte header and 8 bytes of pixels.
    ASSERT_EQ(indexed.colors.size(), 4u);
    EXPECT_EQ(indexed.colors[1].rgbRed, 255);
    // In an 8-bit bitmap a pixel is an index into the colour table, so this 1 selects colors[1],
    // whose red was checked just above.
    EXPECT_EQ(indexed.bits[0], 1);
    EXPECT_EQ(indexed.dibSize, 40u + 16u + 8u);

    CursorView cursor;
    ASSERT_TRUE(ReadCursorResource(module_, MAKEINTRESOURCE(101), &cursor));
    EXPECT_EQ(cursor.hotSpot.x, 3);
    EXPECT_EQ(cursor.hotSpot.y, 4);
    EXPECT_EQ(cursor.width, 8);
    EXPECT_EQ(cursor.height, 8);
    // At one bit per pixel a row of 8 pixels fills one byte, padded to four, and 8 rows make 32
    // bytes. The colour part and the mask are of the same size.
    ASSERT_EQ(cursor.colorSize, 32u);
    ASSERT_EQ(cursor.maskSize, 32u);
    // 0x18 is 00011000 in binary, which sets columns 3 and 4. The mask 0xE7 is 11100111, its
    // complement: a 1 in the mask lets the screen through, and a 0 shows the colour bit.
    EXPECT_EQ(cursor.colorBits[0], 0x18);
    EXPECT_EQ(cursor.maskBits[0], 0xE7);
    // 113 exists as a bitmap, but an id counts only within its own type.
    EXPECT_FALSE(ReadCursorResource(module_, MAKEINTRESOURCE(113), &cursor));
}

// The picture a presenter shows for a module cursor: the 8 x 8 test cursor
// is a white bar two pixels wide down its middle (columns 3 and 4), with
// the screen showing everywhere else, and keeps its hot spot.
TEST_F(ResourceModule, AModuleCursorHasAPictureForTheDisplay)
{
    HCURSOR cursor = LoadCursor(module_, MAKEINTRESOURCE(101));
    ASSERT_NE(cursor, nullptr);
    vl::platform::CursorImage image;
    ASSERT_TRUE(vl::platform::GetCursorImage(cursor, &image));
    EXPECT_EQ(image.width, 8);
    EXPECT_EQ(image.height, 8);
    EXPECT_EQ(image.hotSpot.x, 3);
    EXPECT_EQ(image.hotSpot.y, 4);
    ASSERT_EQ(image.pixels.size(), 64u);
    // Pixels are stored row by row, y * 8 + x. Where the cursor's mask is 1 and its colour bit 0,
    // the expected pixel is 0, fully transparent; in the bar it is 0xFFFFFFFF, opaque white.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(image.pixels[static_cast<size_t>(y * 8 + x)], (x == 3 || x == 4) ? 0xFFFFFFFFu : 0u)
                << x << "," << y;

    // The system shapes are the display's own; a cursor the module lacks
    // has no picture.
    EXPECT_FALSE(vl::platform::GetCursorImage(LoadCursor(nullptr, IDC_ARROW), &image));
    EXPECT_FALSE(vl::platform::GetCursorImage(LoadCursor(module_, MAKEINTRESOURCE(113)), &image));
    // A null cursor is refused like a missing one, so a caller can pass on the result of
    // LoadCursor unchecked.
    EXPECT_FALSE(vl::platform::GetCursorImage(nullptr, &image));
}

TEST_F(ResourceModule, EnumeratesNamesOfAType)
{
    std::vector<std::string> seen;
    // The lambda captures nothing, because only then does it convert to the plain function pointer
    // that the API takes. The vector it fills travels through the LONG_PTR parameter instead.
    auto collect = [](HMODULE, LPCSTR, LPSTR name, LONG_PTR param) -> BOOL {
        auto* out = reinterpret_cast<std::vector<std::string>*>(param);
        // Integer names are written as "#2", so that ids and strings can be compared in one list.
        out->push_back(IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name)) : name);
        // Returning TRUE asks for the next name; FALSE would stop the enumeration early.
        return TRUE;
    };
    EXPECT_TRUE(EnumResourceNames(module_, RT_MENU, collect, reinterpret_cast<LONG_PTR>(&seen)));
    // The order is part of the check: integer ids first, ascending, then names, with the spelling
    // as stored.
    EXPECT_EQ(seen, (std::vector<std::string>{"#2", "#300", "ContextMenu"}));
    // The callback appends, so results of the previous call must be removed first.
    seen.clear();
    EXPECT_TRUE(EnumResourceNames(module_, "PiPL", collect, reinterpret_cast<LONG_PTR>(&seen)));
    EXPECT_EQ(seen, (std::vector<std::string>{"#16000"}));
    // A type that the module doesn't contain is reported as FALSE, not as a successful enumeration
    // of nothing.
    EXPECT_FALSE(EnumResourceNames(module_, "_8BFM", collect, reinterpret_cast<LONG_PTR>(&seen)));
}

TEST_F(ResourceModule, ModuleHandlesAndReferences)
{
    // The module is found by its file name alone, without regard to case. The call takes no
    // reference, so there is no FreeLibrary to go with it.
    EXPECT_EQ(GetModuleHandle("VL_TEST_RESOURCES.SO"), module_);
    EXPECT_NE(GetProcAddress(module_, kResourceDirectorySymbol), nullptr);
    EXPECT_EQ(GetProcAddress(module_, "NoSuchEntry"), nullptr);

    // A second load shares the module and needs its own FreeLibrary.
    HMODULE again = LoadLibrary((ProgramFolder() + "vl_test_resources.so").c_str());
    EXPECT_EQ(again, module_);
    EXPECT_TRUE(FreeLibrary(again));
    // After the second reference is given back the module must still be usable, since the fixture
    // holds the first one.
    EXPECT_NE(FindResource(module_, MAKEINTRESOURCE(2), RT_MENU), nullptr);

    std::string path;
    ASSERT_TRUE(ModuleFilePath(module_, &path));
    EXPECT_EQ(path, ProgramFolder() + "vl_test_resources.so");
    // The handle from GetModuleHandle(nullptr) stands for the running program, so its path is that
    // of the test executable.
    ASSERT_TRUE(ModuleFilePath(GetModuleHandle(nullptr), &path));
    EXPECT_EQ(path, ProgramFolder() + "vl_platform_tests");

    // The address of a local variable is a handle that is not null but was not returned by any
    // load. The calls below have to recognise it as unknown and answer with failure instead of
    // using the memory behind it.
    int notAModule = 0;
    EXPECT_FALSE(ModuleFilePath(reinterpret_cast<HMODULE>(&notAModule), &path));
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&notAModule)));
    EXPECT_EQ(FindResource(reinterpret_cast<HMODULE>(&notAModule), MAKEINTRESOURCE(2), RT_MENU), nullptr);
}

TEST(Resources, ProgramModuleWithoutResourcesAnswersNull)
{
    HMODULE self = GetModuleHandle(nullptr);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(FindResource(self, MAKEINTRESOURCE(1), RT_STRING), nullptr);
    EXPECT_EQ(FindResource(nullptr, "anything", RT_BITMAP), nullptr);
    // The buffer starts out non-empty, so the later comparison with "" shows that a failed
    // LoadString still writes the terminator.
    char buffer[8] = "x";
    EXPECT_EQ(LoadString(nullptr, 2, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(FreeLibrary(self)); // the program stays loaded
}

TEST(Resources, LibrariesThatAreMissingOrCarryNoResources)
{
    EXPECT_EQ(LoadLibrary((ProgramFolder() + "no-such-module.so").c_str()), nullptr);
    EXPECT_EQ(LoadLibrary(""), nullptr);
    // dlopen answers a null name with a handle to the main program, so LoadLibrary has to turn the
    // null down itself to return null here.
    EXPECT_EQ(LoadLibrary(nullptr), nullptr);
    // A directory that claims more bytes than its module exports: the object
    // itself opens, the module is refused.
    const std::string bad = ProgramFolder() + "vl_test_bad_resources.so";
    // Opening the object directly shows that the file exists and the loader accepts it. The null
    // from LoadLibrary below must then come from the check of its resource directory.
    void* raw = dlopen(bad.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(raw, nullptr);
    // The direct reference is dropped first, so that LoadLibrary starts with the object not held
    // open by this test.
    dlclose(raw);
    EXPECT_EQ(LoadLibrary(bad.c_str()), nullptr);

    // A shared object of the system: loads, has no resources.
    HMODULE math = LoadLibrary("libm.so.6");
    ASSERT_NE(math, nullptr);
    EXPECT_EQ(FindResource(math, MAKEINTRESOURCE(1), RT_STRING), nullptr);
    EXPECT_NE(GetProcAddress(math, "cos"), nullptr);
    // Only what the module itself defines: printf is the C library's, which
    // the module uses.
    EXPECT_EQ(GetProcAddress(math, "printf"), nullptr);
    EXPECT_TRUE(FreeLibrary(math));
}

TEST(Resources, OnlyOurLibrariesCarryResources)
{
    HMODULE ours = LoadLibrary((ProgramFolder() + "vl_test_resources.so").c_str());
    ASSERT_NE(ours, nullptr);
    EXPECT_TRUE(ModuleHasResources(ours));
    EXPECT_TRUE(FreeLibrary(ours));
    HMODULE math = LoadLibrary("libm.so.6");
    ASSERT_NE(math, nullptr);
    EXPECT_FALSE(ModuleHasResources(math));
    EXPECT_TRUE(FreeLibrary(math));
    EXPECT_FALSE(ModuleHasResources(nullptr)); // the test program exports none
    // This is the address of the variable math, not its value, and so again a handle that no load
    // returned.
    EXPECT_FALSE(ModuleHasResources(reinterpret_cast<HMODULE>(&math)));
}

// --- cut and hostile shared objects ------------------------------------------------

namespace {

// Where the object's last segment ends in its file, read with the system's
// own ELF structures.
uint64_t EndOfSegments(const std::string& bytes)
{
    // The structures are copied out with memcpy because the string gives no guarantee of
    // alignment. Nothing is checked against the length here, so the caller must pass a complete
    // object file.
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    uint64_t end = 0;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        // Takes the furthest end of any program header's file range, so the order of the headers
        // doesn't matter. A segment at offset 0x2000 with 0x300 bytes in the file ends at 0x2300.
        end = std::max<uint64_t>(end, segment.p_offset + segment.p_filesz);
    }
    return end;
}

} // namespace

// A library cut short (a broken copy, a full disk during an update) is
// refused before dlopen maps it: mapped pages past the end of the file would
// kill the process with SIGBUS inside the loader.
TEST(Resources, CutLibrariesAreRefusedBeforeTheyAreMapped)
{
    const std::string whole = vl::test::ReadAll(ProgramFolder() + "vl_test_resources.so");
    // Ensures the file was really read and is large enough for the cuts below to reach past the
    // headers.
    ASSERT_GT(whole.size(), 4096u);
    const uint64_t end = EndOfSegments(whole);
    ASSERT_LE(end, whole.size());
    vl::test::TempFolder temp("vlcut.");
    int refused = 0;
    // Steps are small over the first kilobyte, where the headers lie, and larger afterwards to
    // limit the number of loads: 0, 61, 122 up to 1037, then 1546 and so on. Both steps are odd,
    // so many cuts fall on unaligned sizes.
    for (size_t size = 0; size < whole.size(); size += size < 1024 ? 61 : 509) {
        SCOPED_TRACE(size);
        // A name of its own each time: the loader keeps objects by name.
        const std::string path = temp.Write("cut" + std::to_string(size) + ".so", whole.substr(0, size));
        HMODULE module = LoadLibrary(path.c_str());
        // A cut at or after the last segment's end loses no bytes that the loader maps, so either
        // outcome is accepted there; only the shorter files must be refused.
        if (size < end) {
            EXPECT_EQ(module, nullptr);
            ++refused;
        }
        if (module != nullptr)
            FreeLibrary(module);
    }
    // Shows that the loop did meet files that were cut inside a segment; if end were very small,
    // the check above would hardly run.
    EXPECT_GT(refused, 10);
}

// A module read as a data file: the same resources as when it is loaded,
// found in the file alone, with nothing of it mapped or run.
TEST(Resources, DataFileModulesAreReadWithoutLoading)
{
    const std::string path = ProgramFolder() + "vl_test_resources.so";
    // RTLD_NOLOAD returns a handle only if the object is already in the process. This test
    // therefore relies on earlier tests having released the module; otherwise the check after
    // LoadLibraryEx would prove nothing.
    ASSERT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    HMODULE data = LoadLibraryEx(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(data, nullptr);
    // Still not in the process after the data-file load, so the resources read below come from the
    // file's bytes.
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    // A data-file module offers no entry points, not even the symbol of the directory from which
    // its resources are found.
    EXPECT_EQ(GetProcAddress(data, kResourceDirectorySymbol), nullptr);
    HRSRC pipl = FindResource(data, MAKEINTRESOURCE(16000), "PiPL");
    ASSERT_NE(pipl, nullptr);
    // The bytes are copied into a string, so the comparison doesn't depend on how long the
    // module's memory lasts.
    const std::string fromFile(static_cast<const char*>(LockResource(LoadResource(data, pipl))), SizeofResource(data, pipl));

    // The same file is now open in both ways at once, and each handle needs its own FreeLibrary.
    HMODULE loaded = LoadLibrary(path.c_str());
    ASSERT_NE(loaded, nullptr);
    HRSRC same = FindResource(loaded, MAKEINTRESOURCE(16000), "PiPL");
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(fromFile, std::string(static_cast<const char*>(LockResource(LoadResource(loaded, same))),
                                    SizeofResource(loaded, same)));
    FreeLibrary(loaded);
    EXPECT_TRUE(FreeLibrary(data));

    // Without the flag it is LoadLibrary.
    HMODULE plain = LoadLibraryEx(path.c_str(), nullptr, 0);
    ASSERT_NE(plain, nullptr);
    // An exported symbol can be looked up again, which tells this handle apart from a data-file
    // module.
    EXPECT_NE(GetProcAddress(plain, kResourceDirectorySymbol), nullptr);
    FreeLibrary(plain);
}

TEST(SharedObjectFile, ExportsOutsideTheFileAreRefused)
{
    const std::string text = vl::test::ReadAll(ProgramFolder() + "vl_test_resources.so");
    // The spoiled variants below need bytes they can change, so the text is copied into a vector
    // that serves as the untouched original.
    const std::vector<uint8_t> whole(text.begin(), text.end());
    const uint8_t* data = nullptr;
    size_t size = 0;
    ASSERT_TRUE(FindSharedObjectExport(whole.data(), whole.size(), kResourceDirectorySymbol, &data, &size));
    std::vector<ResourceEntry> entries;
    // The exported bytes are a size field followed by the directory, hence ReadExportedDirectory
    // and not ReadResourceDirectory.
    EXPECT_TRUE(ReadExportedDirectory(data, size, &entries));
    EXPECT_FALSE(entries.empty());
    // Saved now because the next call receives the same output variables; the size is needed later
    // to recognise the directory's symbol.
    const size_t exportSize = size;
    // A symbol that isn't there also resets the data pointer, so a stale result from the call
    // before can't be taken for a new one.
    EXPECT_FALSE(FindSharedObjectExport(whole.data(), whole.size(), "vl_no_such_symbol", &data, &size));
    EXPECT_EQ(data, nullptr);

    // The dynamic symbol table's header and the directory's symbol.
    Elf64_Ehdr header;
    std::memcpy(&header, whole.data(), sizeof header);
    size_t dynsym = 0;
    // Walks the section headers and remembers the file offset of the dynamic symbol table's
    // header, not of the table itself, because the cases below overwrite fields in that header.
    for (size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        std::memcpy(&section, whole.data() + header.e_shoff + i * sizeof section, sizeof section);
        if (section.sh_type == SHT_DYNSYM)
            dynsym = header.e_shoff + i * sizeof section;
    }
    // Offset 0 is where the ELF header lies, so it can serve as the mark for "not found"; the same
    // holds for the symbol offset below.
    ASSERT_NE(dynsym, 0u);
    Elf64_Shdr symbols;
    std::memcpy(&symbols, whole.data() + dynsym, sizeof symbols);
    size_t symbol = 0;
    for (size_t at = symbols.sh_offset; at + sizeof(Elf64_Sym) <= symbols.sh_offset + symbols.sh_size; at += sizeof(Elf64_Sym)) {
        Elf64_Sym sym;
        std::memcpy(&sym, whole.data() + at, sizeof sym);
        // The symbol is recognised by being a data object of exactly the size found above, which
        // saves a walk through the string table. It relies on no other object in the table having
        // that size.
        if (ELF64_ST_TYPE(sym.st_info) == STT_OBJECT && sym.st_size == exportSize)
            symbol = at;
    }
    ASSERT_NE(symbol, 0u);

    // Each case changes one field in place, at the file offset of the dynamic symbol table's
    // header or of the directory's symbol. The two wrap and range values, all ones and 1 << 40,
    // make an offset plus a size overflow or land far beyond the file.
    const struct {
        const char* what;
        void (*spoil)(std::vector<uint8_t>&, size_t dynsym, size_t symbol);
    } cases[] = {
        {"symbol table past the end",
         [](std::vector<uint8_t>& b, size_t d, size_t) { reinterpret_cast<Elf64_Shdr*>(b.data() + d)->sh_offset = b.size(); }},
        {"symbol table size wraps",
         [](std::vector<uint8_t>& b, size_t d, size_t) { reinterpret_cast<Elf64_Shdr*>(b.data() + d)->sh_size = ~uint64_t{0}; }},
        {"names in no section",
         [](std::vector<uint8_t>& b, size_t d, size_t) { reinterpret_cast<Elf64_Shdr*>(b.data() + d)->sh_link = 0xFFFF; }},
        {"symbol address in no segment",
         [](std::vector<uint8_t>& b, size_t, size_t s) { reinterpret_cast<Elf64_Sym*>(b.data() + s)->st_value = 1ull << 40; }},
        {"symbol longer than its segment",
         [](std::vector<uint8_t>& b, size_t, size_t s) { reinterpret_cast<Elf64_Sym*>(b.data() + s)->st_size = 1ull << 40; }},
        {"section table past the end",
         [](std::vector<uint8_t>& b, size_t, size_t) { reinterpret_cast<Elf64_Ehdr*>(b.data())->e_shoff = b.size() - 8; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh copy, so that damage doesn't add up.
        std::vector<uint8_t> bytes = whole;
        c.spoil(bytes, dynsym, symbol);
        const uint8_t* found = nullptr;
        size_t foundSize = 0;
        const bool ok = FindSharedObjectExport(bytes.data(), bytes.size(), kResourceDirectorySymbol, &found, &foundSize);
        // A spoiled table may hide the symbol, never point outside the file.
        if (ok) {
            EXPECT_GE(found, bytes.data());
            EXPECT_LE(found + foundSize, bytes.data() + bytes.size());
        }
        // The label decides how strict the check is: cases whose text begins with "symbol" must be
        // refused outright, while the other two may still find the export as long as it lies in
        // the file. Rewording a label can change what is tested.
        EXPECT_FALSE(ok && std::string(c.what).find("symbol") == 0);
    }
    // A cut file never gets that far.
    EXPECT_FALSE(FindSharedObjectExport(whole.data(), whole.size() / 2, kResourceDirectorySymbol, &data, &size));
}

TEST(SharedObjectFile, HeadersOutOfTheFileAreRefused)
{
    // Builds the smallest header that should be accepted: a 64-bit little-endian x86-64 shared
    // object whose program header table follows directly after the ELF header.
    Elf64_Ehdr header {};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_machine = EM_X86_64;
    header.e_phoff = sizeof header;
    header.e_phentsize = sizeof(Elf64_Phdr);
    header.e_phnum = 2;
    header.e_ehsize = sizeof header;
    // The loadable segment covers the file from 0 to 0x1000, and the dynamic segment lies within
    // it from 0x800 to 0x900. The load ends exactly at kFileSize, so one byte less of file is
    // already too little.
    Elf64_Phdr segments[2] {};
    segments[0].p_type = PT_LOAD;
    segments[0].p_offset = 0;
    segments[0].p_filesz = segments[0].p_memsz = 0x1000;
    segments[1].p_type = PT_DYNAMIC;
    segments[1].p_offset = 0x800;
    segments[1].p_filesz = segments[1].p_memsz = 0x100;
    constexpr uint64_t kFileSize = 0x1000;

    // Lays header and table out as they would stand at the start of a file: 64 + 2 * 56 = 176
    // bytes. The file size is passed separately, so no file of that length has to exist.
    auto fits = [&](const Elf64_Ehdr& h, const Elf64_Phdr (&p)[2], uint64_t fileSize) {
        std::vector<uint8_t> head(sizeof h + sizeof p);
        std::memcpy(head.data(), &h, sizeof h);
        std::memcpy(head.data() + sizeof h, p, sizeof p);
        return SharedObjectFitsFile(head.data(), head.size(), fileSize);
    };
    // The unspoiled header must pass first; otherwise the refusals below could have a cause other
    // than the changed field.
    EXPECT_TRUE(fits(header, segments, kFileSize));

    // The numbers sit just past a limit or wrap around. A dynamic segment at 0xf80 with 0x100
    // bytes ends at 0x1080, beyond 0x1000. From an offset of ~0 - 0x10 the sum wraps to 0xEF and
    // would look small. Three program headers need 64 + 168 = 232 bytes, but the head has 176.
    const struct {
        const char* what;
        void (*spoil)(Elf64_Ehdr&, Elf64_Phdr (&)[2]);
        uint64_t fileSize;
    } cases[] = {
        {"file shorter than the loadable segment", [](Elf64_Ehdr&, Elf64_Phdr (&)[2]) {}, 0xfff},
        {"segment past the end", [](Elf64_Ehdr&, Elf64_Phdr (&p)[2]) { p[0].p_filesz = p[0].p_memsz = 0x1001; }, kFileSize},
        {"dynamic past the end", [](Elf64_Ehdr&, Elf64_Phdr (&p)[2]) { p[1].p_offset = 0xf80; }, kFileSize},
        {"offset wraps", [](Elf64_Ehdr&, Elf64_Phdr (&p)[2]) { p[1].p_offset = ~uint64_t{0} - 0x10; }, kFileSize},
        {"more file than memory", [](Elf64_Ehdr&, Elf64_Phdr (&p)[2]) { p[0].p_memsz = 0x10; }, kFileSize},
        {"nothing loadable", [](Elf64_Ehdr&, Elf64_Phdr (&p)[2]) { p[0].p_type = PT_NOTE; }, kFileSize},
        {"header table past the head", [](Elf64_Ehdr& h, Elf64_Phdr (&)[2]) { h.e_phnum = 3; }, kFileSize},
        {"header table offset wraps", [](Elf64_Ehdr& h, Elf64_Phdr (&)[2]) { h.e_phoff = ~uint64_t{0} - 8; }, kFileSize},
        {"odd header size", [](Elf64_Ehdr& h, Elf64_Phdr (&)[2]) { h.e_phentsize = 32; }, kFileSize},
        {"no program headers", [](Elf64_Ehdr& h, Elf64_Phdr (&)[2]) { h.e_phnum = 0; }, kFileSize},
        {"not a shared object", [](Elf64_Ehdr& h, Elf64_Phdr (&)[2]) { h.e_type = ET_EXEC; }, kFileSize},
        {"32-bit", [](Elf64_Ehdr& h, Elf64_Phdr (&)[2]) { h.e_ident[EI_CLASS] = ELFCLASS32; }, kFileSize},
        {"big-endian", [](Elf64_Ehdr& h, Elf64_Phdr (&)[2]) { h.e_ident[EI_DATA] = ELFDATA2MSB; }, kFileSize},
        {"no magic", [](Elf64_Ehdr& h, Elf64_Phdr (&)[2]) { h.e_ident[1] = 'e'; }, kFileSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Elf64_Ehdr h = header;
        Elf64_Phdr p[2] = {segments[0], segments[1]};
        c.spoil(h, p);
        EXPECT_FALSE(fits(h, p, c.fileSize));
    }
    std::vector<uint8_t> head(sizeof header);
    std::memcpy(head.data(), &header, sizeof header);
    // One byte less than a full ELF header must be refused before any field is read from it.
    EXPECT_FALSE(SharedObjectFitsFile(head.data(), head.size() - 1, kFileSize));
    EXPECT_FALSE(SharedObjectFitsFile(nullptr, 0, kFileSize));
}

// --- the directory -------------------------------------------------------------

namespace {

// Builds a directory of three entries that mixes integer and string types and ids, passed in
// unsorted order. Other tests rely on its sorted layout: entry 0 has a string id and entry 1 an
// integer type.
std::vector<BYTE> SmallDirectory()
{
    std::vector<ResourceItem> items;
    items.push_back({ResourceName::Id(10), ResourceName::Id(7), {1, 2, 3}});
    items.push_back({ResourceName::Named("PS_STR"), ResourceName::Named("PS_STR"), {'a', 0}});
    items.push_back({ResourceName::Id(2), ResourceName::Named("rmbuttu"), {9}});
    std::vector<BYTE> out;
    std::string error;
    EXPECT_TRUE(BuildResourceDirectory(items, &out, &error)) << error;
    return out;
}

// Overwrites four bytes with a value, low byte first: 0x10000 becomes 00 00 01 00. The caller must
// keep at + 4 within the vector.
void Put32(std::vector<BYTE>& b, size_t at, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

} // namespace

TEST(ResourceDirectory, ReadsWhatItWrites)
{
    std::vector<BYTE> dir = SmallDirectory();
    std::vector<ResourceEntry> entries;
    ASSERT_TRUE(ReadResourceDirectory(dir.data(), dir.size(), &entries));
    ASSERT_EQ(entries.size(), 3u);
    // Integer types sort first: bitmap (2), then data (10), then "PS_STR".
    EXPECT_EQ(entries[0].type, ResourceName::Id(2));
    // The item was added as "rmbuttu"; names are equal regardless of case.
    EXPECT_EQ(entries[0].id, ResourceName::Named("RMBUTTU"));
    EXPECT_EQ(entries[1].size, 3u);
    EXPECT_EQ(entries[1].data[2], 3);
    EXPECT_EQ(entries[2].type, ResourceName::Named("ps_str"));

    // Two items with the same type and id can't be told apart by a lookup, so the builder refuses
    // them and says why in the error text.
    std::vector<ResourceItem> twice = {{ResourceName::Id(6), ResourceName::Id(1), {}},
                                       {ResourceName::Id(6), ResourceName::Id(1), {}}};
    std::vector<BYTE> out;
    std::string error;
    EXPECT_FALSE(BuildResourceDirectory(twice, &out, &error));
    EXPECT_NE(error.find("defined twice"), std::string::npos);
}

TEST(ResourceDirectory, RefusesTruncatedAndHostileDirectories)
{
    const std::vector<BYTE> good = SmallDirectory();
    std::vector<ResourceEntry> entries;
    // Any shorter prefix must be refused, including the empty one and those that contain the
    // complete entry table but lack some of the data.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(ReadResourceDirectory(good.data(), n, &entries)) << "prefix " << n;

    // Entry 0 starts at 16: kinds at +0/+1, type +4, id +8, offset +12, size +16.
    struct Mutation {
        const char* what;
        size_t at;
        DWORD value;
        bool byte;
    };
    // An entry takes 20 bytes, so entry 1 starts at 36 and its type is at 40. The offset 24 is the
    // id field of entry 0, which holds a name offset because that entry's id is a string. Values
    // near 0xFFFFFFFF catch 32-bit sums of offset and size that wrap to something small.
    const Mutation mutations[] = {
        {"magic", 0, 'X', true},
        {"version", 4, 2, false},
        {"count beyond the table", 8, 0x7FFFFFFF, false},
        {"total beyond the bytes", 12, 0xFFFFFFFF, false},
        {"total inside the header", 12, 8, false},
        {"type kind", 16, 2, true},
        {"id kind", 17, 7, true},
        {"name offset beyond", 24, 0xFFFFFFF0, false},
        {"data offset beyond", 28, 0xFFFFFFF0, false},
        {"data size beyond", 32, 0x7FFFFFFF, false},
        {"data size wraps", 32, 0xFFFFFFFF, false},
        {"integer type above 65535", 36 + 4, 0x10000, false},
    };
    for (const Mutation& m : mutations) {
        std::vector<BYTE> bad = good;
        if (m.byte)
            bad[m.at] = static_cast<BYTE>(m.value);
        else
            Put32(bad, m.at, m.value);
        EXPECT_FALSE(ReadResourceDirectory(bad.data(), bad.size(), &entries)) << m.what;
        // A refused directory must leave no entries behind, so a caller can't go on with half of
        // them.
        EXPECT_TRUE(entries.empty());
    }

    // Two entries made equal: the same (type, id) twice.
    std::vector<BYTE> dup = good;
    // Copies the 20 bytes of entry 0 over entry 1. Both then point to valid names and data, so the
    // repeated key is the reason for refusal.
    std::copy(dup.begin() + 16, dup.begin() + 36, dup.begin() + 36);
    EXPECT_FALSE(ReadResourceDirectory(dup.data(), dup.size(), &entries));

    // A name of length 0 or one running past the end.
    std::vector<BYTE> nameless = good;
    // Reads the offset of entry 0's name, low byte first. It counts from the start of the
    // directory, and the name begins there with a 16-bit length.
    DWORD nameAt = nameless[24] | (nameless[25] << 8) | (nameless[26] << 16) | (nameless[27] << 24);
    nameless[nameAt] = 0;
    nameless[nameAt + 1] = 0;
    EXPECT_FALSE(ReadResourceDirectory(nameless.data(), nameless.size(), &entries));
    // The length now reads 65535, far more than the bytes that follow.
    nameless[nameAt] = 0xFF;
    nameless[nameAt + 1] = 0xFF;
    EXPECT_FALSE(ReadResourceDirectory(nameless.data(), nameless.size(), &entries));

    // The exported form: a declared size larger than the symbol.
    std::vector<BYTE> exported(8, 0);
    // In the exported form an 8-byte size precedes the directory. Writing its low half with Put32
    // is enough, as the upper four bytes are already zero.
    exported.insert(exported.end(), good.begin(), good.end());
    Put32(exported, 0, static_cast<DWORD>(good.size()));
    EXPECT_TRUE(ReadExportedDirectory(exported.data(), exported.size(), &entries));
    Put32(exported, 0, static_cast<DWORD>(good.size() + 1));
    EXPECT_FALSE(ReadExportedDirectory(exported.data(), exported.size(), &entries));
    exported[4] = 1; // high half of the 8-byte size
    EXPECT_FALSE(ReadExportedDirectory(exported.data(), exported.size(), &entries));
    // Seven bytes can't even hold the size field.
    EXPECT_FALSE(ReadExportedDirectory(exported.data(), 7, &entries));
}

TEST(ResourceTemplates, TruncatedTemplatesAreRefused)
{
    MenuTemplate menu;
    menu.items.push_back({MF_POPUP, 0, "&File", {{0, 1, "New", {}}, {MF_SEPARATOR, 0, "", {}}}});
    DialogTemplate dialog;
    dialog.cx = 10;
    dialog.caption = "Caption";
    dialog.menu = ResourceName::Named("Menu");
    dialog.items.push_back({0x50000000, 0, 1, 1, 2, 3, 4, "BUTTON", ResourceName::Id(5)});
    // The order menu, dialog, accelerators must match the choice by k in the decode lambda below.
    const std::vector<BYTE> encoded[] = {EncodeMenu(menu), EncodeDialog(dialog),
                                         EncodeAccelerators({{FVIRTKEY, 'N', 1}})};
    for (size_t k = 0; k < std::size(encoded); ++k) {
        const std::vector<BYTE>& full = encoded[k];
        MenuTemplate m;
        DialogTemplate d;
        std::vector<ACCEL> a;
        // Decodes the first n bytes with the decoder that belongs to entry k, so that one loop can
        // try every prefix of the three formats.
        auto decode = [&](size_t n) {
            return k == 0 ? DecodeMenu(full.data(), n, &m) : k == 1 ? DecodeDialog(full.data(), n, &d)
                                                                    : DecodeAccelerators(full.data(), n, &a);
        };
        EXPECT_TRUE(decode(full.size())) << k;
        for (size_t n = 0; n < full.size(); ++n)
            EXPECT_FALSE(decode(n)) << k << " prefix " << n;
    }
    // Beyond being accepted, the complete dialog must come back with its contents, including a
    // menu given by name and a control text given by id.
    DialogTemplate back;
    ASSERT_TRUE(DecodeDialog(encoded[1].data(), encoded[1].size(), &back));
    EXPECT_EQ(back.menu, ResourceName::Named("Menu"));
    EXPECT_EQ(back.items[0].text, ResourceName::Id(5));
    EXPECT_EQ(back.items[0].cy, 4);

    // Pop-ups nested deeper than the limit.
    MenuTemplate deep;
    MenuTemplateItem* level = nullptr;
    deep.items.push_back({MF_POPUP, 0, "0", {}});
    level = &deep.items[0];
    // Adds kMenuMaxDepth + 1 levels below the first pop-up, one inside the other. The pointer
    // level stays valid because the list that holds its item gets no further items once level
    // points into it.
    for (int i = 0; i < kMenuMaxDepth + 1; ++i) {
        level->items.push_back({MF_POPUP, 0, std::to_string(i + 1), {}});
        level = &level->items[0];
    }
    std::vector<BYTE> deepBytes = EncodeMenu(deep);
    EXPECT_FALSE(DecodeMenu(deepBytes.data(), deepBytes.size(), &menu));
}

TEST(ResourceTemplates, DibHeadersOutOfRangeAreRefused)
{
    // Writes a 40-byte bitmap header followed by pixelBytes zero bytes. Those bytes have to cover
    // the colour table as well as the rows, so a case can fall short in either.
    auto dib = [](LONG w, LONG h, WORD bits, DWORD compression, DWORD clrUsed, size_t pixelBytes) {
        ResourceBytesWriter out;
        out.U32(40);
        out.I32(w);
        out.I32(h);
        out.U16(1);
        out.U16(bits);
        out.U32(compression);
        out.U32(0);
        out.I32(0);
        out.I32(0);
        out.U32(clrUsed);
        out.U32(0);
        std::vector<BYTE> bytes = out.bytes();
        bytes.resize(bytes.size() + pixelBytes, 0);
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        bool ok;
    };
    // Each refused case is meant to break one rule. A 2 x 2 image at 24 bits needs rows of 6 bytes
    // padded to 8, so 16 bytes pass and 15 don't. The 40000 pixel row needs 5000 bytes plus an
    // 8-byte colour table, which fit in 8000, so its width is what fails. At 8 bits a colour count
    // of 0 means 256 entries, or 1024 bytes, where 8 are given.
    const Case cases[] = {
        {"2x2 24-bit", dib(2, 2, 24, BI_RGB, 0, 16), true},
        {"top-down", dib(2, -2, 24, BI_RGB, 0, 16), true},
        {"rows missing", dib(2, 2, 24, BI_RGB, 0, 15), false},
        {"width 0", dib(0, 2, 24, BI_RGB, 0, 16), false},
        {"height 0", dib(2, 0, 24, BI_RGB, 0, 16), false},
        {"huge", dib(32767, 32767, 32, BI_RGB, 0, 16), false},
        {"too wide", dib(40000, 1, 1, BI_RGB, 0, 8000), false},
        {"3 bits", dib(2, 2, 3, BI_RGB, 0, 16), false},
        {"colour table too long", dib(2, 2, 1, BI_RGB, 3, 32), false},
        {"colour table missing", dib(2, 2, 8, BI_RGB, 0, 8), false},
        {"RLE8 at 24 bits", dib(2, 2, 24, BI_RLE8, 0, 16), false},
        {"unknown compression", dib(2, 2, 24, 9, 0, 16), false},
    };
    for (const Case& c : cases) {
        DibView view;
        EXPECT_EQ(DecodeDib(c.bytes.data(), c.bytes.size(), &view), c.ok) << c.what;
    }
}

// --- the script ------------------------------------------------------------------

namespace {

// Makes a file reader that serves from a map instead of the disk. The map is captured by value, so
// the reader may outlive the argument. Paths must match a key exactly, which lets the tests check
// how names are resolved.
ResourceFileReader FilesFrom(std::map<std::string, std::string> files)
{
    return [files](const std::string& path, std::vector<BYTE>* contents) {
        auto it = files.find(path);
        // Returning false without touching contents is how the compiler learns that a file can't
        // be read.
        if (it == files.end())
            return false;
        contents->assign(it->second.begin(), it->second.end());
        return true;
    };
}

} // namespace

TEST(ResourceScript, ErrorsNameTheFileAndLine)
{
    struct Case {
        const char* script;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"strings {\n 1 \"a\"\n 1 \"b\"\n}", 3, "string 1 is already defined"},
        {"dialog 5 {\n size 10 10\n style WS_CHLID | WS_POPUP\n}", 3, "unknown name WS_CHLID"},
        {"menu 1 {\n item \"x\"\n}", 3, "expected command id"},
        {"menu 1 { item \"x\" 1 }\n\nmenu 1 { }", 3, "already defined"},
        {"string 1 \"open\n", 1, "unterminated"},
        {"\n\nbitmap 1 \"missing.bmp\"", 3, "cannot read"},
        {"bitmap 1 \"bad.bmp\"", 1, "not a BMP file"},
        {"cursor 1 \"bad.bmp\"", 1, "not a CUR file"},
        {"string 70000 \"x\"", 1, "outside 0..65535"},
        {"\nfrobnicate 1", 2, "unknown statement frobnicate"},
        {"dialog 1 {\n caption \"x\"\n}", 1, "no size"},
        {"dialog 1 { size 1 1\n control BUTTON 1 \"x\" at 0 0 size 40000 1 }", 2, "outside -32768..32767"},
        {"accelerators 1 {\n key \"a\" 1 shift\n}", 2, "need a virtual key"},
        {"accelerators 1 {\n key \"ab\" 1\n}", 2, "one character"},
        {"string 1 \"\xff\"", 1, "not valid UTF-8"},
        {"string 99999999999 \"x\"", 1, "number out of range"},
        {"define WS_CHILD 3", 1, "already defined"},
        {"include \"loop.rc\"", 2, "includes itself"},
        {"resource RT_STRING 1 { byte 1 }", 1, "string tables"},
        {"resource 10 1 {\n byte 256\n}", 2, "outside -128..255"},
        {"menu 1 {", 1, "expected item, popup, separator or }"},
        {"string 1 \"\\q\"", 1, "unknown escape"},
        {"constants \"bad.h\"", 3, "expected constexpr TYPE NAME = NUMBER;"},
        {"constants \"twice.h\"", 2, "kTwice is already defined"},
        {"\nconstants \"nowhere.h\"", 2, "cannot read"},
    };
    auto reader = FilesFrom({{"/src/bad.bmp", "not a bitmap at all"},
                             {"/src/loop.rc", "string 5 \"x\"\ninclude \"loop.rc\""},
                             {"/src/bad.h", "#pragma once\n\nconstexpr UINT kBad = 12abc;\n"},
                             {"/src/twice.h", "constexpr UINT kTwice = 1;\nconstexpr UINT kTwice = 2;\n"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ResourceScriptOutput out;
        EXPECT_FALSE(CompileResourceScriptText(c.script, "/src/main.rc", reader, &out));
        // An error leaves no items, even where statements before it were fine, such as string 5 in
        // loop.rc.
        EXPECT_TRUE(out.items.empty());
        const std::string script = c.script;
        // The expected file is derived from words in the script text. A header that can't be read,
        // as in "nowhere.h", is blamed on the script that names it. A new case whose text contains
        // "loop", "bad.h" or "twice" would be assigned to one of those files.
        std::string expectedFile = script.find("loop") != std::string::npos    ? "/src/loop.rc"
                                   : script.find("bad.h") != std::string::npos ? "/src/bad.h"
                                   : script.find("twice") != std::string::npos ? "/src/twice.h"
                                                                                : "/src/main.rc";
        EXPECT_EQ(out.error.file, expectedFile);
        EXPECT_EQ(out.error.line, c.line);
        EXPECT_NE(out.error.message.find(c.message), std::string::npos) << out.error.ToString();
    }
}

TEST(ResourceScript, IncludesResolveAgainstTheIncludingScript)
{
    // The reader knows "data.bin" only under /src/sub, so the script compiles only if the name is
    // resolved against part.rc and not against main.rc. ID_X also shows that a define works within
    // the included script.
    auto reader = FilesFrom({
        {"/src/main.rc", "include \"sub/part.rc\"\nstring 1 \"main\""},
        {"/src/sub/part.rc", "define ID_X 40\nresource \"RAW\" ID_X { file \"data.bin\" }"},
        {"/src/sub/data.bin", std::string("\0\1\2", 3)},
    });
    ResourceScriptOutput out;
    ASSERT_TRUE(CompileResourceScript("/src/main.rc", reader, &out)) << out.error.ToString();
    // Lists the files that were read, in the order they were opened, including included scripts
    // and raw data files.
    EXPECT_EQ(out.files, (std::vector<std::string>{"/src/main.rc", "/src/sub/part.rc", "/src/sub/data.bin"}));
    ASSERT_EQ(out.items.size(), 2u);
    EXPECT_EQ(out.items[0].type, ResourceName::Named("RAW"));
    EXPECT_EQ(out.items[0].id, ResourceName::Id(40));
    EXPECT_EQ(out.items[0].data, (std::vector<BYTE>{0, 1, 2}));
    EXPECT_EQ(out.items[1].type, ResourceName::Id(6)); // the string block of string 1
}

TEST(ResourceScript, ConstantsComeFromTheHeaderTheProgramShares)
{
    auto reader = FilesFrom({
        {"/src/main.rc", "constants \"ids/CommandIds.h\"\nmenu 1 { item \"&Undo\" kCommandEditUndo }\n"
                         "string kStringTitle \"Velluna\""},
        {"/src/ids/CommandIds.h", "// Command ids.\n#pragma once\n\n#include <cstdint>\n\n"
                                  "constexpr UINT kCommandEditUndo = 57643; // Edit > Undo\n"
                                  "constexpr unsigned int kStringTitle = 0x2;\n"
                                  "constexpr UINT kPresets[2] = {1,\n 2};\n"
                                  "inline int NotAConstant() { return 1; }\n"},
    });
    ResourceScriptOutput out;
    ASSERT_TRUE(CompileResourceScript("/src/main.rc", reader, &out)) << out.error.ToString();
    // The header counts among the files read, just like an included script.
    EXPECT_EQ(out.files, (std::vector<std::string>{"/src/main.rc", "/src/ids/CommandIds.h"}));
    ASSERT_EQ(out.items.size(), 2u);
    EXPECT_EQ(out.items[0].type, ResourceName::FromArgument(RT_MENU));
    // The item's command id is in the menu template's last item.
    const std::vector<BYTE>& menu = out.items[0].data;
    // 57643 is 0xE12B, stored low byte first as 2B E1. Finding the pair in the template shows that
    // the name was replaced by its value.
    const std::vector<BYTE> id{0x2B, 0xE1}; // 57643
    EXPECT_NE(std::search(menu.begin(), menu.end(), id.begin(), id.end()), menu.end());
    EXPECT_EQ(out.items[1].type, ResourceName::Id(6)); // the string block of string 2
}
