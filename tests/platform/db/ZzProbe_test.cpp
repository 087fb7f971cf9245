#include <fstream>
#include <iostream>
#include "DbFixture.h"
#include "platform/db/DbError.h"
namespace kx::db::test {
class Probe : public DbFixture {};
TEST_F(Probe, Run) {
    const char* f = std::getenv("PROBE");
    if (!f) GTEST_SKIP();
    std::ifstream in(f);
    std::string sql;
    while (std::getline(in, sql)) {
        if (sql.empty()) continue;
        auto con = open();
        std::cout << ">> " << sql << "\n";
        try {
            auto cur = con->query(sql);
            std::cout << "   cols:";
            for (auto& c : cur->columns()) std::cout << " [" << c.name << " t" << c.adoType << " p" << c.precision << " s" << c.scale << " n" << c.definedSize << "]";
            std::cout << "\n";
            const int n = static_cast<int>(cur->columns().size());
            int k = 0;
            while (cur->next() && k++ < 8) {
                std::string line;
                for (int i = 0; i < n; ++i) { if (i) line += "|"; line += toDisplayText(cur->value(i)); }
                std::cout << "   " << line << "\n";
            }
        } catch (const DbError& e) { std::cout << "   ERR " << std::hex << e.number() << std::dec << " " << e.description() << "\n"; }
    }
}
}
