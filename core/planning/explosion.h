// The procurement explosion (所要展開): the production plan of one month
// (OrderPlan) exploded through the structure (iStruct) into the need of every
// item below a planned item, written to Supply, with the month's record in
// PlanState (core/planning/planstate.h) and the mark of section SupEnt.
//
// The needs are those of the per-line definition: the codes are the distinct
// children of the lines collected depth first below every planned item (a
// line after the lines below its child), in order of first appearance. The
// need of a code is its demand from above, D(c) = sum over the lines that use
// c of quantity x (D(parent) when not 0, else the parent's production of the
// month when the parent is a body or a set, else 0); lines whose parent has no
// item record do not count; the final need is limited to 0. A line with a
// yield below 100 % (core/planning/leadtime.h) asks ceil(quantity x demand x
// 100 / yield) instead of quantity x demand, exactly, rounded up at each line.
// Each code has an order-by date from the lead times and the data's start
// day (core/planning/leadtime.h), stored with the month's rows (SupplyDue) in
// the explosion's transaction; with no lead time every date is the start date.
//
// How: iStruct, MasItem and the month's OrderPlan are each read once; the
// collection and the demands are computed by iterative walks (no recursion,
// any depth) with every demand computed once; arithmetic is exact (64-bit and
// wider), and a demand that NEED cannot hold exactly is refused. Codes compare
// as the data file's key columns do (ASCII case folded). Everything runs in
// one transaction under the month's lock: the plan read, the Supply rows
// written (a row already there left alone when unchanged, else changed in
// place; a new one inserted, in key order) and the month's record with the
// stamp of the plan read; the SupEnt mark follows the commit (a settings
// file that cannot be written is reported, the rows stay). A stored loop
// or a value out of range refuses the explosion before anything is written.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "common/exactsum.h"
#include "common/verror.h"
#include "core/planning/planstate.h"

class clsDao;

// The explosion refused before writing anything (a stored loop, a value out
// of range). The message is the one to show the user.
class ExplosionError : public VelmoError {
public:
    explicit ExplosionError(const std::string& message) : VelmoError("ExplosionError", message) {}
};

// Section SupEnt of the settings file: the explosion writes the date
// (yyyymmdd) under the month's key, as other tools may read it. Whether a
// month is current is decided from the data (IsSupplyCurrent,
// core/planning/planstate.h).
void MarkSupplyCurrent(const std::string& monthKey, const std::string& date);

// The largest magnitude NEED and SUPPLY (doubles) hold exactly: 2^53.
constexpr long long kMaxExactNeed = kMaxExactQuantity;

class clsExplosion {
public:
    // One exploded item.
    struct sHatData {
        std::string Code;
        long long Need = 0;
        std::string OrderBy;  // order-by date, yyyymmdd (core/planning/leadtime.h)
    };
    // One Supply row as the explosion wrote it.
    struct sSupplyRow {
        std::string Code;
        long long Need = 0;
        long long Stock = 0;   // ZAIKO of the row, kept
        long long Supply = 0;  // Need - Stock
        std::string OrderBy;   // order-by date, yyyymmdd
    };

    explicit clsExplosion(clsDao* dao) : dao_(dao) {}

    // The needs of the month, in order; nothing is written. Raises
    // ExplosionError for a stored loop or a demand out of range.
    std::vector<sHatData> ComputeNeeds(const std::string& monthKey);

    // The explosion: the needs, the Supply rows written in one transaction
    // under the month's lock (NEED and SUPPLY; ZAIKO and the other columns
    // kept; rows not reached, and rows whose need and supply stay as they
    // were, left alone) with the month's record in PlanState, then the
    // SupEnt mark with the date (yyyymmdd). A refusal or an engine error
    // leaves Supply, PlanState and the marks as they were. Returns the rows in
    // the order of the needs (the table itself is written in key order, which
    // no reader depends on).
    std::vector<sSupplyRow> Explode(const std::string& monthKey, const std::string& date);

    // Progress: the step ("読込", "計算", "書込") and the count done of total,
    // called a few hundred times at most per explosion.
    std::function<void(const char* step, size_t done, size_t total)> OnProgress;

private:
    clsDao* dao_;
};
