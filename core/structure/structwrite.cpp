#include "core/structure/structwrite.h"

#include "core/records/usersettings.h"
#include "datastore/structversion.h"

const char* const kStructureLock = "structure";

StructureWrite::StructureWrite(Database& db) : tx_(db, kStructureLock) {
    // Every exploded month is out of date with the lines written: the
    // structure's new version goes in with them.
    tx_.BeforeCommit([&db] { StructureChanged(db); });
    tx_.AfterCommit(MarkProcurementChanged);
}

std::string StructLineName(const std::string& parent, const std::string& child) {
    return "構成 (親 " + parent + " → 子 " + child + ")";
}
