#pragma once
// kx pictures: the picture dialogs of one property record, opened as the main program opens them.
//
//   kx pictures [--installation DIR] --user NAME [--password P] RECORD [DIALOG [ENTRY]]
//
// RECORD names a property record (OBJ) the user may read, by its key (DSN) or its code (KENNUNG,
// blanks optional: "OBJ1" or "OBJ 1"). Its pictures and documents are the files of the record's
// term (OBJ.DATEI) in the installation's picture folder (PIC.OBJ, found whatever the case of its
// name on disk, made under this name when missing). Without DIALOG kx lists them, numbered by their
// place in the list; DIALOG opens one dialog on the terminal:
//
//   add           a picture           (List_NewPicDlg)
//   add-online    an online picture   (List_NewOnlinePicDlg)
//   add-document  a document          (List_NewDocDlg)
//   save-as N     copies entry N out  (List_SaveAsDlg)
//   rename N      renames entry N     (List_RenameDialog)
//   options N     title, type and position of entry N (List_OptionsDialog, the form "Eigenschaften")
//
// The dialogs run on the terminal UI (platform/ui/TerminalUi.h), the folders they remember are the
// user's settings rows (table INI), and every file they add, copy or rename goes through the
// picture object of the connector, as in the main program. Afterwards kx says what the dialog did
// ("renamed", "picture added", "nothing changed", ...) and lists the files again, under the folder's
// path as it is on disk. Every name, code and path in these reports comes from disk or the database
// and is shown by VisibleText: control characters in $'...' form, one entry per line.
//
// options opens the form for a file whose name has the picture form (TERM-TYPE[NUMBER]#TITLE.EXT);
// for another file of the record (one a rename took out of that form) kx says why it opens nothing.
//
// The dialogs that add, rename or change files (all but save-as) open only for a user whom the
// session's rights layer lets change the record; for a user who may only read it kx says so, naming
// the record, and opens nothing (exit code 3, as kx save refuses a change to the record). Listing and
// save-as stay open to readers.
//
// Exit code: 0 when the dialog changed something, 3 when it did not (cancelled, refused with a
// message, or not opened for want of the right); without a terminal the dialog is not shown and
// says why (see TerminalUi).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/Dispatch.h"

namespace kx::apps {

struct PictureDialogRequest {
    std::string installation;  // absolute folder
    std::string record;
    std::string dialog;  // "" to list
    std::optional<int> entry;
    std::string user;  // the login name, for messages
};

// Thrown for a request that names no dialog or record kx knows, with the text to show.
struct PictureRequestError {
    std::string text;
};

// The names of the dialogs, for the usage text.
std::string pictureDialogNames();

// Reads DIALOG and ENTRY from the arguments after RECORD; throws PictureRequestError.
void parsePictureDialog(PictureDialogRequest& request, const std::vector<std::string>& rest);

// Runs the request on a logged-on session ("KXConnector.Application"); the exit code.
int runPictureDialog(automation::Dispatch& session, const PictureDialogRequest& request, std::FILE* out);

}  // namespace kx::apps
