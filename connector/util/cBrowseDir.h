#pragma once
// cFolder: the folder-selection dialog, the user's documents folder and the network form of a path
// on a mapped drive ("KXConnector.cFolder"). The documents subsystem keeps its local working copies
// below GetDocumentsFolder.
//
// Failures go to the error-report kit (source "cBrowseDir"); a member that is left returns what it
// had so far, an empty text for the paths. A folder the system cannot name and a drive without a
// network form are no failures: they give "" or the path unchanged.
#include <cstdint>
#include <string>

#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"

namespace kx::connector {

class cFolder : public kx::automation::Object {
  public:
    const kx::automation::ClassInfo& classInfo() const override;

    // --- the interface, in order ----------------------------------------------------------------
    // Lets the user choose a folder (hwndOwner is accepted for callers that pass their window; the
    // dialog belongs to the calling thread's UI). Returns the chosen path and sets strSelectedFolder
    // to the name the dialog shows for it; a cancelled dialog returns "" and leaves it unchanged.
    std::string Browse(int32_t hwndOwner, const std::string& strCaption, std::string& strSelectedFolder);
    // The user's documents folder, without a trailing separator.
    std::string GetDocumentsFolder();
    // "X:\Daten\a.doc" on a drive mapped to "\\server\share" gives "\\server\share\Daten\a.doc";
    // UNC paths, paths without "X:\" at their start and local drives come back unchanged.
    std::string GetUncPath(const std::string& strPath);

    // The special-folder number of a folder kind: below 2 the desktop (0), 2 to 11 the same number,
    // from 12 on the kind + 4.
    static int32_t GetFolderValue(int16_t kind);
    // The path of the special folder of a kind; "" when the system has none for it.
    static std::string GetFolder(int16_t kind);
};

}  // namespace kx::connector
