#include "platform/win/SingleInstance.h"

#include "platform/win/Folders.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vl::platform {

namespace {

// "VLHO", a version byte, the working folder, the argument count and the
// arguments, each text as a 32-bit little-endian length and its bytes.
constexpr char kMagic[] = "VLHO\x01";
constexpr size_t kMagicSize = 5;
constexpr size_t kMaxMessage = 64 * 1024;
constexpr uint32_t kMaxArguments = 1024;
constexpr size_t kMaxConnections = 16;
// The first copy's answer to a hand-over it read whole.
constexpr char kTakenAnswer = 'A';

// While the first copy is between taking the lock and listening, a later
// copy retries for about a second before it gives up.
constexpr int kConnectAttempts = 50;
constexpr long kConnectPauseNs = 20 * 1000 * 1000;

void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xff);
}

bool GetU32(const std::string& in, size_t* pos, uint32_t* v)
{
    if (in.size() - *pos < 4)
        return false;
    *v = 0;
    for (int i = 0; i < 4; ++i)
        *v |= static_cast<uint32_t>(static_cast<unsigned char>(in[*pos + static_cast<size_t>(i)])) << (8 * i);
    *pos += 4;
    return true;
}

bool GetText(const std::string& in, size_t* pos, std::string* text)
{
    uint32_t length = 0;
    if (!GetU32(in, pos, &length) || in.size() - *pos < length)
        return false;
    text->assign(in, *pos, length);
    *pos += length;
    return true;
}

// A folder of this user that nobody else can enter.
bool IsPrivateFolder(const std::string& folder)
{
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

int g_answerWaitMs = 5000;

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool SocketAddress(const std::string& path, sockaddr_un* address)
{
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

HandOver HandOver::FromCommandLine(int argc, const char* const* argv)
{
    HandOver message;
    char folder[4096];
    if (::getcwd(folder, sizeof folder) != nullptr)
        message.workingFolder = folder;
    for (int i = 1; i < argc; ++i)
        message.arguments.emplace_back(argv[i] == nullptr ? "" : argv[i]);
    return message;
}

std::string EncodeHandOver(const HandOver& message)
{
    std::string out(kMagic, kMagicSize);
    PutU32(out, static_cast<uint32_t>(message.workingFolder.size()));
    out += message.workingFolder;
    PutU32(out, static_cast<uint32_t>(message.arguments.size()));
    for (const std::string& arg : message.arguments) {
        PutU32(out, static_cast<uint32_t>(arg.size()));
        out += arg;
    }
    return out;
}

bool DecodeHandOver(const std::string& bytes, HandOver* message)
{
    if (bytes.size() < kMagicSize || bytes.compare(0, kMagicSize, kMagic, kMagicSize) != 0)
        return false;
    size_t pos = kMagicSize;
    HandOver decoded;
    uint32_t count = 0;
    if (!GetText(bytes, &pos, &decoded.workingFolder) || !GetU32(bytes, &pos, &count) || count > kMaxArguments)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::string arg;
        if (!GetText(bytes, &pos, &arg))
            return false;
        decoded.arguments.push_back(std::move(arg));
    }
    if (pos != bytes.size())
        return false;
    *message = std::move(decoded);
    return true;
}

std::string SettingsHomeKey(const std::string& home)
{
    // The path as the home is named ($VELLUNA_HOME, or the XDG folder), so
    // that every copy and a test compute the same key before the folder
    // exists.
    std::string path = home;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // FNV-1a, 64 bits.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : path) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string SingleInstance::KeyedName() const
{
    return home_.empty() ? name_ : name_ + "-" + SettingsHomeKey(home_);
}

SingleInstance::SingleInstance(std::string name, std::string folder, std::string home)
    : name_(std::move(name)), folder_(std::move(folder)), home_(std::move(home)), acceptedUid_(::getuid()),
      answerWaitMs_(g_answerWaitMs)
{
}

void SetHandOverAnswerWait(int milliseconds) { g_answerWaitMs = milliseconds; }

SingleInstance::~SingleInstance()
{
    for (size_t i = connections_.size(); i > 0; --i)
        Drop(i - 1);
    if (listener_ >= 0) {
        // Still the lock holder: the socket name is ours to remove.
        ::unlink(socketPath_.c_str());
        ::close(listener_);
    }
    if (epoll_ >= 0)
        ::close(epoll_);
    if (peer_ >= 0)
        ::close(peer_);
    if (lock_ >= 0)
        ::close(lock_); // releases the lock
    if (homeLock_ >= 0)
        ::close(homeLock_);
}

bool SingleInstance::PrepareFolder()
{
    if (!folder_.empty()) {
        folder_ = WithSlash(folder_);
        ::mkdir(folder_.c_str(), 0700);
        return IsPrivateFolder(folder_);
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime)) {
        folder_ = WithSlash(runtime);
        return true;
    }
    std::string fallback = TempFolder() + "velluna-" + std::to_string(::getuid());
    ::mkdir(fallback.c_str(), 0700);
    if (!IsPrivateFolder(fallback))
        return false; // someone else's folder, or open to others: do not use it
    folder_ = WithSlash(fallback);
    return true;
}

SingleInstance::Role SingleInstance::Acquire()
{
    if (role_ != Role::Alone || lock_ >= 0 || homeLock_ >= 0)
        return role_;
    Role role = Role::Alone;
    if (!PrepareFolder()) {
        folder_.clear();
    } else {
        std::string lockPath = folder_ + KeyedName() + ".lock";
        lock_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        for (int attempt = 0; lock_ >= 0; ++attempt) {
            if (::flock(lock_, LOCK_EX | LOCK_NB) == 0) {
                Listen();
                role = Role::First;
                break;
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
                break;
            if (Connect(folder_ + KeyedName() + ".socket") || attempt + 1 >= kConnectAttempts)
                return role_ = Role::Second;
            timespec pause{0, kConnectPauseNs};
            ::nanosleep(&pause, nullptr);
        }
    }
    std::string firstSocket;
    if (LockHome(&firstSocket))
        return role_ = role;
    // A copy with the same settings runs under another runtime folder: this
    // one hands over to it (or, when that cannot be reached, SendHandOver
    // fails and the caller decides).
    StopListening();
    for (int attempt = 0; attempt < kConnectAttempts && !firstSocket.empty(); ++attempt) {
        if (Connect(firstSocket))
            break;
        timespec pause{0, kConnectPauseNs};
        ::nanosleep(&pause, nullptr);
    }
    return role_ = Role::Second;
}

bool SingleInstance::LockHome(std::string* firstSocket)
{
    if (home_.empty())
        return true;
    const std::string path = WithSlash(home_) + name_ + ".lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true; // no lock can be kept there: the runtime folder alone decides
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        homeLock_ = fd;
        // The socket's path, ended by a line break so that a reader knows
        // it has all of it.
        std::string record = listener_ >= 0 ? socketPath_ + "\n" : std::string("\n");
        if (::ftruncate(fd, 0) == 0)
            (void)!::pwrite(fd, record.data(), record.size(), 0);
        return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
        ::close(fd);
        return true;
    }
    // The first copy records its socket right after taking the lock.
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        char buffer[sizeof(sockaddr_un::sun_path) + 1];
        ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
        if (n > 0 && buffer[n - 1] == '\n') {
            firstSocket->assign(buffer, static_cast<size_t>(n - 1));
            break;
        }
        timespec pause{0, kConnectPauseNs};
        ::nanosleep(&pause, nullptr);
    }
    ::close(fd);
    return false;
}

