// Application: the OBJ_ family (property objects and their pictures); its members in interface order.
#include <string>
#include <vector>

#include "developer/Application.h"
#include "developer/ApplicationMembers.h"
#include "developer/clsBase.h"
#include "developer/families/EntityFamily.h"
#include "developer/families/EntityMembers.h"
#include "platform/base/AutomationError.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Path.h"
#include "platform/text/Strings.h"
#include "platform/text/Unicode.h"

namespace kx::developer {

using namespace kx::automation;

namespace members {

MemberList obj() {
    return interfaceOf<kOBJ>(
        method("OBJ_Create", &Application::OBJ_Create,
               {Variant(""), Variant(int32_t{0}), Variant(""), Variant(""), Variant(""), Variant(""),
                Variant(int32_t{0})}),
        {{Common::Update,
          {parentMember<kOBJ>(), rootMember<kOBJ>(), method("OBJ_Bild_Set", &Application::OBJ_Bild_Set),
           method("OBJ_Bild_Get", &Application::OBJ_Bild_Get),
           method("OBJ_Bild_MakeFileName", &Application::OBJ_Bild_MakeFileName),
           method("OBJ_Bild_StdBezLang", &Application::OBJ_Bild_StdBezLang),
           method("OBJ_Bild_StdBezKurz", &Application::OBJ_Bild_StdBezKurz)}}});
}

}  // namespace members

std::string Application::OBJ_Create(const std::string& strIntern, int32_t enumEART,
                                    const std::string& strEmskDsn, const std::string& strAnbieterAdDsn,
                                    const std::string& strAuftragsende, const std::string& strNotiz,
                                    int32_t intAbteilung) {
    return EntityFamily(*this, kOBJ).Create([&](clsBase& b, const RecordsetPtr& rs) {
        clsBase::setFieldValue(rs, "Intern", Variant(kx::text::left(strIntern, 254)));
        clsBase::setFieldValue(rs, "EART", Variant(enumEART));
        clsBase::setFieldValue(rs, "EMSK_DSN", b.sqlStrNull(strEmskDsn));
        clsBase::setFieldValue(rs, "AD_ANBIETER_DSN", b.sqlStrNull(strAnbieterAdDsn));
        // The regional conversion of a date text; a text that is no date raises 13 before anything
        // is saved.
        if (!strAuftragsende.empty())
            clsBase::setFieldValue(rs, "Auftragsende", Variant::date(Variant(strAuftragsende).toDate()));
        clsBase::setFieldValue(rs, "Notiz", Variant(strNotiz));
        clsBase::setFieldValue(rs, "Abteilung", Variant(intAbteilung));
    });
}

// --- pictures -------------------------------------------------------------------------------------
// A picture of an object is the file <folder>/pic.obj/<term>-<type>#<title><.ext>: the term is the
// row's Datei, the type the short type name for number 0 and the long one followed by the number
// for 1 and up. Every name stays inside the picture folder: a term that is rooted, names a drive,
// climbs with ".." or holds wildcards, and a title or extension holding a separator, are refused
// with 52, since Datei and the titles come from data and scripts. The paths handed back are in
// this system's form ("/"), so the caller's own file functions open them.
//
// The term is what keeps one object's pictures apart from another's: an object without one has
// no pictures (OBJ_Bild_Get answers ""), and OBJ_Bild_Set refuses it rather than writing files
// that every object without a term would share. Writing a picture changes the record, so it needs
// what a save of the object's row needs (see requireChangeRight).

namespace {

bool holdsSeparator(const std::string& s) {
    return s.find_first_of("\\/") != std::string::npos;
}

// The row's picture term: Datei through the host's k, trimmed of blanks and then of the runs of
// "\" at both ends.
std::string pictureTerm(clsBase& base, const clsBase::RecordsetPtr& rs) {
    std::string term = kx::text::trim(base.k(clsBase::fieldValue(rs, "Datei")));
    const size_t first = term.find_first_not_of('\\');
    term.erase(0, first == std::string::npos ? term.size() : first);
    while (!term.empty() && term.back() == '\\') term.pop_back();
    return term;
}

[[noreturn]] void refusePicture(const std::string& key, const std::string& why) {
    throw AutomationError(70, "OBJ_Bild_Set",
                          "Das Bild des Objekts " + key + " wird nicht gespeichert: " + why);
}

}  // namespace

std::string Application::OBJ_Bild_MakeFileName(RecordsetPtr rsOBJ, int32_t intIndex,
                                               const std::string& strBezeichnung,
                                               const std::string& strFileExt) {
    if (intIndex < 0) return {};
    requireHost();
    const std::string term = pictureTerm(*oBase(), rsOBJ);
    if (!kx::os::staysBelow(term) || holdsSeparator(strBezeichnung) || holdsSeparator(strFileExt))
        throw AutomationError::runtime(52, "OBJ_Bild_MakeFileName");
    std::string ext = strFileExt;
    if (!ext.empty() && ext.front() != '.') ext.insert(0, ".");
    const std::string type =
        intIndex == 0 ? OBJ_Bild_StdBezKurz() : OBJ_Bild_StdBezLang() + std::to_string(intIndex);
    // The folders as they are on disk (found without regard to case), the file's name as built.
    return kx::os::resolveParent(Kexaro_Folder() + "\\pic.obj\\" + term + "-" + type + "#" + strBezeichnung +
                                 ext);
}

void Application::requireChangeRight(const RecordsetPtr& rsOBJ) {
    clsBase& base = *oBase();
    const std::string key = base.k(clsBase::fieldValue(rsOBJ, "DSN"));
    const std::string term = pictureTerm(base, rsOBJ);
    // The row as the database holds it, read under the user's rights: the term given must be the
    // stored one, or a script could name another object's pictures through a row it changed.
    RecordsetPtr stored = key.empty() ? RecordsetPtr() : base.Sql_FindByDSN("OBJ", key);
    if (!stored || stored->EndOfFile())
        refusePicture(key, "das Objekt ist nicht gespeichert oder für den Benutzer nicht lesbar");
    if (pictureTerm(base, stored) != term)
        refusePicture(key, "sein Bildbegriff (Datei) ist geändert und nicht gespeichert");
    // The save of the stored row, changed in no value, is judged as any save of it: the host puts
    // it back when the user may not change the record, and a save that goes through stamps it (the
    // record's change time and user then tell of the new picture).
    const std::vector<Variant> before = clsBase::rowValues(stored);
    clsBase::setFieldValue(stored, "Datei", clsBase::fieldValue(stored, "Datei"));
    if (base.saveChangedRow(stored, before) != clsBase::SaveOutcome::Saved)
        refusePicture(key, "der Benutzer darf das Objekt nicht ändern");
}

void Application::OBJ_Bild_Set(RecordsetPtr rsOBJ, const std::string& strSourceFileName, int32_t intIndex,
                               const std::string& strBezeichnung) {
    const std::string ext = util().call("GetFileExtender", {Variant(strSourceFileName)}).toString();
    const std::string target = OBJ_Bild_MakeFileName(rsOBJ, intIndex, strBezeichnung, ext);
    if (target.empty()) throw AutomationError::runtime(52, "OBJ_Bild_Set");
    if (pictureTerm(*oBase(), rsOBJ).empty())
        throw AutomationError(
            5, "OBJ_Bild_Set",
            "Das Objekt hat keinen Bildbegriff (Datei ist leer); es wird kein Bild gespeichert");
    // A name the stricter platforms cannot create (a control character, one of : * ? " < > |) is
    // refused before anything is written, as their copy would fail.
    if (!kx::os::isPortableFileName(kx::os::fileNamePart(target)))
        throw AutomationError::runtime(52, "OBJ_Bild_Set");
    requireChangeRight(rsOBJ);
    // Pictures of the same number under another title or extension stay beside the new one.
    kx::os::copyFile(strSourceFileName, target, true);
}

std::string Application::OBJ_Bild_Get(RecordsetPtr rsOBJ, int32_t intIndex) {
    const std::string pattern = OBJ_Bild_MakeFileName(rsOBJ, intIndex, "", "");
    if (pattern.empty()) throw AutomationError::runtime(52, "OBJ_Bild_Get");
    if (pictureTerm(*oBase(), rsOBJ).empty()) return {};
    const std::string folder(kx::os::folderPart(pattern));
    // The prefix ends with "#", so number 1 never matches the files of number 10 or 11.
    const std::string prefix = kx::text::upper(kx::os::fileNamePart(pattern));
    const int64_t length = kx::text::len(prefix);
    // The listing is sorted by name without regard to case, so the same file is found every time.
    for (const kx::os::DirEntry& e :
         kx::os::listFolder(folder, {.files = true, .folders = false, .hidden = true}))
        if (kx::text::upper(kx::text::left(e.name, length)) == prefix)
            return kx::os::joinPath(folder, e.name);
    return {};
}

std::string Application::OBJ_Bild_StdBezLang() {
    return cachedSetting(*this, &Application::mBildBezLang,
                         [this] { return stdField(*this, "MMDateiLang"); });
}

std::string Application::OBJ_Bild_StdBezKurz() {
    return cachedSetting(*this, &Application::mBildBezKurz,
                         [this] { return stdField(*this, "MMDateiKurz"); });
}

}  // namespace kx::developer
