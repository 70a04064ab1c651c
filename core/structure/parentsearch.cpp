#include "core/structure/parentsearch.h"

#include <deque>
#include <optional>
#include <unordered_set>

#include "common/ucommon.h"
#include "core/records/keys.h"
#include "core/records/reading.h"
#include "core/structure/structwalk.h"
#include "datastore/engine.h"
#include "datastore/udao.h"
#include "datastore/udaoment.h"

clsParentSearch::clsParentSearch(clsDao* dao) : dao_(dao) {
    lines_.assign(1, sData{});
    items_.assign(1, sMstData{});
}

void clsParentSearch::SearchParents(const std::string& code) {
    StartCode = code;
    lines_.assign(1, sData{});
    items_.assign(1, sMstData{});
    ids_.clear();
    codes_.clear();
    byChild_.clear();
    itemOf_.clear();
    lineIds_.clear();
    cycles_.Clear();
    LoadParentLines(code);
    sData start;
    start.ParentCode = code;
    lines_.push_back(start);
    LoadItems();
    DropRepeats();
}

void clsParentSearch::LoadParentLines(const std::string& code) {
    loadState_.clear();
    loadPath_.Clear();
    selects_ = 0;
    bulk_ = false;
    bulkLines_.clear();
    {
        ReadTransaction tx(Db());
        byIndex_ = HasStructChildIndex(Db());
        // Depth first on a stack of its own, the lines above a parent before
        // the line to it. Each code is read once: a line met again along
        // another path would only be dropped as a repeat. A code met again
        // while its own parents are being read is a stored loop.
        struct Frame {
            std::string code;
            std::vector<sData> lines;
            size_t next = 0;
            size_t ahead = 0;         // lines[ahead..] have not had their parents read ahead
            bool parentDone = false;  // the lines above lines[next] are held
        };
        std::vector<Frame> stack;
        auto begin = [&](const std::string& c) {
            // By key: a code spelt otherwise is read once too, and a loop
            // through it is named by the code as it was first read.
            auto [state, fresh] = loadState_.try_emplace(FoldCode(c), 1, c);
            if (!fresh) {
                if (state->second.first == 1) clsPathStep loop(loadPath_, state->second.second, cycles_, true);
                return false;
            }
            loadPath_.Enter(c, cycles_, true);
            // Codes read by key go several to a statement: with c, the
            // parents of the lines still to come, nearest first (each
            // considered once), unless they were read ahead already.
            std::vector<std::string> ask;
            if (!bulk_ && !ahead_.count(FoldCode(c))) {
                ask.push_back(c);
                std::unordered_set<std::string> asked{FoldCode(c)};
                // (The nearest frames only: a chain thousands of levels deep
                // is not walked again for every code.)
                size_t frames = 0;
                for (auto g = stack.rbegin();
                     g != stack.rend() && ask.size() < kCodesPerRead && frames++ < kCodesPerRead; ++g)
                    for (; g->ahead < g->lines.size() && ask.size() < kCodesPerRead; ++g->ahead) {
                        const std::string& p = g->lines[g->ahead].ParentCode;
                        std::string key = FoldCode(p);
                        if (!loadState_.count(key) && !ahead_.count(key) && asked.insert(key).second) ask.push_back(p);
                    }
                // Then the parents of lines read ahead, in the order read.
                while (ask.size() < kCodesPerRead && !pending_.empty()) {
                    std::string key = FoldCode(pending_.front());
                    if (!loadState_.count(key) && !ahead_.count(key) && asked.insert(key).second)
                        ask.push_back(std::move(pending_.front()));
                    pending_.pop_front();
                }
            }
            Frame f;
            f.code = c;
            f.lines = LinesTo(c, ask);
            stack.push_back(std::move(f));
            return true;
        };
        begin(code);
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next < f.lines.size()) {
                if (!f.parentDone) {
                    f.parentDone = true;
                    if (begin(f.lines[f.next].ParentCode)) continue;  // f is not used after a push
                }
                lines_.push_back(std::move(f.lines[f.next++]));
                f.parentDone = false;
                continue;
            }
            loadState_[FoldCode(f.code)].first = 2;
            loadPath_.Leave();
            stack.pop_back();
        }
    }
    bulkLines_.clear();
    ahead_.clear();
    pending_.clear();
}

