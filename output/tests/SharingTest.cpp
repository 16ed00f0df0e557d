// Handing files and pictures to other programs: the mail hand-off, the
// companion program, web links and command lines. Stand-in programs put
// first on PATH write the arguments they were given, one per line, into a
// log file of the test.
#include "output/Sharing.h"
#include "output/WebLinks.h"

#include "formats/codec/CodecFrame.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/MediaFile.h"
#include "model/PrintingCalls.h"
#include "model/SelectionMaskCommands.h"
#include "platform/framework/Module.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/PpmPeer.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/Folders.h"
#include "platform/win/Profile.h"
#include "platform/win/Registry.h"
#include "platform/win/System.h"
#include "platform/win/TestDriver.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "services/FilePath.h"
#include "services/tests/EngineLibrary.h"
#include "tools/PendingToolAction.h"
#include "tools/ShapeHelperDispatch.h"
#include "tools/ViewMouseDispatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

namespace sharing_test {

namespace fs = std::filesystem;

// Stands in for the program's application object: every message box ends up in `boxes` and is
// answered with OK at once, so no test waits for a user and each can check which texts were shown.
class SharingBoxApp : public CWinApp {
public:
    SharingBoxApp() : CWinApp("Velluna") {}
    int DoMessageBox(LPCSTR prompt, UINT, UINT) override
    {
        boxes.push_back(prompt != nullptr ? prompt : "");
        return IDOK;
    }
    std::vector<std::string> boxes;
};

// Splits a log at its line ends. An empty argument stays as an empty line, and the newline at the
// very end adds none.
std::vector<std::string> SharingLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Gives each test its own settings, temporary folder, engine and PATH. The programs that sharing
// would start are replaced by scripts from StandIn, and what they were given is read back from
// their logs.
class SharingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(library_.Get(), nullptr);
        ASSERT_TRUE(memory_.Started());
        // Boxes take their texts from the resource library, as in the program.
        AfxSetResourceHandle(library_.Get());
        bin_ = temp_.Path("bin");
        fs::create_directories(bin_);
        const char* path = std::getenv("PATH");
        path_.Set("PATH", (bin_ + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str());
        InstallCodecFrame();
        vl::output::InstallSharingCalls();
    }
    void TearDown() override
    {
        SetPrintingCalls(nullptr);
        AfxSetResourceHandle(nullptr);
    }

