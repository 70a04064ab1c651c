#include "core/planning/explosion.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "common/exactsum.h"
#include "common/settings.h"
#include "common/ucommon.h"
#include "core/planning/leadtime.h"
#include "core/planning/planrules.h"
#include "core/planning/planstate.h"
#include "core/records/keys.h"
#include "core/records/reading.h"
#include "core/structure/cyclelog.h"
#include "datastore/engine.h"
#include "datastore/history.h"
#include "datastore/structversion.h"
#include "datastore/udaoment.h"

void MarkSupplyCurrent(const std::string& monthKey, const std::string& date) {
    AppSettings().WriteString("SupEnt", monthKey, date);
}

namespace {

// Items of every node in one array: node n has items[start[n]] up to
// items[start[n + 1]].
template <class T>
struct Buckets {
    std::vector<int> start;
    std::vector<T> items;
    size_t Size(int n) const {
        return static_cast<size_t>(start[static_cast<size_t>(n) + 1] - start[static_cast<size_t>(n)]);
    }
    const T& At(int n, size_t i) const { return items[static_cast<size_t>(start[static_cast<size_t>(n)]) + i]; }
    // Fills the buckets from (node, item) pairs, keeping their order.
    template <class Pairs>
    void Fill(size_t nodes, const Pairs& pairs) {
        start.assign(nodes + 1, 0);
        for (const auto& [n, item] : pairs) ++start[static_cast<size_t>(n) + 1];
        for (size_t i = 1; i <= nodes; ++i) start[i] += start[i - 1];
        items.resize(static_cast<size_t>(start[nodes]));
        std::vector<int> next(start.begin(), start.end() - 1);
        for (const auto& [n, item] : pairs) items[static_cast<size_t>(next[static_cast<size_t>(n)]++)] = item;
    }
};

// The month's plan, the item categories and the structure lines, read once,
// with codes numbered by their folded form (the key columns' comparison).
// Kept compact, for a structure of millions of lines: the codes in one
// arena, the lines of each node in one array per direction.
struct Graph {
    // A line as its parent sees it (kept small: the collection walks these).
    struct Down {
        int child = 0, own = -1;  // own: in owns, the child code as the line holds it when it differs
    };
    // node -> its code as first met: arena[offset[n], offset[n + 1]).
    std::string arena;
    std::vector<uint32_t> offset{0};
    std::vector<int> kbn;               // node -> MasItem.KBN, -1 without a record
    std::vector<long long> production;  // node -> SEISAN of the month, 0 without a row
    Buckets<Down> down;                 // node -> its lines, as SELECT ... WHERE CD1 = orders them
    // node -> the lines using it whose parent has an item record: the
    // parent and the quantity, side by side in two arrays.
    std::vector<int> upStart;
    std::vector<int> upParent;
    std::vector<long long> upQty;
    std::vector<unsigned char> upYield;  // per cent of each line up; empty when every yield is 100
    std::vector<int> lead;               // node -> lead time in days; empty when every one is 0
    std::vector<std::string> owns;       // child codes spelt otherwise than their node
    std::vector<int> plan;               // planned nodes in the order of the plan statement
    std::string planStamp;               // the stamp of the month's plan as read

    // Folded code -> node: open addressing over a power-of-two table, each
    // slot the node and its code's hash (an empty slot has node -1). Every
    // line looks up its codes here, so the table is kept flat and small.
    struct Slot {
        uint32_t hash = 0;
        int node = -1;
    };
    std::vector<Slot> slots = std::vector<Slot>(1024);
    uint32_t keyHash = 0;

