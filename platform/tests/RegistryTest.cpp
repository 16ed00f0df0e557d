/*
 * Runs the registry calls against registry.ini in a temporary settings folder and checks both
 * their Win32 answers and the file behind them. Small helpers create keys, set raw bytes and read
 * values back, with failures turned into short texts such as "open 2". The typical path is to set
 * values, call UnloadRegistry to drop the state in memory, and read again from disk. The later
 * tests put the file in awkward states, such as changed by another program, damaged, unreadable,
 * too large or linked, and check what is kept, backed up, reported or held back. Handles are
 * opened anew after an unload.
 */
#include "platform/win/Registry.h"

#include "platform/testsupport/FileAccess.h"
#include "platform/testsupport/SettingsHome.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using vl::test::SettingsHome;

// Opens the key or makes it along with its missing parents, and expects success. The caller has to
// close the handle.
HKEY Create(HKEY root, const char* path)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
}

// A null name sets the key's default value. The ASSERT leaves only this helper, so the calling
// test goes on after a failure.
void SetBytes(HKEY key, const char* name, DWORD type, const std::string& bytes)
{
    ASSERT_EQ(RegSetValueEx(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                            static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
}

// The value's type and bytes, or type REG_NONE and the status when it cannot be read.
std::pair<DWORD, std::string> Get(HKEY root, const char* path, const char* name)
{
    HKEY key = nullptr;
    LONG status = RegOpenKeyEx(root, path, 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS)
        return {REG_NONE, "open " + std::to_string(status)};
    DWORD type = 0;
    DWORD size = 0;
    // The first call has no buffer and only asks for the size; the second fetches the bytes into a
    // string of that size.
    status = RegQueryValueEx(key, name, nullptr, &type, nullptr, &size);
    std::string data(size, '\0');
    if (status == ERROR_SUCCESS)
        status = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size);
    RegCloseKey(key);
    // Status 2 is ERROR_FILE_NOT_FOUND, so "open 2" means that the key is missing and "query 2"
    // that the key is there without the value. Tests compare against these texts.
    if (status != ERROR_SUCCESS)
        return {REG_NONE, "query " + std::to_string(status)};
    return {type, data};
}

// Adds the terminator that registry strings are stored with. It is built as a one-character string
// because appending the literal "\0" would add nothing.
std::string Sz(const std::string& text)
{
    return text + std::string(1, '\0');
}

// Gives the four bytes as they lie in memory, the form in which the registry calls take and return
// a REG_DWORD.
std::string Dword(DWORD v)
{
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &v, 4);
    return bytes;
}

const char* kSettings = "Software\\Lumivane\\Velluna\\Settings";

