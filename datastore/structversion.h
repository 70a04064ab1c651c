// The version of the structure: what an explosion reads beside the month's
// plan, that is the structure lines (iStruct) and the item records (MasItem:
// which codes have one, and their category KBN). Every write that may change
// them gives the structure a new version in its own transaction; the
// explosion records the version it read with the month, and the month is
// current only while the version stays the same (core/planning/planstate.h).
//
// Kept with the data in PlanState, in the row whose OYM is "*" (no month has
// that key): SUPSTAMP the version, twelve hexadecimal digits drawn at random
// at every change (so a writer never reads it to change it, and two desks
// changing it at once both leave a version no explosion has read), SUPDATE
// when it last changed. A data store without the row has the empty version;
// one without PlanState gets the table with its first change, inside that
// change's transaction.
#pragma once
#include <string>

class Database;

// The key of the structure's row in PlanState.
constexpr const char* kStructureVersionKey = "*";

// The structure's version as stored now; "" when it never changed since the
// data store began keeping it.
std::string StructureVersion(Database& db);

// Inside the transaction of a write to iStruct or to what the explosion reads
// of MasItem, after its writes and just before its commit (on a server the
// row stays locked until the commit, so it is taken last): gives the
// structure a new version. Adds PlanState to a database without it.
void StructureChanged(Database& db);

// Inside a write transaction: SUPDATE and SUPSTAMP of PlanState's row key (a
// month, or the structure's), the row added when missing and PlanState when
// the database has none.
void WritePlanStateStamp(Database& db, const std::string& key, const std::string& when, const std::string& stamp);