    size_t Nodes() const { return offset.size() - 1; }
    std::string_view Text(int n) const {
        return std::string_view(arena).substr(offset[static_cast<size_t>(n)],
                                              offset[static_cast<size_t>(n) + 1] - offset[static_cast<size_t>(n)]);
    }
    // The hash of the code's folded form (ASCII letters to lower case, as the
    // key columns compare).
    static uint32_t Hash(std::string_view code) {
        uint64_t h = 14695981039346656037ULL;
        for (char c : code) h = (h ^ FoldChar(c)) * 1099511628211ULL;
        h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdULL;  // spreads the bytes to the low bits
        return static_cast<uint32_t>(h ^ (h >> 33));
    }
    // The slot of code (hashed into keyHash): its node's, or the empty one
    // where it would go.
    Slot& Probe(std::string_view code) {
        size_t mask = slots.size() - 1;
        for (size_t i = keyHash & mask;; i = (i + 1) & mask) {
            Slot& s = slots[i];
            if (s.node < 0 || (s.hash == keyHash && FoldEqual(Text(s.node), code))) return s;
        }
    }
    int Node(std::string_view code) {
        keyHash = Hash(code);
        Slot* s = &Probe(code);
        if (s->node >= 0) return s->node;
        if ((Nodes() + 1) * 10 > slots.size() * 7) {
            std::vector<Slot> old(slots.size() * 2);
            old.swap(slots);
            size_t mask = slots.size() - 1;
            for (const Slot& o : old) {
                if (o.node < 0) continue;
                size_t i = o.hash & mask;
                while (slots[i].node >= 0) i = (i + 1) & mask;
                slots[i] = o;
            }
            s = &Probe(code);
        }
        *s = Slot{keyHash, static_cast<int>(Nodes())};
        arena.append(code);
        offset.push_back(static_cast<uint32_t>(arena.size()));
        kbn.push_back(-1);
        production.push_back(0);
        return s->node;
    }
    int Find(std::string_view code) {
        keyHash = Hash(code);
        return Probe(code).node;
    }
    std::string_view ChildText(const Down& d) const {
        return d.own < 0 ? Text(d.child) : std::string_view(owns[static_cast<size_t>(d.own)]);
    }
    // The walks are done: what the writing needs is the codes, their
    // numbers and (until the rows stored are read) the table of keys.
    void FreeLines() {
        down = Buckets<Down>();
        std::vector<int>().swap(upStart);
        std::vector<int>().swap(upParent);
        std::vector<long long>().swap(upQty);
        std::vector<unsigned char>().swap(upYield);
        std::vector<int>().swap(lead);
        std::vector<int>().swap(kbn);
        std::vector<long long>().swap(production);
    }
    void FreeKeys() { std::vector<Slot>().swap(slots); }
};

// Row identities as the engine gives them, held compactly: whole numbers (a
// file's row ids) in a plain array; once one is not (a server's), all as
// values.
class RowIds {
public:
    void Add(Variant id) {
        if (others_.empty() && id.GetType() == Variant::Type::Int) {
            ints_.push_back(id.AsInt());
            return;
        }
        if (others_.empty()) {
            others_.reserve(ints_.size() + 1);
            for (long long i : ints_) others_.emplace_back(i);
            std::vector<long long>().swap(ints_);
        }
        others_.push_back(std::move(id));
    }
    size_t Size() const { return others_.empty() ? ints_.size() : others_.size(); }
    Variant At(size_t i) const { return others_.empty() ? Variant(ints_[i]) : others_[i]; }

private:
    std::vector<long long> ints_;
    std::vector<Variant> others_;
};

long long IntOf(Statement& st, int col) { return st.ColumnIsNull(col) ? 0 : st.Column(col).AsInt(); }

void ReadGraph(Database& db, const std::string& monthKey, Graph& g) {
    {
        auto st = db.PrepareJet("SELECT CD,[ORDER],ZAIKO,SEISAN FROM OrderPlan WHERE OYM = '" + SqlEsc(monthKey) +
                                "' ORDER BY CD");
        int cd = StatementColumn(*st, "CD"), se = StatementColumn(*st, "SEISAN");
        int values[3] = {StatementColumn(*st, "ORDER"), StatementColumn(*st, "ZAIKO"), se};
        clsPlanStamp stamp;
        while (st->Step()) {
            std::string_view code = st->ColumnView(cd);
            long long v[3];
            const long long* p[3];
            for (int i = 0; i < 3; ++i) {
                p[i] = st->ColumnIsNull(values[i]) ? nullptr : &v[i];
                if (p[i]) v[i] = st->Column(values[i]).AsInt();
            }
            stamp.Add(code, p[0], p[1], p[2]);
            int n = g.Node(code);
            g.production[static_cast<size_t>(n)] = p[2] ? v[2] : 0;
            g.plan.push_back(n);
        }
        g.planStamp = stamp.Text();
    }
    // The lines as read, in three arrays (reserved for the table's size: no
    // copies while they grow).
    std::vector<int> parents, children;
    std::vector<long long> qtys;
    std::vector<std::pair<size_t, int>> ownOf;  // line -> its child code in owns, when spelt otherwise
    {
        size_t hint = static_cast<size_t>(std::clamp<long long>(db.RowCountHint("iStruct"), 0, 1 << 26));
        parents.reserve(hint);
        children.reserve(hint);
        qtys.reserve(hint);
        auto st = db.PrepareJet("SELECT CD1,CD2,INZU FROM iStruct");
        int c1 = StatementColumn(*st, "CD1"), c2 = StatementColumn(*st, "CD2"), qc = StatementColumn(*st, "INZU");
        // The lines of a parent mostly follow one another: its node is looked
        // up once per run of lines.
        std::string lastParent;
        int lastNode = -1;
        while (st->Step()) {
            std::string_view parent = st->ColumnView(c1);
            if (lastNode < 0 || parent != lastParent) {
                lastParent.assign(parent);
                lastNode = g.Node(parent);
            }
            std::string_view child = st->ColumnView(c2);
            int c = g.Node(child);
            if (child != g.Text(c)) {
                ownOf.emplace_back(children.size(), static_cast<int>(g.owns.size()));
                g.owns.emplace_back(child);
            }
            long long q = 0;
            try {
                q = IntOf(*st, qc);
            } catch (const ConvertError&) {
                throw ExplosionError("構成 " + lastParent + " → " + std::string(child) +
                                     " の員数が整数の範囲を超えています。");
            }
            parents.push_back(lastNode);
            children.push_back(c);
            qtys.push_back(q);
        }
    }
    // Items only matter as parents: codes that no line and no plan row names
    // are not numbered. With lead times stored, the node of each item is
    // kept in the order read (-1 for a code not numbered), for the lead
    // times that follow that order.
    const bool anyLead = HasAdditiveRows(db, kItemLeadTable);
    std::vector<int> itemNodes;
    {
        auto st = db.PrepareJet("SELECT CD,KBN FROM MasItem");
        int cd = StatementColumn(*st, "CD"), kbn = StatementColumn(*st, "KBN");
        while (st->Step()) {
            int n = g.Find(st->ColumnView(cd));
            if (anyLead) itemNodes.push_back(n);
            if (n >= 0 && g.kbn[static_cast<size_t>(n)] < 0)
                g.kbn[static_cast<size_t>(n)] = static_cast<int>(IntOf(*st, kbn));
        }
    }
    const size_t nodes = g.Nodes(), lines = parents.size();
    // Lead times of the codes met (a code no line and no plan row names does
    // not matter). The rows mostly come in the order of the items, or in
    // runs of it: each is looked for among the few items after the one
    // matched last before its code is looked up, and a code looked up takes
    // the search on from its item.
    if (anyLead) {
        auto st = db.Prepare("SELECT CD, LEADDAYS FROM ItemLead");
        constexpr size_t kAhead = 8;
        size_t next = 0;              // the item after the one matched last
        std::vector<int> itemOfNode;  // node -> its item read last; made at the first code looked up
        while (st->Step()) {
            std::string_view code = st->ColumnView(0);
            size_t at = next;
            const size_t end = std::min(itemNodes.size(), next + kAhead);
            while (at < end && (itemNodes[at] < 0 || !FoldEqual(g.Text(itemNodes[at]), code))) ++at;
            int n = -1;
            if (at < end) {
                n = itemNodes[at];
                next = at + 1;
            } else if ((n = g.Find(code)) >= 0) {
                if (itemOfNode.empty()) {
                    itemOfNode.assign(nodes, -1);
                    for (size_t i = 0; i < itemNodes.size(); ++i)
                        if (itemNodes[i] >= 0) itemOfNode[static_cast<size_t>(itemNodes[i])] = static_cast<int>(i);
                }
                if (itemOfNode[static_cast<size_t>(n)] >= 0)
                    next = static_cast<size_t>(itemOfNode[static_cast<size_t>(n)]) + 1;
            }
            long long days = IntOf(*st, 1);
            if (n < 0 || days <= 0) continue;
            if (g.lead.empty()) g.lead.assign(nodes, 0);
            g.lead[static_cast<size_t>(n)] = static_cast<int>(std::min<long long>(days, kMaxLeadDays));
        }
    }
    // Down: the lines of each parent, ordered by child code as the key
    // column compares it (unique within a parent), as the per-parent
    // statement answers from the key index. line: when given, the line read
    // of each, in the same order.
    auto layDown = [&](std::vector<int>* line) {
        auto& start = g.down.start;
        auto& items = g.down.items;
        start.assign(nodes + 1, 0);
        for (int p : parents) ++start[static_cast<size_t>(p) + 1];
        for (size_t i = 1; i <= nodes; ++i) start[i] += start[i - 1];
        items.resize(lines);
        if (line) line->resize(lines);
        std::vector<int> next(start.begin(), start.end() - 1);
        size_t o = 0;
        for (size_t i = 0; i < lines; ++i) {
            int own = o < ownOf.size() && ownOf[o].first == i ? ownOf[o++].second : -1;
            const auto at = static_cast<size_t>(next[static_cast<size_t>(parents[i])]++);
            items[at] = Graph::Down{children[i], own};
            if (line) (*line)[at] = static_cast<int>(i);
        }
        auto byKey = [&](const Graph::Down& a, const Graph::Down& b) {
            return FoldLess(g.Text(a.child), g.Text(b.child));
        };
        std::vector<std::pair<Graph::Down, int>> both;  // a parent's lines with their lines read, to sort
        for (size_t n = 0; n < nodes; ++n) {
            auto first = items.begin() + start[n], last = items.begin() + start[n + 1];
            if (last - first <= 1 || std::is_sorted(first, last, byKey)) continue;
            if (!line) {
                std::sort(first, last, byKey);
                continue;
            }
            both.clear();
            for (auto it = first; it != last; ++it)
                both.emplace_back(*it, (*line)[static_cast<size_t>(it - items.begin())]);
            std::sort(both.begin(), both.end(), [&](const auto& a, const auto& b) { return byKey(a.first, b.first); });
            for (size_t k = 0; k < both.size(); ++k) {
                first[static_cast<std::ptrdiff_t>(k)] = both[k].first;
                (*line)[static_cast<size_t>(start[n]) + k] = both[k].second;
            }
        }
    };
    // Up: the lines using each child whose parent has an item record, with
    // the per cent of each when yield is not empty.
    auto layUp = [&](const std::vector<unsigned char>& yield) {
        auto& start = g.upStart;
        start.assign(nodes + 1, 0);
        size_t used = 0;
        for (size_t i = 0; i < lines; ++i)
            if (g.kbn[static_cast<size_t>(parents[i])] >= 0) {
                ++start[static_cast<size_t>(children[i]) + 1];
                ++used;
            }
        for (size_t i = 1; i <= nodes; ++i) start[i] += start[i - 1];
        g.upParent.resize(used);
        g.upQty.resize(used);
        if (!yield.empty()) g.upYield.resize(used);
        std::vector<int> next(start.begin(), start.end() - 1);
        for (size_t i = 0; i < lines; ++i) {
            if (g.kbn[static_cast<size_t>(parents[i])] < 0) continue;
            const auto at = static_cast<size_t>(next[static_cast<size_t>(children[i])]++);
            g.upParent[at] = parents[i];
            g.upQty[at] = qtys[i];
            if (!yield.empty()) g.upYield[at] = yield[i];
        }
    };
    if (!HasAdditiveRows(db, kLineYieldTable)) {
        layUp({});
        // The quantities are in the lines up now: freed before the lines
        // down are laid out (of the arrays read, only one is held at a time
        // beside the two built).
        std::vector<long long>().swap(qtys);
        layDown(nullptr);
    } else {
        // Yields of the lines: the lines down are laid out first, so that
        // each row finds its line among its parent's lines by its child's
        // text, without a lookup of the child: the next one after the row
        // matched before when the rows follow the key order (as the table is
        // written), else by a search in the parent's lines. Rows naming no
        // line do not matter. The rows of a parent mostly follow one
        // another: its node is looked up once per run of rows.
        std::vector<int> lineOf;  // line down -> line read
        layDown(&lineOf);
        std::vector<unsigned char> yield(lines, static_cast<unsigned char>(kMaxYield));
        bool below = false;  // a yield below 100 found
        const auto& start = g.down.start;
        const auto& items = g.down.items;
        auto childIs = [&](size_t at, std::string_view child) { return FoldEqual(g.Text(items[at].child), child); };
        auto st = db.Prepare("SELECT CD1, CD2, YIELD FROM LineYield");
        std::string lastParent;
        int p = -1;
        bool any = false;
        size_t at = 0;  // the line down after the one matched last
        while (st->Step()) {
            std::string_view parent = st->ColumnView(0);
            if (!any || parent != lastParent) {
                lastParent.assign(parent);
                p = g.Find(parent);
                any = true;
                if (p >= 0) at = static_cast<size_t>(start[static_cast<size_t>(p)]);
            }
            // A yield left empty (by another program) is the default 100, as
            // everywhere else it is read.
            if (p < 0 || st->ColumnIsNull(2)) continue;
            long long y = IntOf(*st, 2);
            if (y >= kMaxYield) continue;
            std::string_view child = st->ColumnView(1);
            const auto lo = static_cast<size_t>(start[static_cast<size_t>(p)]),
                       hi = static_cast<size_t>(start[static_cast<size_t>(p) + 1]);
            if (at >= hi || !childIs(at, child)) {
                at = static_cast<size_t>(std::lower_bound(items.begin() + static_cast<std::ptrdiff_t>(lo),
                                                          items.begin() + static_cast<std::ptrdiff_t>(hi), child,
                                                          [&](const Graph::Down& d, std::string_view c) {
                                                              return FoldLess(g.Text(d.child), c);
                                                          }) -
                                         items.begin());
                if (at >= hi || !childIs(at, child)) {
                    at = lo;
                    continue;
                }
            }
            yield[static_cast<size_t>(lineOf[at])] = static_cast<unsigned char>(std::max<long long>(y, kMinYield));
            below = true;
            ++at;
        }
        std::vector<int>().swap(lineOf);
        if (!below) std::vector<unsigned char>().swap(yield);
        layUp(yield);
        std::vector<long long>().swap(qtys);
    }
    std::vector<int>().swap(parents);
    std::vector<int>().swap(children);
    std::vector<std::pair<size_t, int>>().swap(ownOf);
}

// The distinct children of the lines collected depth first below every
// planned item, in order of first appearance. An item met again below itself
// is a stored loop: recorded, and the line not followed.
struct Code {
    int node;
    int own;  // in owns, when the code is spelt otherwise than its node; else -1
};

std::string_view CodeText(const Graph& g, const Code& c) {
    return c.own < 0 ? g.Text(c.node) : std::string_view(g.owns[static_cast<size_t>(c.own)]);
}

std::vector<Code> CollectCodes(const Graph& g, clsCycleLog& cycles, std::vector<int>& finished) {
    std::vector<Code> codes;
    // node -> position in codes of the first text taken for it; other
    // spellings of the same key (case variants) are distinct codes too.
    std::vector<int> first(g.Nodes(), -1);
    std::unordered_set<std::string_view> variants;
    std::vector<char> state(g.Nodes(), 0);  // 0 new, 1 on the path, 2 collected
    struct Frame {
        int node;
        size_t next;
    };
    std::vector<Frame> path;
    for (int root : g.plan) {
        if (state[static_cast<size_t>(root)]) continue;
        state[static_cast<size_t>(root)] = 1;
        path.push_back({root, 0});
        while (!path.empty()) {
            Frame& f = path.back();
            if (f.next == g.down.Size(f.node)) {
                state[static_cast<size_t>(f.node)] = 2;
                finished.push_back(f.node);
                path.pop_back();
                continue;
            }
            const Graph::Down& l = g.down.At(f.node, f.next);
            char s = state[static_cast<size_t>(l.child)];
            if (s == 0) {
                // Below the child first; the line itself once it is done.
                state[static_cast<size_t>(l.child)] = 1;
                path.push_back({l.child, 0});
                continue;
            }
            if (s == 1) {
                std::vector<std::string> loop;
                auto from = std::find_if(path.begin(), path.end(), [&](const Frame& p) { return p.node == l.child; });
                for (auto it = from; it != path.end(); ++it) loop.emplace_back(g.Text(it->node));
                loop.emplace_back(g.Text(l.child));
                cycles.Record(loop);
            } else {
                int& f0 = first[static_cast<size_t>(l.child)];
                std::string_view text = g.ChildText(l);
                if (f0 < 0) {
                    f0 = static_cast<int>(codes.size());
                    codes.push_back({l.child, l.own});
                } else if (CodeText(g, codes[static_cast<size_t>(f0)]) != text && variants.emplace(text).second) {
                    codes.push_back({l.child, l.own});
                }
            }
            ++f.next;
        }
    }
    return codes;
}

// The demands from above of the codes' nodes and of everything above them,
// each computed once. Loops are recorded; the first demand out of range is
// named in outOfRange.
std::vector<long long> Demands(const Graph& g, const std::vector<Code>& codes, clsCycleLog& cycles,
                               std::string& outOfRange) {
    std::vector<long long> demand(g.Nodes(), 0);
    std::vector<char> state(g.Nodes(), 0);  // 0 new, 1 on the path, 2 known
    struct Frame {
        int node;
        size_t next;
        clsExactSum sum;
    };
    std::vector<Frame> path;
    for (const auto& code : codes) {
        int start = code.node;
        if (state[static_cast<size_t>(start)]) continue;
        state[static_cast<size_t>(start)] = 1;
        path.push_back({start, 0, {}});
        while (!path.empty()) {
            Frame& f = path.back();
            const size_t at = static_cast<size_t>(g.upStart[static_cast<size_t>(f.node)]) + f.next;
            if (at == static_cast<size_t>(g.upStart[static_cast<size_t>(f.node) + 1])) {
                bool bad = !f.sum.Fits();
                if (bad && outOfRange.empty()) outOfRange = g.Text(f.node);
                demand[static_cast<size_t>(f.node)] = f.sum.Value();
                state[static_cast<size_t>(f.node)] = 2;
                path.pop_back();
                continue;
            }
            const int parent = g.upParent[at];
            char s = state[static_cast<size_t>(parent)];
            if (s == 0) {
                state[static_cast<size_t>(parent)] = 1;
                path.push_back({parent, 0, {}});
                continue;
            }
            if (s == 1) {
                // The path runs upward: name the loop from the top down.
                std::vector<std::string> loop;
                auto from = std::find_if(path.begin(), path.end(), [&](const Frame& p) { return p.node == parent; });
                for (auto it = from; it != path.end(); ++it) loop.emplace_back(g.Text(it->node));
                loop.emplace_back(g.Text(parent));
                std::reverse(loop.begin(), loop.end());
                cycles.Record(loop);
            } else {
                // A parent without demand from above passes on its own
                // production of the month, when it is a body or a set.
                long long a = demand[static_cast<size_t>(parent)];
                if (a == 0) {
                    int k = g.kbn[static_cast<size_t>(parent)];
                    a = k == 2 || k == 3 ? g.production[static_cast<size_t>(parent)] : 0;
                }
                if (g.upYield.empty()) {
                    f.sum.AddProduct(g.upQty[at], a);
                } else {
                    f.sum.AddProductOverYield(g.upQty[at], a, g.upYield[at]);
                }
            }
            ++f.next;
        }
    }
    return demand;
}

// The order-by offsets (days before the month's start date) of the nodes
// reached from the plan: a planned node is due at 0, a child when the
// making of its parent starts (the parent's due offset plus its lead time),
// the latest offset (the earliest date) over every path; its order-by
// offset adds its own lead time. finished: the nodes as the collection
// finished them, so that in reverse every parent comes before its children.
// Empty when no code has a lead time (every offset 0).
std::vector<long long> OrderOffsets(const Graph& g, const std::vector<int>& finished) {
    std::vector<long long> due;
    if (g.lead.empty()) return due;
    due.assign(g.Nodes(), -1);
    for (int root : g.plan) due[static_cast<size_t>(root)] = 0;
    for (auto it = finished.rbegin(); it != finished.rend(); ++it) {
        const int n = *it;
        if (due[static_cast<size_t>(n)] < 0) continue;
        const long long from = due[static_cast<size_t>(n)] + g.lead[static_cast<size_t>(n)];
        for (size_t i = 0; i < g.down.Size(n); ++i) {
            long long& d = due[static_cast<size_t>(g.down.At(n, i).child)];
            d = std::max(d, from);
        }
    }
    for (size_t n = 0; n < due.size(); ++n)
        if (due[n] >= 0) due[n] += g.lead[n];
    return due;
}

// The explosion computed: the graph read, the codes in order, every node's
// demand and order-by offset. Raises ExplosionError for a loop, a demand
// out of range or an order-by date before the earliest one.
struct Exploded {
    Graph g;
    std::vector<Code> codes;
    std::vector<long long> demand;
    std::vector<long long> offset;  // empty: every offset 0
    int startDay = 1;
    long long Need(const Code& c) const { return std::max(demand[static_cast<size_t>(c.node)], 0LL); }
    long long Offset(const Code& c) const { return offset.empty() ? 0 : offset[static_cast<size_t>(c.node)]; }
};

void Compute(Database& db, const std::string& monthKey,
             const std::function<void(const char*, size_t, size_t)>& progress, Exploded& x) {
    if (progress) progress("読込", 0, 1);
    x.startDay = ReadStartDay(db);
    ReadGraph(db, monthKey, x.g);
    if (progress) progress("計算", 0, 1);
    clsCycleLog cycles;
    std::vector<int> finished;
    x.codes = CollectCodes(x.g, cycles, finished);
    std::string outOfRange;
    x.demand = Demands(x.g, x.codes, cycles, outOfRange);
    if (!cycles.Empty()) throw ExplosionError(cycles.Message());
    if (!outOfRange.empty()) throw ExplosionError(ExactRangeMessage(outOfRange, "必要数"));
    x.offset = OrderOffsets(x.g, finished);
    if (!x.offset.empty()) {
        const long long limit = MaxDueOffset(monthKey, x.startDay);
        for (const auto& c : x.codes)
            if (x.Offset(c) > limit)
                throw ExplosionError("品番 " + std::string(CodeText(x.g, c)) + " の発注期限が扱える範囲(" +
                                     std::to_string(kEarliestDueYear) + "年1月1日以降)を超えています。");
    }
}

// The order-by date of an offset, each date made once (the offsets of one
// explosion are few: sums of lead times, bounded by the earliest date).
class DueText {
public:
    DueText(const std::string& monthKey, int startDay) : monthKey_(monthKey), startDay_(startDay) {
        dates_.push_back(DateBefore(monthKey, startDay, 0));
    }
    const std::string& Of(long long offset) {
        const size_t i = static_cast<size_t>(offset);
        if (i >= dates_.size()) dates_.resize(i + 1);
        if (dates_[i].empty()) dates_[i] = DateBefore(monthKey_, startDay_, offset);
        return dates_[i];
    }
    const std::string& Start() const { return dates_.front(); }

private:
    std::string monthKey_;
    int startDay_;
    std::vector<std::string> dates_;  // offset -> yyyymmdd, empty until made
};

}  // namespace