    // A stand-in program that writes $0 and its arguments to `log` and ends
    // with `exitCode`.
    std::string StandIn(const std::string& file, const std::string& log, int exitCode = 0)
    {
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream script(file);
        // The script appends, so several starts collect in one log. $0 comes first, then one line
        // for each argument, which keeps blanks inside an argument visible. The log's path stands
        // in single quotes and so must not contain one itself.
        script << "#!/bin/sh\nprintf '%s\\n' \"$0\" >> '" << log << "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '"
               << log << "'; done\nexit " << exitCode << "\n";
        // Closed before anyone runs it, so that the whole text is written and the system does not
        // refuse a program still open for writing.
        script.close();
        fs::permissions(file, fs::perms::owner_all);
        return file;
    }
    // Waits (at most five seconds) until the log holds `lines` lines.
    static std::vector<std::string> WaitForLog(const std::string& log, size_t lines)
    {
        // A program that is started and not waited for writes its log at some later moment, so the
        // file is read again every 10 ms. When time runs out the lines seen so far are returned,
        // and the caller's comparison shows what is absent.
        for (int i = 0; i < 500; ++i) {
            std::vector<std::string> seen = SharingLines(vl::test::ReadAll(log));
            if (seen.size() >= lines)
                return seen;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return SharingLines(vl::test::ReadAll(log));
    }
    static std::string Text(UINT id) { return LoadResourceText(id); }
    static void SetAge(const std::string& path, long seconds)
    {
        // Both the access and the modification time are moved back by `seconds`; a negative value
        // puts them in the future.
        const time_t when = time(nullptr) - seconds;
        utimbuf times{when, when};
        ASSERT_EQ(utime(path.c_str(), &times), 0);
    }

    vl::test::SettingsHome home_;
    vl::test::TempFolder temp_{"vlsharing."};
    vl::test::ScopedEnv path_;
    EngineLibrary library_;
    // Uses temp_ for its spill folder, so it has to be declared after it: members are made in this
    // order and destroyed in reverse.
    ScopedEngineMemory memory_{temp_.Folder() + "spill/", 256};
    SharingBoxApp app_;
    vl::platform::test::UiDriver ui_;
    std::string bin_;
};

// ---- Mail ---------------------------------------------------------------------------------

TEST_F(SharingTest, MailAttachesEachFileAsItsOwnArgumentAndMapsTheExitCode)
{
    struct Case {
        const char* name;
        std::vector<std::string> files;
        int exitCode; // -1: no xdg-email at all
        UINT box;     // 0: none
    };
    const std::vector<Case> cases = {
        {"three files", {"a.jpg", "b.tif", "c.bmp"}, 0, 0},
        {"one file", {"only.jpg"}, 0, 0},
        {"semicolons and blanks", {"a; b c.jpg", "x;y.jpg"}, 0, 0},
        {"missing program", {"a.jpg"}, -1, kStringNoMailSystem},
        {"no mail tool", {"a.jpg"}, 3, kStringNoMailSystem},
        {"file missing", {"a.jpg"}, 2, kStringMailAttachmentFailed},
        {"file unreadable", {"a.jpg"}, 5, kStringMailAttachmentFailed},
        {"other failure", {"a.jpg"}, 4, kStringMailFailed},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.name);
        const std::string log = temp_.Path("mail" + std::to_string(n) + ".log");
        const std::string tools = temp_.Path("mailbin" + std::to_string(n));
        fs::create_directories(tools);
        // Nothing but the case's own folder on PATH: a real xdg-email of
        // the machine never answers.
        vl::test::ScopedEnv only("PATH", tools.c_str());
        if (c.exitCode >= 0)
            StandIn(tools + "/xdg-email", log, c.exitCode);
        std::vector<std::unique_ptr<MediaFile>> entries;
        std::vector<MediaFile*> pointers;
        // The log must hold the program's name and then a pair for each file, so three files make
        // seven lines. A name such as "a; b c.jpg" has to arrive as one line, neither split nor
        // quoted.
        std::vector<std::string> expected{tools + "/xdg-email"};
        for (const std::string& name : c.files) {
            const std::string path = temp_.Write(name, "picture");
            entries.push_back(std::make_unique<MediaFile>());
            entries.back()->SetPath(FilePath(path.c_str()));
            pointers.push_back(entries.back().get());
            expected.push_back("--attach");
            expected.push_back(path);
        }
        app_.boxes.clear();
        // The log is read straight afterwards without waiting: the call picks its message by the
        // exit code, so the program has ended by the time it returns.
        SendDocumentsByMail(pointers.data(), static_cast<int>(pointers.size()));
        if (c.exitCode >= 0)
            EXPECT_EQ(SharingLines(vl::test::ReadAll(log)), expected);
        else
            EXPECT_FALSE(fs::exists(log));
        if (c.box == 0) {
            EXPECT_TRUE(app_.boxes.empty());
        } else {
            ASSERT_EQ(app_.boxes.size(), 1u);
            // A text absent from the resource library would be empty and could match an empty box,
            // so it is checked first.
            ASSERT_FALSE(Text(c.box).empty());
            EXPECT_EQ(app_.boxes[0], Text(c.box));
        }
    }
}

