#pragma once
// One entry of a Properties collection: a named value with ADO's property attributes. A property
// may be read-only (metadata such as BASETABLENAME), or be backed by its owner's state through a
// getter and a setter (the recordset's "Update Criteria" is what UpdateBatch reads).
#include <functional>
#include <string>

#include "platform/automation/Object.h"

namespace kx::ado {

class Property : public automation::Object {
  public:
    using Getter = std::function<automation::Variant()>;
    using Setter = std::function<void(const automation::Variant&)>;

    // A property holding its own value; `writable` false makes every assignment fail.
    Property(std::string name, automation::Variant value, int32_t type, bool writable);
    // A property whose value lives in its owner. A null setter makes it read-only.
    Property(std::string name, int32_t type, Getter get, Setter set);

    const std::string& Name() const noexcept { return name_; }
    automation::Variant Value() const;
    // Raises adErrIllegalOperation (3219) for a read-only property.
    void setValue(const automation::Variant& v);
    int32_t Type() const noexcept { return type_; }
    int32_t Attributes() const noexcept;

    const automation::ClassInfo& classInfo() const override;

  private:
    std::string name_;
    automation::Variant value_;
    int32_t type_;
    bool writable_;
    Getter get_;
    Setter set_;
};

}  // namespace kx::ado