TEST(Registry, EveryValueSurvivesARestartByteForByte)
{
    SettingsHome home;
    // All 256 byte values in a row, among them zero, line breaks and backslash, none of which may
    // be changed by the text file.
    std::string allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes += static_cast<char>(i);
    // Mixes blanks at both ends, line breaks, a tab, a backslash, control bytes, UTF-8 and
    // characters that have a meaning in INI files. The format has to escape whatever it could
    // misread.
    const std::string awkwardText = "  line one\nline two\r\n\ttab \\ back\x01\x7f caf\xc3\xa9 [x] ;c = \"q\"  ";
    // The unnamed default value is written as "@" in the file, so a value really named "@" must
    // stay distinct from it. Sizes are kept as given: the REG_DWORD of two bytes is not padded to
    // four, and the multi-string has an explicit length of 5 because it contains zeros.
    const struct {
        const char* name;
        DWORD type;
        std::string bytes;
    } values[] = {
        {"WindowPos", REG_SZ, Sz("0 1 -1 -1 -1 -1 10 10 500 400")},
        {"Awkward", REG_SZ, Sz(awkwardText)},
        {"", REG_SZ, Sz("the default value")},
        {"@", REG_SZ, Sz("a value named @")},
        {"name=with;equals", REG_SZ, Sz("x")},
        {" [padded] ", REG_SZ, Sz("")},
        {"MonochromeUI", REG_DWORD, Dword(0xfffffffe)},
        {"Blob", REG_BINARY, allBytes},
        {"Empty", REG_BINARY, std::string()},
        {"Expand", REG_EXPAND_SZ, Sz("%HOME%/x")},
        {"Multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5)},
        {"ShortDword", REG_DWORD, std::string("\x01\x02", 2)},
    };
    HKEY key = Create(HKEY_CURRENT_USER, kSettings);
    for (const auto& v : values)
        SetBytes(key, v.name, v.type, v.bytes);
    RegCloseKey(key);
    // In the file the path stands between brackets, so "]", "%" and the leading blank in these key
    // names must be encoded to come back as the same four levels.
    HKEY odd = Create(HKEY_CLASSES_ROOT, "odd]name\\100%\\ [lead\\semi;colon=eq");
    SetBytes(odd, nullptr, REG_SZ, Sz("deep"));
    RegCloseKey(odd);

    // From here on the values can only come from the file.
    vl::platform::UnloadRegistry();

    for (const auto& v : values) {
        auto [type, bytes] = Get(HKEY_CURRENT_USER, kSettings, v.name);
        EXPECT_EQ(type, v.type) << "value '" << v.name << "'";
        EXPECT_EQ(bytes, v.bytes) << "value '" << v.name << "'";
    }
    EXPECT_EQ(Get(HKEY_CLASSES_ROOT, "odd]name\\100%\\ [lead\\semi;colon=eq", "").second, Sz("deep"));

    // The file is plain text a person can read.
    std::string file = SettingsHome::ReadFile(home.Folder() + "registry.ini");
    EXPECT_NE(file.find("[HKEY_CURRENT_USER\\Software\\Lumivane\\Velluna\\Settings]\n"), std::string::npos);
    EXPECT_NE(file.find("WindowPos=sz:0 1 -1 -1 -1 -1 10 10 500 400\n"), std::string::npos);
    // Numbers are stored in decimal and unsigned: 0xfffffffe is 4294967294.
    EXPECT_NE(file.find("MonochromeUI=dword:4294967294\n"), std::string::npos);
    EXPECT_NE(file.find("@=sz:the default value\n"), std::string::npos);
}

TEST(Registry, QueryValueExAnswersSizesAndErrorsLikeWin32)
{
    SettingsHome home;
    HKEY key = Create(HKEY_CURRENT_USER, kSettings);
    SetBytes(key, "Text", REG_SZ, "abc"); // stored with its terminator even when set without
    DWORD type = 0;
    DWORD size = 0;
    // Without a buffer the call only answers type and size. The size is 4 for "abc" because it
    // counts the terminator.
    EXPECT_EQ(RegQueryValueEx(key, "text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, 4u);

    char small[3] = {'x', 'x', 'x'};
    // The size goes in as the room in the buffer and comes out as the size of the data, so it must
    // be set again before each call. With 3 bytes of room the answer is ERROR_MORE_DATA and the
    // needed 4.
    size = sizeof small;
    EXPECT_EQ(RegQueryValueEx(key, "Text", nullptr, nullptr, reinterpret_cast<LPBYTE>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    char exact[4];
    size = sizeof exact;
    EXPECT_EQ(RegQueryValueEx(key, "Text", nullptr, nullptr, reinterpret_cast<LPBYTE>(exact), &size), ERROR_SUCCESS);
    EXPECT_STREQ(exact, "abc");
    // A buffer without a size is refused, since the call could not know how much it may write.
    EXPECT_EQ(RegQueryValueEx(key, "Text", nullptr, nullptr, reinterpret_cast<LPBYTE>(exact), nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValue(key, "Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValue(key, "TEXT"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueEx(key, "Text", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST(Registry, DefaultValuesThroughRegSetValueAndRegQueryValue)
{
    SettingsHome home;
    // The length argument is 0 and yet the whole text is stored: the string's own terminator
    // decides where it ends.
    EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, ".tif", REG_SZ, "Velluna.Image", 0), ERROR_SUCCESS);
    // This older call sets text only, so any other type is refused.
    EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, ".tif\\ShellNew", REG_BINARY, "x", 1), ERROR_INVALID_PARAMETER);
    HKEY shellNew = Create(HKEY_CLASSES_ROOT, ".tif\\ShellNew");
    RegCloseKey(shellNew);
    vl::platform::UnloadRegistry();

    char text[64];
    LONG size = sizeof text;
    EXPECT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, ".TIF", text, &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "Velluna.Image");
    // "Velluna.Image" has 13 characters, and the size counts the terminator as well.
    EXPECT_EQ(size, 14);

    // A key without a default value answers the empty text.
    size = sizeof text;
    EXPECT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, ".tif\\ShellNew", text, &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(size, 1);

    // A buffer that is too small gives ERROR_MORE_DATA and the full size, 14. Asking without a
    // buffer gives the same size but counts as success.
    size = 5;
    EXPECT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, ".tif", text, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 14);
    size = 0;
    EXPECT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, ".tif", nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 14);
    // A missing key is an error, unlike a key that merely has no default value.
    EXPECT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, ".pcx", text, &size), ERROR_FILE_NOT_FOUND);

    // The classes root, the user's keys and the machine's keys are separate trees.
    size = sizeof text;
    EXPECT_EQ(RegQueryValue(HKEY_CURRENT_USER, ".tif", text, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValue(HKEY_LOCAL_MACHINE, ".tif", text, &size), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, KeysOpenWithoutRegardToCaseAndKeepTheirSpelling)
{
    SettingsHome home;
    DWORD disposition = 0;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Lumivane\\Brisolet\\Location", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    RegCloseKey(key);
    // Each part of the path is spelled in another case, yet the existing key is opened and no
    // second one is made beside it.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\lumivane\\BRISOLET\\location", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    RegCloseKey(key);

    HKEY company = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\LUMIVANE", 0, KEY_READ, &company), ERROR_SUCCESS);
    char name[32];
    // The listed name has the spelling of the first creation; the later open in capitals did not
    // change it.
    EXPECT_EQ(RegEnumKey(company, 0, name, sizeof name), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Brisolet");
    RegCloseKey(company);

    // Starts with a handle that is not null, so the check below proves that a failed open sets it
    // to null.
    HKEY missing = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Nobody", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);
}

TEST(Registry, EnumerationListsKeysInNameOrderAndValuesInSetOrder)
{
    SettingsHome home;
    HKEY parent = Create(HKEY_CURRENT_USER, "Software\\Lumivane\\Velluna");
    // The sub-keys are made out of order, because listing them sorted has to be the registry's
    // work and not an effect of the creation order.
    for (const char* sub : {"Settings", "Bitmaps", "virtual Memory", "Plugins"})
        RegCloseKey(Create(parent, sub));
    // Values follow the opposite rule: they are listed as they were set, so Zeta stays ahead of
    // Alpha.
    SetBytes(parent, "Zeta", REG_SZ, Sz("1"));
    SetBytes(parent, "Alpha", REG_DWORD, Dword(2));
    SetBytes(parent, "Mid", REG_BINARY, "\x01\x02\x03");
    vl::platform::UnloadRegistry(); // the order must hold after a reload as well
    parent = Create(HKEY_CURRENT_USER, "Software\\Lumivane\\Velluna");

    std::vector<std::string> keys;
    char name[64];
    DWORD index = 0;
    for (; RegEnumKey(parent, index, name, sizeof name) == ERROR_SUCCESS; ++index)
        keys.emplace_back(name);
    // The loop ends at whatever error comes first; this makes sure that it was the end of the
    // list.
    EXPECT_EQ(RegEnumKey(parent, index, name, sizeof name), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(keys, (std::vector<std::string>{"Bitmaps", "Plugins", "Settings", "virtual Memory"}));

    DWORD nameSize = 4; // "Bitmaps" needs 8 with its terminator
    EXPECT_EQ(RegEnumKeyEx(parent, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    // The size counts the terminator on the way in and leaves it out on the way out: 8 is enough
    // for "Bitmaps", and 7 comes back.
    nameSize = 8;
    EXPECT_EQ(RegEnumKeyEx(parent, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(nameSize, 7u);

    std::vector<std::string> names;
    std::vector<DWORD> types;
    std::vector<DWORD> sizes;
    for (index = 0;; ++index) {
        // The call overwrites the size with the length of the name, so it is set again for each
        // value; otherwise a longer name after a short one would not fit.
        nameSize = sizeof name;
        DWORD type = 0;
        DWORD dataSize = 0;
        LONG status = RegEnumValue(parent, index, name, &nameSize, nullptr, &type, nullptr, &dataSize);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        names.emplace_back(name, nameSize);
        types.push_back(type);
        sizes.push_back(dataSize);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Zeta", "Alpha", "Mid"}));
    EXPECT_EQ(types, (std::vector<DWORD>{REG_SZ, REG_DWORD, REG_BINARY}));
    // The text "1" takes two bytes with its terminator, the number four, and the binary value its
    // three bytes with nothing added.
    EXPECT_EQ(sizes, (std::vector<DWORD>{2, 4, 3}));

    // Mid has three bytes and the buffer two, so the call fails and answers the size it needs.
    BYTE data[2];
    DWORD dataSize = sizeof data;
    nameSize = sizeof name;
    EXPECT_EQ(RegEnumValue(parent, 2, name, &nameSize, nullptr, nullptr, data, &dataSize), ERROR_MORE_DATA);
    EXPECT_EQ(dataSize, 3u);

    DWORD subKeys = 0;
    DWORD valueCount = 0;
    DWORD longestKey = 0;
    EXPECT_EQ(RegQueryInfoKey(parent, nullptr, nullptr, nullptr, &subKeys, &longestKey, nullptr, &valueCount, nullptr,
                              nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 4u);
    EXPECT_EQ(valueCount, 3u);
    // The longest name is "virtual Memory" with 14 characters; the terminator is not counted here.
    EXPECT_EQ(longestKey, 14u);
    RegCloseKey(parent);
}

TEST(Registry, DeletingKeysAndTrees)
{
    SettingsHome home;
    RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Lumivane\\Velluna\\SlideTemp\\Inner"));
    // This handle stays open while its key is deleted below.
    HKEY held = Create(HKEY_CURRENT_USER, "Software\\Lumivane\\Velluna\\SlideTemp");
    HKEY app = Create(HKEY_CURRENT_USER, "Software\\Lumivane\\Velluna");

    EXPECT_EQ(RegDeleteKey(app, "SlideTemp"), ERROR_ACCESS_DENIED); // it still has a sub-key
    EXPECT_EQ(RegDeleteKey(app, "SlideTemp\\Inner"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(app, "SlideTemp\\Inner"), ERROR_FILE_NOT_FOUND);
    // Builds two new levels under SlideTemp, so that RegDeleteTree has to go down more than one
    // level.
    RegCloseKey(Create(app, "SlideTemp\\Again\\Deeper"));
    EXPECT_EQ(RegDeleteTree(app, "slidetemp"), ERROR_SUCCESS);
    // A null name would mean the key behind the handle itself, and the call refuses it.
    EXPECT_EQ(RegDeleteKey(app, nullptr), ERROR_INVALID_PARAMETER);

    // A handle to a deleted key reports it.
    DWORD size = 0;
    // The error differs from the one for a missing value, so a caller can see that the key itself
    // is gone.
    EXPECT_EQ(RegQueryValueEx(held, "x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    // The handle of a deleted key still has to be closed, and that works once. The second close
    // finds a handle that no longer exists.
    EXPECT_EQ(RegCloseKey(held), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(held), ERROR_INVALID_HANDLE);
    RegCloseKey(app);

    // The reload shows that the deletion reached the file and that the parent key was kept.
    vl::platform::UnloadRegistry();
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Lumivane\\Velluna\\SlideTemp", 0, KEY_READ, &gone),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Lumivane\\Velluna", 0, KEY_READ, &gone), ERROR_SUCCESS);
    RegCloseKey(gone);
}

// Programs register the same values at every start; that must not rewrite
// the file each time (every rewrite is a new file renamed into place).
TEST(Registry, SettingAnUnchangedValueLeavesTheFileAlone)
{
    SettingsHome home;
    std::string file = home.Folder() + "registry.ini";
    ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, ".tif", REG_SZ, "Velluna.Image", 0), ERROR_SUCCESS);
    // The inode number tells a rewrite from an untouched file: the new file is made while the old
    // one still exists, so after the rename the number is another one.
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, ".tif", REG_SZ, "Velluna.Image", 0), ERROR_SUCCESS);
    // Creating a key that is already there only opens it, so this must not write either.
    RegCloseKey(Create(HKEY_CLASSES_ROOT, ".tif"));
    struct stat same {};
    ASSERT_EQ(::stat(file.c_str(), &same), 0);
    EXPECT_EQ(same.st_ino, before.st_ino);
    // A real change does give another inode, which proves that the comparison above can detect a
    // rewrite.
    ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, ".tif", REG_SZ, "Other.Image", 0), ERROR_SUCCESS);
    struct stat changed {};
    ASSERT_EQ(::stat(file.c_str(), &changed), 0);
    EXPECT_NE(changed.st_ino, before.st_ino);
}

TEST(Registry, KeysNestAtMost512Deep)
{
    SettingsHome home;
    // The path starts with one level and the loop adds 511, which gives exactly 512.
    std::string path = "k";
    for (int i = 1; i < 512; ++i)
        path += "\\k";
    HKEY deep = nullptr;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, path.c_str(), &deep), ERROR_SUCCESS);
    HKEY deeper = nullptr;
    // The depth counts from the root and not from the handle: one short name below the deepest key
    // is level 513 and is refused. RegSetValue would have to create the same level, so it fails
    // too.
    EXPECT_EQ(RegCreateKey(deep, "one more", &deeper), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValue(deep, "one more", REG_SZ, "x", 1), ERROR_INVALID_PARAMETER);
    // Setting a value adds no level, so it still works at the limit.
    EXPECT_EQ(RegSetValue(deep, nullptr, REG_SZ, "at the bottom", 1), ERROR_SUCCESS);
    RegCloseKey(deep);
}

TEST(Registry, KeysOpenedForReadingCannotChangeValues)
{
    SettingsHome home;
    RegCloseKey(Create(HKEY_CURRENT_USER, kSettings));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kSettings, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    DWORD v = 1;
    // The value "x" does not exist, yet deleting it answers ERROR_ACCESS_DENIED and not
    // ERROR_FILE_NOT_FOUND: the rights of the handle are checked before the value is looked up.
    EXPECT_EQ(RegSetValueEx(key, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValue(key, "x"), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    // A number that never came from an open call is refused as a handle and not followed as a
    // pointer.
    EXPECT_EQ(RegSetValueEx(reinterpret_cast<HKEY>(0x1234), "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4),
              ERROR_INVALID_HANDLE);
}

// Builds a section header with the given number of levels below the root; depth 2 gives
// "[HKEY_CURRENT_USER\k\k]". A depth of 600 is beyond the 512 levels a key may have.
std::string DeepPath(int depth)
{
    std::string path = "[HKEY_CURRENT_USER";
    for (int i = 0; i < depth; ++i)
        path += "\\k";
    return path + "]";
}

// Damaged files: every line that can be read is kept, the rest is left in
// registry.ini.bad before the file is rewritten, and nothing crashes.
TEST(Registry, DamagedFileKeepsWhatCanBeRead)
{
    const std::string good1 = "[HKEY_CURRENT_USER\\Software\\Lumivane\\Velluna\\Settings]\nWindowPos=sz:1 2 3\n";
    const std::string good2 = "[HKEY_CURRENT_USER\\Software\\Lumivane\\Velluna\\Plugins]\nPlugInPath=sz:/opt/p/\n";
    // Each row is put before or after two good sections, so the reader has to recover both at the
    // start and at the end of a file. The row that begins with a zero byte gives its length, 14,
    // because the literal would otherwise count as empty.
    const struct {
        bool atStart;
        std::string bytes;
    } damage[] = {
        {true, "Stray=sz:before any section\n"},
        {false, "[HKEY_CURRENT_USER\\Software\\Broken]\nOdd=hex:abc\nBad=hex:zz\nNum=dword:99999999999\nWhat=str:x\n"},
        {false, "[HKEY_CURRENT_USER\\Unclosed\nX=hex(\n"},
        {true, "garbage line without equals\n[]\nY=sz:\xff\n"},
        {false, std::string("\x00\x01\x02[\\\\\\]\n=sz:\n", 14)},
        {false, "[HKEY_CURRENT_USER\\Software\\Lumivane\\Velluna\\Settings]\nWindowPos=sz:second copy\nCut=sz:trunc"},
        {false, DeepPath(600) + "\nV=sz:too deep\n"},
    };
    for (const auto& bad : damage) {
        // A new folder for each row, so that the backup checked at the end comes from this damage
        // alone.
        SettingsHome home;
        std::string original = bad.atStart ? bad.bytes + good1 + good2 : good1 + good2 + bad.bytes;
        SettingsHome::WriteFile(home.Folder() + "registry.ini", original);

        // One row repeats the Settings section with another WindowPos. The first copy counts, so
        // the expected text is the same for all rows.
        EXPECT_EQ(Get(HKEY_CURRENT_USER, kSettings, "WindowPos").second, Sz("1 2 3"));
        EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Lumivane\\Velluna\\Plugins", "PlugInPath").second,
                  Sz("/opt/p/"));
        // This change makes the registry rewrite the damaged file, the moment at which unreadable
        // lines would be lost without the backup.
        HKEY key = Create(HKEY_CURRENT_USER, kSettings);
        SetBytes(key, "New", REG_SZ, Sz("after"));
        RegCloseKey(key);

        vl::platform::UnloadRegistry();
        EXPECT_EQ(Get(HKEY_CURRENT_USER, kSettings, "WindowPos").second, Sz("1 2 3"));
        EXPECT_EQ(Get(HKEY_CURRENT_USER, kSettings, "New").second, Sz("after"));
        // The backup is the whole file as it was, byte for byte, and not just the lines that could
        // not be read.
        EXPECT_EQ(SettingsHome::ReadFile(home.Folder() + "registry.ini.bad"), original);
    }
}

TEST(Registry, FileFormatIsStableWhenReadAndWrittenAgain)
{
    // The file escapes key names and values differently: "%25" and "%5D" stand for "%" and "]" in
    // a key path, while "\x3d", "\x20", "\\" and "\n" stand for "=", a leading blank, a backslash
    // and a line break in an entry. The section under an unknown root must be kept as well.
    const std::string text = "[HKEY_CLASSES_ROOT\\.tif]\n@=sz:Velluna.Image\n"
                             "[HKEY_CURRENT_USER\\Software\\a%25b%5Dc]\nx\\x3dy=sz:\\x20a\\\\b\\n\n"
                             "[SOMEWHERE_ELSE\\Kept]\nv=dword:7\n";
    // Starts as true, so the check below shows that the call sets it for a good file.
    bool damaged = true;
    std::string once = vl::platform::ReformatRegistryText(text, &damaged);
    EXPECT_FALSE(damaged);
    // Formatting the result again must change nothing; otherwise a file would drift a little with
    // each rewrite.
    EXPECT_EQ(vl::platform::ReformatRegistryText(once, &damaged), once);
    EXPECT_NE(once.find("[SOMEWHERE_ELSE\\Kept]\nv=dword:7\n"), std::string::npos);
    EXPECT_NE(once.find("[HKEY_CURRENT_USER\\Software\\a%25b%5Dc]\nx\\x3dy=sz:\\x20a\\\\b\\n\n"), std::string::npos);
}

} // namespace

namespace {

// Takes the terminator off a REG_SZ value. Other data passes through unchanged, including the
// failure texts of Get, so a test can expect "open 2" here as well.
std::string Text(HKEY root, const char* path, const char* name)
{
    auto [type, data] = Get(root, path, name);
    return type == REG_SZ && !data.empty() ? data.substr(0, data.size() - 1) : data;
}

// Opens, writes and closes for each value, so no handle stays open between two calls.
void SetText(const char* path, const char* name, const std::string& text)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, path, &key), ERROR_SUCCESS);
    SetBytes(key, name, REG_SZ, Sz(text));
    RegCloseKey(key);
}

// Another program's write: a new file renamed into place, or the old one
// rewritten in place.
void WriteAsAnotherProgram(const std::string& file, const std::string& text, bool inPlace)
{
    // Rewriting in place keeps the inode while the rename brings a new one, so the two ways cover
    // a check that looks at just one sign of a change.
    if (inPlace) {
        SettingsHome::WriteFile(file, text);
        return;
    }
    SettingsHome::WriteFile(file + ".other", text);
    ASSERT_EQ(::rename((file + ".other").c_str(), file.c_str()), 0);
}

// The expectation fails when the text to replace is not there; without it a changed file format
// would turn the edit into nothing, and the test would prove less than it seems to.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

} // namespace

// Settings another program wrote while we ran are kept at our next write,
// except where we changed the same value ourselves.
TEST(Registry, KeysAnotherProgramWroteAreKeptAtOurNextWrite)
{
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "rewritten in place" : "replaced");
        SettingsHome home;
        const std::string file = home.Folder() + "registry.ini";
        // These writes put all three values into our memory as well as into the file, so a plain
        // rewrite from memory would undo the other program's edits.
        SetText(kSettings, "Ours", "1");
        SetText(kSettings, "Both", "ours before");
        SetText("Software\\Gone", "Old", "x");

        std::string theirs = SettingsHome::ReadFile(file);
        // Three kinds of edit by the other program: a value changed, a key removed and a key
        // added.
        theirs = Replaced(theirs, "Both=sz:ours before", "Both=sz:theirs");
        theirs = Replaced(theirs, "[HKEY_CURRENT_USER\\Software\\Gone]\nOld=sz:x\n", "");
        theirs += "[HKEY_CURRENT_USER\\Software\\Lumivane\\Other]\nTheirs=sz:2\n";
        WriteAsAnotherProgram(file, theirs, inPlace);

        // We change this value after the other program did, so ours wins; their edits elsewhere
        // are kept.
        SetText(kSettings, "Both", "ours after");
        SetText(kSettings, "Later", "3");
        vl::platform::UnloadRegistry();
        EXPECT_EQ(Text(HKEY_CURRENT_USER, kSettings, "Ours"), "1");
        EXPECT_EQ(Text(HKEY_CURRENT_USER, kSettings, "Both"), "ours after");
        EXPECT_EQ(Text(HKEY_CURRENT_USER, kSettings, "Later"), "3");
        EXPECT_EQ(Text(HKEY_CURRENT_USER, "Software\\Lumivane\\Other", "Theirs"), "2");
        // The other program removed this key and we did not touch it since, so our older copy in
        // memory must not bring it back.
        EXPECT_EQ(Text(HKEY_CURRENT_USER, "Software\\Gone", "Old"), "open 2");
    }
}

