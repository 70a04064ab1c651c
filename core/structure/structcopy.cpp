#include "core/structure/structcopy.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "common/ucommon.h"
#include "core/planning/leadtime.h"
#include "core/records/keys.h"
#include "core/records/reading.h"
#include "core/structure/lineedit.h"
#include "core/structure/structreplace.h"
#include "core/structure/structtools.h"
#include "core/structure/structure.h"
#include "core/structure/structwrite.h"
#include "datastore/engine.h"
#include "datastore/history.h"
#include "datastore/udaors.h"

std::string CopyRefusalMessage(const sCopyResult& result) {
    if (!result.message.empty()) return result.message;
    std::string m = "次の構成をコピーできないため、何も書き込んでいません。\n";
    for (const auto& l : result.lines) m += "子[" + l.child + "] " + l.reason + "\n";
    return m;
}

int sCopyPreview::Refused() const {
    int n = 0;
    for (const auto& l : lines) n += l.reason.empty() ? 0 : 1;
    return n;
}

namespace {

// The lines of parent as a recordset reads them, in the order of the key
// (by child as the key column compares it); with lockRows, locked until the
// end of the write that checks them (Database::RowLockClause).
std::vector<sCopyLine> LinesOf(clsDao* dao, const std::string& parent, bool lockRows = false) {
    std::vector<sCopyLine> out;
    clsDaoRs rs(dao->GetDatabase());
    rs.OpenRecordset("SELECT * FROM iStruct WHERE CD1 = '" + SqlEsc(parent) + "'" +
                     (lockRows ? dao->GetDatabase()->RowLockClause() : std::string()));
    for (; !rs.IsEOF(); rs.MoveRecord(0)) {
        sCopyLine l;
        l.child = rs.Text("CD2");
        l.quantity = rs.Int("INZU");
        l.kflg = static_cast<int>(rs.Int("KFLG"));
        l.cflg = static_cast<int>(rs.Int("CFLG"));
        l.stamp = rs.RowStamp();
        out.push_back(std::move(l));
    }
    rs.Close();
    std::stable_sort(out.begin(), out.end(),
                     [](const sCopyLine& a, const sCopyLine& b) { return FoldLess(a.child, b.child); });
    return out;
}

std::string HasLinesMessage(const std::string& to) {
    return "品番[" + to + "]には既に構成があります。コピー先には構成のない品目を指定してください。";
}

// Marks the lines whose child is B or lies above it: a line B -> child
// would close a loop.
void CheckLoops(clsDao* dao, const std::string& to, std::vector<sCopyLine>& lines) {
    std::unordered_set<std::string> above = clsStructure(dao).CodesReachedInFile(to, false);
    for (auto& l : lines)
        if (FoldEqual(l.child, to) || above.count(FoldCode(l.child))) l.reason = kReplaceLoop;
}

}  // namespace

sCopyPreview clsStructCopy::Preview(const std::string& from, const std::string& to) {
    if (Trim(from).empty()) throw StructToolError("コピー元の品番を入力してください。");
    if (Trim(to).empty()) throw StructToolError("コピー先の品番を入力してください。");
    sToolItem target = RequireToolItem(dao_, to);
    if (FoldEqual(from, target.Code)) throw StructToolError("コピー元とコピー先が同じです。");
    // The structure window shows no node for a part: lines below it could be
    // neither seen nor edited, yet costs and needs would count them.
    if (target.Kbn == kbnParts)
        throw StructToolError("品番[" + target.Code + "]はﾊﾟｰﾂです。" + LineCategoryReason(kbnParts, -1));
    sCopyPreview p;
    p.to = target.Code;
    p.toName = target.Name;
    std::optional<sToolItem> source = FindToolItem(dao_, from);
    p.from = source ? source->Code : from;
    p.fromName = source ? source->Name : std::string();
    ReadTransaction tx(OpenDatabaseOf(dao_));
    if (!LinesOf(dao_, p.to).empty()) throw StructToolError(HasLinesMessage(p.to));
    p.lines = LinesOf(dao_, p.from);
    if (p.lines.empty()) throw StructToolError("品番[" + p.from + "]には構成がありません。");
    CheckLoops(dao_, p.to, p.lines);
    std::vector<std::string> children;
    for (const auto& l : p.lines) children.push_back(l.child);
    const ToolItems items = ToolItemsByCode(dao_, children);
    for (auto& l : p.lines) {
        auto it = items.find(FoldCode(l.child));
        if (it != items.end()) l.childName = it->second.Name;
        // The categories the line dialog offers below B (after a loop).
        if (l.reason.empty()) l.reason = LineCategoryReason(target.Kbn, ToolItemKbn(items, l.child));
    }
    return p;
}

sCopyResult clsStructCopy::Apply(const sCopyPreview& p) {
    sCopyResult result;
    for (const auto& l : p.lines)
        if (!l.reason.empty()) result.lines.push_back(l);
    if (!result.lines.empty()) return result;
    // Under the structure lock, taken before anything is read: the checks
    // read B's lines and the lines above B, which another desk's structure
    // write may not change between this check and this write (two copies
    // into one empty item: the second finds the first's lines). Read again
    // inside the transaction: B still without lines, A's lines as the
    // preview read them (locked until the commit), and no loop that has
    // appeared since.
    StructureWrite write(OpenDatabaseOf(dao_));
    Database& db = write.Db();
    if (!LinesOf(dao_, p.to).empty()) result.message = HasLinesMessage(p.to);
    std::vector<sCopyLine> now = LinesOf(dao_, p.from, true);
    bool same = now.size() == p.lines.size();
    for (size_t i = 0; same && i < now.size(); ++i) same = now[i].stamp == p.lines[i].stamp;
    if (result.message.empty() && !same)
        result.message = "品番[" + p.from +
                         "]の構成は、プレビューの後で他のユーザーが変更しました。コピーしていません。"
                         "もう一度プレビューしてください。";
    if (result.message.empty()) {
        CheckLoops(dao_, p.to, now);
        for (const auto& l : now)
            if (!l.reason.empty()) result.lines.push_back(l);
    }
    if (!result.message.empty() || !result.lines.empty()) return result;
    HistoryOf(db).Watch(hist::kLine, {{"CD1", p.to}});
    // The lines start at 100 %: a yield stored for a line of the target that
    // is gone (left by an earlier version of the program) does not come back
    // with a copied line.
    DropYieldsOf(db, p.to);
    auto insert = db.Prepare("INSERT INTO iStruct (CD1, CD2, INZU, KFLG, CFLG) VALUES (?, ?, ?, ?, ?)");
    long long tag = 0;
    for (const auto& l : p.lines) {
        insert->Reset();
        insert->BindText(1, p.to);
        insert->BindText(2, l.child);
        insert->Bind(3, static_cast<double>(l.quantity));
        insert->Bind(4, l.kflg);
        insert->Bind(5, l.cflg);
        insert->StepQueued(++tag);
    }
    insert.reset();
    write.Commit();
    result.written = true;
    result.lines = p.lines;
    return result;
}
