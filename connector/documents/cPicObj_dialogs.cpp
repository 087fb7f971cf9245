// cPicObj: the dialogs: adding files through an open-file dialog, saving a copy elsewhere, the
// rename prompt and the options form.
//
// The file dialogs drive the dialog control given to Init by its member names, as a client's
// control is driven; the folders last used are kept per user in table INI, section PicObj.
#include <cctype>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "connector/data/cDBIni.h"
#include "connector/documents/cPicObj.h"
#include "connector/documents/cPicObjSupport.h"
#include "connector/documents/frmPicObjOptions.h"
#include "connector/util/cUtil.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/AutomationError.h"
#include "platform/os/Path.h"
#include "platform/text/Normalization.h"
#include "platform/text/Strings.h"
#include "platform/text/VisibleText.h"
#include "platform/ui/LineEditor.h"
#include "platform/ui/Ui.h"

namespace kx::connector {

using namespace kx::automation;

namespace {

constexpr const char* kSection = "PicObj";
// Flags the add dialogs add to the control's own: explorer style, several files, short names for
// old-style dialogs.
constexpr int32_t kAddDialogFlags = 0x80000 | 0x200 | 0x40000;
constexpr int32_t kBufferTooSmall = 20476;
constexpr int kStop = 16;
constexpr int kAskOverwrite = 289;  // OK and Cancel, question icon, Cancel the default
constexpr const char* kBadName =
    "Der Name darf keine Steuerzeichen, keine Schrägstriche und kein \"..\" enthalten. Die Datei bleibt unverändert.";
// Why an add dialog leaves out a chosen file whose name holds a control character.
constexpr const char* kControlInName = "der Name enthält Steuerzeichen; bitte die Datei vorher umbenennen";

// Why the options form does not open for a file whose name holds a control character.
constexpr const char* kControlInOptions =
    "Der Name der Datei enthält Steuerzeichen; bitte die Datei vorher umbenennen. Die Datei bleibt unverändert.";

// The number and text of an error that was passed over.
struct PassedError {
    int32_t number = 0;
    std::string description;
    explicit operator bool() const { return number != 0; }
};

PassedError errorOf(const std::exception& e) {
    if (const auto* a = dynamic_cast<const AutomationError*>(&e)) return {a->number(), a->description()};
    return {5, e.what()};
}

// Runs one step whose error is passed over; the error, if any, is kept in `last`.
template <class F>
void passOver(PassedError& last, F&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        last = errorOf(e);
    }
}

// A folder and a file name chosen in a dialog, joined in the folder's own style.
std::string joinChosen(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (os::isSeparator(folder.back())) return folder + name;
    const bool slashes = folder.find('/') != std::string::npos && folder.find('\\') == std::string::npos;
    return folder + (slashes ? "/" : "\\") + name;
}

// A path as the user sees it in a message: a control character in it (a file's name comes from
// disk) shows in the $'...' form instead of reaching the terminal.
std::string shown(const std::string& path) {
    return text::visible(pics::shownPath(path));
}

// A new name typed by the user must stay a name inside the record's folder.
bool staysInFolder(const std::string& name) {
    if (name.find_first_of("\\/") != std::string::npos) return false;
    if (name.find("..") != std::string::npos) return false;
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    return true;
}

}  // namespace

// What the three add dialogs differ in.
struct cPicObj::AddDialog {
    const char* member;  // the log lines' prefix ("" for a dialog that writes none)
    const char* title;
    const char* filterKey;
    const char* filterDefault;
    const char* filterLabel;
    const char* defaultExt;
    const char* folderKey;
    const char* folderDefault;  // below the installation folder; nullptr: ""
    const char* tooMany;
    const char* addFailure;
    enum class Adds { Picture, OnlinePicture, Document } adds;
};

namespace {

constexpr const char* kPictureFilter = "*.jpg";

}  // namespace

