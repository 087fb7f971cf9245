#include "apps/kx/PictureDialogs.h"

#include <sys/stat.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

#include "apps/kx/InstallationData.h"
#include "apps/kx/RecordCode.h"
#include "apps/kx/VisibleText.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/base/AutomationError.h"
#include "platform/os/Path.h"
#include "platform/os/RegularFile.h"
#include "platform/text/Strings.h"
#include "platform/text/Unicode.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/TerminalUi.h"
#include "platform/ui/Ui.h"

namespace kx::apps {

using namespace kx::automation;

namespace {

struct DialogKind {
    const char* name;
    const char* member;
    bool takesEntry;
    bool changesRecord;  // adds, renames or changes the record's files: for users who may change it
    const char* done;    // what kx says when the dialog did its work
};

constexpr DialogKind kDialogs[] = {
    {"add", "List_NewPicDlg", false, true, "picture added"},
    {"add-online", "List_NewOnlinePicDlg", false, true, "online picture added"},
    {"add-document", "List_NewDocDlg", false, true, "document added"},
    {"save-as", "List_SaveAsDlg", true, false, "copy saved"},
    {"rename", "List_RenameDialog", true, true, "renamed"},
    {"options", "List_OptionsDialog", true, true, "properties changed"},
};

constexpr int kRefused = 3;

// The picture folder under the installation, under the name the rest of the system gives it (the
// connector's picture lookup, the demo installation). An existing one is found whatever the case of
// its name on disk, and shown as it is there; a missing one is made under this name.
constexpr const char* kPictureFolder = "PIC.OBJ";

const DialogKind* dialogNamed(const std::string& name) {
    for (const auto& d : kDialogs)
        if (name == d.name) return &d;
    return nullptr;
}

std::string textOf(const Variant& v) {
    return v.isNull() || v.isEmpty() ? std::string() : v.toString();
}

struct Record {
    std::string key, code, term;
};

// The record as kx names it in its reports: code and key, as the database holds them.
std::string recordName(const Record& record) {
    return visible(text::trim(record.code)) + " (" + visible(record.key) + ")";
}

// The record as the user may read it, found by key or code. A code that several records hold names
// none of them: taking the first would open another record's pictures without a word.
Record findRecord(Dispatch& session, const std::string& wanted) {
    Dispatch rs = session.call("GetRecordset", {Variant("SELECT DSN, KENNUNG, DATEI FROM OBJ")});
    std::vector<Record> byCode;
    for (; !rs.get("EOF").toBool(); rs.call("MoveNext")) {
        Dispatch fields = rs.get("Fields");
        Record r{textOf(Dispatch(fields.item(Variant("DSN"))).get("Value")),
                 textOf(Dispatch(fields.item(Variant("KENNUNG"))).get("Value")),
                 textOf(Dispatch(fields.item(Variant("DATEI"))).get("Value"))};
        if (text::equalsNoCase(r.key, wanted)) return r;
        if (!r.code.empty() && compactCode(r.code) == compactCode(wanted)) byCode.push_back(std::move(r));
    }
    if (byCode.size() == 1) return byCode.front();
    if (byCode.empty())
        throw AutomationError(53, "kx", "No property record " + visible(wanted) + " that this user may read");
    std::string listed;
    for (const Record& r : byCode) listed += (listed.empty() ? "" : ", ") + recordName(r);
    throw AutomationError(53, "kx",
                          "The code " + visible(wanted) + " names " + std::to_string(byCode.size()) +
                              " property records: " + listed + "; give the key of one (in braces) instead");
}

// Whether the session's rights layer lets the user change the record: the check kx save relies on,
// made on the whole row. A check that cannot be made refuses.
bool mayChange(Dispatch& session, const Record& record) {
    std::string literal = "'";
    for (char c : record.key) literal += c == '\'' ? std::string("''") : std::string(1, c);
    try {
        Dispatch rs =
            session.call("GetRecordset", {Variant("SELECT * FROM OBJ WHERE DSN = " + literal + "'")});
        if (rs.get("EOF").toBool()) return false;
        return session.call("CurrentUser_is_berechtigt_ändern", {rs.variant()}).toBool();
    } catch (const std::exception&) {
        return false;
    }
}

// The folder of the record's files as it is on disk, which the picture object names in its own
// form (with backslashes, in the case the data gives it).
std::string recordFolder(Dispatch& pic) {
    return kx::os::resolvePath(pic.call("List_FileNameAndPath", {Variant(int32_t{-1})}).toString());
}

// The names come from disk: each is shown by visible(), so a name with a line break stays one entry
// and one with an escape sequence cannot colour the terminal.
void printList(Dispatch& pic, const Record& record, std::FILE* out) {
    const int32_t count = pic.call("ListCount").toLong();
    printText(out, recordName(record) + ": " + std::to_string(count) + " file" + (count == 1 ? "" : "s") +
                       " in " + visible(recordFolder(pic)) + "\n");
    for (int32_t i = 0; i < count; ++i)
        printText(out, "  " + std::to_string(i) + "  " + visible(pic.get("list", {Variant(i)}).toString()) + "\n");
}

// Makes the record's folder where it is missing. One that cannot be made (a file where it or a
// folder above it should be) is an error naming what is in the way: listed as empty, the record
// would look as if it had no pictures, and adding one would fail with a bare "Path not found".
void makeRecordFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    std::string fault = ec ? ec.message() : "it is not a folder";
    std::filesystem::path above;
    for (const auto& part : std::filesystem::path(folder)) {
        above /= part;
        if (::stat(above.c_str(), &st) != 0) break;
        if (!S_ISDIR(st.st_mode)) {
            fault = visible(above.string()) + " is " + kx::os::fileKindText(st.st_mode) + ", not a folder";
            break;
        }
    }
    throw AutomationError(76, "kx",
                          "The record's picture folder " + visible(folder) + " cannot be made: " + fault +
                              ". Nothing was changed.");
}

}  // namespace