// The handles opened before another program's write still name their keys
// after it, and keys and values we removed stay removed.
TEST(Registry, OpenKeysAndRemovalsSurviveAnotherProgramsWrite)
{
    SettingsHome home;
    const std::string file = home.Folder() + "registry.ini";
    SetText(kSettings, "Stays", "1");
    SetText(kSettings, "Goes", "2");
    SetText("Software\\Lumivane\\Velluna\\Old", "v", "3");
    // The handle is opened before the other program's write and used after it.
    HKEY key = Create(HKEY_CURRENT_USER, kSettings);
    ASSERT_EQ(RegDeleteValue(key, "Goes"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\Lumivane\\Velluna\\Old"), ERROR_SUCCESS);

    // Their text is based on the file after our removals, so it no longer holds the removed names.
    // Only our own memory could bring them back.
    WriteAsAnotherProgram(file, SettingsHome::ReadFile(file) + "[HKEY_CURRENT_USER\\Theirs]\nt=dword:5\n", false);
    SetBytes(key, "New", REG_DWORD, Dword(9));
    RegCloseKey(key);

    vl::platform::UnloadRegistry();
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kSettings, "Stays"), "1");
    EXPECT_EQ(Get(HKEY_CURRENT_USER, kSettings, "New").second, Dword(9));
    // Here the key opens and the value is missing; for the removed tree on the next line the open
    // itself fails.
    EXPECT_EQ(Get(HKEY_CURRENT_USER, kSettings, "Goes").second, "query 2");
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Lumivane\\Velluna\\Old", "v").second, "open 2");
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "Theirs", "t").second, Dword(5));
}