TEST_F(SharingTest, MailResultsOfTheMailSystemPickTheirMessages)
{
    // 0 and 1 give no message, 3 and 5 share the login message, and 2 and 26 get the general one.
    const std::vector<std::pair<unsigned long, unsigned>> table = {
        {0, 0}, {1, 0}, {3, kStringMailLoginFailed}, {5, kStringMailLoginFailed}, {4, kStringMailDiskFull},
        {12, kStringMailAttachmentFailed}, {2, kStringMailFailed}, {26, kStringMailFailed}};
    for (const auto& [result, message] : table)
        EXPECT_EQ(vl::output::MailFailureMessage(result), message) << result;
}

// ---- The companion ------------------------------------------------------------------------

class CompanionTest : public SharingTest {
protected:
    // Makes a small picture of 24 x 16 x 3 = 1,152 patterned bytes. image_ owns it and the caller
    // only borrows the pointer, which is good until the next call, when reset frees the picture
    // before.
    ImageDescriptorRecord* Picture()
    {
        ImageDescriptorRecord* image = MakeFilledImage(24, kImageTypeRgb, 24, 16, 0);
        EXPECT_NE(image, nullptr);
        // EXPECT_NE records the failure but does not leave the function, so the null case needs
        // its own return.
        if (image == nullptr)
            return nullptr;
        std::vector<uint8_t> bytes(24 * 16 * 3);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 7);
        WritePlanePixels(image->planes[0], bytes);
        image->xResolution = image->yResolution = 72;
        image_.reset(image);
        return image;
    }
    static void SetRegistryPath(const char* path)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Lumivane\\Brisolet\\Location", 0, nullptr, 0,
                                 KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The size includes the closing zero. An empty path is stored as an empty value and not
        // removed, which the tests use to say that the registry names no companion.
        RegSetValueEx(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                      static_cast<DWORD>(strlen(path) + 1));
        RegCloseKey(key);
    }
    // Returns what a shell command prints. A failing exit adds "(failed)", so it cannot equal the
    // expected output; in a pipeline the exit code is that of the last command.
    static std::string Run(const std::string& command)
    {
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            while (fgets(buffer, sizeof buffer, pipe) != nullptr)
                out += buffer;
            if (pclose(pipe) != 0)
                out += "(failed)";
        }
        return out;
    }

    struct ImageDeleter {
        void operator()(ImageDescriptorRecord* image) const { FreeImage(image); }
    };
    // A member of the derived class is destroyed before those of SharingTest, so FreeImage still
    // finds the engine memory in place.
    std::unique_ptr<ImageDescriptorRecord, ImageDeleter> image_;
};

TEST_F(CompanionTest, TheCompanionGetsExactlyItsPathAndTheJpeg)
{
    struct Case {
        const char* name;
        const char* folder;
        bool registry; // else LUMIVANE.INI
    };
    for (const Case& c : std::vector<Case>{{"registry", "tools/brisolet", true},
                                           {"blanks in the path", "my tools/bris olet", true},
                                           {"profile file", "ini tools/brisolet", false}}) {
        SCOPED_TRACE(c.name);
        const std::string log = temp_.Path(std::string(c.name) + ".log");
        // The program's own name has a blank in it, so every case fails if the path is cut at
        // blanks or passed through a shell unquoted.
        const std::string program = StandIn(temp_.Path(c.folder) + "/run companion", log);
        if (c.registry) {
            SetRegistryPath(program.c_str());
        } else {
            // Only with the registry value empty does the path in LUMIVANE.INI count.
            SetRegistryPath("");
            ASSERT_TRUE(WritePrivateProfileString("Brisolet", "Path", program.c_str(), "LUMIVANE.INI"));
        }
        app_.boxes.clear();
        // The hand-off writes its JPEG into another folder; this one is set beforehand to see that
        // it comes back unchanged.
        SetSaveFolder("/home/someone/Pictures/");
        std::string jpeg;
        ASSERT_EQ(vl::output::HandImageToBrisolet(Picture(), &jpeg), 1);
        EXPECT_TRUE(app_.boxes.empty());
        // The user's save folder stays where it was.
        EXPECT_STREQ(GetSaveFolder(), "/home/someone/Pictures/");
        // Two lines are the program and a single argument, the JPEG's path: no options and nothing
        // split.
        EXPECT_EQ(WaitForLog(log, 2), (std::vector<std::string>{program, jpeg}));
        EXPECT_EQ(fs::path(jpeg).parent_path().string() + "/", vl::output::HandOffFolder());
        // rfind with position 0 finds the text only at the start, so 0 means that the name begins
        // with it.
        EXPECT_EQ(fs::path(jpeg).filename().string().rfind("VLH", 0), 0u);
        EXPECT_EQ(fs::path(jpeg).extension(), ".jpg");
        // The JPEG is a JPEG of quality 95 that the peer tools read.
        EXPECT_EQ(Run("identify -format %Q '" + jpeg + "'"), "95");
        // P6 opens a binary colour PPM, so these two bytes show that djpeg decoded the file to
        // colour.
        EXPECT_EQ(Run("djpeg -pnm '" + jpeg + "' | head -c 2"), "P6");
        EXPECT_EQ(Run("identify -format %wx%h '" + jpeg + "'"), "24x16");
    }
}

