// Every write of structure lines runs in a StructureWrite: the line dialog's
// save and the structure window's removal of a line (structedit.cpp),
// 一括置換 (structreplace.h), 構成コピー (structcopy.h). Their checks read more
// than the lines they write (the loop check reads the lines above and below,
// a copy reads that its target has no lines), so each holds the structure
// lock from before its checks read until its commit: two of them never
// interleave, and the second reads what the first wrote (two replaces that
// would each close half of a loop: the second is refused). The structure
// import holds the same lock inside its own transaction (csvimport.cpp).
#pragma once
#include <string>

#include "datastore/engine.h"

// The name of the structure lock (Database::BeginLocked).
extern const char* const kStructureLock;

class StructureWrite {
public:
    // Begins the write and takes the structure lock (waiting at most
    // kBusyTimeoutMs for another desk's structure write).
    explicit StructureWrite(Database& db);
    Database& Db() const { return tx_.Db(); }
    WriteTransaction& Transaction() { return tx_; }
    // Commits with the structure's new version (every exploded month out of
    // date); then the procurement data is marked out of date (section
    // SupEnt, key "YYYYMM"). A settings file that cannot be written is
    // reported; the lines stay written.
    void Commit() { tx_.Commit(); }

private:
    WriteTransaction tx_;
};

// A structure line as messages name it: "構成 (親 P → 子 C)".
std::string StructLineName(const std::string& parent, const std::string& child);
