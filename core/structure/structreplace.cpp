#include "core/structure/structreplace.h"

#include <unordered_map>
#include <unordered_set>

#include "common/exactsum.h"
#include "common/ucommon.h"
#include "core/planning/leadtime.h"
#include "core/records/keys.h"
#include "core/records/listsort.h"
#include "core/records/reading.h"
#include "core/structure/lineedit.h"
#include "core/structure/structtools.h"
#include "core/structure/structure.h"
#include "core/structure/structwrite.h"
#include "datastore/engine.h"
#include "datastore/history.h"
#include "datastore/udaors.h"

const char* const kReplaceChangedReason = "プレビューの後で他のユーザーが変更または削除しました。";

std::string ReplaceHasNewReason(const std::string& newCode) { return "既に子品番[" + newCode + "]があります。"; }
std::string ReplaceNoOldReason(const std::string& oldCode) { return "子品番[" + oldCode + "]がありません。"; }

std::string ReplaceRefusalMessage(const sReplaceResult& result) {
    std::string m = "次の構成を置換できないため、何も書き込んでいません。\n";
    for (const auto& l : result.lines) m += "親[" + l.parent + "] " + l.reason + "\n";
    return m;
}

std::string ReplaceDoneMessage(const sReplaceResult& result, bool remove) {
    return std::to_string(result.lines.size()) + "件の構成を" + (remove ? "削除" : "置換") + "しました。";
}

int sReplacePreview::Count(sReplaceLine::Kind kind) const {
    int n = 0;
    for (const auto& l : lines) n += l.kind == kind ? 1 : 0;
    return n;
}

namespace {

// A stored line whose child is a given code, as a recordset reads it.
struct Held {
    std::string parent, child;
    long long quantity = 0;
    int kflg = 0, cflg = 0;
    std::string stamp;
};

// The lines whose child is code, by parent as the key columns compare it;
// with lockRows, locked until the end of the write that checks them
// (Database::RowLockClause).
std::unordered_map<std::string, Held> LinesHolding(clsDao* dao, const std::string& code, bool lockRows = false) {
    std::unordered_map<std::string, Held> out;
    clsDaoRs rs(dao->GetDatabase());
    rs.OpenRecordset("SELECT * FROM iStruct WHERE CD2 = '" + SqlEsc(code) + "'" +
                     (lockRows ? dao->GetDatabase()->RowLockClause() : std::string()));
    for (; !rs.IsEOF(); rs.MoveRecord(0)) {
        Held h{rs.Text("CD1"),
               rs.Text("CD2"),
               rs.Int("INZU"),
               static_cast<int>(rs.Int("KFLG")),
               static_cast<int>(rs.Int("CFLG")),
               rs.RowStamp()};
        std::string key = FoldCode(h.parent);
        out.emplace(std::move(key), std::move(h));
    }
    rs.Close();
    return out;
}

}  // namespace