TEST_F(CompanionTest, WithoutAStartableCompanionTheJpegIsWrittenAndBox88Shown)
{
    struct Case {
        const char* name;
        const char* registry;  // null: none
        std::string iniBytes;  // empty: no LUMIVANE.INI
    };
    // The cases keep bare pointers into these strings, which therefore have to live until the loop
    // is done.
    const std::string missing = temp_.Path("no such folder/brisolet");
    const std::string notProgram = temp_.Write("plain.txt", "not a program");
    const std::string folder = temp_.Root();
    const std::string tooLong = "/" + std::string(1500, 'a');
    // In every case the call returns 0 and shows one box, but the JPEG stays on disk and its path
    // is handed out. The damaged profile gives its length, 21, because it begins with a zero byte
    // that would otherwise end the text. In the last case the path must not be cut down to the
    // existing program before its control characters.
    const std::vector<Case> cases = {
        {"nothing set", nullptr, ""},
        {"missing program", missing.c_str(), ""},
        {"not a program", notProgram.c_str(), ""},
        {"a folder", folder.c_str(), ""},
        {"registry value longer than 1024 bytes", tooLong.c_str(), ""},
        {"damaged profile file", nullptr, std::string("\x00\xff\xfe[Bris\x01olet\nPath=\x01\x02", 21)},
        {"cut off after the key", nullptr, "[Brisolet]\nPath="},
        {"control characters", nullptr, "[Brisolet]\nPath=/usr/bin/true\x01\x1b[2J\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetRegistryPath(c.registry != nullptr ? c.registry : "");
        const std::string ini = home_.Folder() + "lumivane.ini";
        // The file of the case before must go, or its path would count in a case that sets none.
        fs::remove(ini);
        if (!c.iniBytes.empty())
            vl::test::SettingsHome::WriteFile(ini, c.iniBytes);
        // The profile was changed behind the program's back, so the settings are read anew before
        // the call.
        vl::test::SettingsHome::Reload();
        app_.boxes.clear();
        std::string jpeg;
        EXPECT_EQ(vl::output::HandImageToBrisolet(Picture(), &jpeg), 0);
        EXPECT_TRUE(fs::exists(jpeg));
        EXPECT_GT(fs::file_size(jpeg), 100u);
        ASSERT_EQ(app_.boxes.size(), 1u);
        EXPECT_EQ(app_.boxes[0], Text(kStringCompanionNotStarted));
    }
}

TEST_F(CompanionTest, OurDayOldHandOffFilesGoAndEverythingElseStays)
{
    const std::string folder = vl::output::HandOffFolder();
    struct Case {
        const char* name;
        long age;
        bool stays;
    };
    // The limit is one day, or 86,400 seconds: a minute more goes, 23 hours stay. Prefix and
    // extension must both fit, the extension in either case, so holiday.jpg and VLHnotes.txt stay
    // however old they are.
    const std::vector<Case> files = {
        {"VLHold001.jpg", 2 * 24 * 3600L, false}, {"VLHold002.JPG", 24 * 3600L + 60, false},
        {"VLHnew001.jpg", 23 * 3600L, true},      {"VLHnew002.jpg", 0, true},
        {"holiday.jpg", 3 * 24 * 3600L, true},    {"VLHnotes.txt", 3 * 24 * 3600L, true},
    };
    for (const Case& c : files) {
        vl::test::SettingsHome::WriteFile(folder + c.name, "x");
        SetAge(folder + c.name, c.age);
    }
    // An old file beside the folder is nobody's business here.
    const std::string outside = vl::platform::CacheFolder() + "VLHbeside.jpg";
    vl::test::SettingsHome::WriteFile(outside, "x");
    SetAge(outside, 5 * 24 * 3600L);
    SetRegistryPath(StandIn(temp_.Path("prune/brisolet"), temp_.Path("prune.log")).c_str());
    std::string jpeg;
    // The clean-up is part of a hand-off, so one has to take place before the files are looked at.
    ASSERT_EQ(vl::output::HandImageToBrisolet(Picture(), &jpeg), 1);
    for (const Case& c : files)
        EXPECT_EQ(fs::exists(folder + c.name), c.stays) << c.name;
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(jpeg));
}

