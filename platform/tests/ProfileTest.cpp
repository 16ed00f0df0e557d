/*
 * Checks INI profile calls and AppProfile against real files in a temporary settings folder. The
 * free tests write through the Win32-style functions, or lay down exact bytes with
 * SettingsHome::WriteFile, and then compare both what the calls answer and what the file holds.
 * The AppProfileTest fixture gives each test its own folder and a profile stored in the registry;
 * one test uses a profile without a company key, which falls back to an INI file. UnloadRegistry
 * stands for a program restart, so it comes between the writes and the reads that must be served
 * from disk.
 */
#include "platform/win/Profile.h"

#include "platform/testsupport/FileAccess.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/IniText.h"
#include "platform/win/Registry.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using vl::test::SettingsHome;

// Splits a zero-separated list that ends in a second zero.
std::vector<std::string> List(const char* buffer, DWORD count)
{
    // An item is finished by its zero, so the count passed in must leave out the zero that ends
    // the list. For "Alpha\0Beta\0\0" the count is 11 and two items come back; a count of 12 would
    // add an empty third one. Text after the last zero inside the count is dropped.
    std::vector<std::string> items;
    std::string current;
    for (DWORD i = 0; i < count; ++i) {
        if (buffer[i] == '\0') {
            items.push_back(current);
            current.clear();
        } else {
            current += buffer[i];
        }
    }
    return items;
}

// Builds the result from the count the call answers and not from the terminator, so a wrong count
// shows up as a wrong string. Values longer than 255 characters would come back cut, because one
// byte of the buffer goes to the terminator.
std::string Read(const char* section, const char* key, const char* fallback, const char* file)
{
    char buffer[256];
    DWORD n = GetPrivateProfileString(section, key, fallback, buffer, sizeof buffer, file);
    return std::string(buffer, n);
}

TEST(Profile, WinIniLivesInTheConfigurationFolderAndSurvivesARestart)
{
    SettingsHome home;
    EXPECT_TRUE(WriteProfileString("windows", "device", "PS Printer,PSCRIPT,FILE:"));
    EXPECT_TRUE(WriteProfileString("Twain", "Default Source", "test:0"));
    // The reads below must not depend on anything the registry side still holds in memory from the
    // writes.
    vl::platform::UnloadRegistry();

    char buffer[259];
    // Section and key are asked for in another case than they were written. The count, 24, is the
    // length of the text without its terminator.
    EXPECT_EQ(GetProfileString("Windows", "DEVICE", "", buffer, sizeof buffer), 24u);
    EXPECT_STREQ(buffer, "PS Printer,PSCRIPT,FILE:");
    // The exact text shows the layout of a newly made file: names keep the spelling of the write,
    // and a blank line stands between two sections but not after the last.
    EXPECT_EQ(SettingsHome::ReadFile(home.Folder() + "WIN.INI"),
              "[windows]\ndevice=PS Printer,PSCRIPT,FILE:\n\n[Twain]\nDefault Source=test:0\n");
    EXPECT_EQ(GetProfileString("devices", "WinFax", "", buffer, 64), 0u);
    EXPECT_STREQ(buffer, "");
}

