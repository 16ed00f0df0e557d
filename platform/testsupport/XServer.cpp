// Xvfb for tests, and X tools run against it.
#include "platform/testsupport/XServer.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vl::test {
namespace {

// Tries the program name in each PATH folder in turn and stops at the first one this process may
// execute.
bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    // For "/usr/bin:/bin" (13 characters) the first pass ends at 8 and the second starts at 9 and
    // ends at 13; start then becomes 14 and the loop stops.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// The environment of this process with DISPLAY replaced.
std::vector<std::string> EnvironmentFor(const std::string& display)
{
    // The old DISPLAY entry has to go rather than be followed by a second one, since a lookup
    // commonly takes the first match. An empty `display` leaves the variable out altogether.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("DISPLAY=", 0) != 0)
            env.emplace_back(*e);
    if (!display.empty())
        env.push_back("DISPLAY=" + display);
    return env;
}

// Builds the null-terminated array that posix_spawnp takes for arguments and environment. The
// pointers lead into `strings`, so that vector must outlive the result and stay unchanged while it
// is used.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Waits for a child to end, at most `timeoutMs`; stops it after that.
int Reap(pid_t pid, int timeoutMs, const std::function<void()>& whileWaiting)
{
    // The steady clock keeps the time limit right when the system clock is set during a test.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Any error but an interrupted call, such as ECHILD for a child already collected, means
        // there is nothing left to wait for.
        if (done < 0 && errno != EINTR)
            return -1;
        // The callback runs on this thread between two looks at the child, so a slow callback also
        // delays noticing the exit or the time limit.
        if (whileWaiting)
            whileWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // SIGKILL cannot be caught, so the blocking wait below ends soon; that wait also collects the
    // child, which would otherwise stay behind as a zombie.
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return -1;
}

} // namespace

bool XServer::Installed() { return OnPath("Xvfb") && OnPath("xdotool") && OnPath("xclip"); }

XServer::XServer(int width, int height)
{
    if (!OnPath("Xvfb"))
        return;
    // Xvfb picks a free display number and writes it to the pipe.
    int fds[2];
    if (pipe(fds) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child needs only the write end, which it inherits under the same number that -displayfd
    // names.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Without auto-repeat: on a busy machine xdotool can be held up between
    // pressing a key and letting it go, and the server would then type the
    // key again and again.
    std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                  std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp",
                                  "-r"};
    std::vector<std::string> env = EnvironmentFor(std::string());
    pid_t pid = -1;
    // The arrays from Pointers are temporaries that last until the end of this full expression,
    // which covers the whole call.
    const bool spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, Pointers(args).data(), Pointers(env).data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // With this copy closed Xvfb holds the write end, so if it dies early the read below sees end
    // of file instead of waiting out the time limit.
    close(fds[1]);
    if (!spawned) {
        close(fds[0]);
        return;
    }
    pid_ = pid;
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Reads one byte at a time up to the newline, so "99" and a newline give the display ":99".
    // The 20 seconds apply to each wait for a byte, not to the whole start.
    while (poll(&p, 1, 20000) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    // No number means no usable display: the process is ended and collected, and pid_ goes back to
    // -1 so that Running() answers false.
    if (number.empty()) {
        kill(pid_, SIGTERM);
        Reap(pid_, 5000, {});
        pid_ = -1;
        return;
    }
    display_ = ":" + number;
}

XServer::~XServer() { Stop(); }

void XServer::Stop()
{
    // SIGTERM lets Xvfb shut down in order; Reap kills it if it is still there after 5 seconds.
    // Resetting pid_ makes a second call, such as the destructor's after an explicit Stop, do
    // nothing.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        Reap(pid_, 5000, {});
    }
    pid_ = -1;
}

