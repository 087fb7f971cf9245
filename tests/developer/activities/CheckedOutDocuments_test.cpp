// A document one user has checked out, and what other users' programs may do meanwhile: delete its
// activity (by every way the developer object offers), save over it, or delete the activity behind
// the user's back. Each user works in a process of his own, as on an office's machines; the lock in
// the database is all they share.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../DeveloperFixture.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Dispatch.h"
#include "platform/db/sqlite/SqliteConnection.h"
#include "platform/os/FileSystem.h"
#include "platform/os/TempFolder.h"
#include "support/CallInChild.h"
#include "support/ReadFile.h"

namespace kx::developer::test {
namespace {

using namespace kx::automation;
using kx::test::readAll;
namespace fs = std::filesystem;

const std::string kAkt1 = "{DE000000-0006-4000-8000-000000000001}";    // empty ACL: everyone may delete it
const std::string kAkt3 = "{DE000000-0006-4000-8000-000000000003}";    // MEIER's
const std::string kExpose = "{DE000000-0016-4000-8000-000000000001}";  // AKT 1's attachment
const std::string kArchived =
    "{DE000000-0016-4000-8000-000000000002}";  // the document of AKT 1's archive entry
const std::string kArchiv1 = "{DE000000-0017-4000-8000-000000000001}";
const std::string kMueller = "{DE000000-0002-4000-8000-000000000002}";
const std::string kSchmidt = "{DE000000-0002-4000-8000-000000000003}";

class CheckedOutDocuments : public DeveloperSession {
  protected:
    void SetUp() override {
        DeveloperSession::SetUp();
        // The test process holds no connection while the users' programs run.
        dev = Dispatch();
        kx::db::sqlite::SqliteConnection::closeIdleConnections();
    }

    // Runs `work` in a program of its own, bound as `user` (password: the name in lower case); its
    // answer, or "error N: ..." for what it raised.
    std::string as(const std::string& user, const std::function<std::string(Dispatch&)>& work) {
        const std::optional<std::string> answer = kx::test::callInChild([&] {
            Dispatch d(createObject("KXDeveloper.Application"));
            std::string password = user;
            for (char& c : password) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            d.call("Kexaro_InitConnector", {Variant(folder()), Variant(user), Variant(password)});
            if (d.get("Kexaro_InitType").toLong() != 2) return std::string("not bound");
            return work(d);
        });
        return answer.value_or("<no answer>");
    }

    // MUELLER's program checks AKT 1's attachment out and edits the working copy: its path.
    std::string muellerChecksOutAndEdits() {
        const std::string answer = as("MUELLER", [](Dispatch& d) {
            Dispatch blob(d.get("oBlob"));
            std::vector<Variant> args{Variant(kExpose), Variant(kAkt1), Variant("")};
            const std::string path = blob.call("Checkout", args).toString();
            if (path.empty()) return "no working copy: " + args[2].toString();
            std::ofstream(path, std::ios::binary | std::ios::trunc) << "von Mueller bearbeitet";
            return path;
        });
        EXPECT_EQ(lock(kExpose), kMueller) << answer;
        return answer;
    }
    // A check-out member of MUELLER's program (Checkin, UndoCheckout, Checkout): its info text.
    std::string muellerCalls(const std::string& member) {
        return as("MUELLER", [&](Dispatch& d) {
            Dispatch blob(d.get("oBlob"));
            std::vector<Variant> args{Variant(kExpose), Variant(kAkt1)};
            if (member == "Checkin") args.emplace_back(int32_t{6});
            args.emplace_back("");
            blob.call(member, args);
            return args.back().toString();
        });
    }

    std::string content(const std::string& doc) {
        return scalar("SELECT CAST(Blob AS TEXT) FROM BLOB WHERE DSN = '" + doc + "'").toString();
    }
    void expectEachSaysNothingWasDone(const std::string& deletion, const std::string& why);

