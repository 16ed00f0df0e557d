/*
 * Runs the real program as a child process on an X server of its own, works it with mouse and keys
 * through xdotool, and reads the result from screenshots. Start builds the child's environment,
 * forks, and keeps the process id and window that later calls use. Panel clicks also need a
 * successful FindPanel, since control places are kept relative to the corner it finds. Colours are
 * 0xRRGGBB throughout, and a point with a negative x means not found. Quit and QuitAnswering
 * collect the exit status and forget the process; the destructor kills one that is still running.
 */
#include "app/tests/ProgramDriver.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "panel/VellunaRemoteControl.h"
#include "platform/win/Resources.h"
#include "services/DibResources.h"

extern char** environ;

namespace vl::test {

namespace fs = std::filesystem;

namespace {

// Empty when VL_BIN_DIR is not set, which Usable takes as a reason not to run.
std::string DriverBinFolder()
{
    const char* bin = std::getenv("VL_BIN_DIR");
    return bin != nullptr ? std::string(bin) : std::string();
}

// Looks through PATH folder by folder for an executable of that name. Empty entries are skipped,
// and an unset PATH finds nothing.
bool DriverOnPath(const char* tool)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && access((fs::path(folder) / tool).c_str(), X_OK) == 0)
            return true;
    return false;
}

// Polls every 10 ms and returns the exit code, or 128 plus the signal number as a shell does: a
// program ended by SIGKILL (9) gives 137. The result is -1 when waiting fails or the time runs
// out.
int DriverWaitForExit(pid_t pid, int limitSeconds)
{
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0 && errno != EINTR)
            return -1;
        usleep(10000);
    }
    // Out of time: SIGKILL cannot be caught, so the blocking wait that follows ends soon and
    // leaves no zombie behind.
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return -1;
}

// The side panel's controls: where they stand in the panel and how large
// their art is.
struct DriverPanelPlace {
    int id;
    // Pixels, with x and y counted from the panel's top left corner.
    int x, y, width, height;
};
constexpr int kDriverTabWidth = 33;
constexpr int kDriverTabHeight = 22;
const DriverPanelPlace kDriverPanelPlaces[] = {
    {kPanelTabIds[0], kPanelTabPlaces[0].x, kPanelTabPlaces[0].y, kDriverTabWidth, kDriverTabHeight},
    {kPanelTabIds[1], kPanelTabPlaces[1].x, kPanelTabPlaces[1].y, kDriverTabWidth, kDriverTabHeight},
    {kPanelTabIds[2], kPanelTabPlaces[2].x, kPanelTabPlaces[2].y, kDriverTabWidth, kDriverTabHeight},
    {kPanelTabIds[3], kPanelTabPlaces[3].x, kPanelTabPlaces[3].y, kDriverTabWidth, kDriverTabHeight},
    {static_cast<int>(kTitlePlateItem), kTitlePlateRect.left, kTitlePlateRect.top,
     kTitlePlateRect.right - kTitlePlateRect.left, kTitlePlateRect.bottom - kTitlePlateRect.top},
};

// The rows of the panel's art that no control covers, matched on the screen.
constexpr int kDriverPanelMatchTop = 78;
// Rows 78 to 89 of the art are compared.
constexpr int kDriverPanelMatchRows = 12;
// The pages' item list covers these columns of the band (24, 80, 128 wide).
constexpr int kDriverPanelListLeft = 24;
// One past the last covered column: 24 to 151 are left out of the comparison.
constexpr int kDriverPanelListRight = 24 + 128;

} // namespace

