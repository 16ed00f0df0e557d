#include "platform/win/SingleInstance.h"

#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/TempFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using vl::platform::HandOver;
using vl::platform::SingleInstance;

class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest() : folder_(root_.Root() + "/run") {}

    // Runs `body` in a child process and answers its exit code; `whileWaiting`
    // runs in this process until the child ends (the first copy reading).
    template <typename Body>
    int InChild(Body body, const std::function<void()>& whileWaiting = {})
    {
        pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(body());
        int status = 0;
        while (::waitpid(pid, &status, whileWaiting ? WNOHANG : 0) == 0) {
            whileWaiting();
            ::usleep(5000);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // A second copy: 0 when it found the first and handed over (taken, or,
    // when the first is not reading meanwhile, left waiting in its socket).
    int SecondCopy(const std::vector<std::string>& arguments, const std::function<void()>& whileWaiting = {})
    {
        return InChild(
            [&] {
                SingleInstance second("velluna", folder_);
                if (!whileWaiting)
                    second.SetAnswerWait(0);
                if (second.Acquire() != SingleInstance::Role::Second)
                    return 1;
                const auto result = second.SendHandOver(HandOver{"/home/user/pictures", arguments});
                if (result == vl::platform::HandOverResult::Taken)
                    return 0;
                return result == vl::platform::HandOverResult::Unanswered && !whileWaiting ? 0 : 2;
            },
            whileWaiting);
    }

    static bool Readable(int fd)
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
    }

    // Under /tmp rather than $TMPDIR, so that the socket's name stays short
    // of the 108 bytes a Unix socket address holds.
    vl::test::TempFolder root_{"vlsingle.", "/tmp/"};
    std::string folder_;
};

TEST_F(SingleInstanceTest, SecondCopyHandsItsArgumentsToTheFirst)
{
    SingleInstance first("velluna", folder_);
    ASSERT_EQ(first.Acquire(), SingleInstance::Role::First);
    ASSERT_GE(first.WaitDescriptor(), 0);
    EXPECT_FALSE(Readable(first.WaitDescriptor()));
    struct stat st {};
    ASSERT_EQ(::stat(folder_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    EXPECT_EQ(SecondCopy({"photo one.jpg", "-p", ""}), 0);
    EXPECT_EQ(SecondCopy({}), 0);

    EXPECT_TRUE(Readable(first.WaitDescriptor()));
    std::vector<HandOver> received;
    first.SetCallback([&](const HandOver& message) { received.push_back(message); });
    EXPECT_EQ(first.Dispatch(), 2);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].workingFolder, "/home/user/pictures");
    EXPECT_EQ(received[0].arguments, (std::vector<std::string>{"photo one.jpg", "-p", ""}));
    EXPECT_TRUE(received[1].arguments.empty());
    EXPECT_FALSE(Readable(first.WaitDescriptor()));
    EXPECT_TRUE(first.ReadPending().empty());
}