TEST_F(CompanionTest, AHandOffFileThatCannotBeMadeIsReportedAndNothingStarts)
{
    const std::string log = temp_.Path("blocked.log");
    SetRegistryPath(StandIn(temp_.Path("blocked/brisolet"), log).c_str());
    // A plain file stands where the hand-off folder belongs.
    const std::string folder = vl::output::HandOffFolder();
    // HandOffFolder ends with a slash. Without it the same name can be given to a plain file, and
    // then no file can be made beneath it.
    fs::remove_all(folder);
    vl::test::SettingsHome::WriteFile(folder.substr(0, folder.size() - 1), "x");
    // The handler is a plain function pointer, so the lambda may capture nothing; a static vector
    // can be reached without a capture. It outlives the test, hence the clear.
    static std::vector<int16_t> reported;
    reported.clear();
    SetReportErrorCodeHandler([](int16_t code, int16_t) { reported.push_back(code); });
    app_.boxes.clear();
    std::string jpeg;
    EXPECT_EQ(vl::output::HandImageToBrisolet(Picture(), &jpeg), 0);
    SetReportErrorCodeHandler(nullptr);
    // No path is handed out when the file was not made, unlike the cases where only the companion
    // fails to start.
    EXPECT_TRUE(jpeg.empty());
    // The message of a save whose file cannot be made, and no box 88.
    EXPECT_EQ(reported, std::vector<int16_t>{-7069});
    EXPECT_TRUE(app_.boxes.empty());
    EXPECT_FALSE(fs::exists(log));
    // Takes the plain file away again, so that the folder can be made the next time.
    fs::remove(folder.substr(0, folder.size() - 1));
}

TEST_F(CompanionTest, NoActiveImageHandsNothingOver)
{
    SetRegistryPath(StandIn(temp_.Path("idle/brisolet"), temp_.Path("idle.log")).c_str());
    // This form takes the picture from the active window. No window is active here, so it returns
    // without a box, and the companion, although set up, is not started.
    vl::output::SendImageToBrisolet();
    EXPECT_TRUE(app_.boxes.empty());
    EXPECT_FALSE(fs::exists(temp_.Path("idle.log")));
}

