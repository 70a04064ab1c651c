// The procurement state of a month, kept with the data (table PlanState):
// whether the month's Supply rows are current is decided here, from the data
// itself, so that every desk on a server and every data file on one desk
// answers for its own data. A month is current exactly when its last
// explosion read the plan and the structure that are stored now: the
// explosion records the stamp of what it read (row count and checksum of the
// month's OrderPlan rows, and the structure's version,
// datastore/structversion.h), and the check compares it with the stamp of
// what is stored now. A record made before the structure's version was part
// of it (no version in the stamp) reads out of date: whether the structure
// changed after that explosion is not known.
// The settings marks (OdrEnt, SupEnt) are still written, for other tools;
// nothing decides on them.
//
// The plan save, the explosion and the stock save of a month run under the
// month's lock (MonthLockName, a WriteTransaction locked by it), so an explosion reads
// one plan and writes its rows and its record before the next plan save of
// the month begins, or after it. Structure writes take no month lock: the
// explosion reads the structure's version before the structure, so a change
// committed while it runs leaves the month out of date.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class Database;

// The name of the lock of a month's plan and procurement rows.
std::string MonthLockName(const std::string& monthKey);

// The stamp of a month's plan: its rows added one by one (CD as stored,
// ORDER, ZAIKO, SEISAN; a null value counts apart from 0), in any order.
class clsPlanStamp {
public:
    void Add(std::string_view code, const long long* order, const long long* stock, const long long* production);
    // "<rows>:<checksum in 16 hex digits>".
    std::string Text() const;

private:
    long long rows_ = 0;
    std::uint64_t sum_ = 0;
};

// The stamp of the month's plan as stored now.
std::string StoredPlanStamp(Database& db, const std::string& monthKey);

// What an explosion records of what it read: "<plan stamp>/<structure's
// version>" (the version may be empty).
std::string ExplosionStamp(const std::string& planStamp, const std::string& structureVersion);

// True when the month's Supply rows come from an explosion of exactly the
// plan and the structure stored now. A database without PlanState, or
// without a row of the month in it, has no current month.
bool IsSupplyCurrent(Database& db, const std::string& monthKey);

// Now as "yyyymmddhhnnss" (local time), as PlanState keeps its times.
std::string PlanStateTime();

// Inside the plan save's transaction: the month's plan was saved at `when`.
// Nothing when the database has no PlanState (the month is not current there
// anyway).
void RecordPlanSaved(Database& db, const std::string& monthKey, const std::string& when);

// Inside the explosion's transaction (locked by the month): the month was
// exploded at `when` from what `stamp` (ExplosionStamp) names. Adds PlanState
// to a database without it.
void RecordExplosion(Database& db, const std::string& monthKey, const std::string& stamp, const std::string& when);