// A later copy started with more files than one hand-over holds (a whole
// folder of pictures chosen at once) still reaches the first copy: the
// leading files, in their order, as many as fit.
TEST_F(SingleInstanceTest, TooManyFilesHandOverThoseThatFit)
{
    SingleInstance first("velluna", folder_);
    ASSERT_EQ(first.Acquire(), SingleInstance::Role::First);
    struct Case {
        const char* what;
        size_t count;
        size_t length;
    };
    for (const Case& c : {Case{"more names than a hand-over counts", 1500, 20},
                          Case{"more bytes than a hand-over holds", 400, 300}}) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> names;
        for (size_t i = 0; i < c.count; ++i) {
            std::string name = "/pictures/" + std::to_string(i) + "-";
            name.resize(c.length, 'x');
            names.push_back(name + ".jpg");
        }
        size_t leftOut = 0;
        const HandOver fitting = vl::platform::FittingHandOver(HandOver{"/home/user", names}, &leftOut);
        ASSERT_GT(leftOut, 0u);
        ASSERT_EQ(fitting.arguments.size() + leftOut, names.size());
        EXPECT_TRUE(std::equal(fitting.arguments.begin(), fitting.arguments.end(), names.begin()));
        // One more name would not have fitted.
        HandOver decoded;
        EXPECT_TRUE(vl::platform::DecodeHandOver(vl::platform::EncodeHandOver(fitting), &decoded));
        HandOver more = fitting;
        more.arguments.push_back(names[fitting.arguments.size()]);
        EXPECT_TRUE(more.arguments.size() > 1024 || vl::platform::EncodeHandOver(more).size() > 64 * 1024);

        EXPECT_EQ(SecondCopy(names), 0);
        std::vector<HandOver> received = first.ReadPending();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].arguments, fitting.arguments);
    }
    // A command line that fits is handed over whole.
    size_t leftOut = 99;
    EXPECT_EQ(vl::platform::FittingHandOver(HandOver{"/w", {"a.jpg", "b.jpg"}}, &leftOut).arguments.size(), 2u);
    EXPECT_EQ(leftOut, 0u);
}

TEST_F(SingleInstanceTest, ACopyThatDiedLeavesNothingBlocking)
{
    // The first copy ends without any clean-up: its socket file stays behind.
    EXPECT_EQ(InChild([&] {
                  SingleInstance crashed("velluna", folder_);
                  ::_exit(crashed.Acquire() == SingleInstance::Role::First ? 0 : 1); // no destructor runs
                  return 1;
              }),
              0);
    EXPECT_TRUE(std::filesystem::exists(folder_ + "/velluna.socket"));

    SingleInstance next("velluna", folder_);
    ASSERT_EQ(next.Acquire(), SingleInstance::Role::First);
    EXPECT_EQ(SecondCopy({"a.tif"}), 0);
    std::vector<HandOver> received = next.ReadPending();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].arguments, std::vector<std::string>{"a.tif"});
}

TEST_F(SingleInstanceTest, HandOversFromAnotherUserAreIgnored)
{
    SingleInstance first("velluna", folder_);
    ASSERT_EQ(first.Acquire(), SingleInstance::Role::First);
    first.SetAcceptedUid(::getuid() + 1); // as if the peer were someone else
    EXPECT_EQ(SecondCopy({"evil.jpg"}), 0);
    EXPECT_TRUE(first.ReadPending().empty());

    first.SetAcceptedUid(::getuid());
    EXPECT_EQ(SecondCopy({"good.jpg"}), 0);
    ASSERT_EQ(first.ReadPending().size(), 1u);
}

TEST_F(SingleInstanceTest, MalformedHandOversAreDropped)
{
    SingleInstance first("velluna", folder_);
    ASSERT_EQ(first.Acquire(), SingleInstance::Role::First);
    std::string valid = vl::platform::EncodeHandOver(HandOver{"/w", {"x", "y"}});
    std::string claimsTooMuch = valid;
    claimsTooMuch[5] = '\x7f'; // working-folder length beyond the message
    const std::string inputs[] = {
        "",
        "VLHO",
        "junk that is not a hand-over",
        valid.substr(0, valid.size() - 1),
        valid + "trailing",
        claimsTooMuch,
        std::string(70000, 'A'),
    };
    for (const std::string& bytes : inputs) {
        HandOver decoded;
        EXPECT_FALSE(vl::platform::DecodeHandOver(bytes, &decoded));
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = folder_ + "/velluna.socket";
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // The listener reads while this side writes, so even the long input
        // cannot fill the socket and stall the test.
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && (errno == EPIPE || errno == ECONNRESET))
                break; // the listener gave up on it
            EXPECT_TRUE(first.ReadPending().empty());
        }
        ::close(fd);
        EXPECT_TRUE(first.ReadPending().empty());
    }
    HandOver decoded;
    ASSERT_TRUE(vl::platform::DecodeHandOver(valid, &decoded));
    EXPECT_EQ(decoded.arguments, (std::vector<std::string>{"x", "y"}));

    const char* argv[] = {"velluna", "/p", "a b.jpg"};
    HandOver fromCommandLine = HandOver::FromCommandLine(3, argv);
    EXPECT_EQ(fromCommandLine.workingFolder, std::filesystem::current_path().string());
    EXPECT_EQ(fromCommandLine.arguments, (std::vector<std::string>{"/p", "a b.jpg"}));
}