// A registry.ini that is there but cannot be read is not a missing one: it
// is kept as it is, reported once, and the program runs on with the
// settings it changes held in memory.
TEST(Registry, UnreadableFileIsNeverWrittenOver)
{
    enum Kind { Folder, Pipe, NoPermission };
    for (Kind kind : {Folder, Pipe, NoPermission}) {
        SCOPED_TRACE(kind);
        SettingsHome home;
        const std::string file = home.Folder() + "registry.ini";
        const std::string original = "[HKEY_CURRENT_USER\\Software\\Lumivane\\Velluna\\Settings]\nA=sz:1\n";
        if (kind == Folder) {
            ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);
            // A file inside the folder lets the test see later that the folder was not replaced or
            // emptied.
            SettingsHome::WriteFile(file + "/inside", original);
        } else if (kind == Pipe) {
            // Opening a pipe for reading normally waits for a writer. None comes here, so a reader
            // that did not look at the file type would hang the test.
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        } else {
            SettingsHome::WriteFile(file, original);
            ASSERT_EQ(::chmod(file.c_str(), 0), 0);
        }
        {
            vl::test::HeldToFilePermissions held;
            if (kind == NoPermission && !held.Active())
                continue; // root that cannot give up reading every file
            testing::internal::CaptureStderr();
            // Nothing could be loaded, so the key counts as missing even where the file would
            // contain it.
            EXPECT_EQ(Get(HKEY_CURRENT_USER, kSettings, "A").second, "open 2");
            HKEY key = nullptr;
            // The call reports that the change cannot be saved, but it still makes the key in
            // memory and hands out a handle, which the next call uses.
            EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, kSettings, &key), ERROR_CANTWRITE);
            DWORD v = 7;
            EXPECT_EQ(RegSetValueEx(key, "B", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_CANTWRITE);
            RegCloseKey(key);
            // The value whose saving failed is there for the rest of the run.
            EXPECT_EQ(Get(HKEY_CURRENT_USER, kSettings, "B").second, Dword(7));
            std::string report = testing::internal::GetCapturedStderr();
            // The reason in the text depends on the kind: EISDIR for the folder, EINVAL for the
            // pipe and EACCES for the missing permission. Comparing the whole output also shows
            // that the two failed changes added no second line.
            EXPECT_EQ(report, "velluna: " + file + " cannot be read (" +
                                  std::strerror(kind == Folder ? EISDIR : kind == Pipe ? EINVAL : EACCES) +
                                  "): it is kept as it is, and changes to it are not saved\n");
        }
        struct stat st {};
        ASSERT_EQ(::lstat(file.c_str(), &st), 0);
        if (kind == Folder) {
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(SettingsHome::ReadFile(file + "/inside"), original);
        } else if (kind == Pipe) {
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
        } else {
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0u);
            EXPECT_EQ(SettingsHome::ReadFile(file), original);
        }
    }
}

