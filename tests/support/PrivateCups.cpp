#include "support/PrivateCups.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <exception>
#include <fstream>
#include <thread>

extern char** environ;

namespace kx::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";

// A driver file with the least a scheduler accepts, stating 600 dots per inch.
constexpr const char* kDriver = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "KXTEST.PPD"
*Manufacturer: "KX"
*Product: "(Test)"
*ModelName: "KX Test"
*ShortNickName: "KX Test"
*NickName: "KX Test"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*OpenUI *PageSize: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "18 18 577 824"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*OpenUI *Resolution: PickOne
*DefaultResolution: 600dpi
*Resolution 600dpi/600 DPI: "<</HWResolution[600 600]>>setpagedevice"
*CloseUI: *Resolution
)PPD";

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool answers(const std::string& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

std::optional<std::string> envValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

}  // namespace

PrivateCups::PrivateCups() {
    // A short folder of its own: a socket path must fit in 108 bytes.
    char pattern[] = "/tmp/kxcups-XXXXXX";
    if (!::mkdtemp(pattern)) {
        problem_ = "no private folder";
        return;
    }
    dir_ = pattern;
    for (const char* sub : {"spool", "tmp", "cache", "state", "ppd", "out", "log"}) fs::create_directory(dir_ / sub);
    // Jobs are written by the scheduler's unprivileged user (lp) when it runs as root.
    fs::permissions(dir_ / "out", fs::perms::all);
    const std::string root = dir_.string();
    writeText(dir_ / "cupsd.conf", "Listen " + socket() +
                                   "\nLogLevel warn\nBrowsing Off\nDefaultAuthType None\nWebInterface No\n"
                                   "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n");
    writeText(dir_ / "cups-files.conf", "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nTempDir " + root +
                                        "/tmp\nCacheDir " + root + "/cache\nStateDir " + root +
                                        "/state\nErrorLog " + root + "/log/error_log\nAccessLog " + root +
                                        "/log/access_log\nPageLog " + root + "/log/page_log\nFileDevice Yes\n");
    writeText(dir_ / "printers.conf", "<DefaultPrinter Buero>\nInfo Buero\nDeviceURI file://" + root +
                                      "/out/Buero.prn\nState Idle\nAccepting Yes\n</DefaultPrinter>\n"
                                      "<Printer Labels>\nInfo Labels\nDeviceURI file://" + root +
                                      "/out/Labels.prn\nState Idle\nAccepting Yes\n</Printer>\n");
    // Buero prints through a filter that passes the document on unchanged, so a job arrives in its
    // file as it was sent.
    writeText(dir_ / "passthrough", "#!/bin/sh\nif [ -n \"$6\" ]; then exec cat \"$6\"; else exec cat; fi\n");
    fs::permissions(dir_ / "passthrough", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
    const std::string filter = (dir_ / "passthrough").string();
    writeText(dir_ / "ppd" / "Buero.ppd", std::string(kDriver) + "*cupsFilter: \"text/plain 0 " + filter +
                                              "\"\n*cupsFilter: \"application/octet-stream 0 " + filter + "\"\n");
    writeText(dir_ / "lpoptions", "");

    if (::access(kCupsd, X_OK) != 0) {
        problem_ = std::string(kCupsd) + " is missing (Debian package cups-daemon)";
        return;
    }
    const std::string config = (dir_ / "cupsd.conf").string();
    const std::string files = (dir_ / "cups-files.conf").string();
    std::string argv0 = kCupsd, foreground = "-f", c = "-c", s = "-s";
    char* argv[] = {argv0.data(), foreground.data(), c.data(), const_cast<char*>(config.c_str()), s.data(),
                    const_cast<char*>(files.c_str()), nullptr};
    if (::posix_spawn(&pid_, kCupsd, nullptr, nullptr, argv, environ) != 0) {
        pid_ = -1;
        problem_ = "cupsd could not be started";
        return;
    }
    // Up to ten seconds for the scheduler to listen.
    for (int attempt = 0; attempt < 200 && !running_; ++attempt) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            problem_ = "cupsd ended at once; see " + (dir_ / "log" / "error_log").string();
            return;
        }
        running_ = answers(socket());
        if (!running_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!running_) problem_ = "cupsd does not answer on " + socket();
}

PrivateCups::~PrivateCups() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
}

void PrivateCups::setOptions(const std::string& lpoptions) const {
    writeText(dir_ / "lpoptions", lpoptions);
}

CupsClient::CupsClient(const std::string& server, const std::string& serverRoot)
    : server_(envValue("CUPS_SERVER")),
      serverRoot_(envValue("CUPS_SERVERROOT")),
      lpdest_(envValue("LPDEST")),
      printer_(envValue("PRINTER")) {
    ::setenv("CUPS_SERVER", server.c_str(), 1);
    // The user's own choice of default must not reach the test.
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    if (!serverRoot.empty()) ::setenv("CUPS_SERVERROOT", serverRoot.c_str(), 1);
}

CupsClient::~CupsClient() {
    restore("CUPS_SERVER", server_);
    restore("CUPS_SERVERROOT", serverRoot_);
    restore("LPDEST", lpdest_);
    restore("PRINTER", printer_);
}

void onFreshThread(const std::function<void()>& f) {
    std::exception_ptr error;
    std::thread([&] {
        try {
            f();
        } catch (...) {
            error = std::current_exception();
        }
    }).join();
    if (error) std::rethrow_exception(error);
}

}  // namespace kx::test
