/*
 * Runs a private cupsd as a child process and drives it with the CUPS command line tools. The
 * constructor writes the configuration into a temporary folder, spawns the server, polls its
 * socket until it accepts, and only then sets CUPS_SERVER. AddQueue, WaitForJobs and CompletedJobs
 * start lpadmin and lpstat through RunTool, which pass that variable on by inheritance, while
 * JobAttribute reads the spool directly. A positive pid_ marks a live server, and a failed start
 * leaves it at -1 with the reason in why_.
 */
#include "platform/testsupport/CupsServer.h"

#include "platform/testsupport/ScopedEnv.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vl::test {

namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";

// Builds an argv for posix_spawn. The pointers lead into the strings of `items`, so these must
// stay alive and unchanged while the result is in use. The closing null marks the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& items)
{
    std::vector<char*> out;
    for (std::string& s : items)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// A probe with a new socket each time: it succeeds only once something listens on the path, so a
// missing socket file and a server still starting both give false.
bool Connects(const std::string& socketPath)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// Waits for a child at most `timeoutMs`; its exit status, or -1.
int WaitFor(pid_t pid, int timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // An interrupted wait is tried again; another error, such as a child already reaped, can't
        // get better by waiting.
        if (done < 0 && errno != EINTR)
            return -1;
        // -2 means the child is still running and not reaped, so the caller must kill it and wait
        // for it. -1 means that it ended by a signal or could not be waited for.
        if (std::chrono::steady_clock::now() > end)
            return -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Describes a printer with one paper size and one resolution, so each default is also the only
// choice. With 612 by 792 points at 300 dpi the page size becomes "612 792", the resolution
// "300dpi", and the imageable area "0 0 612 792", which leaves no margins.
std::string Ppd(const CupsQueue& q)
{
    std::string size = std::to_string(q.paperWidthPt) + " " + std::to_string(q.paperLengthPt);
    std::string dpi = std::to_string(q.dpi) + "dpi";
    return "*PPD-Adobe: \"4.3\"\n"
           "*FormatVersion: \"4.3\"\n"
           "*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n"
           "*LanguageEncoding: ISOLatin1\n"
           "*PCFileName: \"VLTEST.PPD\"\n"
           "*Manufacturer: \"Velluna Tests\"\n"
           "*Product: \"(Test Queue)\"\n"
           "*ModelName: \"Test Queue\"\n"
           "*ShortNickName: \"Test Queue\"\n"
           "*NickName: \"Test Queue\"\n"
           "*PSVersion: \"(3010.000) 0\"\n"
           "*LanguageLevel: \"3\"\n"
           "*ColorDevice: " + std::string(q.color ? "True" : "False") + "\n"
           "*DefaultColorSpace: " + std::string(q.color ? "RGB" : "Gray") + "\n"
           "*FileSystem: False\n"
           "*Throughput: \"1\"\n"
           "*LandscapeOrientation: Plus90\n"
           "*TTRasterizer: Type42\n"
           // Jobs reach the device file as they were sent.
           "*cupsFilter: \"application/pdf 0 gziptoany\"\n"
           "*cupsFilter: \"application/postscript 0 gziptoany\"\n"
           "*OpenUI *PageSize/Media Size: PickOne\n"
           "*OrderDependency: 10 AnySetup *PageSize\n"
           "*DefaultPageSize: " + q.paper + "\n"
           "*PageSize " + q.paper + "/" + q.paper + ": \"<</PageSize[" + size + "]>>setpagedevice\"\n"
           "*CloseUI: *PageSize\n"
           "*OpenUI *PageRegion: PickOne\n"
           "*OrderDependency: 10 AnySetup *PageRegion\n"
           "*DefaultPageRegion: " + q.paper + "\n"
           "*PageRegion " + q.paper + "/" + q.paper + ": \"<</PageSize[" + size + "]>>setpagedevice\"\n"
           "*CloseUI: *PageRegion\n"
           "*DefaultImageableArea: " + q.paper + "\n"
           "*ImageableArea " + q.paper + "/" + q.paper + ": \"0 0 " + size + "\"\n"
           "*DefaultPaperDimension: " + q.paper + "\n"
           "*PaperDimension " + q.paper + "/" + q.paper + ": \"" + size + "\"\n"
           "*OpenUI *Resolution/Resolution: PickOne\n"
           "*OrderDependency: 10 AnySetup *Resolution\n"
           "*DefaultResolution: " + dpi + "\n"
           "*Resolution " + dpi + "/" + dpi + ": \"<</HWResolution[" + std::to_string(q.dpi) + " " +
           std::to_string(q.dpi) + "]>>setpagedevice\"\n"
           "*CloseUI: *Resolution\n";
}

} // namespace

CupsServer::CupsServer() : temp_("vlcups.", "/tmp/")
{
    // Each check that fails sets why_ and returns with pid_ still -1, so Running() is false and
    // the destructor has no process to stop.
    if (access(kCupsd, X_OK) != 0) {
        why_ = "cupsd is not installed (scripts/deps.sh installs cups-daemon)";
        return;
    }
    if (geteuid() != 0) {
        why_ = "a private cupsd needs root";
        return;
    }
    if (!temp_.Made()) {
        why_ = "no temporary folder for cupsd";
        return;
    }
    const std::string root = temp_.Root();
    // cupsd hands the spool to filters running as its own user.
    chmod(root.c_str(), 0755);
    for (const char* sub : {"spool", "cache", "state", "log", "out"})
        mkdir((root + "/" + sub).c_str(), 0755);
    socket_ = root + "/cups.sock";
    // The local socket is the only address cupsd listens on. PreserveJobHistory keeps finished
    // jobs listed, which CompletedJobs counts on.
    WriteAll(root + "/cupsd.conf", "Listen " + socket_ +
                                       "\n"
                                       "LogLevel warn\n"
                                       "WebInterface No\n"
                                       "Browsing No\n"
                                       "DefaultAuthType None\n"
                                       "PreserveJobHistory Yes\n"
                                       // Job records reach the spool at once.
                                       "DirtyCleanInterval 0\n"
                                       "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                       "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    // FileDevice lets queues use the file: URIs that AddQueue gives them; cupsd refuses these by
    // default. The folders all lie under the root, apart from those of an installed CUPS, and
    // RequestRoot is where JobAttribute looks for job records.
    WriteAll(root + "/cups-files.conf", "FileDevice Yes\n"
                                        "ServerRoot " + root + "\n"
                                        "RequestRoot " + root + "/spool\n"
                                        "TempDir " + root + "/spool\n"
                                        "CacheDir " + root + "/cache\n"
                                        "StateDir " + root + "/state\n"
                                        "ErrorLog " + root + "/log/error_log\n"
                                        "AccessLog " + root + "/log/access_log\n"
                                        "PageLog " + root + "/log/page_log\n"
                                        "Sandboxing Relaxed\n");
    // -f keeps cupsd in the foreground, so the spawned pid is the server itself and can be
    // signalled and waited for.
    std::vector<std::string> args{kCupsd, "-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (root + "/log/stdout").c_str(), O_WRONLY | O_CREAT, 0644);
    // The actions run in the order they were added: standard output must already be the log file
    // when standard error is made a copy of it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    bool spawned = posix_spawn(&pid, kCupsd, &actions, nullptr, Pointers(args).data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned) {
        why_ = "cupsd could not be started";
        return;
    }
    pid_ = pid;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!Connects(socket_)) {
        // Stops early when cupsd has exited, instead of probing a dead server for the full 15
        // seconds. This waitpid also reaps it.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_ || std::chrono::steady_clock::now() > end) {
            why_ = "cupsd did not start: " + ReadAll(root + "/log/stdout") + ReadAll(root + "/log/error_log");
            // Tells the two cases apart: 0 means that cupsd still runs and must be killed, while a
            // child reaped above gives an error here. So no signal goes to a pid that may belong
            // to another process by now.
            if (waitpid(pid_, nullptr, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Set last, so a failed start leaves the caller's CUPS_SERVER as it was.
    env_ = std::make_unique<ScopedEnv>("CUPS_SERVER", socket_.c_str());
}

CupsServer::~CupsServer()
{
    // SIGTERM lets cupsd shut down by itself within ten seconds; SIGKILL follows only on a
    // timeout. Members are destroyed after this body, so the server has ended before temp_ goes.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        if (WaitFor(pid_, 10000) == -2) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    env_.reset();
}

int RunTool(const std::vector<std::string>& argv, std::string* output, int timeoutMs)
{
    if (argv.empty())
        return -1;
    int fds[2];
    // Close-on-exec keeps both pipe ends out of spawned programs. The copy that dup2 makes as
    // descriptor 1 doesn't carry the flag and stays open in the child.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    // A copy, because Pointers needs strings it may hand out as writable.
    std::vector<std::string> args = argv;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    bool spawned = posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, Pointers(args).data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (!spawned) {
        close(fds[0]);
        return -1;
    }
    std::string text;
    // With a non-blocking pipe the read loop returns once the pipe is empty, so the exit and the
    // deadline get checked. Reading in each round also keeps a child with much output from
    // blocking on a full pipe.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = -2;
    for (;;) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(n));
        int st = 0;
        pid_t done = waitpid(pid, &st, WNOHANG);
        if (done == pid) {
            // The child may have written more between the last read and its exit, so the rest is
            // collected after it is reaped.
            while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
                text.append(buffer, static_cast<size_t>(n));
            status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(fds[0]);
    // What was read before a timeout is handed over too; the earlier returns leave `output`
    // untouched.
    if (output != nullptr)
        *output = text;
    return status;
}

bool CupsServer::AddQueue(const CupsQueue& queue)
{
    if (!Running())
        return false;
    // The place of -E matters to lpadmin: after -p it enables the queue and lets it accept jobs,
    // before it would ask for encryption.
    std::vector<std::string> args{"lpadmin", "-p", queue.name, "-E", "-v", "file://" + DeviceFile(queue.name)};
    if (!queue.raw) {
        std::string ppd = temp_.Path(queue.name + ".ppd");
        WriteAll(ppd, Ppd(queue));
        args.push_back("-P");
        args.push_back(ppd);
    }
    if (Run(args) != 0)
        return false;
    // A failure here returns false although the queue itself has been added.
    if (queue.makeDefault && Run({"lpadmin", "-d", queue.name}) != 0)
        return false;
    return true;
}

std::string CupsServer::DeviceFile(const std::string& queue) const { return temp_.Path("out/" + queue + ".out"); }

bool CupsServer::WaitForJobs(int timeoutMs) const
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::string pending;
        // lpstat prints a line for each unfinished job, so blank output means none is left. A
        // failed lpstat says nothing about the jobs and is tried again until the deadline, which
        // is checked only between runs.
        if (Run({"lpstat", "-W", "not-completed", "-o"}, &pending) == 0 && pending.find_first_not_of(" \n") == std::string::npos)
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

int CupsServer::CompletedJobs() const
{
    std::string done;
    if (Run({"lpstat", "-W", "completed", "-o"}, &done) != 0)
        return -1;
    // One line stands for one job, so empty output gives 0; -1 is kept for an lpstat that failed.
    int lines = 0;
    for (char c : done)
        lines += c == '\n';
    return lines;
}

std::string CupsServer::JobAttribute(int job, const std::string& name) const
{
    char file[32];
    // Job 7 has its record in /spool/c00007; numbers of more than five digits are written in full.
    std::snprintf(file, sizeof file, "/spool/c%05d", job);
    const std::string path = temp_.Root() + file;
    // The record is IPP: an 8-byte header, then attributes of a tag byte, a
    // 16-bit name length, the name, a 16-bit value length and the value.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const std::string bytes = ReadAll(path);
        size_t at = 8;
        // Reads a big-endian 16-bit number: the bytes 0x01 0x2C give 300. The casts to unsigned
        // char stop bytes from 0x80 up from turning negative. The caller must have checked that i
        // + 1 is inside the record.
        auto word = [&bytes](size_t i) {
            return static_cast<size_t>(static_cast<unsigned char>(bytes[i]) << 8 | static_cast<unsigned char>(bytes[i + 1]));
        };
        while (at < bytes.size()) {
            const unsigned char tag = static_cast<unsigned char>(bytes[at++]);
            if (tag == 0x03)
                break; // the end of the attributes
            if (tag < 0x10)
                continue; // a group starts
            if (at + 2 > bytes.size())
                break;
            const size_t nameLength = word(at);
            // Covers the name and also the two bytes of the value length after it, so the next
            // word(at) stays in range. A record cut short ends the search.
            if (at + 2 + nameLength + 2 > bytes.size())
                break;
            const std::string attribute = bytes.substr(at + 2, nameLength);
            at += 2 + nameLength;
            const size_t valueLength = word(at);
            if (at + 2 + valueLength > bytes.size())
                break;
            const std::string value = bytes.substr(at + 2, valueLength);
            at += 2 + valueLength;
            // The first match decides. IPP gives the further values of a list an empty name, so
            // only the first value of a list is found by its name.
            if (attribute != name)
                continue;
            if (tag == 0x22 && value.size() == 1)
                return value[0] != 0 ? "true" : "false";
            // Integers (0x21) and enums (0x23) are four big-endian bytes, with a sign: 00 00 00 02
            // gives "2" and FF FF FF FF gives "-1".
            if ((tag == 0x21 || tag == 0x23) && value.size() == 4) {
                uint32_t number = 0;
                for (char c : value)
                    number = number << 8 | static_cast<unsigned char>(c);
                return std::to_string(static_cast<int32_t>(number));
            }
            return value;
        }
        // cupsd writes the record a moment after it takes the job.
        if (!bytes.empty() || std::chrono::steady_clock::now() > end)
            return std::string();
        // Only an empty read gets here. A record with content but without the name has already
        // returned the empty string, without waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace vl::test
