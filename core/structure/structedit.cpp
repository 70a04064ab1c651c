// The line edit of the structure window: the loop check over the memory and
// over the file, the file operations, and the memory side of an edit.
#include "core/structure/structure.h"

#include <unordered_set>

#include "common/ucommon.h"
#include "core/planning/leadtime.h"
#include "core/records/changed.h"
#include "core/records/keys.h"
#include "core/records/reading.h"
#include "core/structure/structwrite.h"
#include "datastore/engine.h"
#include "datastore/history.h"
#include "datastore/notify.h"
#include "datastore/udao.h"

int clsStructure::IsAncestorOrSelf(const std::string& code, const std::string& candidate) {
    // Upward over the live lines; each code is looked at once, which also ends
    // the walk on a stored loop. Codes compare as the key columns do once
    // met; a code the memory never met is compared as it is written.
    std::unordered_set<std::string> seen{FoldCode(code)};
    std::vector<std::string> todo{code};
    while (!todo.empty()) {
        std::string c = std::move(todo.back());
        todo.pop_back();
        if (c == candidate || (FindKey(c) >= 0 && FindKey(c) == FindKey(candidate))) return 1;
        for (int a : LinesOfChild(c)) {
            std::string parent = CodeText(ParentId(a));
            if (Removed(a) || parent.empty()) continue;
            if (seen.insert(FoldCode(parent)).second) todo.push_back(parent);
        }
    }
    return 0;
}

bool clsStructure::ReadLine(const std::string& parent, const std::string& child, long long& quantity, int& kflg,
                            int& cflg) {
    quantity = 0;
    kflg = cflg = 0;
    auto st =
        Db().PrepareJet("SELECT * FROM iStruct WHERE CD1 = '" + SqlEsc(parent) + "' AND CD2 = '" + SqlEsc(child) + "'");
    if (!st->Step()) return false;
    quantity = st->Column(StatementColumn(*st, "INZU")).AsInt();
    kflg = static_cast<int>(st->Column(StatementColumn(*st, "KFLG")).AsInt());
    cflg = static_cast<int>(st->Column(StatementColumn(*st, "CFLG")).AsInt());
    return true;
}

int clsStructure::DeleteLine(const std::string& parent, const std::string& child) {
    try {
        StructureWrite write(Db());
        HistoryOf(Db()).Watch(hist::kLine, {{"CD1", parent}, {"CD2", child}});
        auto st = Db().Prepare("DELETE FROM iStruct WHERE CD1 = ? AND CD2 = ?");
        st->BindText(1, parent);
        st->BindText(2, child);
        // The line the window shows, or nothing: a line another desk removed
        // meanwhile is named, and the window keeps showing what it read.
        st->ExpectChanges(1);
        try {
            st->Step();
        } catch (const StaleRowError&) {
            throw EngineError(ChangedNotRemovedMessage(StructLineName(parent, child)));
        }
        st.reset();
        // Its yield goes with the line: a line added again starts at 100.
        DropYield(Db(), parent, child);
        write.Commit();
    } catch (const VelmoError& e) {
        // Reported as the connection reports the errors of its statements.
        NotifyError(e.Kind(), e.what());
        return 1;
    }
    return 0;
}

namespace {

// The codes the file holds below ?1 (down the lines) or above it, as the
// table "reached": each code once (UNION drops repeats, so a stored loop
// ends the walk too).
std::string ReachedSql(bool downward) {
    std::string from = downward ? "CD1" : "CD2", to = downward ? "CD2" : "CD1";
    return "WITH RECURSIVE reached(code) AS (SELECT " + to + " FROM iStruct WHERE " + from + " = ?1 UNION SELECT s." +
           to + " FROM iStruct s JOIN reached r ON s." + from + " = r.code) ";
}

}  // namespace

bool clsStructure::ReachesInFile(const std::string& from, const std::string& to) {
    if (FoldCode(from) == FoldCode(to)) return true;
    auto st = Db().Prepare(ReachedSql(true) + "SELECT 1 FROM reached WHERE code = ?2 COLLATE NOCASE LIMIT 1", true);
    st->Bind(1, from);
    st->Bind(2, to);
    return st->Step();
}

std::unordered_set<std::string> clsStructure::CodesReachedInFile(const std::string& code, bool downward) {
    std::unordered_set<std::string> out;
    auto st = Db().Prepare(ReachedSql(downward) + "SELECT code FROM reached", true);
    st->Bind(1, code);
    while (st->Step()) out.insert(FoldCode(st->ColumnView(0)));
    return out;
}

clsStructure::sLineChange clsStructure::ApplyLineChange(int mode, const std::string& oldParent,
                                                        const std::string& oldChild, const std::string& parent,
                                                        const std::string& newChild) {
    sLineChange c;
    if (mode == 1 || mode == 2) {
        c.OldLine = FirstLiveLine(oldParent, oldChild);
        FlagRemoved(c.OldLine);
    }
    if (mode == 0 || mode == 1) {
        c.NewLine = FirstLiveLine(parent, newChild);
        FlagRemoved(c.NewLine);
        Row l;
        l.parent = Id(parent);
        l.child = Id(newChild);
        ReadLine(parent, newChild, l.quantity, l.kflg, l.cflg);
        c.Appended = AppendLine(l);
        LoadCount = 0;
        LoadLines(newChild);
        LoadItems(false);
    }
    return c;
}

void clsStructure::FlagRemoved(int line) {
    if (clsStructMemory::FlagRemoved(line)) CostChanged();
}
