#include "datastore/serverstore.h"

#include <string>

#include "datastore/engine.h"
#include "datastore/uvelmodb.h"

void MakeServerTables(Database& db, const std::vector<SchemaTable>& tables) {
    // Nothing is replaced behind other users' backs, and another program's
    // database is not written into.
    std::string foreign;
    for (const auto& t : db.TableNames()) {
        if (IsVelmoTable(t))
            throw EngineError("サーバーのデータベース '" + db.Path() + "' にはすでにテーブル " + t +
                              " があります。新規作成は空のデータベースで行ってください。");
        if (foreign.empty()) foreign = t;
    }
    if (!foreign.empty())
        throw EngineError("'" + db.Path() +
                          "' はこのプログラムのデータファイルではありません。(このプログラムのものでない"
                          "テーブル " +
                          foreign + " があります。空のデータベースを使ってください)");
    // Japanese texts need the encoding UTF8; keys compare with ASCII
    // letters folded as in the files only under the byte order "C".
    auto st = db.Prepare(
        "SELECT pg_encoding_to_char(encoding), datctype FROM pg_database "
        "WHERE datname = current_database()");
    std::string encoding = st->Step() ? st->ColumnText(0) : "";
    std::string ctype = st->ColumnCount() > 1 ? st->ColumnText(1) : "";
    st.reset();
    const std::string create = "(CREATE DATABASE ... TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C')";
    if (encoding != "UTF8")
        throw EngineError(
            "サーバーのデータベース '" + db.Path() + "' のエンコーディングが " + encoding +
            " のため、日本語の文字を書き込めません。ENCODING 'UTF8' で作成したデータベースを使ってください。" + create);
    if (ctype != "C" && ctype != "POSIX")
        throw EngineError("サーバーのデータベース '" + db.Path() + "' の LC_CTYPE が " + ctype +
                          " のため、品番を大文字小文字を区別せずに比較できません。LC_CTYPE 'C' で作成した"
                          "データベースを使ってください。" +
                          create);
    CreateLayout(db, tables);
}
