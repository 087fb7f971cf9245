#pragma once
// The numeric constants of the ADO object model, with the values callers compare against and pass in.
// Callers write them by name (adOpenStatic, adLockBatchOptimistic, adFilterPendingRecords ...).
#include <cstdint>

namespace kx::ado {

enum CursorTypeEnum : int32_t {
    adOpenUnspecified = -1,
    adOpenForwardOnly = 0,
    adOpenKeyset = 1,
    adOpenDynamic = 2,
    adOpenStatic = 3,
};

enum LockTypeEnum : int32_t {
    adLockUnspecified = -1,
    adLockReadOnly = 1,
    adLockPessimistic = 2,
    adLockOptimistic = 3,
    adLockBatchOptimistic = 4,
};

enum CursorLocationEnum : int32_t {
    adUseNone = 1,
    adUseServer = 2,
    adUseClient = 3,
};

enum ObjectStateEnum : int32_t {
    adStateClosed = 0,
    adStateOpen = 1,
    adStateConnecting = 2,
    adStateExecuting = 4,
    adStateFetching = 8,
};

enum CommandTypeEnum : int32_t {
    adCmdUnspecified = -1,
    adCmdText = 1,
    adCmdTable = 2,
    adCmdStoredProc = 4,
    adCmdUnknown = 8,
    adCmdFile = 256,
    adCmdTableDirect = 512,
};

enum ExecuteOptionEnum : int32_t {
    adOptionUnspecified = -1,
    adAsyncExecute = 0x10,
    adAsyncFetch = 0x20,
    adAsyncFetchNonBlocking = 0x40,
    adExecuteNoRecords = 0x80,
};

enum ConnectOptionEnum : int32_t {
    adConnectUnspecified = -1,
    adAsyncConnect = 0x10,
};

enum IsolationLevelEnum : int32_t {
    adXactUnspecified = -1,
    adXactChaos = 16,
    adXactReadUncommitted = 256,
    adXactBrowse = 256,
    adXactCursorStability = 4096,
    adXactReadCommitted = 4096,
    adXactRepeatableRead = 65536,
    adXactSerializable = 1048576,
    adXactIsolated = 1048576,
};

enum RecordStatusEnum : int32_t {
    adRecOK = 0,
    adRecNew = 1,
    adRecModified = 2,
    adRecDeleted = 4,
    adRecUnmodified = 8,
    adRecInvalid = 0x10,
    adRecMultipleChanges = 0x40,
    adRecPendingChanges = 0x80,
    adRecCanceled = 0x100,
    adRecCantRelease = 0x400,
    adRecConcurrencyViolation = 0x800,
    adRecIntegrityViolation = 0x1000,
    adRecMaxChangesExceeded = 0x2000,
    adRecObjectOpen = 0x4000,
    adRecOutOfMemory = 0x8000,
    adRecPermissionDenied = 0x10000,
    adRecSchemaViolation = 0x20000,
    adRecDBDeleted = 0x40000,
};

enum FilterGroupEnum : int32_t {
    adFilterNone = 0,
    adFilterPendingRecords = 1,
    adFilterAffectedRecords = 2,
    adFilterFetchedRecords = 3,
    adFilterConflictingRecords = 5,
};

enum AffectEnum : int32_t {
    adAffectCurrent = 1,
    adAffectGroup = 2,
    adAffectAll = 3,
    adAffectAllChapters = 4,
};

enum ResyncEnum : int32_t {
    adResyncUnderlyingValues = 1,
    adResyncAllValues = 2,
};

// Values of the recordset property "Update Criteria".
enum CriteriaEnum : int32_t {
    adCriteriaKey = 0,
    adCriteriaAllCols = 1,
    adCriteriaUpdCols = 2,
    adCriteriaTimeStamp = 3,
};

enum PositionEnum : int32_t {
    adPosUnknown = -1,
    adPosBOF = -2,
    adPosEOF = -3,
};

enum BookmarkEnum : int32_t {
    adBookmarkCurrent = 0,
    adBookmarkFirst = 1,
    adBookmarkLast = 2,
};

enum EditModeEnum : int32_t {
    adEditNone = 0,
    adEditInProgress = 1,
    adEditAdd = 2,
    adEditDelete = 4,
};

enum GetRowsOptionEnum : int32_t {
    adGetRowsRest = -1,
};

enum DataTypeEnum : int32_t {
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adCurrency = 6,
    adDate = 7,
    adBSTR = 8,
    adIDispatch = 9,
    adError = 10,
    adBoolean = 11,
    adVariant = 12,
    adIUnknown = 13,
    adDecimal = 14,
    adTinyInt = 16,
    adUnsignedTinyInt = 17,
    adUnsignedSmallInt = 18,
    adUnsignedInt = 19,
    adBigInt = 20,
    adUnsignedBigInt = 21,
    adFileTime = 64,
    adGUID = 72,
    adBinary = 128,
    adChar = 129,
    adWChar = 130,
    adNumeric = 131,
    adUserDefined = 132,
    adDBDate = 133,
    adDBTime = 134,
    adDBTimeStamp = 135,
    adChapter = 136,
    adPropVariant = 138,
    adVarNumeric = 139,
    adVarChar = 200,
    adLongVarChar = 201,
    adVarWChar = 202,
    adLongVarWChar = 203,
    adVarBinary = 204,
    adLongVarBinary = 205,
};

enum FieldAttributeEnum : int32_t {
    adFldUnspecified = -1,
    adFldMayDefer = 0x2,
    adFldUpdatable = 0x4,
    adFldUnknownUpdatable = 0x8,
    adFldFixed = 0x10,
    adFldIsNullable = 0x20,
    adFldMayBeNull = 0x40,
    adFldLong = 0x80,
    adFldRowID = 0x100,
    adFldRowVersion = 0x200,
    adFldCacheDeferred = 0x1000,
    adFldIsChapter = 0x2000,
    adFldNegativeScale = 0x4000,
    adFldKeyColumn = 0x8000,
    adFldIsRowURL = 0x10000,
    adFldIsDefaultStream = 0x20000,
    adFldIsCollection = 0x40000,
};

enum PropertyAttributesEnum : int32_t {
    adPropNotSupported = 0,
    adPropRequired = 1,
    adPropOptional = 2,
    adPropRead = 512,
    adPropWrite = 1024,
};

// Errors raised by the object model itself (as automation errors, the facility 0x800A0000 plus the
// ADO error code) and the OLE DB errors that reach callers from the database.
namespace err {
constexpr int32_t code(int32_t adoCode) {
    return static_cast<int32_t>(0x800A0000u) | adoCode;
}

constexpr int32_t adErrInvalidArgument =
    code(3001);  // arguments of the wrong type, out of range or in conflict
constexpr int32_t adErrNoCurrentRecord = code(3021);  // BOF or EOF is True, or the current record was deleted
constexpr int32_t adErrIllegalOperation = code(3219);     // operation not allowed in this context
constexpr int32_t adErrFeatureNotAvailable = code(3251);  // the provider does not support the operation
constexpr int32_t adErrItemNotFound = code(3265);         // no item of that name or ordinal
constexpr int32_t adErrDataConversion = code(3421);       // value of the wrong type for the operation
constexpr int32_t adErrObjectClosed = code(3704);         // operation not allowed when the object is closed
constexpr int32_t adErrObjectOpen = code(3705);           // operation not allowed when the object is open
constexpr int32_t adErrPermissionDenied = code(3720);     // insufficient permission (read-only property)
constexpr int32_t adErrInTransaction = code(3246);
constexpr int32_t adErrObjectInCollection = code(3367);  // a field of that name exists
constexpr int32_t adErrInvalidConnection = code(3709);   // the connection is closed or missing

constexpr int32_t DB_E_ERRORSOCCURRED = static_cast<int32_t>(0x80040E21u);  // multiple-step operation failed
constexpr int32_t DB_E_ERRORSINCOMMAND = static_cast<int32_t>(0x80040E14u);
constexpr int32_t DB_E_ABORTLIMITREACHED = static_cast<int32_t>(0x80040E31u);  // command time-out
constexpr int32_t DB_E_NOTABLE = static_cast<int32_t>(0x80040E37u);
constexpr int32_t DB_E_CONCURRENCYVIOLATION = static_cast<int32_t>(0x80040E38u);  // row changed or gone
constexpr int32_t DB_SEC_E_AUTH_FAILED = static_cast<int32_t>(0x80040E4Du);
constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005u);
constexpr int32_t E_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t XACT_E_NOTRANSACTION =
    static_cast<int32_t>(0x8004D00Eu);  // commit or rollback without a transaction
constexpr int32_t XACT_E_XTIONEXISTS = static_cast<int32_t>(0x8004D013u);  // a transaction is already open
}  // namespace err

}  // namespace kx::ado
