// One running copy per settings home. The first copy holds an exclusive
// lock on a file in the user's runtime folder (released by the kernel however
// the process ends, so a crashed copy never blocks the next start) and
// listens on a Unix socket beside it; both are named after the settings home
// ("velluna-<key>.lock", "velluna-<key>.socket", the key a hash of the home's
// path), so copies with different homes run side by side. A later copy with
// the same home finds the lock taken, connects, sends a hand-over (come to
// the front; its working folder and command-line arguments) and ends once the
// first has answered that it took it. The listener accepts hand-overs only
// from processes of its own user (checked with SO_PEERCRED) and reads them
// without ever blocking, from the message loop: wait on WaitDescriptor(),
// then call ReadPending() or Dispatch(). Each connection has a deadline and a
// size bound, and when too many are open the oldest goes, so connections that
// never send cannot keep a later copy's hand-over out.
//
// The runtime folder is $XDG_RUNTIME_DIR when it is a folder of this user
// closed to everybody else, else "velluna-<uid>" in the temporary folder,
// made with mode 0700 (and refused when someone else owns it).
//
// Copies that share a settings home are one copy too, whatever their runtime
// folders (a login over ssh beside the desktop has another): they would
// share the settings and the spill files. The first copy also locks
// "<name>.lock" in the settings home and writes its socket's path into it;
// a later copy that finds that lock taken hands over to that socket.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vl::platform {

struct HandOver {
    std::string workingFolder;
    std::vector<std::string> arguments;

    // This process's working folder and its arguments after the program name.
    static HandOver FromCommandLine(int argc, const char* const* argv);
};

// What became of a hand-over a later copy sent.
enum class HandOverResult {
    Taken,      // the first copy read it whole and said so
    Unanswered, // sent whole, but the first copy did not answer in time: it
                // reads it when it next looks (the bytes wait in the socket)
    Refused,    // the first copy closed the connection without taking it
    NoListener, // no first copy could be reached (a lock without a listener)
};

class SingleInstance {
public:
    enum class Role {
        First,  // this copy holds the lock and receives hand-overs
        Second, // another copy holds it: hand over and end
        Alone,  // no private folder or lock could be made: run without hand-overs
    };

    // `name` names the locks and the socket; `folder` replaces the runtime
    // folder (tests); `home` is the settings home whose copies are one (none:
    // the runtime folder alone decides).
    explicit SingleInstance(std::string name, std::string folder = std::string(), std::string home = std::string());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Role Acquire();
    Role role() const { return role_; }
    // The folder holding the lock and the socket, with a trailing '/'; empty
    // when none could be used.
    const std::string& Folder() const { return folder_; }

    // Second copy: sends the hand-over and waits for the first copy's answer.
    // Arguments beyond what one hand-over holds are left out from the end;
    // `leftOut` tells how many.
    HandOverResult SendHandOver(const HandOver& message, size_t* leftOut = nullptr);
    // How long a later copy waits for the answer (SetHandOverAnswerWait's
    // value when it was made).
    void SetAnswerWait(int milliseconds) { answerWaitMs_ = milliseconds; }
    // How long the first copy keeps a connection that has not sent a whole
    // hand-over (2 s unless a test changes it).
    void SetConnectionDeadline(int milliseconds) { deadlineMs_ = milliseconds; }
    // The socket's path (first copy, or the one a later copy found); empty
    // when there is none.
    const std::string& SocketPath() const { return socketPath_; }

    // First copy: a descriptor that turns readable when hand-overs may be
    // waiting (-1 when there is no listener).
    int WaitDescriptor() const { return epoll_; }
    // First copy: accepts and reads what is waiting, never blocking, and
    // answers the hand-overs that arrived whole.
    std::vector<HandOver> ReadPending();
    // ReadPending, passing each hand-over to the callback; answers how many.
    int Dispatch();
    void SetCallback(std::function<void(const HandOver&)> callback) { callback_ = std::move(callback); }

    // The user whose hand-overs are accepted (the own user unless a test
    // changes it).
    void SetAcceptedUid(unsigned int uid) { acceptedUid_ = uid; }

private:
    struct Connection {
        int fd;
        std::string bytes;
        long long accepted; // steady clock, milliseconds
    };

    // The lock's and the socket's name in the runtime folder, after the home.
    std::string KeyedName() const;

    bool PrepareFolder();
    bool Listen();
    bool Connect(const std::string& socketPath);
    // After the runtime folder's lock: the settings home's. False when
    // another copy holds it (the socket it recorded is in `firstSocket`).
    bool LockHome(std::string* firstSocket);
    // Gives up the runtime folder's lock and listener to a first copy found
    // through the settings home.
    void StopListening();
    void AcceptWaiting();
    void Drop(size_t index);

    std::string name_;
    std::string folder_;
    std::string home_;
    Role role_ = Role::Alone;
    int lock_ = -1;
    int homeLock_ = -1;
    int listener_ = -1;
    int epoll_ = -1;
    int peer_ = -1; // second copy: the connection to the first
    unsigned int acceptedUid_;
    int answerWaitMs_;
    int deadlineMs_ = 2000;
    std::string socketPath_;
    std::vector<Connection> connections_;
    std::function<void(const HandOver&)> callback_;
};

// How long the later copies made from now on wait for the first copy's
// answer: 5 s unless a test that plays both copies in one process changes it.
void SetHandOverAnswerWait(int milliseconds);

// Encodes and decodes a hand-over message (exposed for checks of the format).
std::string EncodeHandOver(const HandOver& message);
bool DecodeHandOver(const std::string& bytes, HandOver* message);
// The hand-over with the leading arguments that one message holds;
// `leftOut` tells how many were left out from the end.
HandOver FittingHandOver(const HandOver& message, size_t* leftOut);

// The key of a settings home in the names of the lock and the socket: 16
// hexadecimal digits of a hash of its path (the same for "/a/b" and "/a/b/").
std::string SettingsHomeKey(const std::string& home);

} // namespace vl::platform
