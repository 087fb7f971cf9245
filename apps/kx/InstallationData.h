#pragma once
// The data layer of an installation as the main program opens it: the connection string read from
// the installation's login file (sql\sql.ini) and a cDAL initialised on that file.
#include <string>

#include "platform/automation/Dispatch.h"

namespace kx::apps {

struct InstallationData {
    std::string connect;
    automation::Dispatch dal;
};

// `folder` is the installation folder in the form the classes take (backslashes allowed).
InstallationData openInstallationData(const std::string& folder);

}  // namespace kx::apps