// A curve still waiting with its handles on the active picture is drawn
// into it before the JPEG is written: the companion gets the curve the
// window shows, and nothing is left pending.
TEST_F(CompanionTest, ACurveStillBeingDrawnIsInTheJpeg)
{
    const std::string log = temp_.Path("curve.log");
    SetRegistryPath(StandIn(temp_.Path("curve/brisolet"), log).c_str());
    // Filled with 255, so the picture is white and any red in the JPEG comes from the curve.
    ImageDescriptorRecord* image = MakeFilledImage(24, kImageTypeRgb, 120, 90, 255);
    ASSERT_NE(image, nullptr);
    image_.reset(image);
    image->xResolution = image->yResolution = 72;
    // Selects the whole picture, so that the selection does not keep the curve out of any part.
    ASSERT_EQ(ApplySelectionMaskCommand(image, 0, kSelectAllCommand), 0);
    PreferencesBlock* prefs = GetPreferences();
    prefs->toolOption1 = prefs->toolOption3 = prefs->toolOption4 = prefs->toolOption5 = 0;
    const BYTE red[4] = {200, 30, 40, 0};
    SetForegroundColor(red);
    ImageWindowRecord window{};
    window.image = image;
    window.viewMask = 0x87;
    SetActiveImageWindow(&window);
    SelectShapeTrackerCode(kCurveTrackerCode);
    // Pressing at x 10, y 60 and letting go at x 100, y 60 lays a straight curve, which stays
    // pending with its handles; HasToolHelper confirms that before the hand-off.
    DispatchToolMouseMessage(&window, kCurveTrackerCode, 21, kEngineButtonDown, 0, 10, 60);
    DispatchToolMouseMessage(&window, kCurveTrackerCode, 21, kEngineButtonUp, 0, 100, 60);
    ASSERT_TRUE(HasToolHelper());

    vl::output::SendImageToBrisolet();
    // The window is a local variable, so it must not stay the active one beyond this test.
    SetActiveImageWindow(nullptr);
    EXPECT_FALSE(HasToolHelper());
    const std::vector<std::string> lines = WaitForLog(log, 2);
    ASSERT_EQ(lines.size(), 2u);
    const std::string ppm = temp_.Path("curve.ppm");
    ASSERT_EQ(Run("djpeg -pnm -outfile '" + ppm + "' '" + lines[1] + "'"), "");
    int width = 0, height = 0;
    const std::vector<uint8_t> rgb = vl::test::ReadPpmPixels(ppm, &width, &height);
    ASSERT_EQ(width, 120);
    ASSERT_EQ(height, 90);
    // The curve's red runs along row 60 from x 10 to 100, and nowhere else.
    int along = 0, elsewhere = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            // The curve is drawn in 200, 30, 40; the wide limits allow for what JPEG changes. Red
            // counts as along the curve within 3 rows of row 60 and from x 8 to 102, and as
            // elsewhere otherwise.
            if (p[0] > 150 && p[1] < 100 && p[2] < 100)
                ++(std::abs(y - 60) <= 3 && x >= 8 && x <= 102 ? along : elsewhere);
        }
    // The curve spans some 90 columns, so more than 60 red pixels mean a line and not just its
    // ends.
    EXPECT_GT(along, 60);
    EXPECT_EQ(elsewhere, 0);
}

// ---- Web links ----------------------------------------------------------------------------

TEST_F(SharingTest, ALinkFileHoldsTheShortcutTextInOurOwnFolder)
{
    const std::string path = vl::output::WriteLinkShortcutFile("https://www.example.org/a?b=c");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(fs::path(path).parent_path().string() + "/", vl::output::LinkFolder());
    EXPECT_EQ(fs::path(path).filename().string().rfind("VLN", 0), 0u);
    EXPECT_EQ(fs::path(path).extension().string(), "." + Text(kStringLinkExtension));
    // The address follows the key's text directly, so that text has to bring its own separator.
    // Section, key and extension all come from the resource library.
    EXPECT_EQ(vl::test::ReadAll(path),
              Text(kStringLinkSection) + "\n" + Text(kStringLinkAddressKey) + "https://www.example.org/a?b=c\n");
    EXPECT_EQ(vl::output::ReadLinkShortcutFile(path), "https://www.example.org/a?b=c");
}

