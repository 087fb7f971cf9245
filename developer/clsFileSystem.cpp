// clsFileSystem: the file-system wrapper, with the text stream and folder objects it hands out.
#include "developer/clsFileSystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/base/AutomationError.h"
#include "platform/os/FileSystem.h"
#include "platform/os/HeldFiles.h"
#include "platform/os/LogFile.h"
#include "platform/os/OsError.h"
#include "platform/os/Path.h"
#include "platform/os/RegularFile.h"

namespace kx::developer {

using namespace kx::automation;

namespace {

// An open text file of CreateTextFile. Lines end in CR LF; the file closes with Close or when the
// last reference goes. Until then the file stays claimed (HeldFiles.h): the engine of this program
// does not open it as a database.
class TextStream : public Object {
  public:
    TextStream(int fd, kx::os::FileClaim claim) : claim_(std::move(claim)), fd_(fd) {}
    ~TextStream() override { Close(); }

    void Write(const std::string& text) {
        if (fd_ < 0) throw AutomationError::runtime(54);  // bad file mode: the stream is closed
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t w = ::write(fd_, text.data() + done, text.size() - done);
            if (w < 0) {
                if (errno == EINTR) continue;
                throw AutomationError::runtime(57);  // device I/O error
            }
            done += static_cast<size_t>(w);
        }
    }
    void WriteLine(const std::string& text) { Write(text + "\r\n"); }
    void WriteBlankLines(int32_t lines) {
        for (int32_t i = 0; i < lines; ++i) Write("\r\n");
    }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        claim_.release();
    }

    const ClassInfo& classInfo() const override {
        static const ClassInfo info("TextStream", {
                                                      method("Write", &TextStream::Write),
                                                      method("WriteLine", &TextStream::WriteLine, {Variant("")}),
                                                      method("WriteBlankLines", &TextStream::WriteBlankLines),
                                                      method("Close", &TextStream::Close),
                                                  });
        return info;
    }

  private:
    kx::os::FileClaim claim_;
    int fd_ = -1;
};

// A folder made by CreateFolder.
class FolderObject : public Object {
  public:
    explicit FolderObject(std::string path) : path_(std::move(path)) {}
    std::string Path() const { return path_; }
    std::string Name() const { return std::string(kx::os::fileNamePart(path_)); }
    const ClassInfo& classInfo() const override {
        static const ClassInfo info("Folder", {
                                                  propGet("Path", &FolderObject::Path).asDefault(),
                                                  propGet("Name", &FolderObject::Name),
                                              });
        return info;
    }

  private:
    std::string path_;
};

}  // namespace

const ClassInfo& clsFileSystem::classInfo() const {
    static const ClassInfo info("clsFileSystem",
                                {
                                    method("CreateTextFile", &clsFileSystem::CreateTextFile, {Variant(false)}),
                                    method("CreateFolder", &clsFileSystem::CreateFolder),
                                    method("CopyFile", &clsFileSystem::CopyFile, {Variant(false)}),
                                    method("CopyFolder", &clsFileSystem::CopyFolder, {Variant(false)}),
                                    method("MoveFile", &clsFileSystem::MoveFile),
                                    method("MoveFolder", &clsFileSystem::MoveFolder),
                                    method("DeleteFile", &clsFileSystem::DeleteFile),
                                    method("DeleteFolder", &clsFileSystem::DeleteFolder),
                                    method("FileExists", &clsFileSystem::FileExists),
                                    method("FolderExists", &clsFileSystem::FolderExists),
                                    method("AppendFile", &clsFileSystem::AppendFile),
                                    method("Init", &clsFileSystem::Init),
                                });
    return info;
}

ObjectPtr clsFileSystem::CreateTextFile(const std::string& strFile, bool bolOverwrite) {
    const std::string native = kx::os::resolvePath(strFile);
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | (bolOverwrite ? O_TRUNC : O_EXCL);
    kx::os::FileClaim claim(kx::os::FileClaim::Span::KeptOpen);
    claim.file(native);
    const int fd = kx::os::openRegularFile(native, flags, 0666);
    if (fd < 0) {
        if (errno == EEXIST) throw AutomationError::runtime(58);
        kx::os::raiseErrno(errno == ELOOP ? EACCES : errno, native, errno == ENOENT);
    }
    return make<TextStream>(fd, std::move(claim));
}

ObjectPtr clsFileSystem::CreateFolder(const std::string& strPath) {
    kx::os::createFolder(strPath);
    return make<FolderObject>(kx::os::resolvePath(strPath));
}

void clsFileSystem::CopyFile(const std::string& strSource, const std::string& strDest, bool bolOverwrite) {
    kx::os::copyFile(strSource, strDest, bolOverwrite);
}

void clsFileSystem::CopyFolder(const std::string& strSource, const std::string& strDest, bool bolOverwrite) {
    kx::os::copyFolder(strSource, strDest, bolOverwrite);
}

void clsFileSystem::MoveFile(const std::string& strSource, const std::string& strDest) {
    kx::os::moveFile(strSource, strDest);
}

void clsFileSystem::MoveFolder(const std::string& strSource, const std::string& strDest) {
    kx::os::moveFolder(strSource, strDest);
}

void clsFileSystem::DeleteFile(const std::string& strFile) { kx::os::deleteFile(strFile, true); }

void clsFileSystem::DeleteFolder(const std::string& strFolder) { kx::os::deleteFolder(strFolder, false); }

bool clsFileSystem::FileExists(const std::string& strFile) { return kx::os::fileExists(strFile); }

bool clsFileSystem::FolderExists(const std::string& strFolder) { return kx::os::folderExists(strFolder); }

bool clsFileSystem::append(const std::string& strFileName, const std::string& strMsg) noexcept {
    try {
        kx::os::appendLogLine(strFileName, strMsg);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace kx::developer