TEST(Profile, ReadingFollowsTheWindowsRules)
{
    SettingsHome home;
    std::string file = home.Folder() + "TEMPLATE.INI";
    // The text collects awkward forms in one section: blanks around names and values, paired
    // quotes, a lone quote, a repeated key, a line without an equals sign, and further down the
    // same section name again in another case.
    SettingsHome::WriteFile(file, "; template names\r\n"
                                  "[Category Names]\r\n"
                                  "  Holidays  =  Summer Trips  \r\n"
                                  "Quoted=\"  spaced  \"\r\n"
                                  "Single='x'\r\n"
                                  "Lonely=\"\r\n"
                                  "holidays=second copy\r\n"
                                  "not an entry\r\n"
                                  "[Button Text]\r\n"
                                  "FontSize=8\r\n"
                                  "[category names]\r\n"
                                  "Late=ignored\r\n");
    const char* f = file.c_str();
    // Blanks around a value go first, then one matching pair of quotes, so Quoted keeps its inner
    // spaces and Lonely, which has no second quote, keeps the one it has. The fallback loses its
    // trailing blanks too ("Default", two spaces and a tab give "Default"), and a null fallback
    // counts as empty.
    const struct {
        const char* section;
        const char* key;
        const char* fallback;
        std::string expected;
    } cases[] = {
        {"Category Names", "Holidays", "", "Summer Trips"},
        {"CATEGORY NAMES", "holidays", "", "Summer Trips"}, // the first of equal names
        {"Category Names", "Quoted", "", "  spaced  "},
        {"Category Names", "Single", "", "x"},
        {"Category Names", "Lonely", "", "\""},
        {"Category Names", "Late", "dflt", "dflt"}, // a repeated section is not read
        {"Category Names", "Missing", "Default  \t", "Default"},
        {"Category Names", "Missing", nullptr, ""},
        {"No Such", "FontSize", "8", "8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.section, c.key, c.fallback, f), c.expected) << c.section << "/" << c.key;

    char buffer[64];
    // A null key asks for the names of the keys in the section. The second "holidays", the line
    // without an equals sign and the key under the repeated section are left out, so four names
    // remain.
    DWORD n = GetPrivateProfileString("Category Names", nullptr, "", buffer, sizeof buffer, f);
    EXPECT_EQ(List(buffer, n), (std::vector<std::string>{"Holidays", "Quoted", "Single", "Lonely"}));
    // The count stops before the zero that ends the list: four names with their zeros make 30
    // characters, and the closing zero is at index 30.
    EXPECT_EQ(buffer[n], '\0');
    // The repeated section is listed once, in the spelling of its first header.
    n = GetPrivateProfileSectionNames(buffer, sizeof buffer, f);
    EXPECT_EQ(List(buffer, n), (std::vector<std::string>{"Category Names", "Button Text"}));
    // Reading a section whole gives its entries as "key=value" items, again without regard to the
    // case of the section name.
    n = GetPrivateProfileSection("button text", buffer, sizeof buffer, f);
    EXPECT_EQ(List(buffer, n), (std::vector<std::string>{"FontSize=8"}));
    // An empty list still gets both of its zeros, although the count is 0. A caller that walks the
    // list up to an empty item depends on this.
    n = GetPrivateProfileString("Nothing", nullptr, "", buffer, sizeof buffer, f);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '\0');
}

TEST(Profile, TruncationAnswersTheWindowsCounts)
{
    SettingsHome home;
    const char* f = "counts.ini";
    // A bare file name is looked up in the configuration folder, so both writes land in the
    // temporary home.
    ASSERT_TRUE(WritePrivateProfileString("Alpha", "Key", "0123456789", f));
    ASSERT_TRUE(WritePrivateProfileString("Beta", "Key", "x", f));

    char buffer[16];
    // The filler leaves no stray zero in the buffer, so the string checks pass only if the calls
    // write their own terminator.
    std::memset(buffer, '#', sizeof buffer);
    // A cut string answers the buffer size less one: 5 bytes hold "0123" and a zero, which gives
    // 4.
    EXPECT_EQ(GetPrivateProfileString("Alpha", "Key", "", buffer, 5, f), 4u);
    EXPECT_STREQ(buffer, "0123");
    // Eleven bytes are an exact fit for ten digits and the zero. The answer is also size less one,
    // so the count alone does not tell a full fit from a cut.
    EXPECT_EQ(GetPrivateProfileString("Alpha", "Key", "", buffer, 11, f), 10u);
    // The fallback is cut by the same rule as a stored value: size 4 leaves "def" and answers 3.
    EXPECT_EQ(GetPrivateProfileString("Alpha", "Missing", "defaultvalue", buffer, 4, f), 3u);
    EXPECT_STREQ(buffer, "def");
    // With no room even for a terminator the answer is 0.
    EXPECT_EQ(GetPrivateProfileString("Alpha", "Key", "", buffer, 0, f), 0u);

    // "Alpha\0Beta\0\0" needs 12 characters; with 9 the list is cut and ends in two zeros.
    std::memset(buffer, '#', sizeof buffer);
    // A cut list answers the size less two, because two closing zeros have to fit: 9 - 2 = 7
    // characters, which are "Alpha", its zero and "B".
    EXPECT_EQ(GetPrivateProfileSectionNames(buffer, 9, f), 7u);
    EXPECT_EQ(std::string(buffer, 9), std::string("Alpha\0Be\0", 9).substr(0, 7) + std::string(2, '\0'));
    // The byte just behind the stated size still holds the filler, so the call kept to the size it
    // was given and not to the real array.
    EXPECT_EQ(buffer[9], '#');
    // At 12 the whole list fits, and the answer is 5 + 1 + 4 + 1 = 11, which leaves out the
    // closing zero.
    EXPECT_EQ(GetPrivateProfileSectionNames(buffer, 12, f), 11u);
    EXPECT_EQ(std::string(buffer, 12), std::string("Alpha\0Beta\0\0", 12));
}

TEST(Profile, IntegersReadTheirLeadingDigits)
{
    SettingsHome home;
    const char* f = "numbers.ini";
    // Reading stops at the first character that is no digit, so "55zz" is 55, and text without
    // leading digits is 0 and not the default. A value that is present but empty does give the
    // default, 99. Numbers wrap at 32 bits: 4294967297 is 2^32 + 1 and reads as 1, and -5 comes
    // back as the unsigned 4294967291.
    const struct {
        const char* text;
        UINT expected;
    } cases[] = {
        {"55zz", 55},   {" 42 ", 42}, {"-5", static_cast<UINT>(-5)}, {"+7", 7}, {"0x1F", 31},
        {"abc", 0},     {"\"12\"", 12}, {"4294967297", 1}, {"", 99},
    };
    for (const auto& c : cases) {
        // Each round overwrites the same key. A failed write would leave the value of the round
        // before in place, so the test stops there instead of comparing against it.
        ASSERT_TRUE(WritePrivateProfileString("N", "Value", c.text, f));
        EXPECT_EQ(GetPrivateProfileInt("N", "Value", 99, f), c.expected) << "'" << c.text << "'";
    }
    // The default is a signed number but the answer is unsigned, so -3 has to be cast before the
    // comparison.
    EXPECT_EQ(GetPrivateProfileInt("N", "Missing", -3, f), static_cast<UINT>(-3));
    EXPECT_EQ(GetProfileInt("Button Text", "FontBold", 1), 1u);
}

TEST(Profile, NullValueDeletesAKeyAndNullKeyASection)
{
    SettingsHome home;
    std::string file = home.Folder() + "slides.ini";
    SettingsHome::WriteFile(file, "; kept comment\n[SlideTemp]\nTemp00001=/tmp/a\nTemp00002=/tmp/b\nTempMax=2\n\n"
                                  "[Other]\nx=1\n");
    const char* f = file.c_str();
    // A null value removes the entry, and the key is found although its case differs from the
    // file. The neighbouring entries stay.
    EXPECT_TRUE(WritePrivateProfileString("SlideTemp", "temp00001", nullptr, f));
    EXPECT_EQ(Read("SlideTemp", "Temp00001", "gone", f), "gone");
    EXPECT_EQ(Read("SlideTemp", "Temp00002", "", f), "/tmp/b");
    // Removing a key that is not there succeeds, since the wanted state already holds.
    EXPECT_TRUE(WritePrivateProfileString("SlideTemp", "Missing", nullptr, f));
    // A null key removes the header, the remaining entries and the blank line that closed the
    // section. The comment above the header belongs to the lines before it and stays, as the file
    // text below shows.
    EXPECT_TRUE(WritePrivateProfileString("slidetemp", nullptr, nullptr, f));
    EXPECT_EQ(Read("SlideTemp", "TempMax", "none", f), "none");
    EXPECT_EQ(SettingsHome::ReadFile(file), "; kept comment\n[Other]\nx=1\n");
    // The section is now the last in the file; the new entry goes directly after its last line,
    // and no second header is made.
    EXPECT_TRUE(WritePrivateProfileString("Other", "y", "2", f));
    EXPECT_EQ(SettingsHome::ReadFile(file), "; kept comment\n[Other]\nx=1\ny=2\n");
    // Deleting from a file that does not exist creates nothing.
    EXPECT_TRUE(WritePrivateProfileString("A", nullptr, nullptr, "absent.ini"));
    EXPECT_FALSE(std::filesystem::exists(home.Folder() + "absent.ini"));
}

TEST(Profile, WritesKeepTheFileAsItWasAroundTheChange)
{
    SettingsHome home;
    std::string file = home.Folder() + "keep.ini";
    // The text uses CRLF line ends and has a comment before the first section, one inside a
    // section and a blank line between the sections. None of these may be lost or converted by the
    // writes that follow.
    SettingsHome::WriteFile(file, "; header comment\r\n[A]\r\n; about x\r\nx = 1 \r\n\r\n[B]\r\nz=3\r\n");
    // Only the matching line is rewritten. It keeps the key's spelling from the file, x and not X,
    // and loses the blanks around the equals sign: "x = 1 " becomes "x=10".
    EXPECT_TRUE(WritePrivateProfileString("a", "X", "10", file.c_str()));
    // A new key goes after the last entry of its section and before the blank line, so the gap in
    // front of [B] stays where it was.
    EXPECT_TRUE(WritePrivateProfileString("A", "y", "2", file.c_str()));
    // A new section goes to the end behind a blank line of its own, and its lines take the CRLF
    // ends of the rest of the file.
    EXPECT_TRUE(WritePrivateProfileString("C", "w", "4", file.c_str()));
    EXPECT_EQ(SettingsHome::ReadFile(file), "; header comment\r\n[A]\r\n; about x\r\nx=10\r\ny=2\r\n\r\n[B]\r\nz=3\r\n"
                                            "\r\n[C]\r\nw=4\r\n");
}

TEST(Profile, UnsafeNamesAndValuesAreRefused)
{
    SettingsHome home;
    const char* f = "safe.ini";
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", f));
    // The file needs valid content first, so that the comparison at the end would notice even a
    // partial write.
    std::string before = SettingsHome::ReadFile(home.Folder() + "safe.ini");
    // Stored as it is, this value would end its own line and add a section and a key to the file.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v\n[Injected]\nevil=1", f));
    // The stored line would be "a=b=v", which cannot be told from a key "a" with the value "b=v".
    EXPECT_FALSE(WritePrivateProfileString("S", "a=b", "v", f));
    // A line that begins with "[" reads as a section header and one that begins with ";" as a
    // comment, so keys of either form would not come back as entries. In a section name, "]" or a
    // line break would end the header early.
    EXPECT_FALSE(WritePrivateProfileString("S", "[x", "v", f));
    EXPECT_FALSE(WritePrivateProfileString("S", ";x", "v", f));
    EXPECT_FALSE(WritePrivateProfileString("S]x", "k", "v", f));
    EXPECT_FALSE(WritePrivateProfileString("S\nT", "k", "v", f));
    EXPECT_FALSE(WritePrivateProfileString(nullptr, "k", "v", f));
    EXPECT_EQ(SettingsHome::ReadFile(home.Folder() + "safe.ini"), before);
}

TEST(Profile, FileNamesResolveToTheConfigurationFolder)
{
    SettingsHome home;
    // The file has a lower-case name, while both reads below ask for it in capitals. On a
    // case-sensitive file system they only succeed if the folder is searched without regard to
    // case.
    SettingsHome::WriteFile(home.Folder() + "lumivane.ini", "[Brisolet]\nPath=/opt/brisolet/run\n");
    // The Windows folder joined with a backslash name, and a bare name in another case.
    std::string joined = home.Folder().substr(0, home.Folder().size() - 1) + "\\LUMIVANE.INI";
    EXPECT_EQ(Read("Brisolet", "Path", "", joined.c_str()), "/opt/brisolet/run");
    EXPECT_EQ(Read("Brisolet", "Path", "", "LUMIVANE.INI"), "/opt/brisolet/run");
    // With no such file in any case, the name keeps the spelling the caller used. A null name
    // stands for WIN.INI.
    EXPECT_EQ(vl::platform::ProfileFilePath("Velluna.ini"), home.Folder() + "Velluna.ini");
    EXPECT_EQ(vl::platform::ProfileFilePath(nullptr), home.Folder() + "WIN.INI");
    EXPECT_EQ(Read("Install", "Path", "", "VELLUNA.INI"), "");
}

TEST(Profile, SectionsCanBeWrittenWhole)
{
    SettingsHome home;
    const char* f = "whole.ini";
    ASSERT_TRUE(WritePrivateProfileString("S", "old", "1", f));
    // The list needs two zeros at its end: one is written in the literal and the other is the
    // literal's own terminator. The write replaces the section, so "old" is gone afterwards
    // instead of being merged with the new entries.
    EXPECT_TRUE(WritePrivateProfileSection("s", "a=1\0b = two\0", f));
    EXPECT_EQ(Read("S", "old", "none", f), "none");
    EXPECT_EQ(Read("S", "b", "", f), "two");
    // An item without an equals sign is no entry, and the call fails.
    EXPECT_FALSE(WritePrivateProfileSection("S", "no equals\0", f));
}

// An INI file that is there but cannot be read is not a missing one: reads
// answer the defaults, and every write fails instead of writing defaults over
// it; it is reported once.
TEST(Profile, UnreadableFileIsNeverWrittenOver)
{
    for (bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "a folder" : "no permission");
        SettingsHome home;
        const std::string file = home.Folder() + "locked.ini";
        const std::string original = "[S]\nk=v\n";
        if (folder) {
            // A folder under the file's name cannot be read as a file whatever the user's
            // permissions are, so this case also runs as root.
            ASSERT_TRUE(std::filesystem::create_directory(file));
        } else {
            SettingsHome::WriteFile(file, original);
            ASSERT_EQ(::chmod(file.c_str(), 0), 0);
        }
        {
            vl::test::HeldToFilePermissions held;
            if (!folder && !held.Active())
                continue; // root that cannot give up reading every file
            // Capture starts before the first access, because the report comes once and could
            // otherwise be missed.
            testing::internal::CaptureStderr();
            EXPECT_EQ(Read("S", "k", "default", file.c_str()), "default");
            EXPECT_FALSE(WritePrivateProfileString("S", "k", "new", file.c_str()));
            // Deleting a missing key succeeds in a readable file, but here the contents are
            // unknown, so even that must fail.
            EXPECT_FALSE(WritePrivateProfileString("S", "other", nullptr, file.c_str()));
            EXPECT_FALSE(WritePrivateProfileSection("S", "a=1\0", file.c_str()));
            std::string report = testing::internal::GetCapturedStderr();
            // One read and three writes met the file, and together they may leave just one line.
            EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
            EXPECT_NE(report.find(file + " cannot be read"), std::string::npos) << report;
        }
        if (folder)
            EXPECT_TRUE(std::filesystem::is_directory(file));
        else
            EXPECT_EQ(SettingsHome::ReadFile(file), original);
    }
}