bool cPicObj::List_NewPicDlg() {
    static const AddDialog dialog{"List_NewPicDlg",
                                  "Bild hinzufügen",
                                  "PicFilter",
                                  kPictureFilter,
                                  "Bilddatei",
                                  "jpg",
                                  "PicSourceDir",
                                  nullptr,
                                  "Bitte wählen Sie maximal 10 Bilder aus",
                                  "Bild '%1' konnte nicht hinzugefügt werden",
                                  AddDialog::Adds::Picture};
    return addDialog(dialog);
}

bool cPicObj::List_NewOnlinePicDlg() {
    static const AddDialog dialog{"",
                                  "Onlinebild hinzufügen",
                                  "PicFilter",
                                  kPictureFilter,
                                  "Bilddatei",
                                  "jpg",
                                  "OnlinePicSourceDir",
                                  "pic.obj\\Online",
                                  "Gesamtpfadbezeichnung zu lang. Bitte wählen weniger Bilder aus.",
                                  "Bild '%1' konnte nicht hinzugefügt werden",
                                  AddDialog::Adds::OnlinePicture};
    return addDialog(dialog);
}

bool cPicObj::List_NewDocDlg() {
    static const AddDialog dialog{"",
                                  "Dokument hinzufügen",
                                  "DocFilter",
                                  "*.pdf;*.tif;*.avi;*.jpg",
                                  "Dokument",
                                  "pdf",
                                  "DocSourceDir",
                                  nullptr,
                                  "Gesamtpfadbezeichnung zu lang. Bitte wählen Sie weniger Dokumente aus.",
                                  "Dokument '%1' konnte nicht hinzugefügt werden",
                                  AddDialog::Adds::Document};
    return addDialog(dialog);
}

