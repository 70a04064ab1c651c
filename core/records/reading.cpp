/*
 * Gives readers access to the open database: it gets the database or raises EngineError, finds
 * result columns by name, counts table rows and reads many codes through grouped IN-list
 * statements. After each group, afterGroup receives the running total of rows read.
 */
#include "core/records/reading.h"

#include <algorithm>
#include <cctype>

#include "core/records/keys.h"
#include "datastore/engine.h"
#include "datastore/udao.h"

Database& OpenDatabaseOf(clsDao* dao) {
    // A null dao, a missing database and a closed one all raise the same error.
    DatabaseHandle db = dao ? dao->GetDatabase() : nullptr;
    if (!db || !db->IsOpen()) throw EngineError("データファイルが開かれていません。");
    return *db;
}

int StatementColumn(const Statement& st, const char* name) {
    for (int i = 0; i < st.ColumnCount(); ++i) {
        std::string n = st.ColumnName(i);
        // Only the statement's column name is upper-cased, so name must be passed in upper case: a
        // column "reccnt" matches "RECCNT", but never "reccnt".
        if (n.size() == std::char_traits<char>::length(name) &&
            std::equal(n.begin(), n.end(), name,
                       [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; }))
            return i;
    }
    throw EngineError(std::string("列 ") + name + " がありません。");
}

long long TableRowCount(Database& db, const std::string& table) {
    auto st = db.PrepareJet("SELECT COUNT(*) AS RECCNT FROM " + table);
    // A count query yields one row; 0 is returned only if it yields none.
    return st->Step() ? st->ColumnInt(0) : 0;
}

std::vector<long long> TableRowCounts(Database& db, const std::vector<std::string>& tables) {
    std::vector<long long> counts;
    if (tables.empty()) return counts;
    std::string sql = "SELECT ";
    for (size_t i = 0; i < tables.size(); ++i)
        sql += (i ? ", (SELECT COUNT(*) FROM " : "(SELECT COUNT(*) FROM ") + tables[i] + ")";
    auto st = db.Prepare(sql);
    if (!st->Step()) throw EngineError("行数を数えられません。");
    for (size_t i = 0; i < tables.size(); ++i) counts.push_back(st->ColumnInt(static_cast<int>(i)));
    return counts;
}

static_assert(kCodesPerRead <= Database::kInListMost);

void SelectByCodes(Database& db, const std::string& select, const std::vector<std::string>& codes,
                   const std::function<void(Statement& st)>& row, const std::function<void(int count)>& afterGroup) {
    // A group at a time, as the data store reads a list of codes best
    // (Database::PrepareInList).
    int count = 0;
    for (size_t g = 0; g < codes.size(); g += kCodesPerRead) {
        // Each group binds at most kCodesPerRead codes: 600 codes make groups of 256, 256 and 88,
        // and afterGroup sees cumulative totals.
        auto st = db.PrepareInList(select, codes.data() + g, std::min(codes.size() - g, kCodesPerRead));
        while (st->Step()) {
            row(*st);
            ++count;
        }
        if (afterGroup) afterGroup(count);
    }
}

void SelectItemsByCode(clsDao* dao, const std::vector<std::string>& codes,
                       const std::function<void(Statement& st)>& row,
                       const std::function<void(int count)>& afterGroup) {
    if (codes.empty()) return;
    SelectByCodes(OpenDatabaseOf(dao), "SELECT * FROM MasItem WHERE CD IN (", codes, row, afterGroup);
}
