#pragma once
// The failure of a driver call, carrying the OLE DB number that callers test (the ADO layer raises
// it as it is). The texts never contain the connection's password.
#include <cstdint>
#include <string>

#include "platform/base/AutomationError.h"

namespace kx::db {

// OLE DB error numbers the system distinguishes.
namespace hresult {
constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);              // anything else
constexpr int32_t kCommandText = static_cast<int32_t>(0x80040E14u);       // errors in the command text
constexpr int32_t kTimeout = static_cast<int32_t>(0x80040E31u);           // command time-out
constexpr int32_t kUnknownTable = static_cast<int32_t>(0x80040E37u);      // table or view unknown
constexpr int32_t kConflict = static_cast<int32_t>(0x80040E38u);          // row changed by someone else
constexpr int32_t kLoginFailed = static_cast<int32_t>(0x80040E4Du);       // authentication failed
constexpr int32_t kCantConvert = static_cast<int32_t>(0x80040E07u);       // value cannot be converted
constexpr int32_t kIntegrity = static_cast<int32_t>(0x80040E2Fu);         // constraint violated
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000Eu);      // memory exhausted
constexpr int32_t kProviderNotFound = static_cast<int32_t>(0x800A0E7Au);  // no driver for the provider
// A locked or busy database: the caller may try again. The number is that of a general failure (as
// a deadlock victim reports it); DbError::transient() tells it apart.
constexpr int32_t kLocked = kFail;
}  // namespace hresult

// Source text of every driver error.
inline constexpr const char* kDbErrorSource = "kx.db";

class DbError : public kx::automation::AutomationError {
  public:
    DbError(int32_t number, std::string description, bool transient = false, int nativeCode = 0)
        : AutomationError(number, kDbErrorSource, std::move(description)),
          transient_(transient),
          nativeCode_(nativeCode) {}

    // True when the same call may succeed later (locked or busy database).
    bool transient() const noexcept { return transient_; }
    // The engine's own error code (SQLite extended result code), 0 when none.
    int nativeCode() const noexcept { return nativeCode_; }

  private:
    bool transient_;
    int nativeCode_;
};

}  // namespace kx::db
