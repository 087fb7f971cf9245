#pragma once
// One entry of a connection's Errors collection: a failure the provider reported.
#include <string>

#include "platform/automation/Object.h"

namespace kx::ado {

class Error : public automation::Object {
  public:
    Error(int32_t number, std::string description, std::string source, std::string sqlState = {},
          int32_t nativeError = 0)
        : number_(number),
          description_(std::move(description)),
          source_(std::move(source)),
          sqlState_(std::move(sqlState)),
          nativeError_(nativeError) {}

    int32_t Number() const noexcept { return number_; }
    const std::string& Description() const noexcept { return description_; }
    const std::string& Source() const noexcept { return source_; }
    const std::string& SQLState() const noexcept { return sqlState_; }
    int32_t NativeError() const noexcept { return nativeError_; }
    std::string HelpFile() const { return {}; }
    int32_t HelpContext() const noexcept { return 0; }

    const automation::ClassInfo& classInfo() const override;

  private:
    int32_t number_;
    std::string description_;
    std::string source_;
    std::string sqlState_;
    int32_t nativeError_;
};

}  // namespace kx::ado