    std::string lock(const std::string& doc) {
        const Variant v = scalar("SELECT checkout_ben_dsn FROM BLOB WHERE DSN = '" + doc + "'");
        return v.isNull() ? "<free>" : v.toString();
    }
    int64_t count(const std::string& sql) { return scalar(sql).toLong(); }
    int64_t rowsOf(const std::string& table, const std::string& key) {
        return count("SELECT COUNT(*) FROM " + table + " WHERE DSN = '" + key + "'");
    }
    // Everything of AKT 1 that its delete removes, in one line: a refused delete leaves all of it.
    std::string akt1() {
        return std::to_string(rowsOf("AKT", kAkt1)) + " AKT, " +
               std::to_string(count("SELECT COUNT(*) FROM BLOB WHERE uidLINK_DSN IN ('" + kAkt1 + "', '" +
                                    kArchiv1 + "')")) +
               " BLOB, " + std::to_string(rowsOf("ARCHIV", kArchiv1)) + " ARCHIV, " +
               std::to_string(count("SELECT COUNT(*) FROM AKTMKM WHERE LINK_DSN = '" + kAkt1 + "'")) +
               " AKTMKM, " +
               std::to_string(count("SELECT COUNT(*) FROM AKTDET WHERE AKT_DSN = '" + kAkt1 + "'")) +
               " AKTDET, " +
               std::to_string(count("SELECT COUNT(*) FROM DELLOG WHERE DEL_DSN = '" + kAkt1 + "'")) +
               " DELLOG";
    }
};

// The ways a program deletes an activity; each answers "True" when it reports a delete. A refused
// save raises its reason (a program that logs its statements gets False, and the reason in its log).
struct DeletePath {
    const char* name;
    std::string (*run)(Dispatch& dev, const std::string& table, const std::string& key);
};

std::string answer(const Variant& reported) {
    return reported.toBool() ? "True" : "False";
}

Ptr<kx::ado::Recordset> rowOf(Dispatch& base, const std::string& table, const std::string& key) {
    return objectCast<kx::ado::Recordset>(
        base.call("KX_GetRecordset", {Variant("SELECT * FROM " + table + " WHERE DSN = '" + key + "'")})
            .toObject());
}

const DeletePath kDeletePaths[] = {
    {"AKT_DeleteByDsn",
     [](Dispatch& d, const std::string&, const std::string& key) {
         return answer(d.call("AKT_DeleteByDsn", {Variant(key)}));
     }},
    {"AKT_Delete",
     [](Dispatch& d, const std::string&, const std::string& key) {
         Dispatch base(d.get("oBase"));
         return answer(d.call("AKT_Delete", {Variant(ObjectPtr(rowOf(base, "AKT", key)))}));
     }},
    {"SQL_Delete",
     [](Dispatch& d, const std::string& table, const std::string& key) {
         Dispatch base(d.get("oBase"));
         return answer(base.call("SQL_Delete", {Variant(ObjectPtr(rowOf(base, table, key)))}));
     }},
    {"SQL_DeleteAll",
     [](Dispatch& d, const std::string& table, const std::string& key) {
         Dispatch base(d.get("oBase"));
         return answer(base.call("SQL_DeleteAll", {Variant(ObjectPtr(rowOf(base, table, key)))}));
     }},
    {"SQL_DeleteWhere",
     [](Dispatch& d, const std::string& table, const std::string& key) {
         Dispatch base(d.get("oBase"));
         const int32_t n =
             base.call("SQL_DeleteWhere", {Variant(table), Variant("DSN = '" + key + "'")}).toLong();
         return std::string(n == 1 ? "True" : "False");
     }},
    {"KX_UpdateRecordset",
     [](Dispatch& d, const std::string& table, const std::string& key) {
         Dispatch base(d.get("oBase"));
         auto rs = rowOf(base, table, key);
         rs->Delete();
         base.call("KX_UpdateRecordset", {Variant(ObjectPtr(rs))});
         return std::string("True");
     }},
};

// MUELLER has AKT 1's attachment checked out. MEIER, who may delete AKT 1, tries every way there is:
// each is refused with the reason, and nothing of the activity goes (its documents, archive entry,
// feature links, detail row, and no delete-log entry). MUELLER's check-in then stores his edit.
// Once the document is free, MEIER's delete removes the activity with all its documents; his own
// activity he deletes as ever.
TEST_F(CheckedOutDocuments, AnActivityIsNotDeletedWhileADocumentOfItIsCheckedOut) {
    const std::string working = muellerChecksOutAndEdits();
    const std::string before = akt1();
    ASSERT_EQ(before, "1 AKT, 3 BLOB, 1 ARCHIV, 2 AKTMKM, 1 AKTDET, 0 DELLOG");

    for (const DeletePath& path : kDeletePaths) {
        SCOPED_TRACE(path.name);
        const std::string reported = as("MEIER", [&](Dispatch& d) { return path.run(d, "AKT", kAkt1); });
        EXPECT_NE(reported.find("Der Datensatz " + kAkt1 +
                                " der Tabelle AKT kann nicht gelöscht werden: die Datei 'Exposé "
                                "Gartenstraße.txt' wird momentan bearbeitet."),
                  std::string::npos)
            << reported;
        EXPECT_EQ(akt1(), before);
        EXPECT_EQ(lock(kExpose), kMueller);
    }

    EXPECT_EQ(muellerCalls("Checkin"), "");
    EXPECT_EQ(readAll(working), "von Mueller bearbeitet");
    EXPECT_EQ(content(kExpose), "von Mueller bearbeitet");
    EXPECT_EQ(lock(kExpose), "<free>");

    EXPECT_EQ(as("MEIER", [](Dispatch& d) { return answer(d.call("AKT_DeleteByDsn", {Variant(kAkt1)})); }),
              "True");
    EXPECT_EQ(akt1(), "0 AKT, 0 BLOB, 0 ARCHIV, 0 AKTMKM, 0 AKTDET, 1 DELLOG");
    EXPECT_EQ(as("MEIER", [](Dispatch& d) { return answer(d.call("AKT_DeleteByDsn", {Variant(kAkt3)})); }),
              "True");
    EXPECT_EQ(rowsOf("AKT", kAkt3), 0);
}

// The document of an activity's archive entry goes with the activity and with the entry: while
// another user holds it, neither is deleted.
TEST_F(CheckedOutDocuments, AnArchiveEntryIsNotDeletedWhileItsDocumentIsCheckedOut) {
    exec("UPDATE BLOB SET checkout_ben_dsn = '" + kSchmidt + "' WHERE DSN = '" + kArchived + "'");
    const std::string before = akt1();
    for (const auto& [table, key] : {std::pair{"AKT", kAkt1}, std::pair{"ARCHIV", kArchiv1}}) {
        SCOPED_TRACE(table);
        const std::string reported =
            as("MEIER", [&](Dispatch& d) { return kDeletePaths[5].run(d, table, key); });
        EXPECT_NE(
            reported.find(
                std::string(" der Tabelle ") + table +
                " kann nicht gelöscht werden: die Datei 'Gesprächsnotiz.txt' wird momentan bearbeitet."),
            std::string::npos)
            << reported;
        EXPECT_EQ(akt1(), before);
    }
    exec("UPDATE BLOB SET checkout_ben_dsn = NULL WHERE DSN = '" + kArchived + "'");
    EXPECT_EQ(as("MEIER", [](Dispatch& d) { return kDeletePaths[5].run(d, "ARCHIV", kArchiv1); }), "True");
    EXPECT_EQ(rowsOf("ARCHIV", kArchiv1), 0);
    EXPECT_EQ(rowsOf("BLOB", kArchived), 0);
}

// MEIER may change AKT 1, but saving over the attachment MUELLER has checked out would take the
// lock and the document from him: refused, with the reason in the documents' log. MUELLER's own
// save over it works (and frees his lock).
TEST_F(CheckedOutDocuments, ASaveOverAnotherUsersCheckOutIsRefused) {
    muellerChecksOutAndEdits();
    const std::string stored = content(kExpose);
    const std::string file = (dir_ / "meier.txt").string();
    std::ofstream(file, std::ios::binary) << "von Meier";
    auto saveOver = [&](Dispatch& d) {
        Dispatch blob(d.get("oBlob"));
        const Variant key = blob.call("SaveBlobFile", {Variant(file), Variant(kAkt1), Variant(int32_t{6}),
                                                       Variant(kExpose), Variant(false)});
        return key.isEmpty() ? std::string("<Empty>") : key.toString();
    };

    EXPECT_EQ(as("MEIER", saveOver), "<Empty>");
    EXPECT_EQ(content(kExpose), stored);
    EXPECT_EQ(lock(kExpose), kMueller);
    const std::string log = readAll(kx::os::tempFolder() + "PicObj.log");
    EXPECT_NE(
        log.find("Blob.SaveBlobFile REFUSED: the document " + kExpose + " is checked out by another user"),
        std::string::npos)
        << log;

    EXPECT_EQ(as("MUELLER", saveOver), kExpose);
    EXPECT_EQ(content(kExpose), "von Meier");
    EXPECT_EQ(lock(kExpose), "<free>");
}

// Another program deletes what MUELLER has checked out, its own way: the activity with its
// documents, or the document alone. His check-in, undo and check-out then store or do nothing, and
// each says so; the working copy with his edit stays where it was, writable.
void CheckedOutDocuments::expectEachSaysNothingWasDone(const std::string& deletion, const std::string& why) {
    const std::string working = muellerChecksOutAndEdits();
    exec(deletion);
    EXPECT_EQ(muellerCalls("Checkin"),
              "Die Datei wurde nicht eingecheckt, es wurde nichts gespeichert: " + why);
    EXPECT_EQ(muellerCalls("UndoCheckout"), "Das Auschecken wurde nicht zurückgenommen: " + why);
    EXPECT_EQ(muellerCalls("Checkout"), "Die Datei wurde nicht ausgecheckt: " + why);
    EXPECT_EQ(readAll(working), "von Mueller bearbeitet");
    EXPECT_FALSE(kx::os::attributes(working).readOnly);
}

// Whether the record is gone or the user may not change it is not told apart.
TEST_F(CheckedOutDocuments, CheckOutMembersSayWhenTheActivityIsGone) {
    expectEachSaysNothingWasDone(
        "Exec DeleteAKT '" + kAkt1 + "'\r\nDELETE FROM AKT WHERE DSN = '" + kAkt1 + "'",
        "der Datensatz oder die Datei wurde nicht gefunden, oder Sie dürfen den "
        "Datensatz nicht ändern.\r\n");
}

TEST_F(CheckedOutDocuments, CheckOutMembersSayWhenTheDocumentIsGone) {
    expectEachSaysNothingWasDone("DELETE FROM BLOB WHERE DSN = '" + kExpose + "'",
                                 "die Datei ist nicht mehr in der Datenbank.\r\n");
}

}  // namespace
}  // namespace kx::developer::test