TEST_F(SharingTest, OnlyOurLinkFilesOlderThanFiveMinutesAreDeleted)
{
    const std::string folder = vl::output::LinkFolder();
    const std::string ext = "." + Text(kStringLinkExtension);
    struct Case {
        std::string name;
        long age;
        bool stays;
    };
    // The limit is 300 seconds: 290 stay, 330 go. A time in the future also counts as old, so such
    // a file does not stay for good. A file without the VLN prefix or without the link extension
    // is left alone.
    const std::vector<Case> files = {
        {"VLNfresh1" + ext, 10, true},      {"VLNfresh2" + ext, 4 * 60 + 50, true},
        {"VLNold1" + ext, 5 * 60 + 30, false}, {"VLNold2" + ext, 3 * 3600, false},
        {"VLNfuture" + ext, -3600, false},  {"VLNnotes.txt", 3600, true},
        {"other" + ext, 3600, true},
    };
    for (const Case& c : files) {
        vl::test::SettingsHome::WriteFile(folder + c.name, "x");
        SetAge(folder + c.name, c.age);
    }
    // Another program's file of the same prefix in the shared temporary folder.
    const std::string foreign = vl::platform::TempFolder() + "VLN1234" + ext;
    vl::test::SettingsHome::WriteFile(foreign, "x");
    SetAge(foreign, 3600);

    // Writing a link file is what sets off the clean-up; the new file itself has to survive it.
    const std::string made = vl::output::WriteLinkShortcutFile("https://www.example.org/");
    ASSERT_FALSE(made.empty());
    for (const Case& c : files)
        EXPECT_EQ(fs::exists(folder + c.name), c.stays) << c.name;
    EXPECT_TRUE(fs::exists(made));
    EXPECT_TRUE(fs::exists(foreign));
    fs::remove(foreign);
}

TEST_F(SharingTest, OnlyWebAddressesReachTheBrowser)
{
    const std::string log = temp_.Path("open.log");
    StandIn(bin_ + "/xdg-open", log);
    struct Case {
        const char* name;
        std::string fileText; // the link file's text after editing; empty: an address is passed
        std::string address;
        bool opens;
    };
    const std::string key = Text(kStringLinkAddressKey);
    // An address passes only with http or https in front, in capitals or not, and without blanks.
    // The edited files show that the address inside a link file is checked again when it is
    // opened, and not just when it was written.
    const std::vector<Case> cases = {
        {"https address", "", "https://www.example.org/", true},
        {"http address", "", "HTTP://example.org/x", true},
        {"file address", "", "file:///etc/passwd", false},
        {"no scheme", "", "www.example.org", false},
        {"option-like", "", "--help", false},
        {"script", "", "javascript:alert(1)", false},
        {"blank inside", "", "https://a.example/ b", false},
        {"edited to a file address", "[x]\n" + key + "file:///etc/passwd\n", "", false},
        {"edited to no scheme", "[x]\n" + key + "example.org/page\n", "", false},
        {"edited without a key", "https://www.example.org/\n", "", false},
        {"edited to another site", "[x]\r\n" + key + "https://other.example/\r\n", "", true},
    };
    int opened = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string target = c.address;
        std::string expected = c.address;
        if (!c.fileText.empty()) {
            // The program writes the file first, so that its name and folder are right, and then
            // only the text is replaced. Otherwise a refusal could come from the place and not
            // from the address.
            target = vl::output::WriteLinkShortcutFile("https://www.example.org/");
            ASSERT_FALSE(target.empty());
            vl::test::SettingsHome::WriteFile(target, c.fileText);
            expected = "https://other.example/";
        }
        EXPECT_EQ(vl::output::OpenLinkInBrowser(target.c_str()), c.opens ? 1 : 0);
        if (c.opens) {
            ++opened;
            // Each start adds two lines, the program and the address, to one log shared by all
            // cases. The exact total also catches an earlier case that should have been refused
            // but still started the browser.
            const std::vector<std::string> lines = WaitForLog(log, 2 * static_cast<size_t>(opened));
            ASSERT_EQ(lines.size(), 2u * static_cast<size_t>(opened));
            EXPECT_EQ(lines.back(), expected);
        }
    }
    // A file of ours outside the link folder is not read.
    const std::string elsewhere = temp_.Write("VLN000001." + Text(kStringLinkExtension),
                                              "[x]\n" + key + "https://www.example.org/\n");
    EXPECT_EQ(vl::output::OpenLinkInBrowser(elsewhere.c_str()), 0);
    EXPECT_EQ(SharingLines(vl::test::ReadAll(log)).size(), 2u * static_cast<size_t>(opened));
}

