#include "platform/db/sqlite/TsqlRewriter.h"

#include <string>

#include "platform/db/DbError.h"
#include "platform/db/sqlite/tsql/Rewriter.h"

namespace kx::db::sqlite {

std::vector<BatchStatement> TsqlRewriter::rewrite(std::string_view commandText) const {
    // Comparisons with ALL, ANY and SOME are written out in the dialect first, one at a time.
    std::string text(commandText);
    for (int n = 1;; ++n) {
        tsql::Rewriter r(text, resolver_, columns_);
        if (n == 1) r.refuseDeepCases();
        std::string next = r.quantifiedComparison(n);
        if (next.empty()) return r.batch();
        // Each writes its left operand twice: operands that hold such comparisons themselves
        // would double the text at every step.
        if (n >= tsql::kMaxQuantified || next.size() > 16 * commandText.size() + 65536)
            throw DbError(hresult::kCommandText, "Too many comparisons with ALL, ANY or SOME in one command.");
        text = std::move(next);
    }
}

}  // namespace kx::db::sqlite