std::vector<clsExplosion::sHatData> clsExplosion::ComputeNeeds(const std::string& monthKey) {
    Database& db = OpenDatabaseOf(dao_);
    ReadTransaction tx(db);
    Exploded x;
    Compute(db, monthKey, OnProgress, x);
    std::vector<sHatData> needs;
    needs.reserve(x.codes.size());
    DueText due(monthKey, x.startDay);
    for (const auto& c : x.codes) needs.push_back({std::string(CodeText(x.g, c)), x.Need(c), due.Of(x.Offset(c))});
    return needs;
}

std::vector<clsExplosion::sSupplyRow> clsExplosion::Explode(const std::string& monthKey, const std::string& date) {
    Database& db = OpenDatabaseOf(dao_);
    std::vector<sSupplyRow> rows;
    // Reads and writes in one transaction under the month's lock: the plan
    // read stays the stored plan until the commit (a plan save of the month
    // waits for it or came before it), the needs are those of the data
    // written over, and a failure anywhere leaves Supply and PlanState as
    // they were.
    WriteTransaction tx(db, MonthLockName(monthKey));
    {
        // The structure's version before the structure: a change committed
        // while the structure is read (on a server structure writes take no
        // month lock) leaves the month out of date rather than current.
        const std::string structureVersion = StructureVersion(db);
        Exploded x;
        Compute(db, monthKey, OnProgress, x);
        Graph& g = x.g;
        g.FreeLines();
        // The rows in the order of the needs; nodeOf: each row's node.
        rows.reserve(x.codes.size());
        std::vector<int> nodeOf;
        nodeOf.reserve(x.codes.size());
        // The month's dates as stored: the start date, and each code whose
        // order-by date differs from it.
        DueText due(monthKey, x.startDay);
        std::string dues;
        for (const auto& c : x.codes) {
            long long need = x.Need(c);
            long long offset = x.Offset(c);
            rows.push_back({std::string(CodeText(g, c)), need, 0, need, due.Of(offset)});
            if (offset != 0) dues.append(rows.back().Code).append("\t").append(rows.back().OrderBy).append("\n");
            nodeOf.push_back(c.node);
        }
        std::vector<long long>().swap(x.offset);
        std::vector<Code>().swap(x.codes);
        std::vector<long long>().swap(x.demand);
        // The first row of each node: the spelling its row is written with
        // (a later spelling of the same key is written after it).
        std::vector<int> firstRow(g.Nodes(), -1);
        for (size_t i = 0; i < rows.size(); ++i)
            if (firstRow[static_cast<size_t>(nodeOf[i])] < 0)
                firstRow[static_cast<size_t>(nodeOf[i])] = static_cast<int>(i);

        // The month's rows of these codes, found by their key as the key
        // columns compare it (a row whose key is no code's is not reached),
        // each settled as it is read, so that nothing is held for the rows
        // that stay: its ZAIKO is the stock of its code's rows; stored with
        // this month and spelling, it is left alone when its need and supply
        // are what the explosion gives, else changed in place by its row
        // identity (many at once, a few set-based statements on a server);
        // stored with another spelling, its identity is kept for the writing
        // in key order, which gives it month and code too.
        const int kNoRow = -1, kSettled = -2;
        std::vector<int> existingOf(g.Nodes(), kNoRow);  // node -> kNoRow, kSettled or its row in rekeyIds
        RowIds rekeyIds;
        RowIds changedIds;                // rows changed in place
        std::vector<uint32_t> changedOf;  // the row of rows each takes its NEED and SUPPLY from
        {
            auto st = db.Prepare("SELECT " + db.RowIdColumn("Supply") +
                                 ", OYM, CD, ZAIKO, NEED, SUPPLY FROM Supply WHERE OYM = ?");
            st->BindText(1, monthKey);
            while (st->Step()) {
                int n = g.Find(st->ColumnView(2));
                if (n < 0 || existingOf[static_cast<size_t>(n)] != kNoRow || firstRow[static_cast<size_t>(n)] < 0)
                    continue;
                sSupplyRow& r = rows[static_cast<size_t>(firstRow[static_cast<size_t>(n)])];
                r.Stock = IntOf(*st, 3);
                if (st->ColumnView(1) != monthKey || st->ColumnView(2) != r.Code) {
                    existingOf[static_cast<size_t>(n)] = static_cast<int>(rekeyIds.Size());
                    rekeyIds.Add(st->Column(0));
                    continue;
                }
                existingOf[static_cast<size_t>(n)] = kSettled;
                long long supply = 0;
                // A supply out of range is refused below, before anything is
                // written.
                if (ExactSupply(r.Need, r.Stock, supply) && !st->ColumnIsNull(4) && !st->ColumnIsNull(5) &&
                    st->ColumnDouble(4) == static_cast<double>(r.Need) &&
                    st->ColumnDouble(5) == static_cast<double>(supply))
                    continue;  // as it was: not written
                changedIds.Add(st->Column(0));
                changedOf.push_back(static_cast<uint32_t>(firstRow[static_cast<size_t>(n)]));
            }
        }
        g.FreeKeys();
        for (size_t i = 0; i < rows.size(); ++i) {
            sSupplyRow& r = rows[i];
            r.Stock = rows[static_cast<size_t>(firstRow[static_cast<size_t>(nodeOf[i])])].Stock;
            if (!ExactSupply(r.Need, r.Stock, r.Supply)) throw ExplosionError(ExactRangeMessage(r.Code, "調達数"));
        }
        std::vector<int>().swap(firstRow);
        if (OnProgress) OnProgress("書込", 0, rows.size());
        // The rows changed in place, a batch at a time (their identities
        // and values made for the batch only).
        const size_t kUpdateBatch = 20000;
        for (size_t from = 0; from < changedOf.size(); from += kUpdateBatch) {
            size_t to = std::min(changedOf.size(), from + kUpdateBatch);
            std::vector<Variant> ids;
            std::vector<double> values;
            ids.reserve(to - from);
            values.reserve(2 * (to - from));
            for (size_t k = from; k < to; ++k) {
                ids.push_back(changedIds.At(k));
                values.push_back(static_cast<double>(rows[changedOf[k]].Need));
                values.push_back(static_cast<double>(rows[changedOf[k]].Supply));
            }
            db.UpdateNumbersByRowId("Supply", {"NEED", "SUPPLY"}, ids, values);
        }
        // The other rows in key order: a new key is a plain insert; a row
        // stored with another spelling gets month, code, need and supply by
        // its row identity (ZAIKO and the columns not named kept); a key met
        // a second time in this explosion (another spelling of a code) goes
        // through the upsert. Key order (stable: of two spellings the later
        // is written last, as in the list) fills the key index from one end
        // instead of all over it. New rows go in batches of one statement
        // each (fewer statement runs). The writes go without waiting for each
        // (StepQueued): the first refused one ends the explosion, which undoes
        // everything anyway.
        const size_t kBatch = 64;
        std::string many = "INSERT INTO Supply (OYM, CD, NEED, SUPPLY) VALUES (?, ?, ?, ?)";
        for (size_t i = 1; i < kBatch; ++i) many += ", (?, ?, ?, ?)";
        auto insertMany = db.Prepare(many);
        auto insert = db.Prepare("INSERT INTO Supply (OYM, CD, NEED, SUPPLY) VALUES (?, ?, ?, ?)");
        auto rekey = db.Prepare("UPDATE Supply SET OYM = ?, CD = ?, NEED = ?, SUPPLY = ? WHERE " + db.RowIdMatch());
        auto upsert = db.Prepare(
            "INSERT INTO Supply (OYM, CD, NEED, SUPPLY) VALUES (?, ?, ?, ?) "
            "ON CONFLICT (OYM, CD) DO UPDATE SET OYM = excluded.OYM, CD = excluded.CD, NEED = excluded.NEED, "
            "SUPPLY = excluded.SUPPLY");
        std::vector<size_t> pending;  // new rows not yet written
        auto bindRow = [&](Statement& st, int first, const sSupplyRow& r) {
            st.BindText(first, monthKey);
            st.BindText(first + 1, r.Code);
            st.Bind(first + 2, static_cast<double>(r.Need));
            st.Bind(first + 3, static_cast<double>(r.Supply));
        };
        auto flush = [&] {
            size_t done = 0;
            if (pending.size() == kBatch) {
                insertMany->Reset();
                for (size_t j = 0; j < kBatch; ++j) bindRow(*insertMany, static_cast<int>(4 * j + 1), rows[pending[j]]);
                insertMany->StepQueued(0);
                done = kBatch;
            }
            for (; done < pending.size(); ++done) {
                insert->Reset();
                bindRow(*insert, 1, rows[pending[done]]);
                insert->StepQueued(0);
            }
            pending.clear();
        };
        std::vector<uint32_t> order(rows.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return FoldLess(g.Text(nodeOf[a]), g.Text(nodeOf[b])); });
        const size_t kStep = std::max<size_t>(1, rows.size() / 100);
        for (size_t k = 0; k < order.size(); ++k) {
            if (OnProgress && k > 0 && k % kStep == 0) OnProgress("書込", k, rows.size());
            size_t i = order[k];
            const sSupplyRow& r = rows[i];
            int ek = existingOf[static_cast<size_t>(nodeOf[i])];
            bool again = k > 0 && nodeOf[i] == nodeOf[order[k - 1]];
            if (!again && ek == kSettled) continue;
            if (!again && ek == kNoRow) {
                pending.push_back(i);
                if (pending.size() == kBatch) flush();
                continue;
            }
            flush();
            if (again) {
                upsert->Reset();
                bindRow(*upsert, 1, r);
                upsert->StepQueued(0);
            } else {
                rekey->Reset();
                bindRow(*rekey, 1, r);
                rekey->Bind(5, rekeyIds.At(static_cast<size_t>(ek)));
                rekey->ExpectChanges(1);
                rekey->StepQueued(0);
            }
        }
        flush();
        insertMany.reset();
        insert.reset();
        rekey.reset();
        upsert.reset();
        // The month's record: exploded now, from the plan and the structure
        // read.
        WriteDueDates(db, monthKey, due.Start(), dues);
        RecordExplosion(db, monthKey, ExplosionStamp(g.planStamp, structureVersion), PlanStateTime());
        // Regenerated rows are not copied into the history: one row says
        // the month was exploded.
        HistoryOf(db).Summary(hist::kStock, "", monthKey,
                              "所要展開 " + monthKey + ": " + std::to_string(rows.size()) + "件");
    }
    // The desk's mark after the commit: the rows are written whether or not
    // the settings file can be.
    tx.AfterCommit([&] { MarkSupplyCurrent(monthKey, date); });
    tx.Commit();
    return rows;
}