void SingleInstance::StopListening()
{
    if (listener_ >= 0) {
        ::unlink(socketPath_.c_str());
        ::close(listener_);
        listener_ = -1;
        socketPath_.clear();
    }
    if (epoll_ >= 0)
        ::close(epoll_);
    epoll_ = -1;
    if (lock_ >= 0)
        ::close(lock_);
    lock_ = -1;
}

bool SingleInstance::Listen()
{
    std::string path = folder_ + KeyedName() + ".socket";
    std::string temp = path + "." + std::to_string(::getpid());
    sockaddr_un address;
    if (!SocketAddress(temp, &address))
        return false;
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        return false;
    ::unlink(temp.c_str());
    // Bound under a temporary name and renamed into place, so a later copy
    // never connects to a socket that is not listening yet.
    bool ok = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::chmod(temp.c_str(), 0600) == 0 && ::listen(listener_, 8) == 0 &&
              ::rename(temp.c_str(), path.c_str()) == 0;
    if (ok) {
        epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = listener_;
        ok = epoll_ >= 0 && ::epoll_ctl(epoll_, EPOLL_CTL_ADD, listener_, &event) == 0;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        ::close(listener_);
        listener_ = -1;
        if (epoll_ >= 0)
            ::close(epoll_);
        epoll_ = -1;
    } else {
        socketPath_ = path;
    }
    return ok;
}

bool SingleInstance::Connect(const std::string& socketPath)
{
    sockaddr_un address;
    if (!SocketAddress(socketPath, &address))
        return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    if (peer_ >= 0)
        ::close(peer_);
    peer_ = fd;
    socketPath_ = socketPath;
    return true;
}

