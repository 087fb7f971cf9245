#pragma once
// The Fields collection of a recordset: items by ordinal (from 0) or name (without regard to case).
// Append and Delete shape a recordset without a connection before it is opened.
#include <memory>
#include <vector>

#include "platform/ado/Field.h"
#include "platform/automation/Object.h"

namespace kx::ado {

class Fields : public automation::Object {
  public:
    explicit Fields(std::shared_ptr<detail::RecordsetData> data);

    int32_t Count() const;
    // Raises adErrItemNotFound (3265) for an unknown name or ordinal.
    automation::Ptr<Field> Item(const automation::Variant& index);
    // A field of a recordset that is not open yet: name, ADO type, defined size (characters for
    // text; 0 takes the type's own size), attributes (-1: updatable and nullable).
    void Append(const std::string& name, int32_t type, int32_t definedSize = 0, int32_t attrib = -1,
                const automation::Variant& fieldValue = automation::Variant::missing());
    void Delete(const automation::Variant& index);
    void Refresh() {}

    // The field of that name, or null.
    automation::Ptr<Field> find(std::string_view name);

    const automation::ClassInfo& classInfo() const override;

  private:
    void sync();

    std::shared_ptr<detail::RecordsetData> data_;
    std::vector<automation::Ptr<Field>> items_;
    uint64_t shape_ = ~0ull;
};

}  // namespace kx::ado