// An INI file larger than the reader takes is read as far as it goes; a
// write would cut it, so the write fails and the file stays whole.
TEST(Profile, FileOverTheReadLimitIsNeverRewritten)
{
    SettingsHome home;
    const std::string file = home.Folder() + "huge.ini";
    // The entry that is read back stands at the front, inside the part the reader takes.
    std::string original = "[S]\nk=v\n[Filler]\n";
    const std::string filler = "x=" + std::string(1021, 'f') + "\n";
    // Each filler line is 1024 bytes: 2 for "x=", 1021 letters and the line break. The loop ends
    // just above 16 MiB, or 16777216 bytes: 17 bytes of header and 16384 lines make 16777233.
    while (original.size() <= (16u << 20))
        original += filler;
    original += "[Last]\nkey=past the limit\n";
    SettingsHome::WriteFile(file, original);

    testing::internal::CaptureStderr();
    EXPECT_EQ(Read("S", "k", "", file.c_str()), "v");
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "changed", file.c_str()));
    // The section lies behind the limit. If the reader took it for missing, deleting it would
    // count as success, so the failure shows that the size is checked as well.
    EXPECT_FALSE(WritePrivateProfileString("Last", nullptr, nullptr, file.c_str()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(file + " is larger than 16 MiB"), std::string::npos);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 16 MiB.
    EXPECT_TRUE(SettingsHome::ReadFile(file) == original);
}