// A registry.ini larger than the reader takes is read as far as it goes and
// never written: writes fail and say so, and its backups stay as they are.
TEST(Registry, FileOverTheReadLimitIsNeverRewritten)
{
    SettingsHome home;
    const std::string file = home.Folder() + "registry.ini";
    std::string original = "[HKEY_CURRENT_USER\\Software\\Lumivane\\Velluna\\Settings]\nA=sz:1\n";
    // The filler lines are comments, so the size is the one unusual thing about this file. Each is
    // 1025 bytes, and the loop stops once the text is above 64 MiB, which is 67108864 bytes.
    const std::string filler = "; " + std::string(1022, 'f') + "\n";
    while (original.size() <= (64u << 20))
        original += filler;
    original += "[HKEY_CURRENT_USER\\Software\\Lumivane\\Velluna\\Settings]\nPastTheLimit=sz:x\n";
    SettingsHome::WriteFile(file, original);
    SettingsHome::WriteFile(file + ".bad", "an older backup");

    testing::internal::CaptureStderr();
    // Each round ends with an unload, so it stands for one start of the program.
    for (int start = 0; start < 2; ++start) {
        EXPECT_EQ(Text(HKEY_CURRENT_USER, kSettings, "A"), "1");
        // Creating a key that was read from the file changes nothing, so it succeeds here; setting
        // a new value does not.
        HKEY key = Create(HKEY_CURRENT_USER, kSettings);
        DWORD v = 7;
        EXPECT_EQ(RegSetValueEx(key, "B", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_CANTWRITE);
        RegCloseKey(key);
        vl::platform::UnloadRegistry();
    }
    // Reported once in the process, however often it is met.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "velluna: " + file + " is larger than 64 MiB: it is kept as it is, and changes to it are not saved\n");
    // The comparison is inside EXPECT_TRUE so that a failure does not print 64 MiB of text.
    EXPECT_TRUE(SettingsHome::ReadFile(file) == original);
    EXPECT_EQ(SettingsHome::ReadFile(file + ".bad"), "an older backup");
    // A cut read must not be taken for damage: no new backup is made beside the older one.
    EXPECT_FALSE(std::filesystem::exists(file + ".bad.1"));
}

// Each damaged file met is kept in a backup of its own: a later damage never
// replaces the backup of an earlier one, and the same damage is kept once.
TEST(Registry, BackupsOfDamagedFilesAreNumbered)
{
    SettingsHome home;
    const std::string file = home.Folder() + "registry.ini";
    const std::string damaged[] = {
        "[HKEY_CURRENT_USER\\Software\\Lumivane\\Velluna\\Settings]\nA=sz:1\nfirst damage\n",
        "[HKEY_CURRENT_USER\\Software\\Lumivane\\Velluna\\Settings]\nA=sz:2\nsecond damage\n",
    };
    for (const std::string& text : damaged) {
        SettingsHome::WriteFile(file, text);
        // The same damaged file is loaded twice, which must not give two backups. The unload comes
        // first, so that each read takes the file just laid down and not the state of the round
        // before.
        for (int start = 0; start < 2; ++start) {
            vl::platform::UnloadRegistry();
            Get(HKEY_CURRENT_USER, kSettings, "A"); // read, not written
        }
        // This write replaces the damaged file, after which its backup is the one place that still
        // holds the unreadable line.
        SetText(kSettings, "Written", "yes");
    }
    EXPECT_EQ(SettingsHome::ReadFile(file + ".bad"), damaged[0]);
    EXPECT_EQ(SettingsHome::ReadFile(file + ".bad.1"), damaged[1]);
    EXPECT_FALSE(std::filesystem::exists(file + ".bad.2"));
    // The readable entry of the second file was kept through the rewrite, although another line of
    // that file was damaged.
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kSettings, "A"), "2");
}

