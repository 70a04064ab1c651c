#include "datastore/serverstore.h"

#include <filesystem>
#include <string>

#include "datastore/engine.h"
#include "datastore/filestore.h"
#include "datastore/udao.h"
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

namespace {

// The result of a conversion into a database on a server: built as a data
// file in the system's temporary folder, then copied into the database.
class StagedForServer : public StagedStore {
public:
    StagedForServer(std::string uri, const std::vector<SchemaTable>& tables)
        : uri_(std::move(uri)),
          file_((std::filesystem::temp_directory_path() / "velmo-convert.mdb").string(), tables) {}
    const std::string& FilePath() const override { return file_.TempPath(); }
    // The converted data, its history beginning with the conversion, as it is.
    void Place() override { CopyDataStore(file_.TempPath(), uri_, CopyTarget::NewOrEmpty, false); }
    std::string PlacingStep(const std::string& role) const override {
        return role + " " + DisplayPath(uri_) + " への複写";
    }

private:
    std::string uri_;
    StagedDataFile file_;
};

}  // namespace

bool ServerStore::Exists() const {
    try {
        return DataFileVersion(*Database::Open(path_)) != 0;
    } catch (const DataFileError&) {
        return true;
    } catch (const EngineError&) {
        return false;
    }
}

void ServerStore::Build(const std::vector<SchemaTable>& tables) const {
    auto db = Database::Open(path_);
    {
        WriteTransaction tx(*db);
        MakeServerTables(*db, tables);
        tx.Commit();
    }
    db->Close();
}

void ServerStore::MakeEmpty() const {
    // The database itself belongs to the server's administrator: this only
    // checks that it can be reached.
    Database::Open(path_)->Close();
}

std::string ServerStore::Compact() const {
    // The server keeps its own files: its VACUUM ANALYZE frees the space of
    // deleted rows for reuse and renews the statistics.
    auto db = OpenCheckedDataFile(path_);
    CreateSchemaIndexes(*db);
    db->Vacuum();
    db->Close();
    return "サーバーのデータベースでは、Velmo のテーブルに VACUUM ANALYZE を実行しました。";
}

void ServerStore::LayoutForFilling(Database& db) const {
    if (db.TableNames().empty()) MakeServerTables(db, NewFileSchema());
}

std::vector<TableCopy> ServerStore::CopyFrom(Database& src, CopyTarget) const {
    // Tables and rows in one transaction: an interrupted copy leaves the
    // database as it was.
    auto dst = Database::Open(path_);
    auto sums = FillDataStore(src, *dst, [&] {
        if (CopyTargetIsBare(*dst)) MakeServerTables(*dst, VelmoSchema());
    });
    std::vector<Database::TableWrite> written;
    for (const auto& t : sums) written.push_back({t.table, Database::kWholeTable});
    dst->RenewStatistics(written);
    dst->Close();
    return sums;
}

void ServerStore::SaveInto(const std::string& file, clsDao&) const {
    // One read transaction on the server, row counts and checksums compared;
    // the connection stays open meanwhile.
    CopyDataStore(path_, file, CopyTarget::ReplaceFile);
}

std::unique_ptr<StagedStore> ServerStore::Stage(const std::vector<SchemaTable>& tables) const {
    return std::make_unique<StagedForServer>(path_, tables);
}
