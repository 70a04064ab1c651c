/*
 * Keeps stamps as rows of PlanState keyed by OYM; the structure version is the row under
 * kStructureVersionKey, given a new random value on each change.
 */
#include "datastore/structversion.h"

#include <cstdio>
#include <random>

#include "common/ucommon.h"
#include "datastore/engine.h"
#include "datastore/udaoment.h"

std::string StructureVersion(Database& db) {
    // Without the table, or further down without the row, the version is empty.
    if (!HasPlanStateTable(db)) return "";
    auto st = db.Prepare("SELECT SUPSTAMP FROM PlanState WHERE OYM = ?");
    st->BindText(1, kStructureVersionKey);
    return st->Step() ? st->ColumnText(0) : std::string();
}

void WritePlanStateStamp(Database& db, const std::string& key, const std::string& when, const std::string& stamp) {
    AddPlanStateTable(db);
    // A stamp under an existing key replaces that row's date and stamp.
    auto st = db.Prepare(
        "INSERT INTO PlanState (OYM, SUPDATE, SUPSTAMP) VALUES (?, ?, ?) ON CONFLICT (OYM) DO UPDATE SET SUPDATE = "
        "excluded.SUPDATE, SUPSTAMP = excluded.SUPSTAMP");
    st->BindText(1, key);
    st->BindText(2, when);
    st->BindText(3, stamp);
    st->Step();
}

void StructureChanged(Database& db) {
    // 48 random bits: a version once read comes back only by a chance of one
    // in 2^48 per change.
    std::random_device device;
    unsigned long long bits = (static_cast<unsigned long long>(device()) << 32 | device()) & 0xffffffffffffULL;
    char version[16];
    // Twelve hex digits plus the terminator fit the 16-byte buffer.
    std::snprintf(version, sizeof version, "%012llx", bits);
    WritePlanStateStamp(db, kStructureVersionKey, NowText("%Y%m%d%H%M%S"), version);
}