// At the first use the temporaries of writes that a crash cut short are
// removed; the settings file itself and its backups stay.
TEST(Registry, StrayTemporariesAreRemovedAtStart)
{
    SettingsHome home;
    const std::string file = home.Folder() + "registry.ini";
    SettingsHome::WriteFile(file, "[HKEY_CURRENT_USER\\Software\\Lumivane\\Velluna\\Settings]\nA=sz:1\n");
    // Both this name and the backup's are the settings file's name with a dot and an ending, so
    // the clean-up has to tell them apart.
    SettingsHome::WriteFile(file + ".x8Yq2Z", "cut short");
    SettingsHome::WriteFile(file + ".bad", "backup");
    // The first read is what triggers the clean-up; no write is needed for it.
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kSettings, "A"), "1");
    EXPECT_FALSE(std::filesystem::exists(file + ".x8Yq2Z"));
    EXPECT_EQ(SettingsHome::ReadFile(file + ".bad"), "backup");
}

// A registry.ini that is a symbolic link stays one: the settings are written
// to the file it points at.
TEST(Registry, SymlinkedFileIsWrittenThroughToItsTarget)
{
    SettingsHome home;
    const std::string file = home.Folder() + "registry.ini";
    ASSERT_EQ(::mkdir((home.Folder() + "dotfiles").c_str(), 0700), 0);
    // The target lies in another folder than the link and has another name, so writing beside the
    // link cannot pass for writing to the target.
    const std::string target = home.Folder() + "dotfiles/velluna-registry.ini";
    SettingsHome::WriteFile(target, "[HKEY_CURRENT_USER\\Software\\Lumivane\\Velluna\\Settings]\nA=sz:1\n");
    ASSERT_EQ(::symlink("dotfiles/velluna-registry.ini", file.c_str()), 0);

    SetText(kSettings, "B", "2");
    // A rename onto the link's own name would turn it into a plain file and leave the target
    // without the new value.
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_NE(SettingsHome::ReadFile(target).find("B=sz:2"), std::string::npos);
    vl::platform::UnloadRegistry();
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kSettings, "A"), "1");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kSettings, "B"), "2");
}

