// clsBase: FieldToFile, the export of a long field to a file, in pieces when the value is large or
// of unknown size.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "developer/clsBase.h"
#include "platform/base/AutomationError.h"
#include "platform/os/FileSystem.h"
#include "platform/os/HeldFiles.h"
#include "platform/os/OsError.h"
#include "platform/os/Path.h"
#include "platform/os/RegularFile.h"
#include "platform/text/Strings.h"

namespace kx::developer {

using namespace kx::automation;

namespace {

// Bytes of a binary piece, characters of a text piece.
constexpr int32_t kPiece = 163840;

constexpr int32_t adLongVarChar = 201;
constexpr int32_t adLongVarWChar = 203;
constexpr int32_t adLongVarBinary = 205;

// The open target file; closed when it goes, also on the way out of an error. From before the old
// file of its name is removed until it is closed, the file is claimed (HeldFiles.h): a database of
// this program is neither removed nor opened beside the engine.
class TargetFile {
  public:
    explicit TargetFile(const std::string& name) : claim_(kx::os::FileClaim::Span::KeptOpen) {
        native_ = kx::os::resolvePath(name);
        claim_.file(native_);
        removeExactly(name);
        fd_ = kx::os::openRegularFile(native_, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
        if (fd_ < 0) kx::os::raiseErrno(errno == ELOOP ? EACCES : errno, native_, errno == ENOENT);
    }
    ~TargetFile() {
        if (fd_ >= 0) ::close(fd_);
    }  // and then the claim goes
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    void write(std::string_view bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t w = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (w < 0) {
                if (errno == EINTR) continue;
                kx::os::raiseErrno(errno, native_);
            }
            done += static_cast<size_t>(w);
        }
    }
    void close() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) kx::os::raiseErrno(errno, native_);
    }

  private:
    // Deletes exactly the named file (a name with wildcard characters names one file, not a
    // pattern), read-only or not. A missing file or a failure is left to the create that follows.
    static void removeExactly(const std::string& name) {
        try {
            const std::string native = kx::os::resolvePath(name);
            if (!kx::os::fileExists(name)) return;
            kx::os::clearAttributes(name);
            ::unlink(native.c_str());
        } catch (const AutomationError&) {
        }
    }

    kx::os::FileClaim claim_;  // declared first: goes after the descriptor is closed
    std::string native_;
    int fd_ = -1;
};

// Writes one piece; returns its length in units (bytes or characters).
size_t writePiece(TargetFile& file, const Variant& piece, bool text) {
    if (text) {
        const std::string s = piece.toString();
        file.write(s);
        return static_cast<size_t>(kx::text::len(s));
    }
    const std::vector<uint8_t> bytes = piece.toBytes();
    file.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return bytes.size();
}

void writeChunksUntilNull(TargetFile& file, kx::ado::Field& fld, bool text) {
    for (;;) {
        const Variant piece = fld.GetChunk(kPiece);
        if (piece.isNull()) return;
        if (writePiece(file, piece, text) < static_cast<size_t>(kPiece)) return;
    }
}

void writeChunks(TargetFile& file, kx::ado::Field& fld, int32_t size, bool text) {
    int32_t written = 0;
    while (written != size) {
        const int32_t n = size - written >= kPiece ? kPiece : size - written;
        written += n;
        const Variant piece = fld.GetChunk(n);
        // The caller announced more than the field holds.
        if (piece.isNull()) throw AutomationError::runtime(94);
        writePiece(file, piece, text);
    }
}

}  // namespace

bool clsBase::FieldToFile(const FieldPtr& fld, const std::string& FName, int32_t& FieldSize, int32_t& Threshold) {
    if (!fld) throw AutomationError::runtime(91);
    TargetFile file(FName);
    const int32_t type = fld->Type();
    // Long Unicode text is written like long text (UTF-8), as the connector's twin does.
    const bool text = type == adLongVarChar || type == adLongVarWChar;
    if (text || type == adLongVarBinary) {
        if (FieldSize == -1) {
            writeChunksUntilNull(file, *fld, text);
        } else if (FieldSize > Threshold) {
            writeChunks(file, *fld, FieldSize, text);
        } else {
            const Variant value = fld->Value();
            if (value.isNull()) throw AutomationError::runtime(94);
            writePiece(file, value, text);
        }
    }
    file.close();
    return true;
}

}  // namespace kx::developer
