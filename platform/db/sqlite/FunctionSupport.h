#pragma once
// What the server functions of the embedded driver share: reading arguments, giving results and
// errors, and the callbacks registerFunctions (SqliteFunctions.h) puts on each connection.
// Internal to the driver.
#include <unicode/umachine.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DbError.h"
#include "platform/db/sqlite/ExactDecimal.h"
#include "platform/db/sqlite/ServerDate.h"
#include "platform/db/sqlite/SqliteFunctions.h"

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace kx::db::sqlite::fn {

// ---- arguments and results ----
std::string_view argText(sqlite3_value* v);
std::string_view argBytes(sqlite3_value* v);
bool anyNull(int argc, sqlite3_value** argv);
// Runs `convert` so that a value it cannot convert (kCantConvert) gives Null instead of failing:
// TRY_CAST and TRY_CONVERT.
void attemptConversion(sqlite3_context* ctx, int argc, sqlite3_value** argv,
                       void (*convert)(sqlite3_context*, int, sqlite3_value**));

// Fails the call with an OLE DB number and a message (see kErrorMarker). Inside TRY_CAST and
// TRY_CONVERT a failure numbered kCantConvert gives Null instead.
void fail(sqlite3_context* ctx, int32_t number, const std::string& message);
// A conversion that fails on the value it was given, whatever its number: no such number or date,
// or a value beyond the target type's range (an overflow). Inside TRY_CAST and TRY_CONVERT the call
// gives Null instead, as on the server; failures that do not depend on the value (an unknown type,
// a style, a construct the embedded database refuses) go through fail and stay errors there.
void conversionFails(sqlite3_context* ctx, int32_t number, const std::string& message);
void resultText(sqlite3_context* ctx, const std::string& s);
// Whether a value of n bytes would pass the connection's length limit; when not, the call fails
// as the engine's own functions do, before the value is built.
bool fitsLengthLimit(sqlite3_context* ctx, size_t n);

// The work of one call measured against the command's time-out (CommandClock.h): the clock is
// read once per 65,536 units of work. Once the time is up the call has failed with the time-out;
// the function then returns at once, without a result of its own.
class Budget {
  public:
    explicit Budget(sqlite3_context* ctx) : ctx_(ctx) {}
    // Counts `units` of work; true once the time is up.
    bool spend(size_t units = 1) {
        count_ += units;
        if (count_ < kChunk) return over_;
        count_ = 0;
        return checkClock();
    }
    bool over() const { return over_; }

  private:
    static constexpr size_t kChunk = 65536;
    bool checkClock();
    sqlite3_context* ctx_;
    size_t count_ = 0;
    bool over_ = false;
};

// ---- characters ----
std::vector<UChar32> codePoints(std::string_view s);
size_t byteOffset(std::string_view s, int64_t chars);
int64_t charCount(std::string_view s);
std::string_view trimTrailingBlanks(std::string_view s);
UChar32 foldChar(UChar32 c);
// `s` with each ß (and capital ẞ) written as ss into `out`; false (out untouched) when it has none.
bool expandSharpS(std::string_view s, std::string& out);
std::string fromCodePoints(const std::vector<UChar32>& cps, size_t from, size_t to);

// ---- numbers ----
std::optional<double> parseNumber(std::string_view s);
std::optional<int64_t> parseInteger(std::string_view s);
// Empty or only blanks: the server reads it as 0 for integer and float types.
bool blankText(std::string_view s);
double roundHalfAway(double y);
std::string numberText(double v);
std::string valueText(sqlite3_value* v);
// `source`: the server type of the value where known (an nvarchar is named so in the message).
void conversionFailed(sqlite3_context* ctx, sqlite3_value* v, std::string_view type, std::string_view source = {});
bool isBracedGuid(std::string_view s);
extern const char* const kTooManyDigits;
std::optional<ExactDecimal> argDecimal(sqlite3_value* v);
void resultDecimal(sqlite3_context* ctx, const ExactDecimal& d);

// ---- dates ----
ServerDate serverDateOf(double serial);
std::string nowText();
std::optional<ServerDate> argDate(sqlite3_value* v);
void badDate(sqlite3_context* ctx);

// ---- the callbacks ----
using Callback = void (*)(sqlite3_context*, int, sqlite3_value**);
void likeFn(sqlite3_context*, int, sqlite3_value**);
void patindexFn(sqlite3_context*, int, sqlite3_value**);
int collate(void*, int na, const void* a, int nb, const void* b);

void lenFn(sqlite3_context*, int, sqlite3_value**);
void datalengthFn(sqlite3_context*, int, sqlite3_value**);
void leftFn(sqlite3_context*, int, sqlite3_value**);
void rightFn(sqlite3_context*, int, sqlite3_value**);
void substringFn(sqlite3_context*, int, sqlite3_value**);
void charindexFn(sqlite3_context*, int, sqlite3_value**);
void upperFn(sqlite3_context*, int, sqlite3_value**);
void lowerFn(sqlite3_context*, int, sqlite3_value**);
void replaceFn(sqlite3_context*, int, sqlite3_value**);
void spaceFn(sqlite3_context*, int, sqlite3_value**);
void replicateFn(sqlite3_context*, int, sqlite3_value**);
void concatFn(sqlite3_context*, int, sqlite3_value**);
void stuffFn(sqlite3_context*, int, sqlite3_value**);
void reverseFn(sqlite3_context*, int, sqlite3_value**);
void concatServerFn(sqlite3_context*, int, sqlite3_value**);
void concatWsFn(sqlite3_context*, int, sqlite3_value**);
void translateFn(sqlite3_context*, int, sqlite3_value**);
void ncharFn(sqlite3_context*, int, sqlite3_value**);

void convertFn(sqlite3_context*, int, sqlite3_value**);
void addFn(sqlite3_context*, int, sqlite3_value**);
void isnumericFn(sqlite3_context*, int, sqlite3_value**);
void strFn(sqlite3_context*, int, sqlite3_value**);

void getdateFn(sqlite3_context*, int, sqlite3_value**);
void curdateFn(sqlite3_context*, int, sqlite3_value**);
void curtimeFn(sqlite3_context*, int, sqlite3_value**);
void dateaddFn(sqlite3_context*, int, sqlite3_value**);
void datediffFn(sqlite3_context*, int, sqlite3_value**);
void datepartFn(sqlite3_context*, int, sqlite3_value**);
void datenameFn(sqlite3_context*, int, sqlite3_value**);
template <int Part>
void ymdFn(sqlite3_context*, int, sqlite3_value**);
void eomonthFn(sqlite3_context*, int, sqlite3_value**);
void isdateFn(sqlite3_context*, int, sqlite3_value**);

void divisorFn(sqlite3_context*, int, sqlite3_value**);
void intFn(sqlite3_context*, int, sqlite3_value**);
void realFn(sqlite3_context*, int, sqlite3_value**);
void subFn(sqlite3_context*, int, sqlite3_value**);
void decimalFn(sqlite3_context*, int, sqlite3_value**);
void exactFn(sqlite3_context*, int, sqlite3_value**);
void bigintFn(sqlite3_context*, int, sqlite3_value**);
void roundFn(sqlite3_context*, int, sqlite3_value**);
template <int64_t Low, int64_t High>
void narrowIntFn(sqlite3_context*, int, sqlite3_value**);
template <int Kind>
void mathFn(sqlite3_context*, int, sqlite3_value**);
void powerFn(sqlite3_context*, int, sqlite3_value**);
void serverDatalengthFn(sqlite3_context*, int, sqlite3_value**);
void fitsFn(sqlite3_context*, int, sqlite3_value**);
void absFn(sqlite3_context*, int, sqlite3_value**);
void xorFn(sqlite3_context*, int, sqlite3_value**);
template <bool Up>
void wholeFn(sqlite3_context*, int, sqlite3_value**);
void sumStep(sqlite3_context*, int, sqlite3_value**);
void sumInverse(sqlite3_context*, int, sqlite3_value**);
template <bool Average>
void sumValue(sqlite3_context*);

// QUOTENAME, ASCII, CHOOSE, the ...FROMPARTS builders and KX_SINGLE (ServerScalars.cpp).
void registerServerScalars(sqlite3* db);

}  // namespace kx::db::sqlite::fn