TEST_F(SingleInstanceTest, RuntimeFolderMustBePrivate)
{
    vl::test::ScopedEnv env;
    std::string runtime = root_.Path("xdg");
    std::string temp = root_.Path("tmp");
    std::filesystem::create_directory(runtime);
    std::filesystem::create_directory(temp);
    env.Set("TMPDIR", temp.c_str());

    ::chmod(runtime.c_str(), 0700);
    env.Set("XDG_RUNTIME_DIR", runtime.c_str());
    {
        SingleInstance instance("velluna");
        EXPECT_EQ(instance.Acquire(), SingleInstance::Role::First);
        EXPECT_EQ(instance.Folder(), runtime + "/");
    }
    // A runtime folder others can enter is passed over for a private one.
    ::chmod(runtime.c_str(), 0777);
    {
        SingleInstance instance("velluna");
        EXPECT_EQ(instance.Acquire(), SingleInstance::Role::First);
        EXPECT_EQ(instance.Folder(), temp + "/velluna-" + std::to_string(::getuid()) + "/");
    }
    // A fallback folder that is open to others is not used at all.
    env.Set("XDG_RUNTIME_DIR", nullptr);
    ::chmod((temp + "/velluna-" + std::to_string(::getuid())).c_str(), 0755);
    {
        SingleInstance instance("velluna");
        EXPECT_EQ(instance.Acquire(), SingleInstance::Role::Alone);
        EXPECT_EQ(instance.Folder(), "");
    }
}

} // namespace

namespace {

// A copy started with its own runtime folder and a settings home.
int CopyIn(const std::string& runtime, const std::string& home, SingleInstance::Role* role,
           const std::vector<std::string>& arguments = {"b.jpg"})
{
    SingleInstance copy("velluna", runtime, home);
    copy.SetAnswerWait(0); // the first copy reads once this one has ended
    *role = copy.Acquire();
    return *role == SingleInstance::Role::Second &&
                   copy.SendHandOver(HandOver{"/w", arguments}) == vl::platform::HandOverResult::Unanswered
               ? 0
               : 1;
}

} // namespace

// Copies that share a settings home are one copy whatever their runtime
// folders (an ssh login beside the desktop): the later one hands over to the
// first through the socket the first recorded in the settings home.
TEST_F(SingleInstanceTest, CopiesSharingASettingsHomeAreOne)
{
    const std::string home = root_.Path("home");
    const std::string otherHome = root_.Path("other");
    ASSERT_TRUE(std::filesystem::create_directory(home));
    ASSERT_TRUE(std::filesystem::create_directory(otherHome));
    SingleInstance first("velluna", folder_, home);
    ASSERT_EQ(first.Acquire(), SingleInstance::Role::First);

    EXPECT_EQ(InChild([&] {
                  SingleInstance::Role role;
                  return CopyIn(root_.Path("run2"), home, &role, {"a.jpg"});
              }),
              0);
    std::vector<HandOver> received = first.ReadPending();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].arguments, std::vector<std::string>{"a.jpg"});
    // The later copy left nothing listening in its own runtime folder.
    for (const auto& entry : std::filesystem::directory_iterator(root_.Path("run2")))
        EXPECT_NE(entry.path().extension(), ".socket") << entry.path();

    // Another settings home in another runtime folder is another copy.
    EXPECT_EQ(InChild([&] {
                  SingleInstance::Role role;
                  CopyIn(root_.Path("run3"), otherHome, &role);
                  return role == SingleInstance::Role::First ? 0 : 1;
              }),
              0);
    EXPECT_TRUE(first.ReadPending().empty());
}