// A key whose first bytes are those of a byte-order mark keeps its name when
// the file is rewritten for another change.
TEST(Profile, KeysThatLookLikeAByteOrderMarkKeepTheirNames)
{
    SettingsHome home;
    const std::string file = home.Folder() + "marked.ini";
    // The blank in front keeps the three bytes from being the start of the file, so they belong to
    // the key. Once the line is written back without that blank they would stand first and could
    // be dropped as a mark. The space after \xbf also ends the escape, which would otherwise take
    // in the "a".
    SettingsHome::WriteFile(file, " \xef\xbb\xbf a=1\n[S]\nk=v\n");
    // The second round reads what the first one wrote, which is where a lost name would show. The
    // two values differ, so each round has a change to write.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(WritePrivateProfileString("S", "k", i == 0 ? "w" : "x", file.c_str()));
        std::string text = SettingsHome::ReadFile(file);
        vl::platform::ini::Document doc = vl::platform::ini::Document::Parse(text);
        // Entries before the first header are in sections[0]. The two checks stop the test before
        // an index into an empty list.
        ASSERT_FALSE(doc.sections.empty());
        ASSERT_FALSE(doc.sections[0].lines.empty());
        EXPECT_EQ(doc.sections[0].lines[0].key, "\xef\xbb\xbf a");
    }
}

