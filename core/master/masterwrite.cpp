#include "core/master/masterwrite.h"

#include "common/ucommon.h"
#include "core/records/reading.h"
#include "datastore/engine.h"

int WriteMasterRecord(clsDao& dao, const sMasterWrite& w, const std::function<bool(const std::string&)>& ask,
                      const std::function<void(clsDaoRs&)>& assign) {
    if (!w.overwriteQuestion.empty()) {
        clsDaoRs rs(dao.GetDatabase());
        rs.OpenRecordset(w.selectNew);
        bool exists = !rs.IsEOF();
        rs.Close();
        if (exists && !ask(w.overwriteQuestion)) return 1;
    }
    WriteTransaction tx(OpenDatabaseOf(&dao));
    {
        clsDaoRs rs(dao.GetDatabase());
        if (!w.readStamp.empty()) {
            rs.OpenRecordset(w.selectOld.empty() ? w.selectNew : w.selectOld);
            bool same = !rs.IsEOF() && rs.RowStamp() == w.readStamp;
            rs.Close();
            if (!same) throw EngineError(w.changedMessage);
        }
        if (!w.selectOld.empty()) {
            rs.OpenRecordset(w.selectOld);
            if (!rs.IsEOF()) rs.EditMode(3);
            rs.Close();
        }
        rs.OpenRecordset(w.selectNew);
        rs.EditMode(rs.IsEOF() ? 0 : 1);
        assign(rs);
        rs.EditMode(2);
        rs.Close();
    }
    tx.Commit();
    return 0;
}

std::string SqlText(const std::string& value) { return "'" + SqlEsc(value) + "'"; }
