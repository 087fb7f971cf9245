// cSQLRestriktion: the picture term of a new property record.
#include <string>

#include "connector/data/cDBUtil.h"
#include "connector/documents/cPicObjSupport.h"
#include "connector/session/cSQLRestriktion.h"
#include "connector/util/cUtil.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/automation/Dispatch.h"
#include "platform/text/Strings.h"

namespace kx::connector {

using namespace kx::automation;

namespace {

// The characters a compact code may keep (compared upper-cased; the last one is a blank).
const char* const kCodeChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZÖÄÜß0123456789/_ ";

}  // namespace

void cSQLRestriktion::Bilderpfad(RecordsetPtr& rsObj) {
    // Called for every new property row during a save: a record whose term cannot be made keeps
    // its DATEI, and the save goes on.
    if (!rsObj) return;
    try {
        Ptr<ado::Field> datei = rsObj->Fields()->Item(Variant("DATEI"));
        const Variant kennung = rsObj->Fields()->Item(Variant("Kennung"))->Value();
        if (!datei->Value().isNull() || kennung.isNull()) return;

        const std::string k = text::trim(kennung.toString());
        std::string letters, number;
        const size_t blank = k.find(' ');
        if (blank == std::string::npos) {
            number = k;
        } else {
            letters = text::trim(k.substr(0, blank));
            number = text::trim(k.substr(blank + 1));
        }
        std::string allowed = kCodeChars;
        const std::string code =
            dbUtil_->valid_kennung(letters, allowed) + dbUtil_->valid_kennung(number, allowed);

        std::string term = code;
        if (Benutzer_) {
            // The user object is reached by name, as any object with an rs of its BEN row serves.
            const Dispatch userRow(Dispatch(Benutzer_).get("rs"));
            const Dispatch fields(userRow.get("Fields"));
            Variant prefix = Dispatch(fields.call("Item", {Variant("FOLDERPREFIXOBJ")})).get("Value");
            const std::string folder = util_->k(prefix).toString();
            if (!folder.empty()) {
                term = util_->ReplaceDateFields(folder) + "\\" + code;
                term = text::replace(term, "{Kennung}", code, 1, -1, text::Compare::Text);
            }
        }

        // The term names a place below the picture folder; one that could climb out of it or
        // select other records' files is never stored, neither whole nor as cut to the column.
        if (!pics::termIsSafe(term) || !pics::termIsSafe(text::left(term, datei->DefinedSize()))) return;
        ObjectPtr field = datei;
        util_->FillField_byDefSize(field, term);
    } catch (...) {
    }
}

}  // namespace kx::connector
