#pragma once
// The user's special folders, from the XDG base and user directories: environment variables first
// (XDG_DOCUMENTS_DIR, XDG_CONFIG_HOME, ...), then the user-dirs.dirs file of the configuration
// folder, then the usual defaults under the home folder. Results are native paths without a trailing
// separator; the folders are not created.
#include <string>

namespace kx::os {

enum class SpecialFolder {
    Home,
    Desktop,
    Documents,
    Downloads,
    Music,
    Pictures,
    Videos,
    Templates,
    PublicShare,
    Config,  // XDG_CONFIG_HOME, ~/.config
    Data,    // XDG_DATA_HOME, ~/.local/share
    Cache,   // XDG_CACHE_HOME, ~/.cache
};

std::string specialFolder(SpecialFolder folder);

// The documents folder; never empty (the home folder's "Documents", and without a home folder the
// temporary folder).
std::string documentsFolder();

// The user's home folder ($HOME, else the password database).
std::string homeFolder();

}  // namespace kx::os
