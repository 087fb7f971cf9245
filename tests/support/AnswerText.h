#pragma once
// The whole answer of a query as one text, to compare two answers: the fields' names and types, the
// rows' values in order, or the error's number and text. Header-only, so that the fuzz targets
// share it with the tests.
#include <functional>
#include <string>

#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/base/AutomationError.h"

namespace kx::test {

inline std::string answerText(const std::function<automation::Ptr<ado::Recordset>()>& run) {
    using automation::Variant;
    std::string out;
    try {
        auto rs = run();
        for (int32_t i = 0; i < rs->Fields()->Count(); ++i) {
            auto f = rs->Fields()->Item(Variant(i));
            out += f->Name() + ":" + std::to_string(f->Type()) + "|";
        }
        out += "\n";
        for (; !rs->EndOfFile(); rs->MoveNext()) {
            for (int32_t i = 0; i < rs->Fields()->Count(); ++i) {
                const Variant v = rs->Fields()->Item(Variant(i))->Value();
                out += (v.isNull() ? std::string("-") : v.isArray() ? std::string("[]") : v.toString()) + "|";
            }
            out += "\n";
        }
    } catch (const automation::AutomationError& e) {
        out = "error " + std::to_string(e.number()) + ": " + e.description();
    }
    return out;
}

}  // namespace kx::test
