/*
 * Computes and records whether a month's procurement rows still match the plan and structure they
 * were exploded from. clsPlanStamp folds each OrderPlan row into a checksum that does not depend
 * on row order, StoredPlanStamp feeds it the month's stored rows, and ExplosionStamp appends the
 * structure's version. IsSupplyCurrent reads the PlanState record and the version in one read
 * transaction and compares the recorded stamp with one computed from what is stored now.
 * RecordPlanSaved and RecordExplosion write the record inside the caller's write transaction.
 */
#include "core/planning/planstate.h"

#include <cstdio>
#include <ctime>

#include "common/ucommon.h"
#include "datastore/engine.h"
#include "datastore/structversion.h"
#include "datastore/udaoment.h"

std::string MonthLockName(const std::string& monthKey) { return "plan " + monthKey; }

void clsPlanStamp::Add(std::string_view code, const long long* order, const long long* stock,
                       const long long* production) {
    // FNV-1a over the row's values, spread over all 64 bits; rows are summed,
    // so the order in which they are read does not matter.
    std::uint64_t h = 14695981039346656037ULL;
    auto byte = [&](unsigned char c) {
        h ^= c;
        h *= 1099511628211ULL;
    };
    for (char c : code) byte(static_cast<unsigned char>(c));
    for (const long long* v : {order, stock, production}) {
        // A separator before each value, so the variable-length code and the values that follow
        // cannot run together.
        byte(0x1f);
        if (!v) {
            byte('N');
            continue;
        }
        // Eight bytes, lowest first, so the hash does not depend on the machine's byte order; 0
        // gives eight zero bytes, which differs from the single 'N' of a null.
        for (int i = 0; i < 8; ++i) byte(static_cast<unsigned char>(static_cast<unsigned long long>(*v) >> (8 * i)));
    }
    // The bits are spread before summing; the sum wraps modulo 2^64, and a row added twice counts
    // twice in both the sum and rows_.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    ++rows_;
    sum_ += h;
}

std::string clsPlanStamp::Text() const {
    char buf[48];
    // Example: 3 rows whose sum is 0xab give "3:00000000000000ab"; 48 bytes hold the longest count
    // with the 16 digits.
    std::snprintf(buf, sizeof buf, "%lld:%016llx", rows_, static_cast<unsigned long long>(sum_));
    return buf;
}

std::string StoredPlanStamp(Database& db, const std::string& monthKey) {
    auto st = db.Prepare("SELECT CD, \"ORDER\", ZAIKO, SEISAN FROM OrderPlan WHERE OYM = ?");
    st->BindText(1, monthKey);
    clsPlanStamp stamp;
    long long v[3];
    while (st->Step()) {
        const long long* p[3];
        for (int i = 0; i < 3; ++i) {
            // Columns 1 to 3 are ORDER, ZAIKO and SEISAN; a null passes nullptr, so it hashes
            // apart from 0.
            p[i] = st->ColumnIsNull(i + 1) ? nullptr : &v[i];
            if (p[i]) v[i] = st->Column(i + 1).AsInt();
        }
        stamp.Add(st->ColumnView(0), p[0], p[1], p[2]);
    }
    return stamp.Text();
}

std::string ExplosionStamp(const std::string& planStamp, const std::string& structureVersion) {
    return planStamp + "/" + structureVersion;
}

bool IsSupplyCurrent(Database& db, const std::string& monthKey) {
    if (!HasPlanStateTable(db)) return false;
    // One view of both: the record and the plan it is compared with. The
    // month's record and the structure's version are read by one statement
    // (on a server each statement sees what was committed when it began).
    ReadTransaction tx(db);
    std::string recorded, version;
    {
        auto st = db.Prepare("SELECT OYM, SUPSTAMP FROM PlanState WHERE OYM = ? OR OYM = ?");
        st->BindText(1, monthKey);
        st->BindText(2, kStructureVersionKey);
        while (st->Step()) {
            if (st->ColumnView(0) == kStructureVersionKey) {
                version = st->ColumnText(1);
            } else {
                recorded = st->ColumnText(1);
            }
        }
    }
    // A month without a record leaves recorded empty, which is never current; without a version
    // row, version stays empty and the comparison is with "<plan stamp>/".
    return !recorded.empty() && recorded == ExplosionStamp(StoredPlanStamp(db, monthKey), version);
}

std::string PlanStateTime() { return NowText("%Y%m%d%H%M%S"); }

void RecordPlanSaved(Database& db, const std::string& monthKey, const std::string& when) {
    if (!HasPlanStateTable(db)) return;
    auto st = db.Prepare(
        "INSERT INTO PlanState (OYM, PLANDATE) VALUES (?, ?) ON CONFLICT (OYM) DO UPDATE SET PLANDATE = "
        "excluded.PLANDATE");
    st->BindText(1, monthKey);
    st->BindText(2, when);
    // On conflict only PLANDATE changes and the recorded stamp stays; a changed plan is noticed
    // through the stamp, not through this date.
    st->Step();
}

void RecordExplosion(Database& db, const std::string& monthKey, const std::string& stamp, const std::string& when) {
    WritePlanStateStamp(db, monthKey, when, stamp);
}