std::vector<clsParentSearch::sData> clsParentSearch::LinesTo(const std::string& code,
                                                             const std::vector<std::string>& ask) {
    // With the index on the child code each code reads just its own lines.
    // A file without it (made before the index existed and not compacted
    // since) makes every per-code statement read the whole table: once the
    // first code proves to be used, the rest come from one pass over the
    // table, bucketed by child code in table order, which is the order of
    // the per-code statement (and of the index, whose equal keys keep the
    // table order).
    if (!byIndex_ && !bulk_ && selects_ >= BulkAfter) {
        auto st = Db().PrepareJet("SELECT * FROM iStruct");
        for (sData& l : ReadLineRows(*st)) bulkLines_[FoldCode(l.ChildCode)].push_back(std::move(l));
        bulk_ = true;
    }
    if (bulk_) {
        auto it = bulkLines_.find(FoldCode(code));
        return it == bulkLines_.end() ? std::vector<sData>() : it->second;
    }
    if (!ask.empty()) {
        // One statement for the codes asked (as many as one read takes); the
        // rows of each code come in the order of the index on the child
        // code, as its own statement gives them, and wait in ahead_ until
        // the search reaches their code.
        ++selects_;
        for (const std::string& c : ask) ahead_.try_emplace(FoldCode(c));
        std::optional<clsLineReader> reader;
        SelectByCodes(Db(), "SELECT * FROM iStruct WHERE CD2 IN (", ask, [&](Statement& st) {
            if (!reader) reader.emplace(st);
            sData l = reader->Read(st);
            auto it = ahead_.find(FoldCode(l.ChildCode));
            if (it == ahead_.end()) return;
            pending_.push_back(l.ParentCode);
            it->second.push_back(std::move(l));
        });
    }
    auto it = ahead_.find(FoldCode(code));
    if (it == ahead_.end()) return {};
    std::vector<sData> lines = std::move(it->second);
    ahead_.erase(it);
    return lines;
}

int clsParentSearch::Id(const std::string& code) {
    auto [it, fresh] = ids_.try_emplace(FoldCode(code), static_cast<int>(codes_.size()));
    if (fresh) {
        codes_.push_back(code);
        byChild_.emplace_back();
        itemOf_.push_back(0);
    }
    return it->second;
}

int clsParentSearch::FindId(const std::string& code) const {
    auto it = ids_.find(FoldCode(code));
    return it == ids_.end() ? -1 : it->second;
}

int clsParentSearch::LoadItems() {
    std::vector<std::string> codes;
    std::unordered_set<std::string> asked;
    for (size_t p = 1; p < lines_.size(); ++p) {
        const std::string& c = lines_[p].ParentCode.empty() ? lines_[p].ChildCode : lines_[p].ParentCode;
        if (FindItem(c) || !asked.insert(FoldCode(c)).second) continue;
        codes.push_back(c);
    }
    FreeStorage(asked);
    // Each code asked finds one item at most: room for all of them at once.
    items_.reserve(items_.size() + codes.size());
    int count = 0;
    std::optional<clsItemReader> reader;
    SelectItemsByCode(dao_, codes, [&](Statement& st) {
        if (!reader) reader.emplace(st);
        sMstData m = reader->Read(st);
        int& first = itemOf_[static_cast<size_t>(Id(m.Code))];
        if (!first) first = static_cast<int>(items_.size());
        items_.push_back(std::move(m));
        ++count;
    });
    return count;
}

void clsParentSearch::DropRepeats() {
    // In place: the pairs by the numbers of their codes' keys.
    std::unordered_set<unsigned long long> seen;
    size_t kept = 1;
    for (size_t p = 1; p < lines_.size(); ++p) {
        sData& l = lines_[p];
        unsigned long long pair = static_cast<unsigned long long>(static_cast<unsigned>(Id(l.ParentCode))) << 32 |
                                  static_cast<unsigned>(Id(l.ChildCode));
        if (!seen.insert(pair).second) continue;
        if (kept != p) lines_[kept] = std::move(l);
        if (lines_[kept].ChildCode.empty() && lines_[kept].ParentCode == StartCode) startLine_ = static_cast<int>(kept);
        ++kept;
    }
    lines_.resize(kept);
    Reindex();
}

