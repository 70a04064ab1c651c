#include "core/structure/lineedit.h"

#include "common/exactsum.h"
#include "common/ucommon.h"
#include "common/verror.h"
#include "core/planning/leadtime.h"
#include "core/records/changed.h"
#include "core/records/fieldtexts.h"
#include "core/records/keys.h"
#include "core/records/reading.h"
#include "core/structure/structtools.h"
#include "core/structure/structure.h"
#include "core/structure/structwrite.h"
#include "datastore/engine.h"
#include "datastore/history.h"
#include "datastore/udaors.h"

const char* const kLineNoCategory = "検索する区分(本体/ﾕﾆｯﾄ/ﾊﾟｰﾂ)を選択してください。\n";
const char* const kLineNoCode = "品番を入力してください。";

bool ChildCategoryOffered(int parentKbn, int childKbn) {
    switch (childKbn) {
        case kbnBody: return parentKbn == kbnSet;
        case kbnUnit:
        case kbnParts: return true;
        default: return false;
    }
}

std::string LineCategoryReason(int parentKbn, int childKbn) {
    if (parentKbn == kbnParts) return "ﾊﾟｰﾂの下には構成を追加できません。";
    if (childKbn < 0 || ChildCategoryOffered(parentKbn, childKbn)) return "";
    if (childKbn == kbnBody) return "本体はｾｯﾄの下にだけ追加できます。";
    return "ｾｯﾄは構成の子にできません。";
}

namespace {

std::string LineSql(const std::string& parent, const std::string& child) {
    return "SELECT * FROM iStruct WHERE CD1 = '" + SqlEsc(parent) + "' AND CD2 = '" + SqlEsc(child) + "'";
}

}  // namespace

int KbnOf(clsDao& dao, const std::string& code) {
    std::optional<sToolItem> item = FindToolItem(&dao, code);
    return item ? item->Kbn : -1;
}

std::optional<sStructLine> clsLineEdit::ReadLine(const std::string& parent, const std::string& child) {
    clsDaoRs rs(dao_.GetDatabase());
    rs.OpenRecordset(LineSql(parent, child));
    std::optional<sStructLine> line;
    if (!rs.IsEOF())
        line = sStructLine{rs.Text("CD1"),
                           rs.Text("CD2"),
                           rs.Int("INZU"),
                           static_cast<int>(rs.Int("KFLG")),
                           static_cast<int>(rs.Int("CFLG")),
                           rs.RowStamp()};
    rs.Close();
    if (line) line->yield = ReadYield(*dao_.GetDatabase(), parent, child);
    return line;
}

std::vector<sItemRow> clsLineEdit::SearchChildren(const std::vector<int>& categories, const std::string& find) {
    return RunItemSearch(dao_.GetDatabase(), ItemSearchSql(categories, find));
}

sLineSaveResult clsLineEdit::SaveLine(const sLineSave& s, clsStructure* held) {
    sLineSaveResult result;
    const std::string code = Trim(s.child);
    if (code.empty()) {
        result.message = kLineNoCode;
        return result;
    }
    result.message = FieldTextsMessage(dao_, "iStruct", {{"CD2", "品番", code}});
    if (!result.message.empty()) return result;
    // The new child must not be the parent or lie above it: neither in the
    // lines the structure window holds nor in the file (an item outside the
    // opened structure that holds the parent closes a loop just the same).
    if (held && held->IsAncestorOrSelf(s.parent, code) == 1) {
        result.message = kLineLoop;
        return result;
    }
    long long quantity = 0;
    const std::string typed = Trim(s.quantity);
    if (!typed.empty()) {
        std::optional<long long> q = ParseInt(typed);
        if (!q) throw ConvertError("'" + typed + "' は整数に変換できません。");
        quantity = *q;
    }
    if (quantity > kMaxExactQuantity || quantity < -kMaxExactQuantity) {
        result.message = ExactRangeMessage(code, "員数");
        return result;
    }
    std::optional<int> yield;
    if (s.yield) {
        const std::string text = Trim(HalfWidthNumber(*s.yield));
        result.message = YieldTextMessage(text);
        if (!result.message.empty()) return result;
        yield = PlanningInputValue(text, kMaxYield);
    }

    // Everything the write depends on is read inside it, under the structure
    // lock: no other desk's structure write comes between the checks and the
    // write (two saves that would each close half of a loop: the second is
    // refused). Left without its commit, nothing of it stays.
    StructureWrite write(OpenDatabaseOf(&dao_));
    if (!s.oldChild.empty()) HistoryOf(write.Db()).Watch(hist::kLine, {{"CD1", s.parent}, {"CD2", s.oldChild}});
    HistoryOf(write.Db()).Watch(hist::kLine, {{"CD1", s.parent}, {"CD2", code}});
    if (clsStructure(&dao_).ReachesInFile(code, s.parent)) result.message = kLineLoop;
    // A new child: of a category the dialog offers below the parent.
    if (result.message.empty() && !FoldEqual(code, s.oldChild))
        result.message = LineCategoryReason(KbnOf(dao_, s.parent), KbnOf(dao_, code));
    clsDaoRs rs(dao_.GetDatabase());
    rs.OpenRecordset(LineSql(s.parent, s.oldChild) + write.Db().RowLockClause());
    // A line another user changed or removed since it was read is not
    // written over.
    if (result.message.empty() && !s.oldChild.empty() &&
        ((rs.IsEOF() ? std::string() : rs.RowStamp()) != s.readStamp ||
         (s.yieldRead && ReadYield(write.Db(), s.parent, s.oldChild) != *s.yieldRead)))
        result.message = ChangedSinceReadMessage(StructLineName(s.parent, s.oldChild));
    if (!result.message.empty()) {
        rs.Close();
        return result;
    }
    rs.EditMode(rs.IsEOF() ? 0 : 1);
    rs.SetField("CD1", s.parent);
    rs.SetField("CD2", code);
    rs.SetField("INZU", quantity);
    rs.SetField("KFLG", s.kflg ? 1 : 0);
    rs.SetField("CFLG", s.cflg ? 1 : 0);
    rs.EditMode(2);  // a second line of the same parent and child is refused here
    rs.Close();
    // The yield is the line's: kept when not given, moved with an edited
    // child, and a line added anew starts at 100 whatever an earlier line of
    // the same codes left behind.
    Database& db = write.Db();
    int want = yield ? *yield : s.oldChild.empty() ? kMaxYield : ReadYield(db, s.parent, s.oldChild);
    if (!s.oldChild.empty() && s.oldChild != code) DropYield(db, s.parent, s.oldChild);
    if (ReadYield(db, s.parent, code) != want) PutYield(db, s.parent, code, want);
    // The procurement data may no longer match the structure: it is marked
    // after the commit (a settings file that cannot be written is only
    // reported; the line stays saved).
    write.Commit();
    result.saved = true;
    result.child = code;
    return result;
}