// Copies a 24-bit bitmap out of the program's resource library. If the library or the bitmap is
// missing, or has another depth, the picture comes back unfilled; the searches below take a zero
// size as nothing to look for.
LibraryPicture LoadLibraryPicture(const char* nameOrId)
{
    LibraryPicture picture;
    HMODULE library = LoadLibrary((DriverBinFolder() + "/KESTROVA.DLL").c_str());
    if (library == nullptr)
        return picture;
    // The bitmap instance is shared by the whole process, so the old one is kept and put back
    // before the library is freed. Otherwise later lookups would use a handle that is gone.
    const HINSTANCE before = GetBitmapResourceInstance();
    SetBitmapResourceInstance(library);
    const void* data = nullptr;
    size_t size = 0;
    DibLayout dib;
    if (FindDibResource(nameOrId, &data, &size) && ParseDib(data, size, &dib) && dib.bits == 24) {
        picture.width = dib.width;
        picture.height = dib.height;
        picture.pixels.resize(static_cast<size_t>(dib.width) * dib.height);
        for (int y = 0; y < dib.height; ++y) {
            // A DIB pixel is stored blue, green, red. Bytes 0x10, 0x20, 0x30 become 0x302010, the
            // same form Screenshot produces, so the two can be compared directly.
            const BYTE* row = dib.Row(y);
            for (int x = 0; x < dib.width; ++x)
                picture.pixels[static_cast<size_t>(y) * dib.width + x] =
                    (static_cast<long>(row[3 * x + 2]) << 16) | (row[3 * x + 1] << 8) | row[3 * x];
        }
    }
    SetBitmapResourceInstance(before);
    FreeLibrary(library);
    return picture;
}

LibraryPicture LoadLibraryPicture(int id) { return LoadLibraryPicture(MAKEINTRESOURCE(id)); }

// Exact match only, with no tolerance. Of several matches the topmost wins, then the leftmost. Art
// larger than the screen never enters the loops.
ScreenPoint FindPictureOnScreen(const ScreenImage& screen, const LibraryPicture& art)
{
    if (art.width == 0 || art.height == 0)
        return {};
    for (int y = 0; y + art.height <= screen.height; ++y)
        for (int x = 0; x + art.width <= screen.width; ++x) {
            // Comparing one pixel first rejects most positions cheaply; the full comparison runs
            // only where the corner fits.
            if (screen.At(x, y) != art.At(0, 0))
                continue;
            bool same = true;
            for (int v = 0; v < art.height && same; ++v)
                for (int u = 0; u < art.width && same; ++u)
                    same = screen.At(x + u, y + v) == art.At(u, v);
            if (same)
                return ScreenPoint{x, y};
        }
    return {};
}

ProgramDriver::ProgramDriver(int screenWidth, int screenHeight)
    : x_(screenWidth, screenHeight), width_(screenWidth), height_(screenHeight)
{
}

ProgramDriver::~ProgramDriver()
{
    // The body runs before the members are destroyed, so the X server is still up while the
    // program is killed and reaped.
    if (Running()) {
        kill(pid_, SIGKILL);
        DriverWaitForExit(pid_, 10);
    }
}

bool ProgramDriver::Usable()
{
    return XServer::Installed() && DriverOnPath("import") && !DriverBinFolder().empty() &&
           fs::exists(fs::path(DriverBinFolder()) / "velluna");
}