HandOver FittingHandOver(const HandOver& message, size_t* leftOut)
{
    // The message's size as EncodeHandOver makes it, grown one argument at a
    // time: the arguments that fit are the leading ones, in their order.
    HandOver fitting{message.workingFolder, {}};
    size_t size = kMagicSize + 4 + message.workingFolder.size() + 4;
    for (const std::string& arg : message.arguments) {
        if (fitting.arguments.size() >= kMaxArguments || size + 4 + arg.size() > kMaxMessage)
            break;
        size += 4 + arg.size();
        fitting.arguments.push_back(arg);
    }
    if (leftOut != nullptr)
        *leftOut = message.arguments.size() - fitting.arguments.size();
    return fitting;
}

HandOverResult SingleInstance::SendHandOver(const HandOver& message, size_t* leftOut)
{
    if (leftOut != nullptr)
        *leftOut = 0;
    if (peer_ < 0)
        return HandOverResult::NoListener;
    // More files than a hand-over holds (a whole folder chosen at once): the
    // first copy still comes to the front and opens those that fit.
    std::string bytes = EncodeHandOver(FittingHandOver(message, leftOut));
    bool ok = bytes.size() <= kMaxMessage;
    // A first copy that has stopped reading must not hang this one.
    timeval timeout{2, 0};
    ::setsockopt(peer_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    size_t sent = 0;
    while (ok && sent < bytes.size()) {
        ssize_t n = ::send(peer_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            sent += static_cast<size_t>(n);
    }
    // The end of the message, then the first copy's answer: one byte when it
    // took the hand-over, the connection closed when it did not.
    HandOverResult result = HandOverResult::Refused;
    if (ok && ::shutdown(peer_, SHUT_WR) == 0) {
        result = HandOverResult::Unanswered;
        const long long deadline = NowMs() + answerWaitMs_;
        for (;;) {
            const long long left = deadline - NowMs();
            pollfd p{peer_, POLLIN, 0};
            const int ready = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            char answer = 0;
            const ssize_t n = ::recv(peer_, &answer, 1, 0);
            if (n < 0 && errno == EINTR)
                continue;
            result = n == 1 && answer == kTakenAnswer ? HandOverResult::Taken : HandOverResult::Refused;
            break;
        }
    }
    ::close(peer_);
    peer_ = -1;
    return result;
}

void SingleInstance::AcceptWaiting()
{
    for (;;) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        ucred peer{};
        socklen_t length = sizeof peer;
        bool trusted = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
                       length == sizeof peer && peer.uid == acceptedUid_;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (!trusted) {
            ::close(fd); // another user's process
            continue;
        }
        // Too many at once: the oldest goes. A copy handing over sends its
        // whole message as it connects, so the oldest is one that sends
        // nothing, and a new hand-over is never the one turned away.
        if (connections_.size() >= kMaxConnections)
            Drop(0);
        if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
            ::close(fd);
            continue;
        }
        connections_.push_back(Connection{fd, std::string(), NowMs()});
    }
}

void SingleInstance::Drop(size_t index)
{
    int fd = connections_[index].fd;
    if (epoll_ >= 0)
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::vector<HandOver> SingleInstance::ReadPending()
{
    std::vector<HandOver> received;
    if (listener_ < 0)
        return received;
    AcceptWaiting();
    for (size_t i = connections_.size(); i > 0; --i) {
        Connection& connection = connections_[i - 1];
        bool finished = false;
        bool failed = false;
        char buffer[4096];
        for (;;) {
            ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                connection.bytes.append(buffer, static_cast<size_t>(n));
                if (connection.bytes.size() > kMaxMessage) {
                    failed = true;
                    break;
                }
                continue;
            }
            if (n == 0) {
                finished = true;
            } else if (errno == EINTR) {
                continue;
            } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                failed = true;
            }
            break;
        }
        if (finished) {
            HandOver message;
            if (DecodeHandOver(connection.bytes, &message)) {
                // Tells the later copy it was taken; it may have gone already.
                (void)!::send(connection.fd, &kTakenAnswer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                received.push_back(std::move(message));
            }
        }
        // A connection that has not sent a whole hand-over by its deadline
        // goes, so that idle ones cannot fill the table.
        if (finished || failed || NowMs() - connection.accepted >= deadlineMs_)
            Drop(i - 1);
    }
    // Connections were walked from the last; hand-overs go out oldest first.
    std::vector<HandOver> ordered(std::make_move_iterator(received.rbegin()),
                                  std::make_move_iterator(received.rend()));
    return ordered;
}

int SingleInstance::Dispatch()
{
    std::vector<HandOver> messages = ReadPending();
    if (callback_) {
        for (const HandOver& message : messages)
            callback_(message);
    }
    return static_cast<int>(messages.size());
}

} // namespace vl::platform
