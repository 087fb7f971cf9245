// cDAL: SQL scripts and outside data sources (dBASE files, Excel workbooks).
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "connector/sources/DbfTable.h"
#include "connector/sources/MemoryCursor.h"
#include "connector/sources/XlsWorkbook.h"
#include "connector/data/cDAL.h"
#include "connector/util/cLangPack.h"
#include "connector/util/cProgress.h"
#include "connector/util/cUtil.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/AutomationError.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Path.h"
#include "platform/os/TextFileIo.h"
#include "platform/text/Strings.h"
#include "platform/text/Unicode.h"

namespace kx::connector {

using namespace kx::automation;

namespace {

std::string translate(const std::string& s, const std::string& value = {}) {
    Dispatch pack(threadLanguagePack());
    std::vector<Variant> args{Variant(s)};
    if (!value.empty()) args.emplace_back(value);
    return pack.call("TranslateString", args).toString();
}

// Leaves the busy state on every way out of a script run.
struct BusyState {
    explicit BusyState(cUtil& util) : util(util) { util.Wait(true); }
    ~BusyState() { util.Wait(false); }
    BusyState(const BusyState&) = delete;
    BusyState& operator=(const BusyState&) = delete;
    cUtil& util;
};

}  // namespace

// A script is a text file of batches, each closed by a line that is exactly "GO". Lines end at
// CR LF, at a lone CR and, for scripts written on this platform, at a lone LF. Lines after the
// last "GO" form no batch and are not run. A failing batch is skipped (Execute swallows its error).
cDAL::Variant cDAL::RunSQLScript(ConnectionPtr& cn, std::string& strFileName, std::string& StrOnly) {
    auto progress = make<cProgress>();
    BusyState busy(*util_);
    if (!util_->exist(strFileName)) return Variant();

    const std::string content = os::readTextFile(os::resolvePath(strFileName)).content;
    bool topMost = false;
    progress->Show(translate("Verarbeite Skript %1", strFileName), topMost);
    progress->Info(translate("Abbruch mit 'ESC'"));
    progress->max(static_cast<double>(os::fileLength(strFileName)));

    const std::string_view text = content;
    std::string batch;
    double count = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end;
        if (at < text.size()) at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;

        count += static_cast<double>(text::len(line)) + 2;
        if (line != "GO") {
            batch.append(line).append("\r\n");
        } else {
            if (StrOnly.empty() || text::like(batch, StrOnly)) Execute(cn, Variant(batch));
            progress->Progress(count);
            batch.clear();
        }
        if (util_->WaitIsEsc()) break;
    }
    return Variant();
}

cDAL::RecordsetPtr cDAL::GetDBF(const std::string& strDBfile) {
    sources_detail::DbfTable table = sources_detail::DbfTable::open(strDBfile);
    return sources_detail::detachedRecordset(table, "Select * From " + std::string(os::fileNamePart(strDBfile)));
}

// The workbook is copied into a private database for the query (see XlsWorkbook). The recordset
// stays attached to its connection, as the caller may expect; the database files are already gone
// from the folder by then, and go for good with the connection. The connection only reads: a
// command or a batch write that would change the workbook fails and changes nothing.
cDAL::RecordsetPtr cDAL::GetXLSRecordset(const std::string& strXLSFileName, const std::string& strSQL) {
    sources_detail::XlsWorkbook workbook(strXLSFileName);
    auto con = workbook.connect(ConnectionTimeOut_ < 0 ? 300 : ConnectionTimeOut_);
    auto rs = make<ado::Recordset>();
    rs->setCursorLocation(ado::adUseClient);
    rs->Open(Variant(strSQL), Variant(ObjectPtr(con)));
    return rs;
}

// The table list in the columns of the table schema, one row per sheet ("<sheet>$", in quotes when
// the sheet's name is not a plain word: "'Leere Zeile$'") and per defined name that stands for a
// cell area ("<name>", or "<sheet>$<name>" for a sheet's own), each of type TABLE, ordered by name. It holds no connection: there is nothing in it to read later.
cDAL::RecordsetPtr cDAL::GetXLSSchemaTables(std::string& strXLSFileName) {
    // The reader names the member that queries workbooks; its errors here are this member's.
    std::optional<sources_detail::XlsWorkbook> opened;
    try {
        opened.emplace(strXLSFileName);
    } catch (const AutomationError& e) {
        if (e.source() != "cDAL.GetXLSRecordset") throw;
        throw AutomationError(e.number(), "cDAL.GetXLSSchemaTables", e.description());
    }
    sources_detail::XlsWorkbook& workbook = *opened;
    std::vector<db::ColumnInfo> columns;
    for (const char* name : {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE", "TABLE_GUID",
                             "DESCRIPTION", "TABLE_PROPID", "DATE_CREATED", "DATE_MODIFIED"}) {
        db::ColumnInfo c;
        c.name = name;
        if (c.name == "TABLE_GUID") {
            c.adoType = db::adotype::kGuid;
            c.definedSize = 16;
        } else if (c.name == "TABLE_PROPID") {
            c.adoType = db::adotype::kInteger;
            c.definedSize = 4;
        } else if (c.name.starts_with("DATE_")) {
            c.adoType = db::adotype::kDate;
            c.definedSize = 8;
        } else {
            c.adoType = db::adotype::kVarWChar;
            c.definedSize = 128;
        }
        columns.push_back(std::move(c));
    }
    std::vector<std::string> tables = workbook.listedTables();
    std::sort(tables.begin(), tables.end(),
              [](const std::string& a, const std::string& b) { return text::compareNoCase(a, b) < 0; });
    sources_detail::MemoryCursor cursor(std::move(columns));
    for (const auto& table : tables) {
        std::vector<db::Value> row(9);
        row[2] = db::Value::text(table);
        row[3] = db::Value::text("TABLE");
        cursor.addRow(std::move(row));
    }
    return sources_detail::detachedRecordset(cursor, "");
}

}  // namespace kx::connector