// A lock held by a copy that never listens (hung before it could, or not
// ours at all): the later copy finds nobody to hand over to, and says so.
TEST_F(SingleInstanceTest, AHandOverNobodyTakesFails)
{
    ASSERT_TRUE(std::filesystem::create_directory(folder_));
    ::chmod(folder_.c_str(), 0700);
    int held = ::open((folder_ + "/velluna.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    SingleInstance later("velluna", folder_);
    EXPECT_EQ(later.Acquire(), SingleInstance::Role::Second);
    EXPECT_EQ(later.SendHandOver(HandOver{"/w", {}}), vl::platform::HandOverResult::NoListener);
    ::close(held);
}

// Copies with two settings homes in one runtime folder run side by side,
// each with a lock and a socket of its own; a copy with the first's home
// hands over to it.
TEST_F(SingleInstanceTest, TwoHomesInOneRuntimeFolderRunSideBySide)
{
    const std::string home = root_.Path("home");
    const std::string otherHome = root_.Path("other");
    ASSERT_TRUE(std::filesystem::create_directory(home));
    ASSERT_TRUE(std::filesystem::create_directory(otherHome));
    SingleInstance first("velluna", folder_, home);
    ASSERT_EQ(first.Acquire(), SingleInstance::Role::First);
    EXPECT_EQ(first.SocketPath(), folder_ + "/velluna-" + vl::platform::SettingsHomeKey(home) + ".socket");
    EXPECT_EQ(vl::platform::SettingsHomeKey(home + "/"), vl::platform::SettingsHomeKey(home));
    EXPECT_NE(vl::platform::SettingsHomeKey(otherHome), vl::platform::SettingsHomeKey(home));

    EXPECT_EQ(InChild([&] {
                  SingleInstance beside("velluna", folder_, otherHome);
                  return beside.Acquire() == SingleInstance::Role::First ? 0 : 1;
              }),
              0);
    EXPECT_TRUE(first.ReadPending().empty());

    SingleInstance::Role role = SingleInstance::Role::Alone;
    EXPECT_EQ(InChild([&] { return CopyIn(folder_, home, &role, {"c.jpg"}); }), 0);
    const std::vector<HandOver> received = first.ReadPending();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].arguments, std::vector<std::string>{"c.jpg"});
}

// Connections that never send a hand-over (a stuck or hostile client of the
// same user) cannot keep a later copy's hand-over out: the oldest goes when
// too many are open, each goes at its deadline, and the later copy is told
// its hand-over was taken only when it was.
TEST_F(SingleInstanceTest, IdleConnectionsCannotKeepAHandOverOut)
{
    SingleInstance first("velluna", folder_);
    ASSERT_EQ(first.Acquire(), SingleInstance::Role::First);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, first.SocketPath().c_str(), first.SocketPath().size() + 1);
    std::vector<int> idle;
    for (int i = 0; i < 20; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        idle.push_back(fd);
        first.ReadPending();
    }

    std::vector<HandOver> received;
    EXPECT_EQ(SecondCopy({"late.jpg"},
                         [&] {
                             for (HandOver& h : first.ReadPending())
                                 received.push_back(std::move(h));
                         }),
              0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].arguments, std::vector<std::string>{"late.jpg"});

    // The idle connections that were kept go at their deadline: each sees
    // the connection closed.
    first.SetConnectionDeadline(50);
    const int late = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(late, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    idle.push_back(late);
    first.ReadPending();
    ::usleep(100000);
    first.ReadPending();
    for (const int fd : idle) {
        pollfd p{fd, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 1000), 1);
        char byte = 0;
        EXPECT_EQ(::recv(fd, &byte, 1, MSG_DONTWAIT), 0);
        ::close(fd);
    }
}
