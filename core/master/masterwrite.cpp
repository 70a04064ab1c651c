/*
 * Writes one master record in a fixed sequence. An optional overwrite question comes first,
 * outside any transaction. Then, inside one WriteTransaction, it registers the history, checks for
 * a stale read, handles the old-key record, fills the new row through assign, writes the dependent
 * tables and bumps the structure version, committing only when every step has returned.
 */
#include "core/master/masterwrite.h"

#include "common/ucommon.h"
#include "core/records/reading.h"
#include "datastore/engine.h"
#include "datastore/history.h"
#include "datastore/structversion.h"

int WriteMasterRecord(clsDao& dao, const sMasterWrite& w, const std::function<bool(const std::string&)>& ask,
                      const std::function<void(clsDaoRs&)>& assign) {
    // Asked before the transaction opens, so the answer is awaited with no write pending; No
    // returns 1 and nothing is written.
    if (!w.overwriteQuestion.empty()) {
        clsDaoRs rs(dao.GetDatabase());
        rs.OpenRecordset(w.selectNew);
        bool exists = !rs.IsEOF();
        rs.Close();
        if (exists && !ask(w.overwriteQuestion)) return 1;
    }
    WriteTransaction tx(OpenDatabaseOf(&dao));
    for (const auto& key : w.historyKeys) HistoryOf(tx.Db()).Watch(w.historyKind, key);
    {
        clsDaoRs rs(dao.GetDatabase());
        if (!w.readStamp.empty()) {
            rs.OpenRecordset(w.selectOld.empty() ? w.selectNew : w.selectOld);
            // A record that is gone also makes same false, so it is treated like a changed stamp.
            bool same = !rs.IsEOF() && rs.RowStamp() == w.readStamp;
            rs.Close();
            if (!same) throw EngineError(w.changedMessage);
        }
        // The values an explosion reads, of the record written over (none
        // when the write adds one).
        std::vector<Variant> before;
        if (!w.structureColumns.empty()) {
            rs.OpenRecordset(w.selectOld.empty() ? w.selectNew : w.selectOld);
            if (!rs.IsEOF())
                for (const auto& c : w.structureColumns) before.push_back(rs.Field(c));
            rs.Close();
        }
        if (!w.selectOld.empty()) {
            rs.OpenRecordset(w.selectOld);
            if (!rs.IsEOF()) rs.EditMode(3);
            rs.Close();
        }
        rs.OpenRecordset(w.selectNew);
        rs.EditMode(rs.IsEOF() ? 0 : 1);
        assign(rs);
        bool structureChanged = false;
        // Compared as text after assign: with before {"A1","2"} and KBN set to 3, column 1 differs
        // and the version changes; an added record leaves before empty, so i >= before.size() is
        // true at once.
        for (size_t i = 0; i < w.structureColumns.size(); ++i)
            structureChanged = structureChanged || i >= before.size() ||
                               rs.Field(w.structureColumns[i]).AsText() != before[i].AsText();
        rs.EditMode(2);
        rs.Close();
        if (w.alsoWrite && w.alsoWrite(tx.Db())) structureChanged = true;
        if (structureChanged) StructureChanged(*dao.GetDatabase());
    }
    tx.Commit();
    return 0;
}

std::string SqlText(const std::string& value) { return "'" + SqlEsc(value) + "'"; }
