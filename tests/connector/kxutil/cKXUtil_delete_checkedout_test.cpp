// Record deletion called directly, while a document the record's clean-up would remove is checked
// out: refused before anything goes, whatever case the table's name is written in.
#include <gtest/gtest.h>

#include <string>

#include "connector/data/cKXUtil.h"
#include "platform/base/AutomationError.h"
#include "support/CrmDatabase.h"

namespace kx::connector {
namespace {

using namespace kx::automation;

const std::string kUser = "{DE000000-0002-4000-8000-000000000001}";
const std::string kHolder = "{DE000000-0002-4000-8000-000000000003}";

class CheckedOutRecordDeletion : public test::CrmDatabase {
  protected:
    void SetUp() override {
        CrmDatabase::SetUp();
        exec("INSERT INTO AKT (DSN) VALUES ('{K1}')");
        exec("INSERT INTO AKTMKM (DSN, LINK_DSN) VALUES ('{M1}', '{K1}')");
        exec("INSERT INTO ARCHIV (DSN, AKT_DSN) VALUES ('{R1}', '{K1}')");
        exec(
            "INSERT INTO BLOB (DSN, strSourceFilename, strLinkTable, uidLINK_DSN) VALUES "
            "('{B1}', 'Angebot.doc', 'AKT', '{K1}'), ('{B2}', 'Archiviert.doc', 'Archiv', '{R1}')");
    }
    int count(const std::string& table, const std::string& where) {
        return static_cast<int>(scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where).toLong());
    }
    // Everything of the activity that a delete removes, in one line.
    std::string activity() {
        return std::to_string(count("AKT", "DSN = '{K1}'")) + " AKT, " +
               std::to_string(count("AKTMKM", "LINK_DSN = '{K1}'")) + " AKTMKM, " +
               std::to_string(count("ARCHIV", "DSN = '{R1}'")) + " ARCHIV, " +
               std::to_string(count("BLOB", "DSN IN ('{B1}', '{B2}')")) + " BLOB, " +
               std::to_string(count("DELLOG", "DEL_DSN IN ('{K1}', '{R1}')")) + " DELLOG";
    }

    Ptr<cKXUtil> util_ = make<cKXUtil>();
};

TEST_F(CheckedOutRecordDeletion, RefusedBeforeAnythingGoes) {
    const std::string all = "1 AKT, 1 AKTMKM, 1 ARCHIV, 2 BLOB, 0 DELLOG";
    ASSERT_EQ(activity(), all);
    struct Case {
        const char* document;
        const char* table;
        const char* key;
        const char* reason;
    };
    const Case cases[] = {
        {"{B1}", "AKT", "{K1}",
         "Der Datensatz {K1} der Tabelle AKT kann nicht gelöscht werden: die Datei 'Angebot.doc' wird "
         "momentan bearbeitet."},
        {"{B1}", "akt", "{K1}", "die Datei 'Angebot.doc' wird momentan bearbeitet."},
        {"{B2}", "AKT", "{K1}", "die Datei 'Archiviert.doc' wird momentan bearbeitet."},
        {"{B2}", "Archiv", "{R1}",
         "Der Datensatz {R1} der Tabelle ARCHIV kann nicht gelöscht werden: die Datei 'Archiviert.doc' wird "
         "momentan bearbeitet."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " with " + c.document);
        exec("UPDATE BLOB SET checkout_ben_dsn = '" + kHolder + "' WHERE DSN = '" + c.document + "'");
        try {
            util_->RecordDelete(connect(), c.key, c.table, true, kUser);
            ADD_FAILURE() << "deleted";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040203u));
            EXPECT_NE(e.description().find(c.reason), std::string::npos) << e.description();
        }
        EXPECT_EQ(activity(), all);
        exec("UPDATE BLOB SET checkout_ben_dsn = NULL");
    }

    // Free documents go with their activity.
    util_->RecordDelete(connect(), "{K1}", "AKT", true, kUser);
    EXPECT_EQ(activity(), "0 AKT, 0 AKTMKM, 0 ARCHIV, 0 BLOB, 1 DELLOG");
}

}  // namespace
}  // namespace kx::connector