// A settings file that is a symbolic link stays one.
TEST(Profile, SymlinkedFileIsWrittenThroughToItsTarget)
{
    SettingsHome home;
    SettingsHome::WriteFile(home.Folder() + "real.ini", "[S]\nk=v\n");
    // The link's target is relative, so it is resolved from the folder that holds the link.
    ASSERT_EQ(::symlink("real.ini", (home.Folder() + "linked.ini").c_str()), 0);
    EXPECT_TRUE(WritePrivateProfileString("S", "k", "w", "linked.ini"));
    // Renaming a new file onto the link's name would replace the link and leave real.ini with the
    // old value; this check and the next one tell the two apart.
    EXPECT_TRUE(std::filesystem::is_symlink(home.Folder() + "linked.ini"));
    EXPECT_EQ(SettingsHome::ReadFile(home.Folder() + "real.ini"), "[S]\nk=w\n");
}

// Gives each test a profile kept under a company and application key in a settings folder of its
// own. The folder is declared before the profile, so it is made first and destroyed last.
class AppProfileTest : public ::testing::Test {
protected:
    AppProfileTest()
    {
        profile.SetRegistryKey("Lumivane");
        profile.SetApplicationName("Velluna");
    }
    SettingsHome home;
    vl::platform::AppProfile profile;
};