std::string pictureDialogNames() {
    std::string names;
    for (const auto& d : kDialogs)
        names += (names.empty() ? "" : ", ") + std::string(d.name) + (d.takesEntry ? " N" : "");
    return names;
}

void parsePictureDialog(PictureDialogRequest& request, const std::vector<std::string>& rest) {
    if (rest.empty()) return;
    const DialogKind* kind = dialogNamed(rest[0]);
    if (!kind)
        throw PictureRequestError{"kx: pictures knows the dialogs " + pictureDialogNames() + ", not " +
                                  visible(rest[0])};
    request.dialog = rest[0];
    if (kind->takesEntry != (rest.size() == 2) || rest.size() > 2)
        throw PictureRequestError{
            "kx: pictures " + rest[0] +
            (kind->takesEntry ? " needs the number of one file of the list" : " takes no further argument")};
    if (!kind->takesEntry) return;
    const std::string& n = rest[1];
    if (n.empty() || n.size() > 4 || n.find_first_not_of("0123456789") != std::string::npos)
        throw PictureRequestError{"kx: not a number of the list: " + visible(n)};
    request.entry = std::stoi(n);
}

int runPictureDialog(Dispatch& session, const PictureDialogRequest& request, std::FILE* out) {
    const Record record = findRecord(session, request.record);
    const DialogKind* kind = request.dialog.empty() ? nullptr : dialogNamed(request.dialog);
    if (!request.dialog.empty() && !kind) throw PictureRequestError{"kx: no such dialog: " + visible(request.dialog)};
    // A user who may only read the record sees its files and copies them out, but opens no dialog
    // that adds, renames or changes them: refused as kx save refuses a change to the record.
    if (kind && kind->changesRecord && !mayChange(session, record)) {
        printText(out, recordName(record) + ": " + request.dialog + " is not opened: " + visible(request.user) +
                           " may read this record but not change it. Nothing was changed.\n");
        return kRefused;
    }
    if (record.term.empty())
        throw AutomationError(53, "kx",
                              "The record " + visible(request.record) + " has no picture term (OBJ.DATEI is empty)");

    // The picture object as the main program sets it up: the data layer on the installation's login,
    // the user's settings rows, a file-dialog control, the record's folder.
    InstallationData data = openInstallationData(request.installation);
    Dispatch pic = createObject("KXConnector.cPicObj");
    pic.set("odal", data.dal.variant());
    ObjectPtr control(make<kx::ui::CommonDialog>());
    pic.call("Init", {Variant(data.connect), Variant(request.installation + "\\"), session.get("DbIni"),
                      Variant(control)});
    pic.call("OpenDir", {Variant(request.installation + "\\" + kPictureFolder), Variant(record.term)});
    // The record's folder, as the installation keeps one for each record: the picture object adds
    // files to it but does not make it. OpenDir has refused a term that leaves the picture folder.
    makeRecordFolder(recordFolder(pic));

    if (request.dialog.empty()) {
        printList(pic, record, out);
        return 0;
    }
    if (kind->takesEntry && (!request.entry || *request.entry >= pic.call("ListCount").toLong()))
        throw PictureRequestError{"kx: " + visible(record.key) + " has no file number " +
                                  (request.entry ? std::to_string(*request.entry) : std::string("?")) +
                                  " (kx pictures " + visible(request.record) + " lists them)"};

    // The options form changes a picture's title, type and position, which its name carries. A file
    // of the record whose name does not follow the scheme (a rename may have made it so) has none:
    // the picture object would ask for a new name instead, and kx would call a rename a change of
    // properties. kx says so and leaves the file alone.
    if (request.dialog == "options") {
        const std::string name = pic.get("list", {Variant(static_cast<int32_t>(*request.entry))}).toString();
        if (pic.call("SplitFileName_PicType", {Variant(name)}).toLong() < 0) {
            printText(out, recordName(record) + ": options is not opened: the name of file " +
                               std::to_string(*request.entry) + ", " + visible(name) +
                               ", is not of the form TERM-TYPE[NUMBER]#TITLE.EXT, so it carries no title, type "
                               "or position to change (kx pictures " + visible(request.record) + " rename " +
                               std::to_string(*request.entry) + " renames it). Nothing was changed.\n");
            return kRefused;
        }
    }

    bool changed = false;
    {
        auto terminal = std::make_shared<kx::ui::TerminalUi>();
        kx::ui::setProcessUi(terminal);
        struct Restore {
            ~Restore() { kx::ui::setProcessUi(nullptr); }
        } restore;
        std::vector<Variant> args;
        if (kind->takesEntry) args.emplace_back(static_cast<int32_t>(*request.entry));
        changed = pic.call(kind->member, args).toBool();
    }
    pic.call("Reset");
    printText(out, std::string(changed ? kind->done : "nothing changed") + "\n");
    printList(pic, record, out);
    return changed ? 0 : kRefused;
}

}  // namespace kx::apps