bool ProgramDriver::Running() const
{
    // WNOWAIT leaves an ended child uncollected, so Quit can still read its exit code. With
    // WNOHANG a child that has not ended leaves si_pid at 0, and that is what counts as running.
    siginfo_t info{};
    return pid_ > 0 && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

// True once a visible window whose name begins with Velluna is there. The runtime folder and the
// error log go beside the home folder: home "t/home" gives "t/run" and "t/stderr.txt". After a
// false return the child may still be running, and the destructor then ends it.
bool ProgramDriver::Start(const fs::path& home, const std::vector<std::string>& arguments)
{
    if (!x_.Running())
        return false;
    std::error_code ignored;
    fs::create_directories(home, ignored);
    const fs::path runtime = home.parent_path() / "run";
    fs::create_directory(runtime, ignored);
    // A runtime folder has to be accessible to its owner alone.
    fs::permissions(runtime, fs::perms::owner_all, ignored);
    errors_ = home.parent_path() / "stderr.txt";

    // The variables set below are left out of the copy so that none appears twice. WAYLAND_DISPLAY
    // is dropped without a replacement, which keeps the program from opening on the desktop
    // session, and the tester's own SDL settings do not reach it.
    std::vector<std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        if (entry.rfind("VELLUNA_HOME=", 0) != 0 && entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 &&
            entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            entry.rfind("VELLUNA_SCALE=", 0) != 0 && entry.rfind("SDL_", 0) != 0)
            vars.push_back(entry);
    }
    // One logical pixel per pixel, drawn without OpenGL.
    for (const std::string& var :
         {"VELLUNA_HOME=" + home.string(), "XDG_RUNTIME_DIR=" + runtime.string(), "DISPLAY=" + x_.Display(),
          std::string("VELLUNA_SCALE=1"), std::string("SDL_RENDER_DRIVER=software"),
          std::string("SDL_FRAMEBUFFER_ACCELERATION=0")})
        vars.push_back(var);
    // These pointers lead into the strings of vars, which must not change from here on. Everything
    // the child needs is built before the fork, so that it makes only plain system calls before
    // execve.
    std::vector<char*> env;
    for (std::string& var : vars)
        env.push_back(var.data());
    env.push_back(nullptr);
    std::string program = (fs::path(DriverBinFolder()) / "velluna").string();
    std::vector<std::string> args = arguments;
    std::vector<char*> argv{program.data()};
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string errorPath = errors_.string();

    // The quit signals wait for the program, which takes them itself.
    sigset_t quit;
    sigemptyset(&quit);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaddset(&quit, signal);
    sigset_t before;
    // A blocked mask passes through fork and execve. A SIGTERM sent before the program is ready
    // for it therefore stays pending and does not kill it. The parent takes its old mask back
    // right after the fork.
    pthread_sigmask(SIG_BLOCK, &quit, &before);
    pid_ = fork();
    if (pid_ == 0) {
        // The child sends its error output to the log that Errors reads. It leaves by _exit, so
        // the test process's exit handlers and buffered output are not run a second time; 127 is
        // the shell's code for a command that could not be run.
        const int fd = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, 2) < 0)
            _exit(127);
        execve(program.c_str(), argv.data(), env.data());
        _exit(127);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (pid_ <= 0)
        return false;
    // A sanitized program on a busy machine takes its time.
    const ToolResult found = x_.Run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Velluna"}, {}, 60000);
    // The tool prints one window id per line and the first is kept. Without a line break, find
    // gives npos and substr takes the whole text.
    window_ = found.output.substr(0, found.output.find('\n'));
    return !window_.empty();
}

// Can be called while the program runs and then gives what it has written so far; a log that
// cannot be opened gives an empty text.
std::string ProgramDriver::Errors() const
{
    std::ifstream in(errors_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ScreenImage ProgramDriver::Screenshot() const
{
    ScreenImage image;
    const std::string rgb = x_.Screenshot();
    // Three bytes per pixel, so 1024 by 768 must give 2,359,296 bytes. Any other length counts as
    // a failed capture and returns an image left unfilled.
    if (rgb.size() != static_cast<size_t>(width_) * height_ * 3)
        return image;
    image.width = width_;
    image.height = height_;
    image.pixels.resize(static_cast<size_t>(width_) * height_);
    // The bytes go through unsigned char because char may be signed: 0xFF would otherwise turn
    // into -1 and set all the higher bits.
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = (static_cast<long>(static_cast<unsigned char>(rgb[i * 3])) << 16) |
                          (static_cast<long>(static_cast<unsigned char>(rgb[i * 3 + 1])) << 8) |
                          static_cast<unsigned char>(rgb[i * 3 + 2]);
    return image;
}

// Looks for the band of panel art that no control covers, up to 100 times with 200 ms between,
// since the panel may not be drawn yet. On failure panel_ keeps its former value.
bool ProgramDriver::FindPanel()
{
    const LibraryPicture art = LoadLibraryPicture(static_cast<int>(kPanelDeepArtBitmap));
    if (art.width <= 0 || art.height < kDriverPanelMatchTop + kDriverPanelMatchRows)
        return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const ScreenImage screen = Screenshot();
        const long first = art.At(0, kDriverPanelMatchTop);
        for (int y = 0; y + kDriverPanelMatchRows <= screen.height; ++y)
            for (int x = 0; x + art.width <= screen.width; ++x) {
                if (screen.At(x, y) != first)
                    continue;
                bool same = true;
                // Columns under the item list count as equal whatever the screen shows there,
                // because the list's content varies.
                for (int row = 0; row < kDriverPanelMatchRows && same; ++row)
                    for (int column = 0; column < art.width && same; ++column)
                        same = (column >= kDriverPanelListLeft && column < kDriverPanelListRight) ||
                               screen.At(x + column, y + row) == art.At(column, kDriverPanelMatchTop + row);
                if (same) {
                    // The match gives the band's top, 78 rows below the panel's: a band found at y
                    // 178 means a panel at y 100.
                    panel_ = ScreenPoint{x, y - kDriverPanelMatchTop};
                    return true;
                }
            }
        usleep(200000);
    }
    return false;
}

// Adds half the control's size to its place: a tab of 33 by 22 at panel place 10, 5, with the
// panel at 700, 100, gives 726, 116. An id not in the table, or a panel not yet found, gives the
// not-found point.
ScreenPoint ProgramDriver::PanelControlCentre(int id) const
{
    if (panel_.x < 0)
        return ScreenPoint{};
    for (const DriverPanelPlace& place : kDriverPanelPlaces)
        if (place.id == id)
            return ScreenPoint{panel_.x + place.x + place.width / 2, panel_.y + place.y + place.height / 2};
    return ScreenPoint{};
}

bool ProgramDriver::ClickPanelControl(int id)
{
    const ScreenPoint at = PanelControlCentre(id);
    return at.x >= 0 && Click(at);
}

// Tries the base name with each of four endings, so "text" looks for textU, textF, textO and textD
// in the same screenshot. The centre is worked out from the size of the art that matched. It gives
// up after 50 rounds, 200 ms apart.
ScreenPoint ProgramDriver::FindPanelCell(const std::string& base) const
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        const ScreenImage screen = Screenshot();
        for (const char* state : {"U", "F", "O", "D"}) {
            const LibraryPicture art = LoadLibraryPicture((base + state).c_str());
            const ScreenPoint at = FindPictureOnScreen(screen, art);
            if (at.x >= 0)
                return ScreenPoint{at.x + art.width / 2, at.y + art.height / 2};
        }
        usleep(200000);
    }
    return {};
}