TEST_F(AppProfileTest, ValuesLiveUnderTheCompanyKeyAndSurviveARestart)
{
    EXPECT_EQ(profile.AppKeyPath(), "Software\\Lumivane\\Velluna");
    EXPECT_TRUE(profile.WriteProfileString("Settings", "WindowPos", "0 1 -1 -1 -1 -1 10 10 500 400"));
    EXPECT_TRUE(profile.WriteProfileInt("Direct Catalog", "FileFormat", -5));
    // The data starts with a zero and ends with 255, so it would not survive being handled as a C
    // string.
    const BYTE bar[] = {0, 1, 2, 255};
    EXPECT_TRUE(profile.WriteProfileBinary("Settings-Bar0", "Data", bar, sizeof bar));
    vl::platform::UnloadRegistry();

    EXPECT_EQ(profile.GetProfileString("settings", "windowpos", "*"), "0 1 -1 -1 -1 -1 10 10 500 400");
    // The answer is unsigned; the cast brings the stored -5 back from 4294967291.
    EXPECT_EQ(static_cast<int>(profile.GetProfileInt("Direct Catalog", "FileFormat", 11)), -5);
    std::vector<BYTE> data;
    EXPECT_TRUE(profile.GetProfileBinary("Settings-Bar0", "Data", data));
    EXPECT_EQ(data, std::vector<BYTE>(bar, bar + 4));

    char text[64];
    // The same value is read through the plain registry calls, which shows that a section is a
    // sub-key of AppKeyPath and that a string is stored as REG_SZ.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Lumivane\\Velluna\\Settings", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD type = 0;
    DWORD bytes = sizeof text;
    EXPECT_EQ(RegQueryValueEx(key, "WindowPos", nullptr, &type, reinterpret_cast<LPBYTE>(text), &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_STREQ(text, "0 1 -1 -1 -1 -1 10 10 500 400");
    RegCloseKey(key);
}

TEST_F(AppProfileTest, ValuesWrittenByAnEndedProcessAreReadByTheNext)
{
    // The writer ends at once, without any clean-up: what it wrote must
    // already be on disk.
    pid_t pid = ::fork();
    if (pid == 0) {
        // The child hands its result over as an exit code, because a failed expectation in it
        // would not reach the parent's test result. The && stops at the first write that fails.
        bool ok = profile.WriteProfileString("Settings", "WindowPos", "2 1 0 0 0 0 1 2 3 4") &&
                  WriteProfileString("windows", "device", "PS,PSCRIPT,FILE:");
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    // The parent waits for the child to end, so the reads cannot run ahead of the writes.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Drops what the parent may hold from before the fork, so the read has to go to the file.
    vl::platform::UnloadRegistry();
    EXPECT_EQ(profile.GetProfileString("Settings", "WindowPos", "*"), "2 1 0 0 0 0 1 2 3 4");
    char device[259];
    GetProfileString("windows", "device", "", device, sizeof device);
    EXPECT_STREQ(device, "PS,PSCRIPT,FILE:");
}

TEST_F(AppProfileTest, DefaultsAndIntegersStoredAsText)
{
    EXPECT_EQ(profile.GetProfileString("Settings", "WindowPos", "*"), "*");
    EXPECT_EQ(profile.GetProfileString("Settings", "WindowPos"), "");
    EXPECT_EQ(profile.GetProfileInt("User Interface", "MonochromeUI", 0), 0u);
    // The vector starts with one byte in it, so the empty check shows that a failed read clears
    // the caller's data.
    std::vector<BYTE> data{1};
    EXPECT_FALSE(profile.GetProfileBinary("Settings", "Missing", data));
    EXPECT_TRUE(data.empty());

    profile.WriteProfileString("Virtual Memory", "MinSysMemory", "1024");
    profile.WriteProfileString("Virtual Memory", "Odd", "12abc");
    profile.WriteProfileString("Virtual Memory", "Blank", "");
    profile.WriteProfileInt("Virtual Memory", "AsInt", 4096);
    // Numbers and text share one store: "1024" reads as a number, "12abc" gives its leading 12,
    // and blank text gives the default 7. In the other direction the integer 4096 reads back as
    // the text "4096".
    EXPECT_EQ(profile.GetProfileInt("Virtual Memory", "MinSysMemory", 0), 1024u);
    EXPECT_EQ(profile.GetProfileInt("Virtual Memory", "Odd", 0), 12u);
    EXPECT_EQ(profile.GetProfileInt("Virtual Memory", "Blank", 7), 7u);
    EXPECT_EQ(profile.GetProfileString("Virtual Memory", "AsInt", ""), "4096");
}

TEST_F(AppProfileTest, NullValueDeletesTheEntryAndNullEntryTheSection)
{
    profile.WriteProfileString("SlideTemp", "Temp00001", "/tmp/a.shw");
    profile.WriteProfileInt("SlideTemp", "TempMax", 1);
    profile.WriteProfileInt("Preferences", "Default Units", 2);

    EXPECT_TRUE(profile.WriteProfileString("Preferences", "Default Units", nullptr));
    EXPECT_EQ(profile.GetProfileInt("Preferences", "Default Units", 3), 3u);
    EXPECT_TRUE(profile.WriteProfileString("SlideTemp", "Temp00001", nullptr));
    // Deleting one entry leaves the others of its section in place.
    EXPECT_EQ(profile.GetProfileInt("SlideTemp", "TempMax", 0), 1u);
    EXPECT_TRUE(profile.WriteProfileString("SlideTemp", nullptr, nullptr));
    vl::platform::UnloadRegistry();
    HKEY key = nullptr;
    // After the reload the deleted section has no key any more. Preferences still has one although
    // its single value was removed, so deleting the last entry does not delete the section.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Lumivane\\Velluna\\SlideTemp", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Lumivane\\Velluna\\Preferences", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // Deleting a section that was never there counts as success.
    EXPECT_TRUE(profile.WriteProfileString("Never Written", nullptr, nullptr));
}

TEST_F(AppProfileTest, WithoutACompanyKeyTheValuesGoToTheApplicationsIniFile)
{
    // The fixture's profile already has a company key, so this test needs a second one that was
    // never given any.
    vl::platform::AppProfile plain;
    plain.SetApplicationName("Velluna");
    EXPECT_TRUE(plain.WriteProfileInt("Settings", "Count", 3));
    EXPECT_TRUE(plain.WriteProfileString("Settings", "Name", "x"));
    const BYTE bytes[] = {0xab, 0x01};
    EXPECT_TRUE(plain.WriteProfileBinary("Settings", "Blob", bytes, 2));
    EXPECT_EQ(plain.GetProfileInt("Settings", "Count", 0), 3u);
    std::vector<BYTE> back;
    EXPECT_TRUE(plain.GetProfileBinary("Settings", "Blob", back));
    EXPECT_EQ(back, (std::vector<BYTE>{0xab, 0x01}));
    // The file is named after the application with ".INI" added. Entries stand in the order they
    // were written, and the bytes 0xab 0x01 are stored as the hexadecimal text AB01.
    EXPECT_EQ(SettingsHome::ReadFile(home.Folder() + "Velluna.INI"), "[Settings]\nCount=3\nName=x\nBlob=AB01\n");
}

} // namespace
