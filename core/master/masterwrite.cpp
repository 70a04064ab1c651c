#include "core/master/masterwrite.h"

#include "common/formats/sjis.h"
#include "common/ucommon.h"
#include "core/records/reading.h"
#include "datastore/engine.h"

size_t CharCount(std::string_view utf8) {
    size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string TooLongMessage(const std::string& caption, size_t size, const std::string& note) {
    return caption + "は" + note + std::to_string(size) + "文字以内で入力してください。";
}

std::string FieldTextsMessage(clsDao& dao, const std::string& table, const std::vector<sFieldText>& fields) {
    auto db = dao.GetDatabase();
    const TableInfo* info = db ? &db->Table(table) : nullptr;
    for (const auto& f : fields) {
        std::string bad = FirstNonSjisChar(f.value);
        if (!bad.empty())
            return f.caption + "にShift-JISで表せない文字" + DescribeChar(bad) +
                   "があります。\nこの文字は保存できません。別の文字で入力してください。";
        const ColumnInfo* c = info ? info->Find(f.column) : nullptr;
        if (c && c->size > 0 && CharCount(f.value) > static_cast<size_t>(c->size))
            return TooLongMessage(f.caption, static_cast<size_t>(c->size), f.note);
    }
    return "";
}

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
