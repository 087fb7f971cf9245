#pragma once
// cDAL: the connector's data-access class ("KXConnector.cDAL"). Each query opens a connection of its
// own, reads the rows into a client-side static recordset, detaches the recordset and closes the
// connection again, so callers always receive disconnected recordsets that hold no connection.
//
// Failures of a query: a login failure or an error in the command text is raised at once and not
// logged; every other failure is written to the database log "kxdb.log" in the temporary folder
// first. A time-out then gives an empty recordset with the columns of the query (no error); a
// transient failure (lost connection, locked database) makes the user wait in the server-error
// dialog (without a screen: 1, 2, 4 seconds) and the query is tried again, a few times at most; any
// other failure is raised with its number.
//
// The members are declared in interface order; the member table at the top of cDAL.cpp binds them
// in the same order. Implementations by topic: cDAL.cpp (table, settings, Init, GetDBString),
// cDAL_query.cpp (queries, statements, the log), cDAL_write.cpp (write-back and record copy),
// cDAL_blob.cpp (long fields), cDAL_sources.cpp (SQL scripts, dBASE and Excel sources).
#include <cstdint>
#include <string>

#include "platform/ado/AdoConstants.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"
#include "platform/base/AutomationError.h"

namespace kx::os {
class OpenFile;
}

namespace kx::connector {

class cUtil;

class cDAL : public kx::automation::Object {
  public:
    using Variant = kx::automation::Variant;
    using RecordsetPtr = kx::automation::Ptr<kx::ado::Recordset>;
    using ConnectionPtr = kx::automation::Ptr<kx::ado::Connection>;
    using FieldPtr = kx::automation::Ptr<kx::ado::Field>;

    cDAL();
    ~cDAL() override;
    const kx::automation::ClassInfo& classInfo() const override;

    // --- the interface, in order ----------------------------------------------------------------
    // Command time-out of queries in seconds: below 0 stands for 300, 0 for no limit.
    int32_t SqlTimeOut() const { return SqlTimeOut_; }
    void setSqlTimeOut(int32_t value) { SqlTimeOut_ = value; }
    // Connection time-out, used when a caller turns the command time-out off; below 0 is 300.
    int32_t ConnectionTimeOut() const { return ConnectionTimeOut_; }
    void setConnectionTimeOut(int32_t value) { ConnectionTimeOut_ = value; }
    // True (the default) for unattended callers: a time-out shows no message box.
    bool IsDienst() const { return IsDienst_; }
    void setIsDienst(bool value) { IsDienst_ = value; }

    // Runs sql on the caller's open connection; False (error swallowed) when it failed.
    bool Execute(ConnectionPtr& con, const Variant& sql);
    RecordsetPtr GetRecordDSN(const Variant& strConnect, std::string& strTabellenname, std::string& dsn);
    RecordsetPtr GetRecordset(const std::string& strConnect, const std::string& sql,
                              int32_t LockType = kx::ado::adLockReadOnly, bool blnUseTimeOut = true);
    RecordsetPtr GetShapes(const std::string& strConnect, const std::string& strSQL,
                           int32_t LockType = kx::ado::adLockReadOnly);
    Variant RunSQLScript(ConnectionPtr& cn, std::string& strFileName, std::string& StrOnly);
    void BlobToFile(FieldPtr& fld, const std::string& FName, int32_t& FieldSize, int32_t& Threshold);
    void FileToBlobSlow(const std::string& FName, FieldPtr& fld, int32_t& Threshold);
    void FileToBlob(const std::string& FileName, FieldPtr& fld, int32_t& ChunkSize);
    bool ExecQuery(const std::string& Connect, const std::string& sqlQuery);
    void UpdateRecordSet(const std::string& strConnection, RecordsetPtr& rs);
    Variant UpdateRecordSetTimeStamp(const std::string& strConnection, RecordsetPtr& rs);
    RecordsetPtr OpenWholeTable(const std::string& strConnection, const std::string& Source,
                                int32_t LockType = kx::ado::adLockReadOnly);
    RecordsetPtr OpenTableDSN(const std::string& strConnection, const std::string& Source,
                              const std::string& dsn, bool& bFound,
                              int32_t LockType = kx::ado::adLockReadOnly);
    Variant ExecuteScalar(const std::string& strConnection, const std::string& strSQL, int32_t LockType,
                          Variant& defaultValue);
    RecordsetPtr OpenTableWert(const std::string& strConnection, const std::string& Source,
                               const std::string& Feld, const Variant& wert, bool& bFound,
                               int32_t LockType = kx::ado::adLockReadOnly);
    RecordsetPtr OpenEmptyTable(const std::string& strConnection, const std::string& Source,
                                int32_t LockType = kx::ado::adLockReadOnly);
    RecordsetPtr RunSPDSN(const std::string& strConnection, const std::string& strSPName,
                          const Variant& strDSN, int32_t LockType = kx::ado::adLockReadOnly);
    void Copy(const std::string& strConnection, const std::string& sqlDSN, const std::string& strTableName,
              const std::string& strSearch, const std::string& strReplace, const Variant& strNewGuid);
    void MdbUpdate(RecordsetPtr& rs);
    bool MdbValidDy(RecordsetPtr& dy);
    void MdbNoNullFields(RecordsetPtr& rs);
    void MdbAddnew(RecordsetPtr& tb);
    bool MdbInsert(RecordsetPtr& tb);
    RecordsetPtr GetDBF(const std::string& strDBfile);
    void Delete(const std::string& strConnect, const std::string& strTable, const std::string& strDSN);
    std::string GetFieldList(const Variant& strConnection, const std::string& strTabelle);
    std::string GetBothFieldList(const Variant& strConnection, const std::string& strDB2,
                                 const std::string& strTabelle);
    // Reads section OPTIONS of the login file: IsolationLevel, SqlTimeOut, ConnectionTimeOut.
    void Init(const std::string& strIniFile);
    // strValue with every single quote doubled.
    std::string GetDBString(std::string& strValue);
    RecordsetPtr GetXLSRecordset(const std::string& strXLSFileName, const std::string& strSQL);
    RecordsetPtr GetXLSSchemaTables(std::string& strXLSFileName);

