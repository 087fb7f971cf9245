#pragma once
// clsFileSystem: file and folder operations for scripts ("KXDeveloper.clsFileSystem"), the
// writer of the developer log and the folder check of Kexaro_InitConnector. Paths may be in Windows
// or native form (platform/os). Every member but AppendFile raises the file system's errors
// (53 file not found, 58 file already exists, 70 permission denied, 76 path not found, ...).
#include <string>

#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace kx::developer {

class clsFileSystem : public kx::automation::Object {
  public:
    using ObjectPtr = kx::automation::ObjectPtr;

    clsFileSystem() = default;
    const kx::automation::ClassInfo& classInfo() const override;

    // --- the interface, in order ------------------------------------------------------------------
    // A new text file open for writing (a TextStream: Write, WriteLine, WriteBlankLines, Close).
    ObjectPtr CreateTextFile(const std::string& strFile, bool bolOverwrite);
    // The new folder (an object with Path and Name).
    ObjectPtr CreateFolder(const std::string& strPath);
    void CopyFile(const std::string& strSource, const std::string& strDest, bool bolOverwrite);
    void CopyFolder(const std::string& strSource, const std::string& strDest, bool bolOverwrite);
    void MoveFile(const std::string& strSource, const std::string& strDest);
    void MoveFolder(const std::string& strSource, const std::string& strDest);
    void DeleteFile(const std::string& strFile);
    void DeleteFolder(const std::string& strFolder);
    bool FileExists(const std::string& strFile);
    bool FolderExists(const std::string& strFolder);
    // Appends strMsg and CR LF; never raises.
    void AppendFile(const std::string& strFileName, const std::string& strMsg) { append(strFileName, strMsg); }
    // Kept for the binding to the main program; does nothing.
    void Init() {}

    // --- C++ only -------------------------------------------------------------------------------
    // AppendFile that tells whether the line was written. The file is created with mode 0600 and
    // never opened through a symbolic link.
    static bool append(const std::string& strFileName, const std::string& strMsg) noexcept;
};

}  // namespace kx::developer