// A registry.ini that links to a file that is no settings file (a copy of
// /etc/passwd, say): its contents are kept in a backup, the file it names is
// never written, and the settings take the link's place.
TEST(Registry, ALinkToADamagedFileIsNotWrittenThrough)
{
    SettingsHome home;
    const std::string file = home.Folder() + "registry.ini";
    // Neither line is a section header or an entry, so nothing in this text can be read as a
    // setting.
    const std::string foreign = "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1::/usr/sbin:/usr/sbin/nologin\n";
    const std::string target = home.Folder() + "passwd-copy";
    SettingsHome::WriteFile(target, foreign);
    ASSERT_EQ(::symlink("passwd-copy", file.c_str()), 0);

    testing::internal::CaptureStderr();
    // The first write puts a plain settings file where the link was. The second meets that plain
    // file, so it has nothing more to report.
    SetText(kSettings, "B", "2");
    SetText(kSettings, "C", "3");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(SettingsHome::ReadFile(target), foreign);
    EXPECT_EQ(SettingsHome::ReadFile(file + ".bad"), foreign);
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_NE(SettingsHome::ReadFile(file).find("C=sz:3"), std::string::npos);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said; // said once
    EXPECT_NE(said.find("is a link to a file that is not a settings file"), std::string::npos) << said;
}

