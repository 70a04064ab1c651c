#include "core/structure/structwrite.h"

#include "core/records/usersettings.h"

const char* const kStructureLock = "structure";

StructureWrite::StructureWrite(Database& db) : tx_(db, kStructureLock) { tx_.AfterCommit(MarkProcurementChanged); }

std::string LineChangedMessage(const std::string& parent, const std::string& child, const std::string& notDone) {
    return "構成 (親 " + parent + " → 子 " + child + ") は、読み込んだ後で他のユーザーが変更または削除しました。" +
           notDone;
}