// Every error inside is passed over and the next step runs, as the callers of these dialogs
// expect: a failing file is reported to the user and the others are still added.
bool cPicObj::addDialog(const AddDialog& d) {
    const bool logs = *d.member != '\0';
    auto log = [&](const char* what, const std::string& text) {
        if (logs) pics::writeDocumentLog(std::string(d.member) + what + text);
    };
    bool result = false;
    PassedError last;

    std::string filter;
    passOver(last, [&] {
        std::string fallback = d.filterDefault;
        filter = util_->IniGet(kSection, d.filterKey, fallback, installPath_ + "kexaro.ini");
    });
    last = {};

    Dispatch dialog(commonDialog_);
    std::string title;
    passOver(last, [&] { title = pics::translate(*util_, d.title); });
    passOver(last, [&] { dialog.let("DialogTitle", Variant(title)); });
    passOver(last, [&] {
        dialog.let("Filter", Variant(pics::translate(*util_, d.filterLabel) + " (" + filter + ")|" + filter + "|" +
                                     pics::translate(*util_, "Alle Dateien") + " (*.*)|*.*"));
    });
    passOver(last, [&] { dialog.let("DefaultExt", Variant(std::string(d.defaultExt))); });
    passOver(last, [&] { dialog.let("InitDir", Variant(std::string())); });
    passOver(last, [&] { dialog.let("Flags", Variant(dialog.get("Flags").toLong() | kAddDialogFlags)); });
    if (dbIni_) {
        passOver(last, [&] {
            std::string section = kSection, key = d.folderKey;
            std::string fallback = d.folderDefault ? installPath_ + d.folderDefault : std::string();
            IniTypeEnum scope = IT_USER;
            dialog.let("InitDir", Variant(dbIni_->GetStr(section, key, fallback, scope)));
        });
    }
    passOver(last, [&] { dialog.let("FileName", Variant(std::string())); });
    passOver(last, [&] { dialog.let("MaxFileSize", Variant(int32_t{1024})); });
    if (last) return false;

    std::string chosen;
    passOver(last, [&] { dialog.let("CancelError", Variant(true)); });
    passOver(last, [&] { dialog.call("ShowOpen"); });
    passOver(last, [&] { chosen = dialog.get("FileName").toString(); });
    log(": ", chosen);
    if (last || chosen.empty()) {
        log("-Error: ", last.description);
        if (last.number == kBufferTooSmall) {
            PassedError ignored;
            passOver(ignored, [&] { ui::msgBox(pics::translate(*util_, d.tooMany), 0, ""); });
        }
        return false;
    }

    // Several files: the folder, then the names, each after a NUL character. One file: its path.
    std::string folder;
    std::vector<std::string> names;
    if (const size_t nul = chosen.find('\0'); nul != std::string::npos) {
        folder = chosen.substr(0, nul);
        for (size_t at = nul + 1; at <= chosen.size();) {
            size_t end = chosen.find('\0', at);
            if (end == std::string::npos) end = chosen.size();
            if (end > at) names.push_back(chosen.substr(at, end - at));
            at = end + 1;
        }
    } else if (chosen.front() == '/' && pics::fileExistsQuietly(chosen) &&
               os::resolvePath(chosen) == chosen) {
        folder = chosen.substr(0, std::max<size_t>(chosen.rfind('/'), 1));  // a name may hold a backslash
    } else {
        folder = std::string(os::folderPart(chosen));
    }

    auto addOne = [&](const std::string& path) {
        PassedError ignored;
        if (!pics::fileExistsQuietly(path)) {
            passOver(ignored, [&] { ui::msgBox(pics::translate(*util_, "Datei '%1' nicht gefunden", shown(path)), kStop, title); });
            return;
        }
        // The title and extension the new file takes from the chosen one: a control character in
        // them would make a name that moves the cursor of every terminal that lists it. Refused as
        // the rename prompt refuses such a name; the user renames the file first.
        if (ui::LineEditor::hasControl(ExtractPicNameAndExt(path))) {
            log("-Refused: ", pics::shownPath(path) + " (control character in the name)");
            passOver(ignored, [&] {
                ui::msgBox(pics::translate(*util_, d.addFailure, shown(path)) + ": " +
                               pics::translate(*util_, kControlInName),
                           kStop, title);
            });
            return;
        }
        if (dbIni_) {
            passOver(ignored, [&] {
                IniTypeEnum scope = IT_USER;
                dbIni_->WriteStr(kSection, d.folderKey, folder, scope);
            });
        }
        bool added = false;
        failure_.clear();
        passOver(ignored, [&] {
            switch (d.adds) {
                case AddDialog::Adds::Picture:
                    added = List_AddFile(path, false);
                    break;
                case AddDialog::Adds::OnlinePicture:
                    added = List_AddOnlineFile(path);
                    break;
                case AddDialog::Adds::Document:
                    added = List_AddFile(path, true);
                    break;
            }
        });
        if (added) {
            result = true;
            return;
        }
        // The dialog's own text, then the reason, so the user need not look it up in the log.
        const std::string reason = ignored ? ignored.description : failure_;
        passOver(ignored, [&] {
            ui::msgBox(
                pics::translate(*util_, d.addFailure, shown(path)) + (reason.empty() ? "" : ": " + reason),
                kStop, title);
        });
    };

    if (names.empty()) {
        log("-Buffer: ", chosen);
        addOne(chosen);
    } else {
        for (size_t i = 0; i < names.size(); ++i) {
            std::string rest;
            for (size_t j = i; j < names.size(); ++j) rest += (j > i ? std::string(1, '\0') : std::string()) + names[j];
            log("-Buffer: ", rest);
            addOne(joinChosen(folder, names[i]));
        }
    }
    return result;
}