    // --- C++ only -----------------------------------------------------------------------------------
    // The outcome of a query for callers inside the library that must not take a time-out for "no
    // rows" (settings rows, Kennung codes, rights checks): the recordset GetRecordset would return
    // (after a time-out the empty fallback, or Nothing) and whether the query ran out of time.
    struct QueryResult {
        RecordsetPtr recordset;
        bool timedOut = false;
    };
    QueryResult Query(const std::string& strConnect, const std::string& sql,
                      int32_t LockType = kx::ado::adLockReadOnly, bool blnUseTimeOut = true);

    // ExecQuery that tells how many rows the statement changed: for statements whose condition is
    // the decision (a lock taken only when free), so that the caller learns whether it applied.
    int64_t ExecAffected(const std::string& Connect, const std::string& sqlQuery);

    // Writes an entry to kxdb.log for a failure that a member swallows (it returns a default, ""
    // or a fixed line instead): the description is preceded by the member's name ("cKXBlob.SaveDoc:
    // ..."), so that a person reading the log finds the cause; `statement` is what was run (the SQL,
    // or the file that could not be handled). Passwords of `connect` never reach the log.
    void LogFailure(const std::string& member, const kx::automation::AutomationError& error,
                    const std::string& statement, const std::string& connect);

    // BlobToFile and FileToBlob for a file the caller holds open: the content goes exactly to (or
    // comes exactly from) the file that was opened, whatever its name names meanwhile. BlobToFile
    // writes from the file's current position; FileToBlob reads the whole file from its start.
    void BlobToOpenFile(FieldPtr& fld, kx::os::OpenFile& file, int32_t FieldSize, int32_t Threshold);
    void OpenFileToBlob(kx::os::OpenFile& file, FieldPtr& fld, int32_t ChunkSize);

    // Attempts made at most for a query whose failures are transient (the first one included).
    static constexpr int kMaxAttempts = 4;

    int32_t isolationLevel() const { return IsolationLevel_; }
    const std::string& iniFile() const { return IniFile_; }

  private:
    // depth: 0 for a caller's query, 1 for the query of the time-out fallback (which falls back no
    // further).
    QueryResult runQuery(const std::string& strConnect, const std::string& sql, int32_t lockType,
                         bool useTimeOut, int depth);
    // An empty recordset with the columns of sql (the time-out fallback), or Nothing.
    RecordsetPtr GetEmptyRecordset(const std::string& strConnect, const std::string& sql);

    kx::automation::Ptr<cUtil> util_;
    std::string IniFile_;
    int32_t IsolationLevel_ = 0;
    int32_t SqlTimeOut_ = -1;
    int32_t ConnectionTimeOut_ = -1;
    bool IsDienst_ = true;
};

}  // namespace kx::connector
