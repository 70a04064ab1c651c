#include "core/structure/structwrite.h"

#include "core/records/usersettings.h"

const char* const kStructureLock = "structure";

StructureWrite::StructureWrite(Database& db) : tx_(db, kStructureLock) { tx_.AfterCommit(MarkProcurementChanged); }

std::string StructLineName(const std::string& parent, const std::string& child) {
    return "構成 (親 " + parent + " → 子 " + child + ")";
}