bool cPicObj::List_SaveAsDlg(int32_t lngListIndex) {
    PassedError last;
    const std::string name = list(lngListIndex);
    const int32_t type = SplitFileName_PicType(name);
    const char* folderKey = type == PT_DOC ? "DocDestDir" : type == PT_ONLINE ? "OnlineDestDir" : "PicDestDir";

    Dispatch dialog(commonDialog_);
    std::string proposal;
    passOver(last, [&] { dialog.let("DialogTitle", Variant(pics::translate(*util_, "Speichern unter"))); });
    passOver(last, [&] { dialog.let("Filter", Variant(pics::translate(*util_, "Alle Dateien") + " (*.*)|*.*")); });
    passOver(last, [&] {
        if (!dbIni_) throw AutomationError::runtime(91);
        std::string section = kSection, key = folderKey, fallback;
        IniTypeEnum scope = IT_USER;
        dialog.let("InitDir", Variant(dbIni_->GetStr(section, key, fallback, scope)));
    });
    passOver(last, [&] {
        proposal = ExtractPicNameAndExt(name);
        dialog.let("FileName", Variant(proposal));
    });
    // The control is shared: an add dialog before may have left several files allowed and its own
    // default extension. Save As chooses one file, and a name typed without extension gets the
    // entry's own.
    passOver(last, [&] { dialog.let("Flags", Variant(dialog.get("Flags").toLong() & ~int32_t{0x200})); });
    passOver(last, [&] {
        const size_t dot = proposal.rfind('.');
        dialog.let("DefaultExt", Variant(dot == std::string::npos ? std::string() : proposal.substr(dot + 1)));
    });
    if (proposal.empty() || last) return false;

    std::string target;
    passOver(last, [&] { dialog.let("CancelError", Variant(true)); });
    passOver(last, [&] { dialog.call("ShowSave"); });
    passOver(last, [&] { target = dialog.get("FileName").toString(); });
    if (last || target.empty()) return false;

    if (pics::fileExistsQuietly(target)) {
        int answer = ui::answer::Cancel;
        passOver(last, [&] {
            answer = ui::msgBox(pics::translate(*util_, "Vorhandene Datei '%1' überschreiben", shown(target)) + "?",
                                kAskOverwrite, pics::translate(*util_, "Datei überschreiben"));
        });
        if (answer != ui::answer::OK) return false;
    }
    if (!List_FileCopy(lngListIndex, target)) {
        passOver(last, [&] {
            ui::msgBox(pics::translate(*util_, "Datei konnte nicht kopiert werden"), kStop,
                       pics::translate(*util_, "Datei kopieren"));
        });
        return false;
    }
    passOver(last, [&] {
        if (!dbIni_) return;
        IniTypeEnum scope = IT_USER;
        dbIni_->WriteStr(kSection, folderKey, std::string(os::folderPart(target)), scope);
    });
    return true;
}

bool cPicObj::List_RenameDialog(int32_t lngListIndex) {
    const std::string name = list(lngListIndex);
    if (name.empty()) return false;  // outside the list there is no file to rename

    // The record's term and the "-" stay; the user edits type name, index and title together. A
    // name without a dot keeps having none.
    const size_t dot = name.rfind('.');
    const size_t dash = name.find('-');
    const std::string fixed = dash == std::string::npos ? std::string() : name.substr(0, dash + 1);
    std::string editable = dash == std::string::npos ? name : name.substr(dash + 1);
    std::string extension;
    if (dot != std::string::npos && (dash == std::string::npos || dot > dash)) {
        extension = "." + name.substr(dot + 1);
        editable.erase(editable.size() - extension.size());
    }

    const std::optional<std::string> input = ui::current().inputBox(
        {pics::translate(*util_, "Name"), pics::translate(*util_, "Umbenennen"), editable});
    if (!input || input->empty()) return false;

    const std::string oldPath = pics::joinBackslash(PicFullPath(), name);
    if (!staysInFolder(*input) || ui::LineEditor::hasControl(*input)) {
        pics::writeDocumentLog(pics::timeText() + " RenameDialog ERROR: the new name '" + *input +
                               "' holds a separator or control character; '" + oldPath + "' stays as it is");
        ui::msgBox(pics::translate(*util_, kBadName), kStop, pics::translate(*util_, "Umbenennen"));
        return false;
    }
    const std::string newName = fixed + *input + extension;
    // The name as it stands (or in another Unicode form of the same characters): nothing to rename,
    // and no question about overwriting the file with itself.
    if (text::equalsCanonically(newName, name)) return false;
    const std::string newPath = pics::joinBackslash(PicFullPath(), newName);

    // The same name in other capitals is this file under a new spelling, which it takes without a
    // question; only another file under the new name is asked about.
    bool respelt = false;
    try {
        respelt = os::fileNamePart(os::resolveEntry(os::resolvePath(PicFullPath()), newName)) == name;
    } catch (const std::exception&) {
    }
    bool replace = false;
    if (!respelt && pics::fileExistsQuietly(newPath)) {
        const int answer =
            ui::msgBox(pics::translate(*util_, "Vorhandene Datei '%1' überschreiben", shown(newPath)) + "?", kAskOverwrite,
                       pics::translate(*util_, "Datei überschreiben"));
        if (answer != ui::answer::OK) return false;
        replace = true;
    }
    if (!fileMove(oldPath, newPath, replace, true)) return false;
    selectAfterReset_ = newPath;
    return true;
}

