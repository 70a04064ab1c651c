// A build without the server engine (VELMO_SERVER=OFF): every way to a
// database on a server comes here and is refused with one message.
#include "datastore/engine.h"

std::shared_ptr<Database> Database::OpenServer(const std::string& uri, bool) {
    throw EngineError("サーバーのデータベース '" + DisplayPath(uri) +
                      "' を開けません。このプログラムはサーバーのデータベースに対応していません。"
                      "(PostgreSQL のサーバーエンジンなしでビルドされています)");
}

// Without libpq, what libpq would take as a password is left out by the text
// form alone.
std::string ServerAddressShown(const std::string&, const std::string& withoutPassword) { return withoutPassword; }