ToolResult XServer::Run(const std::vector<std::string>& argv, const std::function<void()>& whileWaiting,
                        int timeoutMs, const std::string& input) const
{
    ToolResult result;
    if (argv.empty())
        return result;
    int out[2], in[2];
    if (pipe(out) != 0)
        return result;
    if (pipe(in) != 0) {
        close(out[0]);
        close(out[1]);
        return result;
    }
    // The input waits in the pipe before the tool starts (it is small), so
    // writing it never meets a tool that is gone.
    const bool fed = input.size() <= 4096 && write(in[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
    // Closed before the spawn so that the tool does not inherit it; a tool reading to the end of
    // its input would otherwise hold its own pipe open and never see the end.
    close(in[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipe ends become the tool's standard input and output, while its error text is dropped
    // and so never mixes with result.output.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = argv;
    std::vector<std::string> env = EnvironmentFor(display_);
    pid_t pid = -1;
    // Input over 4096 bytes or a short write leaves `fed` false; the tool is then not started and
    // the status stays -1.
    const bool spawned = fed && posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, Pointers(args).data(),
                                             Pointers(env).data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (!spawned) {
        close(out[0]);
        return result;
    }
    // The output is gathered while waiting, so a tool that writes much
    // never blocks on a full pipe.
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    // Reads until the pipe is empty or at its end. The read end is non-blocking because a
    // background process the tool leaves behind may still hold the write end, and a blocking read
    // would wait for it.
    auto drain = [&] {
        char buffer[4096];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0)
            result.output.append(buffer, static_cast<size_t>(n));
    };
    result.status = Reap(pid, timeoutMs, [&] {
        drain();
        if (whileWaiting)
            whileWaiting();
    });
    // Takes what the tool wrote between the last look and its exit.
    drain();
    close(out[0]);
    return result;
}

long XServer::ScreenPixel(int x, int y, const std::function<void()>& whileWaiting) const
{
    // ImageMagick takes the screenshot and hands back one pixel as 3 bytes.
    const ToolResult r = Run({"import", "-window", "root", "-crop",
                              "1x1+" + std::to_string(x) + "+" + std::to_string(y), "-depth", "8", "rgb:-"},
                             whileWaiting);
    // One pixel at 8 bits a channel is exactly 3 bytes; any other length is treated as a failed
    // screenshot.
    if (r.status != 0 || r.output.size() != 3)
        return -1;
    // Going through unsigned char stops sign extension: the bytes FF 80 00 give 0xFF8000, where a
    // signed FF would turn into -1 and spoil the higher bits.
    const auto byte = [&](size_t i) { return static_cast<long>(static_cast<unsigned char>(r.output[i])); };
    return (byte(0) << 16) | (byte(1) << 8) | byte(2);
}

std::string XServer::Screenshot() const
{
    const ToolResult r = Run({"import", "-window", "root", "-depth", "8", "rgb:-"});
    return r.status == 0 ? r.output : std::string();
}

long XServer::CountScreenPixels(long colour) const
{
    const std::string rgb = Screenshot();
    // Separates a failed screenshot (-1) from a screen that has no pixel of the colour (0).
    if (rgb.empty())
        return -1;
    long count = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const long pixel = (static_cast<long>(static_cast<unsigned char>(rgb[i])) << 16) |
                           (static_cast<long>(static_cast<unsigned char>(rgb[i + 1])) << 8) |
                           static_cast<unsigned char>(rgb[i + 2]);
        if (pixel == colour)
            ++count;
    }
    return count;
}

bool XServer::SendCloseRequest(const std::string& window) const
{
    // The X library is loaded here rather than linked, so that only the
    // tests that ask for it need it (SDL2 brings it on every desktop).
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;
    using OpenDisplay = ::Display* (*)(const char*);
    using InternAtom = Atom (*)(::Display*, const char*, Bool);
    using SendEvent = Status (*)(::Display*, ::Window, Bool, long, XEvent*);
    using Sync = int (*)(::Display*, Bool);
    using CloseDisplay = int (*)(::Display*);
    // The functions are looked up by name and cast to the pointer types above, which must match
    // Xlib's own signatures. The display is opened only when all five were found.
    auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    auto intern = reinterpret_cast<InternAtom>(dlsym(x11, "XInternAtom"));
    auto send = reinterpret_cast<SendEvent>(dlsym(x11, "XSendEvent"));
    auto sync = reinterpret_cast<Sync>(dlsym(x11, "XSync"));
    auto close = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
    bool sent = false;
    ::Display* display = open != nullptr && intern != nullptr && send != nullptr && sync != nullptr && close != nullptr
                           ? open(display_.c_str())
                           : nullptr;
    if (display != nullptr) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        // xdotool prints window ids in decimal, hence base 10.
        event.xclient.window = static_cast<::Window>(std::strtoul(window.c_str(), nullptr, 10));
        event.xclient.message_type = intern(display, "WM_PROTOCOLS", False);
        // Format 32 means the data is read as longs: the first holds the protocol atom, the second
        // a timestamp.
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(intern(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // With no event mask and no propagation the server delivers the event to the client that
        // created the window. A nonzero answer says that the event was encoded, not that the
        // window acted on it.
        sent = send(display, event.xclient.window, False, NoEventMask, &event) != 0;
        // Pushes the queued request out and waits until the server has handled it, before the
        // connection closes.
        sync(display, False);
        close(display);
    }
    dlclose(x11);
    return sent;
}

std::vector<long> XServer::ScreenPixels(int x, int y, int width, int height,
                                        const std::function<void()>& whileWaiting) const
{
    const ToolResult r = Run({"import", "-window", "root", "-crop",
                              std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
                                  std::to_string(y),
                              "-depth", "8", "rgb:-"},
                             whileWaiting);
    std::vector<long> pixels;
    // A 10 by 4 rectangle must give 120 bytes. Any other size yields an empty result, so callers
    // can index a non-empty one as row * width + column.
    if (r.status != 0 || r.output.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3)
        return pixels;
    const auto byte = [&](size_t i) { return static_cast<long>(static_cast<unsigned char>(r.output[i])); };
    for (size_t i = 0; i + 2 < r.output.size(); i += 3)
        pixels.push_back((byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2));
    return pixels;
}

} // namespace vl::test