sReplacePreview clsStructReplace::Preview(const sReplaceRequest& request) {
    sReplacePreview p;
    p.request = request;
    p.oldCode = request.oldCode;
    if (Trim(request.oldCode).empty()) throw StructToolError("置換する子品番を入力してください。");
    int newKbn = -1;
    if (!request.remove) {
        if (Trim(request.newCode).empty()) throw StructToolError("置換後の品番を入力してください。");
        sToolItem item = RequireToolItem(dao_, request.newCode);
        if (FoldEqual(item.Code, request.oldCode)) throw StructToolError("置換前と置換後の品番が同じです。");
        p.newCode = item.Code;
        p.newName = item.Name;
        newKbn = item.Kbn;
    }
    ReadTransaction tx(OpenDatabaseOf(dao_));
    std::unordered_map<std::string, Held> holding = LinesHolding(dao_, request.oldCode);
    // The parents asked for, each once; a parent that holds no OLD is a
    // refused line of its own.
    std::vector<Held> chosen;
    if (request.parents.empty()) {
        for (auto& [key, h] : holding) chosen.push_back(h);
        if (chosen.empty()) throw StructToolError("子品番[" + request.oldCode + "]を持つ構成はありません。");
    } else {
        std::unordered_set<std::string> asked;
        for (const auto& parent : request.parents) {
            std::string key = FoldCode(parent);
            if (!asked.insert(key).second) continue;
            auto it = holding.find(key);
            if (it != holding.end()) {
                chosen.push_back(it->second);
                continue;
            }
            sReplaceLine l;
            l.kind = sReplaceLine::Kind::Refused;
            l.parent = parent;
            l.reason = ReplaceNoOldReason(request.oldCode);
            p.lines.push_back(std::move(l));
        }
    }
    std::unordered_map<std::string, Held> holdingNew;
    std::unordered_set<std::string> belowNew;
    if (!request.remove) {
        holdingNew = LinesHolding(dao_, p.newCode);
        clsStructure s(dao_);
        belowNew = s.CodesReachedInFile(p.newCode, true);
    }
    for (const Held& h : chosen) {
        sReplaceLine l;
        l.parent = h.parent;
        l.child = h.child;
        l.quantity = h.quantity;
        l.kflg = h.kflg;
        l.cflg = h.cflg;
        l.stamp = h.stamp;
        long long quantity = request.quantity ? *request.quantity : h.quantity;
        std::string key = FoldCode(h.parent);
        auto has = holdingNew.find(key);
        if (request.remove) {
            l.kind = sReplaceLine::Kind::Remove;
            l.newQuantity = h.quantity;
        } else if (FoldEqual(h.parent, p.newCode) || belowNew.count(key)) {
            // A line parent -> NEW closes a loop when the parent is NEW or lies below it.
            l.kind = sReplaceLine::Kind::Refused;
            l.reason = kReplaceLoop;
        } else if (has == holdingNew.end()) {
            l.kind = sReplaceLine::Kind::Replace;
            l.newQuantity = quantity;
        } else if (!request.merge) {
            l.kind = sReplaceLine::Kind::Refused;
            l.reason = ReplaceHasNewReason(p.newCode);
        } else {
            clsExactSum sum;
            sum.Add(has->second.quantity);
            sum.Add(quantity);
            l.newStamp = has->second.stamp;
            if (sum.Fits()) {
                l.kind = sReplaceLine::Kind::Merge;
                l.newQuantity = sum.Value();
            } else {
                l.kind = sReplaceLine::Kind::Refused;
                l.reason = ExactRangeMessage(p.newCode, "員数");
            }
        }
        p.lines.push_back(std::move(l));
    }
    // The items of the parents, read together: their names, and the
    // categories the line dialog offers below each for a new line to NEW.
    std::vector<std::string> parents;
    for (const auto& l : p.lines) parents.push_back(l.parent);
    const ToolItems items = ToolItemsByCode(dao_, parents);
    for (auto& l : p.lines) {
        auto it = items.find(FoldCode(l.parent));
        if (it != items.end()) l.parentName = it->second.Name;
        if (l.kind != sReplaceLine::Kind::Replace) continue;
        l.reason = LineCategoryReason(ToolItemKbn(items, l.parent), newKbn);
        if (!l.reason.empty()) l.kind = sReplaceLine::Kind::Refused;
    }
    SortRows(p.lines, 1, [](const sReplaceLine& l, int) { return l.parent; });
    return p;
}

