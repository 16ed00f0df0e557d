// A private CUPS server for the print tests: `cupsd -f` with its own
// configuration, spool and local socket in a temporary folder, stopped when
// the object goes. CUPS_SERVER points at it meanwhile, so libcups and the
// CUPS tools talk to it alone. Queues write their jobs into files of the
// test folder (through the `file:` device and a pass-through filter).
//
//   vl::test::CupsServer cups;
//   if (!cups.Running()) GTEST_SKIP() << cups.Why();
//   ASSERT_TRUE(cups.AddQueue({"office", true}));
//   ... print to "office" ...
//   ASSERT_TRUE(cups.WaitForJobs());
//   std::string pdf = vl::test::ReadAll(cups.DeviceFile("office"));
#pragma once

#include "platform/testsupport/TempFolder.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vl::test {

class ScopedEnv;

struct CupsQueue {
    std::string name;
    bool makeDefault = false;
    // What the queue tells of itself. With `raw` it tells nothing (and
    // prints nothing: a raw queue has no filter to write its device file).
    bool raw = false;
    std::string paper = "Letter"; // the page size's name
    int paperWidthPt = 612;
    int paperLengthPt = 792;
    int dpi = 300;
    bool color = true;
};

// Runs a program (found on the PATH) with this process's environment; its
// exit status (-1 when it did not run or end in time) and standard output.
int RunTool(const std::vector<std::string>& argv, std::string* output = nullptr, int timeoutMs = 60000);

class CupsServer {
public:
    CupsServer();
    ~CupsServer();
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    bool Running() const { return pid_ > 0; }
    // Why it is not running, for the skip message.
    const std::string& Why() const { return why_; }

    // Adds an enabled queue (lpadmin); false when CUPS refused it.
    bool AddQueue(const CupsQueue& queue);
    // The file a queue's jobs are written to.
    std::string DeviceFile(const std::string& queue) const;
    // Waits until no job of the server is pending or printing (at most
    // `timeoutMs`); false when one still is.
    bool WaitForJobs(int timeoutMs = 30000) const;
    // How many jobs CUPS has completed, over all queues.
    int CompletedJobs() const;
    // What a job of this server asked for under `name` ("media", "copies",
    // ...), read from the job's record in the spool (integers in decimal,
    // booleans as "true" or "false"); empty when the job did not ask for it
    // or has no record.
    std::string JobAttribute(int job, const std::string& name) const;
    const std::string& Folder() const { return temp_.Folder(); }

    // Runs a CUPS tool against this server (CUPS_SERVER is set meanwhile).
    int Run(const std::vector<std::string>& argv, std::string* output = nullptr, int timeoutMs = 20000) const
    {
        return RunTool(argv, output, timeoutMs);
    }

private:
    TempFolder temp_;
    std::unique_ptr<ScopedEnv> env_;
    pid_t pid_ = -1;
    std::string why_;
    std::string socket_;
};

} // namespace vl::test
