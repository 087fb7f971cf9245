#include "platform/db/sqlite/TsqlRewriter.h"

#include "platform/db/sqlite/tsql/Rewriter.h"

namespace kx::db::sqlite {

std::vector<BatchStatement> TsqlRewriter::rewrite(std::string_view commandText) const {
    tsql::Rewriter r(commandText, resolver_, columns_);
    return r.batch();
}

}  // namespace kx::db::sqlite