void clsParentSearch::Reindex() {
    for (auto& v : byChild_) v.clear();
    lineIds_.assign(1, {-1, -1});
    for (size_t p = 1; p < lines_.size(); ++p) {
        int parent = Id(lines_[p].ParentCode), child = Id(lines_[p].ChildCode);
        lineIds_.emplace_back(parent, child);
        byChild_[static_cast<size_t>(child)].push_back(static_cast<int>(p));
    }
}

const clsParentSearch::sMstData* clsParentSearch::FindItem(const std::string& code) const {
    int id = FindId(code);
    int item = id < 0 ? 0 : itemOf_[static_cast<size_t>(id)];
    return item ? &items_[static_cast<size_t>(item)] : nullptr;
}

int clsParentSearch::Category(const std::string& code) const {
    const sMstData* m = FindItem(code);
    return m ? m->Kbn : -1;
}

// The walks go up: from a code over the live lines to it, on to their
// parents.

void clsParentSearch::WalkTree(const std::string& code, int node, const std::function<int(int, int)>& addNode) {
    clsIdPath path(codes_, cycles_, true);
    WalkDepthFirst(
        FindId(code), node, path, [this](int id) -> const std::vector<int>& { return ChildLines(id); },
        [this](int a) { return lines_[static_cast<size_t>(a)].Removed ? -1 : ParentId(a); },
        [&](int a, int childNode) {
            return WalkStep{true, addNode(childNode, a)};
        },
        [](int) {});
}

std::vector<int> clsParentSearch::TreeLines(const std::string& code) const {
    std::vector<int> out;
    int id = FindId(code);
    if (id < 0) return out;
    for (int a : ChildLines(id))
        if (!lines_[static_cast<size_t>(a)].Removed) out.push_back(a);
    return out;
}

unsigned long long clsParentSearch::CountTreeNodes(const std::string& code) {
    return CountLinesOnPaths(
        FindId(code), codes_.size(), [this](int c) -> const std::vector<int>& { return ChildLines(c); },
        [this](int a) { return lines_[static_cast<size_t>(a)].Removed ? -1 : ParentId(a); }, [](int) { return true; },
        [this](const std::vector<int>& loop) {
            // Named downward, as the upward walks name it.
            std::vector<std::string> names;
            for (auto it = loop.rbegin(); it != loop.rend(); ++it) names.push_back(codes_[static_cast<size_t>(*it)]);
            cycles_.Record(names);
        });
}

std::vector<int> clsParentSearch::CollectAbove(const std::string& code, bool allLevels) {
    std::vector<int> out;
    clsIdPath path(codes_, cycles_, true);
    WalkDepthFirst(
        FindId(code), 0, path, [this](int id) -> const std::vector<int>& { return ChildLines(id); },
        [this](int a) { return lines_[static_cast<size_t>(a)].Removed ? -1 : ParentId(a); },
        [&](int, int) {
            return WalkStep{allLevels, 0};
        },
        [&](int a) { out.push_back(a); });
    return out;
}

std::vector<clsParentSearch::sListEdt> clsParentSearch::ListRows(const std::string& code,
                                                                 const std::vector<int>& collected) const {
    // 員数 of a row: the quantity of the first collected line from that code.
    std::vector<long long> first(codes_.size(), 0);
    std::vector<char> met(codes_.size(), 0);
    for (int a : collected) {
        size_t p = static_cast<size_t>(ParentId(a));
        if (!met[p]) {
            met[p] = 1;
            first[p] = lines_[static_cast<size_t>(a)].Quantity;
        }
    }
    std::vector<sListEdt> rows;
    rows.reserve(collected.size());
    for (int a : collected) {
        const sData& l = lines_[static_cast<size_t>(a)];
        sListEdt r;
        r.Code = l.ParentCode;
        r.Direct = FoldEqual(l.ChildCode, code) ? 1 : 0;
        r.Kflg = l.Kflg;
        r.Cflg = l.Cflg;
        r.Quantity = first[static_cast<size_t>(ParentId(a))];
        r.Line = a;
        rows.push_back(std::move(r));
    }
    return rows;
}