ScreenPoint ProgramDriver::FindColour(long colour) const
{
    const ScreenImage screen = Screenshot();
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x)
            if (screen.At(x, y) == colour)
                return ScreenPoint{x, y};
    return ScreenPoint{};
}

// Looks once at once, then up to 200 times more with 100 ms before each look, so a missing colour
// costs at least 20 seconds.
ScreenPoint ProgramDriver::WaitForColour(long colour) const
{
    ScreenPoint shown = FindColour(colour);
    for (int i = 0; i < 200 && shown.x < 0; ++i) {
        usleep(100000);
        shown = FindColour(colour);
    }
    return shown;
}

// Makes a picture of a single colour, opens it, and returns the first pixel of that colour. The
// colour should appear nowhere else on the screen, or the point may lie outside the picture.
ScreenPoint ProgramDriver::StartWithPicture(const fs::path& home, const fs::path& picture, const std::string& size,
                                            long colour)
{
    char fill[32];
    // 0xFF8000 gives "xc:rgb(255,128,0)". The longest text has 19 characters, so 32 bytes are
    // enough. TrueColor keeps the converter from storing one flat colour as a palette or grey
    // image.
    std::snprintf(fill, sizeof fill, "xc:rgb(%ld,%ld,%ld)", (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
    if (x_.Run({"convert", "-size", size, fill, "-type", "TrueColor", picture.string()}).status != 0 ||
        !Start(home, {picture.string()}))
        return ScreenPoint{};
    return WaitForColour(colour);
}

bool ProgramDriver::WaitForPixel(ScreenPoint at, long colour) const
{
    for (int i = 0; i < 200; ++i) {
        if (x_.ScreenPixel(at.x, at.y) == colour)
            return true;
        usleep(100000);
    }
    return false;
}

bool ProgramDriver::Tool(std::vector<std::string> argv) const { return x_.Run(argv).status == 0; }

// With --sync the tool returns only after the pointer has moved, so a click that follows lands on
// the new place.
bool ProgramDriver::MoveMouse(ScreenPoint at)
{
    return Tool({"xdotool", "mousemove", "--sync", std::to_string(at.x), std::to_string(at.y)});
}

bool ProgramDriver::Click(ScreenPoint at)
{
    return MoveMouse(at) && Tool({"xdotool", "click", "1"});
}

bool ProgramDriver::Drag(ScreenPoint from, ScreenPoint to, int steps)
{
    if (!MoveMouse(from) || !Tool({"xdotool", "mousedown", "1"}))
        return false;
    // At least one step, or a count of 0 would press and release without moving.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing keeps the rounding small and makes the last step land
        // exactly on the end point: from 10 to 20 in 4 steps goes 12, 15, 17, 20.
        const ScreenPoint at{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
        if (!MoveMouse(at))
            return false;
    }
    return Tool({"xdotool", "mouseup", "1"});
}

bool ProgramDriver::Keys(const std::vector<std::string>& keys)
{
    // The focus call's result is not checked; the keys are sent either way, and only their sending
    // decides the return value.
    if (!window_.empty())
        Tool({"xdotool", "windowfocus", "--sync", window_});
    std::vector<std::string> argv{"xdotool", "key", "--delay", "150"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    return Tool(argv);
}

// The tab comes first because the tool's cell can only be found once its page is on the screen.
// FindPanel must have succeeded before. The pauses give the program time to take up the tool and
// then to open the text for typing.
bool ProgramDriver::TypeWithTextTool(ScreenPoint at, const std::string& text)
{
    if (!ClickPanelControl(kEnhanceTab))
        return false;
    const ScreenPoint tool = FindPanelCell("text");
    if (tool.x < 0 || !Click(tool))
        return false;
    usleep(500000);
    if (!Click(at))
        return false;
    usleep(800000);
    return Type(text);
}

bool ProgramDriver::Type(const std::string& text)
{
    return Tool({"xdotool", "type", "--delay", "30", text});
}

bool ProgramDriver::Save() { return Keys({"ctrl+s"}); }

// For a program that may ask something before it closes. It checks every 100 ms and sends the key
// on each tenth round, so a question that appears late, or a second one, is answered too.
int ProgramDriver::QuitAnswering(const std::string& key)
{
    if (pid_ <= 0)
        return -1;
    kill(pid_, SIGTERM);
    // While a question keeps the program up, the key answers it.
    for (int i = 0; i < 600; ++i) { // as long as Quit waits
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Once collected, the number may be given to another process, so it is forgotten and
            // the destructor cannot kill a stranger.
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        usleep(100000);
        if (i % 10 == 9)
            Keys({key});
    }
    const int code = DriverWaitForExit(pid_, 1);
    pid_ = -1;
    return code;
}

// Attaches gdb to the running program and returns up to 30 frames, one per line, to show where it
// hangs. Empty when there is no child or no gdb.
std::string ProgramDriver::MainThreadCalls() const
{
    if (pid_ <= 0 || !DriverOnPath("gdb"))
        return std::string();
    const ToolResult r = x_.Run({"gdb", "-nx", "-batch", "-p", std::to_string(pid_), "-ex", "bt 30"}, {}, 60000);
    // Frames only ("#3  0x... in Name (args) at file:line"), as "Name at
    // file:line" without the addresses and arguments.
    std::string calls;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] != '#')
            continue;
        std::string name = line;
        // "#3  0x40 in Draw (x=1) at draw.cpp:12" becomes "Draw at draw.cpp:12". A frame printed
        // without an address has no " in ", so its name is taken from after the two spaces.
        if (const size_t in = name.find(" in "); in != std::string::npos)
            name = name.substr(in + 4);
        else if (const size_t space = name.find("  "); space != std::string::npos)
            name = name.substr(space + 2);
        const size_t open = name.find(" (");
        const size_t at = name.rfind(" at ");
        // Only an " at " after the opening bracket is the source place. A frame that has none
        // keeps just its name.
        std::string where = at != std::string::npos && (open == std::string::npos || at > open) ? name.substr(at) : "";
        if (open != std::string::npos)
            name = name.substr(0, open);
        calls += "  " + name + where + "\n";
    }
    return calls;
}

// Asks with SIGTERM and waits up to 60 seconds before the program is killed. The result is -1 in
// that case, and also when there is no child to quit.
int ProgramDriver::Quit()
{
    if (pid_ <= 0)
        return -1;
    kill(pid_, SIGTERM);
    const int code = DriverWaitForExit(pid_, 60);
    pid_ = -1;
    return code;
}

} // namespace vl::test