sReplaceResult clsStructReplace::Apply(const sReplacePreview& p) {
    sReplaceResult result;
    std::vector<const sReplaceLine*> chosen;
    for (const auto& l : p.lines) {
        if (!l.selected) continue;
        if (l.kind == sReplaceLine::Kind::Refused) result.lines.push_back(l);
        chosen.push_back(&l);
    }
    if (!result.lines.empty()) return result;
    if (chosen.empty()) {
        result.written = true;
        return result;
    }
    const bool remove = p.request.remove;
    // Under the structure lock, taken before anything is read: a loop check
    // reads the lines of other parents too, and another desk's structure
    // write may not change them between this check and this write.
    StructureWrite write(OpenDatabaseOf(dao_));
    Database& db = write.Db();
    // What the preview read, read again inside the transaction, its lines
    // locked until the commit: a line changed or removed since, a line of NEW
    // added or changed since, or a loop that has appeared since refuses the
    // whole write.
    std::unordered_map<std::string, Held> holding = LinesHolding(dao_, p.oldCode, true);
    std::unordered_map<std::string, Held> holdingNew;
    std::unordered_set<std::string> belowNew;
    if (!remove) {
        holdingNew = LinesHolding(dao_, p.newCode, true);
        clsStructure s(dao_);
        belowNew = s.CodesReachedInFile(p.newCode, true);
    }
    auto refuse = [&](const sReplaceLine& l, const char* reason) {
        sReplaceLine refused = l;
        refused.kind = sReplaceLine::Kind::Refused;
        refused.reason = reason;
        result.lines.push_back(std::move(refused));
    };
    for (const sReplaceLine* l : chosen) {
        std::string key = FoldCode(l->parent);
        auto now = holding.find(key);
        bool changed = now == holding.end() || now->second.stamp != l->stamp;
        if (!remove) {
            auto has = holdingNew.find(key);
            if (l->kind == sReplaceLine::Kind::Merge)
                changed = changed || has == holdingNew.end() || has->second.stamp != l->newStamp;
            else
                changed = changed || has != holdingNew.end();
        }
        bool loop = !remove && belowNew.count(key) != 0;
        if (changed || loop) refuse(*l, changed ? kReplaceChangedReason : kReplaceLoop);
    }
    if (!result.lines.empty()) return result;
    // The lines below the old code and below the new one, for the history.
    HistoryOf(db).Watch(hist::kLine, {{"CD2", p.oldCode}});
    if (!remove) HistoryOf(db).Watch(hist::kLine, {{"CD2", p.newCode}});
    // A replaced line is recorded as its child code changed, one row, not
    // as a line removed and another added.
    for (const sReplaceLine* l : chosen)
        if (l->kind == sReplaceLine::Kind::Replace)
            HistoryOf(db).Renamed(hist::kLine, {l->parent, l->child}, {l->parent, p.newCode});
    // Each line written is the one line read: a write that finds no line
    // (or another number of lines) refuses the whole write naming the line.
    auto update = db.Prepare("UPDATE iStruct SET CD2 = ?, INZU = ? WHERE CD1 = ? AND CD2 = ?");
    auto setQuantity = db.Prepare("UPDATE iStruct SET INZU = ? WHERE CD1 = ? AND CD2 = ?");
    auto erase = db.Prepare("DELETE FROM iStruct WHERE CD1 = ? AND CD2 = ?");
    auto eraseLine = [&](const sReplaceLine& l, long long tag) {
        erase->Reset();
        erase->BindText(1, l.parent);
        erase->BindText(2, l.child);
        erase->ExpectChanges(1);
        erase->StepQueued(tag);
    };
    try {
        for (size_t i = 0; i < chosen.size(); ++i) {
            const sReplaceLine& l = *chosen[i];
            const long long tag = static_cast<long long>(i);
            switch (l.kind) {
                case sReplaceLine::Kind::Replace:
                    update->Reset();
                    update->BindText(1, p.newCode);
                    update->Bind(2, static_cast<double>(l.newQuantity));
                    update->BindText(3, l.parent);
                    update->BindText(4, l.child);
                    update->ExpectChanges(1);
                    update->StepQueued(tag);
                    break;
                case sReplaceLine::Kind::Merge:
                    eraseLine(l, tag);
                    setQuantity->Reset();
                    setQuantity->Bind(1, static_cast<double>(l.newQuantity));
                    setQuantity->BindText(2, l.parent);
                    setQuantity->BindText(3, p.newCode);
                    setQuantity->ExpectChanges(1);
                    setQuantity->StepQueued(tag);
                    break;
                case sReplaceLine::Kind::Remove: eraseLine(l, tag); break;
                case sReplaceLine::Kind::Refused: break;
            }
        }
        update.reset();
        setQuantity.reset();
        erase.reset();
        db.FlushQueued();
        // The yield was the removed line's: it goes with it. A line made anew
        // under the new code starts at 100; one it was merged into keeps its
        // own.
        for (const sReplaceLine* l : chosen) {
            if (l->kind == sReplaceLine::Kind::Refused) continue;
            DropYield(db, l->parent, l->child);
            if (l->kind == sReplaceLine::Kind::Replace) DropYield(db, l->parent, p.newCode);
        }
        write.Commit();
    } catch (const StaleRowError&) {
        long long tag = db.FailedTag();
        if (tag < 0 || static_cast<size_t>(tag) >= chosen.size()) throw;
        refuse(*chosen[static_cast<size_t>(tag)], kReplaceChangedReason);
        return result;
    }
    result.written = true;
    for (const sReplaceLine* l : chosen) result.lines.push_back(*l);
    return result;
}