clsParentSearch::sListResult clsParentSearch::FillList(const std::string& code, bool allLevels) {
    return ShownRows(ListRows(code, CollectAbove(code, allLevels)),
                     [this](const std::string& c) { return FindItem(c); });
}

clsParentSearch::ListStream clsParentSearch::StreamList(const std::string& code, bool allLevels) {
    return ListStream(*this, code, allLevels);
}

clsParentSearch::ListStream::ListStream(clsParentSearch& p, const std::string& code, bool allLevels) : p_(p) {
    // A number per spelling of the lines' parent codes.
    std::vector<int> spelling(p.lines_.size(), -1);
    {
        std::unordered_map<std::string, int> numbers;
        for (size_t a = 1; a < p.lines_.size(); ++a) {
            const std::string& parent = p.lines_[a].ParentCode;
            auto [it, fresh] = numbers.try_emplace(parent, static_cast<int>(spelt_.size()));
            if (fresh) {
                spelt_.push_back(parent);
                keyOf_.push_back(p.ParentId(static_cast<int>(a)));
            }
            spelling[a] = it->second;
        }
    }
    rows_ = clsCodeRows(spelt_.size());
    int top = p.FindId(code);
    // The walk of CollectAbove; post(line) for each collected line.
    auto walkLines = [&](const std::function<void(int)>& post) {
        clsIdPath path(p.codes_, p.cycles_, true);
        WalkDepthFirst(
            top, 0, path, [&p](int id) -> const std::vector<int>& { return p.ChildLines(id); },
            [&p](int a) { return p.lines_[static_cast<size_t>(a)].Removed ? -1 : p.ParentId(a); },
            [&](int, int) {
                return WalkStep{allLevels, 0};
            },
            post);
    };
    auto walk = [&](const std::function<void(int, bool)>& note) {
        walkLines(
            [&](int a) { note(spelling[static_cast<size_t>(a)], p.lineIds_[static_cast<size_t>(a)].second == top); });
    };
    // Per row its code and whether it is direct; per code the quantity of
    // its first collected line.
    first_.assign(p.codes_.size(), 0);
    std::vector<char> met(p.codes_.size(), 0);
    walkLines([&](int a) {
        size_t k = static_cast<size_t>(p.ParentId(a));
        if (!met[k]) {
            met[k] = 1;
            first_[k] = p.lines_[static_cast<size_t>(a)].Quantity;
        }
        rows_.Add(spelling[static_cast<size_t>(a)], p.lineIds_[static_cast<size_t>(a)].second == top);
    });
    auto shown = [&](int c) { return p.FindItem(spelt_[static_cast<size_t>(c)]) != nullptr; };
    for (size_t c = 0; c < spelt_.size(); ++c) {
        unsigned long long n = rows_.Rows(static_cast<int>(c));
        const sMstData* m = p.FindItem(spelt_[c]);
        if (!n || !m) continue;
        int units = 0, parts = 0;
        CountShownRow(m->Kbn, units, parts);
        UnitCount += static_cast<int>(static_cast<unsigned long long>(units) * n);
        PartsCount += static_cast<int>(static_cast<unsigned long long>(parts) * n);
    }
    rows_.Order(
        shown, [&](int c) { return std::string_view(spelt_[static_cast<size_t>(c)]); }, walk);
    RowCount = rows_.RowCount;
}

void clsParentSearch::ListStream::ForEach(const std::function<void(const sListRow&, unsigned long long)>& row) const {
    rows_.ForEach(
        [&](int c, bool direct, sListRow& texts) {
            const std::string& text = spelt_[static_cast<size_t>(c)];
            const sMstData* m = p_.FindItem(text);
            ListRowTexts(texts, text, *m, first_[static_cast<size_t>(keyOf_[static_cast<size_t>(c)])], direct,
                         FormatMoney(m->Tanka));
        },
        row);
}

