#pragma once
// A CUPS scheduler of the test's own: cupsd from the package cups-daemon, run in the foreground on
// a private configuration, reached through a socket in a private folder. Its queues print to files
// in that folder (printed("Buero") names the file):
//   "Buero"   the scheduler's default, with a driver file that states 600 dots per inch; documents
//             arrive unchanged
//   "Labels"  a raw queue (it states no resolution)
// The configuration folder also holds the system's lpoptions (setOptions), which define instances.
//
// CupsClient points libcups at the scheduler for what runs after it (CUPS_SERVER, CUPS_SERVERROOT).
// libcups reads these when a thread first uses it, so lookups are made on a fresh thread
// (onFreshThread).
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kx::test {

class PrivateCups {
  public:
    // Writes the configuration and starts the scheduler; running() tells whether it answers.
    PrivateCups();
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    bool running() const { return running_; }
    // Why the scheduler is not running ("" when it is).
    const std::string& problem() const { return problem_; }
    std::string socket() const { return (dir_ / "cups.sock").string(); }
    std::string serverRoot() const { return dir_.string(); }
    // The file a queue prints into.
    std::string printed(const std::string& queue) const { return (dir_ / "out" / (queue + ".prn")).string(); }
    // Replaces the system's lpoptions of this scheduler ("Dest Buero/Entwurf", "Default Labels").
    void setOptions(const std::string& lpoptions) const;

  private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    bool running_ = false;
    std::string problem_;
};

// Sets CUPS_SERVER (and CUPS_SERVERROOT when given) for its lifetime, restoring them afterwards.
class CupsClient {
  public:
    explicit CupsClient(const std::string& server, const std::string& serverRoot = {});
    ~CupsClient();
    CupsClient(const CupsClient&) = delete;
    CupsClient& operator=(const CupsClient&) = delete;

  private:
    std::optional<std::string> server_, serverRoot_, lpdest_, printer_;
};

// Runs `f` on a new thread (so libcups reads its settings anew) and waits for it; an exception of
// `f` is raised again on the caller's thread.
void onFreshThread(const std::function<void()>& f);

}  // namespace kx::test
