#pragma once
// The Properties collection of a Connection, Recordset or Field: items by ordinal (from 0) or by
// name (without regard to case).
#include <vector>

#include "platform/ado/Property.h"
#include "platform/automation/Object.h"

namespace kx::ado {

class Properties : public automation::Object {
  public:
    Properties() = default;
    explicit Properties(std::vector<automation::Ptr<Property>> items) : items_(std::move(items)) {}

    int32_t Count() const noexcept { return static_cast<int32_t>(items_.size()); }
    // By ordinal or name; raises adErrItemNotFound (3265) when there is no such item.
    automation::Ptr<Property> Item(const automation::Variant& index) const;
    void Refresh() {}

    // The item of that name, or null.
    automation::Ptr<Property> find(std::string_view name) const;
    void add(automation::Ptr<Property> p) { items_.push_back(std::move(p)); }

    const automation::ClassInfo& classInfo() const override;

  private:
    std::vector<automation::Ptr<Property>> items_;
};

}  // namespace kx::ado