unsigned long long clsParentSearch::CountListRows(const std::string& code, bool allLevels) {
    int id = FindId(code);
    if (id < 0) return 0;
    auto live = [this](int a) { return lines_[static_cast<size_t>(a)].Removed ? -1 : ParentId(a); };
    auto shown = [this](int a) { return itemOf_[static_cast<size_t>(ParentId(a))] != 0; };
    if (allLevels)
        return CountLinesOnPaths(
            id, codes_.size(), [this](int c) -> const std::vector<int>& { return ChildLines(c); }, live, shown);
    unsigned long long n = 0;
    for (int a : ChildLines(id))
        if (live(a) >= 0 && shown(a)) ++n;
    return n;
}

unsigned long long clsParentSearch::CountPrintLines() {
    return SaturatingAdd(
        1, CountLinesOnPaths(
               FindId(StartCode), codes_.size(), [this](int c) -> const std::vector<int>& { return ChildLines(c); },
               [this](int a) { return lines_[static_cast<size_t>(a)].Removed ? -1 : ParentId(a); },
               [](int) { return true; }));
}

void clsParentSearch::CollectPrintLines(std::vector<sData>& list, const std::string& code, int level) {
    clsIdPath path(codes_, cycles_, true);
    CollectLevelledLines(
        list, [this](int a) { return lines_[static_cast<size_t>(a)]; }, FindId(code), level, path,
        [this](int id) -> const std::vector<int>& { return ChildLines(id); },
        [this](int a) { return lines_[static_cast<size_t>(a)].Removed ? -1 : ParentId(a); });
}

void clsParentSearch::ForEachPrintEntry(const std::function<void(const sData& entry, bool siblingFollows)>& entry) {
    // The start entry, then every line above it, depth first.
    clsPrintEntries entries(entry, SameChild);
    sData start;
    start.ParentCode = StartCode;
    start.Quantity = 1;
    entries.Add(std::move(start));
    clsIdPath path(codes_, cycles_, true);
    VisitLevelledLines([this](int a) { return lines_[static_cast<size_t>(a)]; }, FindId(StartCode), 0, path,
                       [this](int id) -> const std::vector<int>& { return ChildLines(id); },
                       [this](int a) { return lines_[static_cast<size_t>(a)].Removed ? -1 : ParentId(a); },
                       [&](sData&& l) { entries.Add(std::move(l)); });
    entries.End();
}

std::vector<clsParentSearch::sData> clsParentSearch::PrintList() {
    std::vector<sData> list(1);
    ForEachPrintEntry([&](const sData& l, bool) { list.push_back(l); });
    return list;
}

std::string clsParentSearch::PrintCodeColumn(const std::vector<sData>& list, size_t q) const {
    const sData& l = list[q];
    bool sibling = q + 1 < list.size() && SameChild(l, list[q + 1]);
    return PrintCodeText(l.Level, sibling, FindItem(l.ParentCode), l.ParentCode);
}

void clsParentSearch::ForEachReportLine(const clsStructure::ReportLine& line) {
    ForEachPrintEntry([&](const sData& l, bool sibling) {
        const sMstData* m = FindItem(l.ParentCode);
        line(PartsLineTexts(PrintCodeText(l.Level, sibling, m, l.ParentCode), l, m));
    });
}

std::vector<std::vector<std::string>> clsParentSearch::ReportLines() {
    std::vector<std::vector<std::string>> out;
    ForEachReportLine([&](const std::vector<std::string>& texts) { out.push_back(texts); });
    return out;
}

ReportSnapshot clsParentSearch::Report() {
    ReportSnapshot r = ReportHead();
    r.lines = ReportLines();
    return r;
}

ReportSnapshot clsParentSearch::ReportHead() const {
    ReportSnapshot r;
    r.id = ReportId::Parts;
    r.title = "親検索";
    return r;
}