bool cPicObj::List_OptionsDialog(int32_t lngListIndex) {
    try {
        MovePlan plan;
        plan.itemOld = List_FileNameAndPath(lngListIndex);
        int32_t type = -1, index = -1;
        std::string term, title, ext;
        if (!SplitFileName(plan.itemOld, type, index, term, title, ext)) return List_RenameDialog(lngListIndex);
        // A name with a control character cannot be edited as it is: the form would show its title
        // without them, and confirmed as it came it would rename the file to that other name. The
        // form stays closed and says to rename the file first, as the add dialogs do.
        if (ui::LineEditor::hasControl(os::fileNamePart(plan.itemOld))) {
            pics::writeDocumentLog(pics::timeText() + " OptionsDialog ERROR: the name '" + pics::shownPath(plan.itemOld) +
                                   "' holds a control character; it stays as it is");
            ui::msgBox(pics::translate(*util_, kControlInOptions), kStop, pics::translate(*util_, "Eigenschaften"));
            return false;
        }

        auto form = make<frmPicObjOptions>();
        std::string newTitle = title;
        int32_t newType = type, newIndex = index;
        if (!form->ShowDialog(*this, newTitle, newType, newIndex)) return false;

        newTitle = text::trim(newTitle);
        plan.itemNew = MakeFileName(newType, newIndex, newTitle, ext);
        // In its own slot the entry changes only its title, and the files beside it in that slot
        // keep theirs: no exchange. The form confirmed as it came changes nothing, and says so.
        const bool ownSlot = newType == type && newIndex == index;
        if (ownSlot && text::equalsCanonically(os::fileNamePart(plan.itemNew), os::fileNamePart(plan.itemOld)))
            return false;
        bool planned = !plan.itemNew.empty() && inRecordFolder(plan.itemNew) &&
                       pics::addressableName(os::fileNamePart(plan.itemNew));
        if (planned && ownSlot) {
            if (fileMove(plan.itemOld, plan.itemNew, false, true)) {
                selectAfterReset_ = plan.itemNew;
                return true;
            }
            planned = false;
        } else if (planned) {
            if (const int32_t neighbour = List_FindByType(newType, newIndex); neighbour >= 0) {
                plan.neighbourOld = List_FileNameAndPath(neighbour);
                std::string neighbourTitle = SplitFileName_PicName(plan.neighbourOld);
                std::string neighbourExt = SplitFileName_PicExt(plan.neighbourOld);
                plan.neighbourNew = MakeFileName(type, index, neighbourTitle, neighbourExt);
                planned = inRecordFolder(plan.neighbourNew) &&
                          pics::addressableName(os::fileNamePart(plan.neighbourNew));
            }
        }
        if (planned && exchangeFiles(plan)) {
            selectAfterReset_ = plan.itemNew;
            return true;
        }
        ui::msgBox(pics::translate(*util_, "Datei konnte nicht kopiert werden"), kStop,
                   pics::translate(*util_, "Datei kopieren"));
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace kx::connector