// A write that fails is said once, as a file that cannot be read is, and
// nothing else changes: the settings folder may not be written, or the
// settings file is a link to a file in a folder that may not be written.
TEST(Registry, AFailedWriteIsSaidOnce)
{
    for (const bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "through a link" : "in the settings folder");
        SettingsHome home;
        const std::string file = home.Folder() + "registry.ini";
        // Holds the folder in which the real file lies, since that is where a replacement file has
        // to be made.
        std::string folder = home.Folder();
        std::string written = file;
        if (throughLink) {
            folder = home.Folder() + "dotfiles";
            written = folder + "/velluna-registry.ini";
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            // An empty target counts as a settings file, so writes go through the link to it; text
            // that cannot be read as settings would make them replace the link.
            SettingsHome::WriteFile(written, "");
            ASSERT_EQ(::symlink("dotfiles/velluna-registry.ini", file.c_str()), 0);
        }
        // Written while the folder still allows it, so there is a saved state that the failed
        // writes must leave alone.
        SetText(kSettings, "A", "1");
        vl::platform::UnloadRegistry();
        // Without write permission no file can be created or renamed in the folder, although the
        // settings file's own mode is unchanged.
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        std::string said;
        {
            vl::test::HeldToFilePermissions held;
            // The folder gets its write permission back before the test leaves early, because
            // files cannot be removed from a folder without it.
            if (!held.Active()) {
                ::chmod(folder.c_str(), 0755);
                GTEST_SKIP() << "file permissions cannot be held for this process";
            }
            testing::internal::CaptureStderr();
            HKEY key = nullptr;
            // The key is already in the file, so opening it needs no write and succeeds.
            ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, kSettings, &key), ERROR_SUCCESS);
            // Both changes fail, but together they may produce one line of output.
            for (const char* name : {"B", "C"}) {
                const std::string value = Sz(name);
                EXPECT_NE(RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.data()),
                                        static_cast<DWORD>(value.size())),
                          ERROR_SUCCESS);
            }
            RegCloseKey(key);
            said = testing::internal::GetCapturedStderr();
        }
        ::chmod(folder.c_str(), 0755);
        // The message names registry.ini even when the file that cannot be written is the one
        // behind the link.
        EXPECT_EQ(said, "velluna: " + file + " cannot be written (Permission denied): changes to it are not saved\n");
        const std::string contents = SettingsHome::ReadFile(written);
        EXPECT_NE(contents.find("A=sz:1"), std::string::npos) << contents;
        EXPECT_EQ(contents.find("B=sz:"), std::string::npos) << contents;
        EXPECT_EQ(std::filesystem::is_symlink(file), throughLink);
        // Drops B and C, which exist only in memory, before the next round starts with another
        // folder.
        vl::platform::UnloadRegistry();
    }
}

namespace {

// Answers 0 when the file cannot be examined. Two such failures would compare as equal, so the
// test first checks that the starting number is not 0.
ino_t RegistryFileInode(const std::string& file)
{
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

// While writes are held back, changes are read back from memory and the file
// is left alone; the last hold to end writes it once, with what another
// program wrote meanwhile kept; RegFlushKey writes at once.
TEST(Registry, HeldBackWritesGoOutOnceWhenTheLastHoldEnds)
{
    SettingsHome home;
    const std::string file = home.Folder() + "registry.ini";
    SetText(kSettings, "First", "1");
    const ino_t before = RegistryFileInode(file);
    ASSERT_NE(before, 0u);
    {
        // Holds can be nested. The end of the inner one must not write, which the unchanged inode
        // after its block shows.
        const vl::platform::DeferredRegistryWrites outer;
        SetText(kSettings, "Second", "2");
        {
            const vl::platform::DeferredRegistryWrites inner;
            SetText(kSettings, "Third", "3");
            // A new key without values is a change too; it has to wait like the others and still
            // be in the file at the end.
            HKEY key = Create(HKEY_CURRENT_USER, "Software\\Lumivane\\Velluna\\New");
            RegCloseKey(key);
        }
        EXPECT_EQ(RegistryFileInode(file), before);
        EXPECT_EQ(SettingsHome::ReadFile(file).find("Second"), std::string::npos);
        // Reads inside the hold see the pending changes, although the file does not have them yet.
        EXPECT_EQ(Text(HKEY_CURRENT_USER, kSettings, "Second"), "2");
        EXPECT_EQ(Text(HKEY_CURRENT_USER, kSettings, "Third"), "3");
        // The other program starts from the file on disk, so its text has neither Second nor
        // Third. The write at the end of the hold must bring both sides together.
        std::string theirs = SettingsHome::ReadFile(file);
        theirs += "[HKEY_CURRENT_USER\\Software\\Lumivane\\Other]\nTheirs=sz:4\n";
        WriteAsAnotherProgram(file, theirs, false);
    }
    // The outer hold has just ended, so the file must have the changes already, before any unload
    // or flush.
    EXPECT_NE(SettingsHome::ReadFile(file).find("Third=sz:3"), std::string::npos);
    vl::platform::UnloadRegistry();
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kSettings, "First"), "1");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kSettings, "Second"), "2");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kSettings, "Third"), "3");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, "Software\\Lumivane\\Other", "Theirs"), "4");
    HKEY made = nullptr;
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Lumivane\\Velluna\\New", &made), ERROR_SUCCESS);
    RegCloseKey(made);

    // A flush inside a hold writes the changes made so far.
    {
        const vl::platform::DeferredRegistryWrites hold;
        const ino_t held = RegistryFileInode(file);
        SetText(kSettings, "Fourth", "5");
        // Setting the value alone leaves the file as it was, so the text found below can only have
        // come from the flush.
        EXPECT_EQ(RegistryFileInode(file), held);
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, kSettings, &key), ERROR_SUCCESS);
        // The file is examined while the hold is still in force, which separates the flush from
        // the write at the hold's end.
        EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
        RegCloseKey(key);
        EXPECT_NE(SettingsHome::ReadFile(file).find("Fourth=sz:5"), std::string::npos);
    }
}

// A file that may not be written over still fails each change at once while
// writes are held back.
TEST(Registry, HeldBackChangesToAnUnwritableFileFailAtOnce)
{
    SettingsHome home;
    const std::string file = home.Folder() + "registry.ini";
    ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);
    // The capture only keeps the expected report out of the test output; its text is thrown away
    // below.
    testing::internal::CaptureStderr();
    {
        const vl::platform::DeferredRegistryWrites hold;
        HKEY key = nullptr;
        // The caller learns of the failure from this call. If it came only when the hold ends,
        // there would be no return value left to carry it.
        EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, kSettings, &key), ERROR_CANTWRITE);
        DWORD v = 7;
        EXPECT_EQ(RegSetValueEx(key, "B", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_CANTWRITE);
        RegCloseKey(key);
    }
    testing::internal::GetCapturedStderr();
    // The hold has ended by now, so this also shows that its end did not put a file in the
    // folder's place.
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}