TEST_F(SharingTest, AnAddressGoesThroughALinkFileToTheBrowser)
{
    const std::string log = temp_.Path("web.log");
    StandIn(bin_ + "/xdg-open", log);
    EXPECT_EQ(vl::output::OpenWebAddress("https://www.example.org/photo"), 1);
    EXPECT_EQ(WaitForLog(log, 2), (std::vector<std::string>{bin_ + "/xdg-open", "https://www.example.org/photo"}));
    // The folder belongs to this test's own settings, so exactly one file shows that the address
    // went by way of a link file.
    int files = 0;
    for (const auto& item : fs::directory_iterator(vl::output::LinkFolder()))
        files += item.path().filename().string().rfind("VLN", 0) == 0 ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST_F(SharingTest, WithoutABrowserServerTheExchangeShowsString89)
{
    // The address is passed in quotes, with the open arguments behind it. Nothing answers the
    // exchange in the test, so the call returns 0 and shows one box.
    EXPECT_EQ(vl::output::OpenUrlByDde((std::string("\"https://www.example.org/\"") + kDdeOpenArguments).c_str()), 0);
    ASSERT_EQ(app_.boxes.size(), 1u);
    EXPECT_EQ(app_.boxes[0], Text(kStringNoBrowser));
}

// ---- Command lines ------------------------------------------------------------------------

TEST_F(SharingTest, CommandLinesSplitAtBlanksWithQuotesGrouping)
{
    // Quotes group without ending a word, so a"b c"d becomes "ab cd", and an empty pair makes an
    // empty word. Semicolons and $( ) are ordinary characters, as no shell reads the line.
    const std::vector<std::pair<const char*, std::vector<std::string>>> table = {
        {"prog", {"prog"}},
        {"  prog  a\tb ", {"prog", "a", "b"}},
        {"\"my prog\" \"a b\" c", {"my prog", "a b", "c"}},
        {"prog \"\"", {"prog", ""}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"prog \"; rm -rf x\" $(id)", {"prog", "; rm -rf x", "$(id)"}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto& [line, words] : table)
        EXPECT_EQ(vl::output::SplitCommandLine(line), words) << line;
}

TEST_F(SharingTest, LaunchProgramStartsWithoutAShellOrShowsString1186)
{
    const std::string log = temp_.Path("launch.log");
    const std::string program = StandIn(temp_.Path("launch tools") + "/prog", log);
    const std::string marker = temp_.Path("marker");
    // A shell would run the touch in the last argument; started directly, the program just
    // receives it as text. That the marker is absent afterwards proves it.
    const std::string line = "\"" + program + "\" \"a b\" \"; touch " + marker + "\"";
    EXPECT_EQ(vl::output::LaunchProgram(line.c_str()), 1);
    EXPECT_EQ(WaitForLog(log, 3), (std::vector<std::string>{program, "a b", "; touch " + marker}));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(app_.boxes.empty());

    // Three ways to have nothing to start: no word at all, a program that does not exist, and a
    // first word that is empty.
    for (const char* bad : {"", "/no/such/program arg", "\"\""}) {
        app_.boxes.clear();
        EXPECT_EQ(vl::output::LaunchProgram(bad), 0) << bad;
        ASSERT_EQ(app_.boxes.size(), 1u) << bad;
        EXPECT_EQ(app_.boxes[0], Text(kStringProgramNotStarted));
    }
}

} // namespace sharing_test
