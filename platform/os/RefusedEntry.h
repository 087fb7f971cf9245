#pragma once
// The error raised when a walk that must not leave its folder meets an entry it does not go through:
// a symbolic link, or something other than the regular file or folder it expected (a pipe, a
// device, a folder where a file belongs). It is run-time error 75 with a description that names the
// entry and what it is; callers that tell the user in their own words read the entry and its kind.
#include <string>
#include <string_view>

#include "platform/base/AutomationError.h"

namespace kx::os {

class RefusedEntry : public automation::AutomationError {
  public:
    enum class Kind {
        Link,       // a symbolic link, which is not followed
        NotFile,    // expected a regular file
        NotFolder,  // expected a folder
    };

    RefusedEntry(std::string path, Kind kind);

    const std::string& path() const noexcept { return path_; }
    Kind kind() const noexcept { return kind_; }

  private:
    std::string path_;
    Kind kind_;
};

}  // namespace kx::os
