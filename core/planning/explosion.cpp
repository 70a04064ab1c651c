#include "core/planning/explosion.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "common/exactsum.h"
#include "common/settings.h"
#include "common/ucommon.h"
#include "core/records/reading.h"
#include "core/structure/cyclelog.h"
#include "datastore/engine.h"

bool IsSupplyCurrent(const std::string& monthKey) { return !AppSettings().ReadString("SupEnt", monthKey, "").empty(); }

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
    size_t Size(int n) const { return static_cast<size_t>(start[static_cast<size_t>(n) + 1] - start[static_cast<size_t>(n)]); }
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
struct Graph {
    struct Line {
        int parent = 0, child = 0;
        long long qty = 0;
        int own = -1;  // in owns: the child code as the line holds it, when it differs from the node's
    };
    // A line as its parent sees it (kept small: the collection walks these).
    struct Down {
        int child = 0, own = -1;
    };
    struct Use {
        int parent = 0;
        long long qty = 0;
    };
    // node -> its folded code and its code as first met, side by side: a
    // lookup that compares the one mostly reads the other as well.
    struct Name {
        std::string folded, text;
    };
    std::vector<Name> names;
    std::vector<int> kbn;                      // node -> MasItem.KBN, -1 without a record
    std::vector<long long> production;         // node -> SEISAN of the month, 0 without a row
    Buckets<Down> down;                        // node -> its lines, as SELECT ... WHERE CD1 = orders them
    Buckets<Use> up;                           // node -> lines using it whose parent has an item record
    std::vector<Line> lines;
    std::vector<std::string> owns;             // child codes spelt otherwise than their node
    std::vector<int> plan;                     // planned nodes in the order of the plan statement

    // Folded code -> node: open addressing over a power-of-two table, each
    // slot the node and its code's hash (an empty slot has node -1). Every
    // line looks up its codes here, so the table is kept flat and small.
    struct Slot {
        uint32_t hash = 0;
        int node = -1;
    };
    std::vector<Slot> slots = std::vector<Slot>(1024);
    std::string key;  // the folded code of the last lookup (reused: no allocation per lookup)
    uint32_t keyHash = 0;

    // Folds code into key (ASCII letters to lower case, as the key columns
    // compare) and hashes it.
    void Fold(std::string_view code) {
        key.resize(code.size());
        uint64_t h = 14695981039346656037ULL;
        for (size_t i = 0; i < code.size(); ++i) {
            char c = code[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            key[i] = c;
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
        h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdULL;  // spreads the bytes to the low bits
        keyHash = static_cast<uint32_t>(h ^ (h >> 33));
    }
    // The slot of key: its node's, or the empty one where it would go.
    Slot& Probe() {
        size_t mask = slots.size() - 1;
        for (size_t i = keyHash & mask;; i = (i + 1) & mask) {
            Slot& s = slots[i];
            if (s.node < 0 || (s.hash == keyHash && names[static_cast<size_t>(s.node)].folded == key)) return s;
        }
    }
    int Node(std::string_view code) {
        Fold(code);
        Slot* s = &Probe();
        if (s->node >= 0) return s->node;
        if ((names.size() + 1) * 10 > slots.size() * 7) {
            std::vector<Slot> old(slots.size() * 2);
            old.swap(slots);
            size_t mask = slots.size() - 1;
            for (const Slot& o : old) {
                if (o.node < 0) continue;
                size_t i = o.hash & mask;
                while (slots[i].node >= 0) i = (i + 1) & mask;
                slots[i] = o;
            }
            s = &Probe();
        }
        *s = Slot{keyHash, static_cast<int>(names.size())};
        names.push_back({key, std::string(code)});
        kbn.push_back(-1);
        production.push_back(0);
        return s->node;
    }
    int Find(std::string_view code) {
        Fold(code);
        return Probe().node;
    }
    const std::string& ChildText(const Down& d) const {
        return d.own < 0 ? names[static_cast<size_t>(d.child)].text : owns[static_cast<size_t>(d.own)];
    }
};

long long IntOf(Statement& st, int col) { return st.ColumnIsNull(col) ? 0 : st.Column(col).AsInt(); }

void ReadGraph(Database& db, const std::string& monthKey, Graph& g) {
    {
        auto st = db.PrepareJet("SELECT CD,SEISAN FROM OrderPlan WHERE OYM = '" + SqlEsc(monthKey) + "' ORDER BY CD");
        int cd = StatementColumn(*st, "CD"), se = StatementColumn(*st, "SEISAN");
        while (st->Step()) {
            int n = g.Node(st->ColumnView(cd));
            g.production[static_cast<size_t>(n)] = IntOf(*st, se);
            g.plan.push_back(n);
        }
    }
    {
        auto st = db.PrepareJet("SELECT CD1,CD2,INZU FROM iStruct");
        int c1 = StatementColumn(*st, "CD1"), c2 = StatementColumn(*st, "CD2"), qc = StatementColumn(*st, "INZU");
        // The lines of a parent mostly follow one another: its node is looked
        // up once per run of lines.
        std::string lastParent;
        int lastNode = -1;
        while (st->Step()) {
            Graph::Line l;
            std::string_view parent = st->ColumnView(c1);
            if (lastNode < 0 || parent != lastParent) {
                lastParent.assign(parent);
                lastNode = g.Node(parent);
            }
            l.parent = lastNode;
            std::string_view child = st->ColumnView(c2);
            l.child = g.Node(child);
            if (child != g.names[static_cast<size_t>(l.child)].text) {
                l.own = static_cast<int>(g.owns.size());
                g.owns.emplace_back(child);
            }
            try {
                l.qty = IntOf(*st, qc);
            } catch (const ConvertError&) {
                throw ExplosionError("構成 " + lastParent + " → " + std::string(child) +
                                     " の員数が整数の範囲を超えています。");
            }
            g.lines.push_back(l);
        }
    }
    // Items only matter as parents: codes that no line and no plan row names
    // are not numbered.
    {
        auto st = db.PrepareJet("SELECT CD,KBN FROM MasItem");
        int cd = StatementColumn(*st, "CD"), kbn = StatementColumn(*st, "KBN");
        while (st->Step()) {
            int n = g.Find(st->ColumnView(cd));
            if (n >= 0 && g.kbn[static_cast<size_t>(n)] < 0)
                g.kbn[static_cast<size_t>(n)] = static_cast<int>(IntOf(*st, kbn));
        }
    }
    size_t nodes = g.names.size();
    std::vector<std::pair<int, Graph::Down>> down;
    std::vector<std::pair<int, Graph::Use>> up;
    down.reserve(g.lines.size());
    up.reserve(g.lines.size());
    for (size_t i = 0; i < g.lines.size(); ++i) {
        const auto& l = g.lines[i];
        down.emplace_back(l.parent, Graph::Down{l.child, l.own});
        if (g.kbn[static_cast<size_t>(l.parent)] >= 0) up.emplace_back(l.child, Graph::Use{l.parent, l.qty});
    }
    g.down.Fill(nodes, down);
    g.up.Fill(nodes, up);
    // The per-parent statement answers from the key index: its lines ordered
    // by child code as the key column compares it (unique within a parent).
    auto byKey = [&](const Graph::Down& a, const Graph::Down& b) {
        return g.names[static_cast<size_t>(a.child)].folded < g.names[static_cast<size_t>(b.child)].folded;
    };
    for (size_t n = 0; n < nodes; ++n) {
        auto first = g.down.items.begin() + g.down.start[n], last = g.down.items.begin() + g.down.start[n + 1];
        if (last - first > 1 && !std::is_sorted(first, last, byKey)) std::sort(first, last, byKey);
    }
}

// The distinct children of the lines collected depth first below every
// planned item, in order of first appearance. An item met again below itself
// is a stored loop: recorded, and the line not followed.
struct Code {
    std::string text;
    int node;
};

std::vector<Code> CollectCodes(const Graph& g, clsCycleLog& cycles) {
    std::vector<Code> codes;
    // node -> position in codes of the first text taken for it; other
    // spellings of the same key (case variants) are distinct codes too.
    std::vector<int> first(g.names.size(), -1);
    std::unordered_set<std::string> variants;
    std::vector<char> state(g.names.size(), 0);  // 0 new, 1 on the path, 2 collected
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
                for (auto it = from; it != path.end(); ++it)
                    loop.push_back(g.names[static_cast<size_t>(it->node)].text);
                loop.push_back(g.names[static_cast<size_t>(l.child)].text);
                cycles.Record(loop);
            } else {
                int& f0 = first[static_cast<size_t>(l.child)];
                const std::string& text = g.ChildText(l);
                if (f0 < 0) {
                    f0 = static_cast<int>(codes.size());
                    codes.push_back({text, l.child});
                } else if (codes[static_cast<size_t>(f0)].text != text && variants.insert(text).second) {
                    codes.push_back({text, l.child});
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
    std::vector<long long> demand(g.names.size(), 0);
    std::vector<char> state(g.names.size(), 0);  // 0 new, 1 on the path, 2 known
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
            if (f.next == g.up.Size(f.node)) {
                bool bad = !f.sum.Fits();
                if (bad && outOfRange.empty()) outOfRange = g.names[static_cast<size_t>(f.node)].text;
                demand[static_cast<size_t>(f.node)] = f.sum.Value();
                state[static_cast<size_t>(f.node)] = 2;
                path.pop_back();
                continue;
            }
            const Graph::Use& u = g.up.At(f.node, f.next);
            char s = state[static_cast<size_t>(u.parent)];
            if (s == 0) {
                state[static_cast<size_t>(u.parent)] = 1;
                path.push_back({u.parent, 0, {}});
                continue;
            }
            if (s == 1) {
                // The path runs upward: name the loop from the top down.
                std::vector<std::string> loop;
                auto from = std::find_if(path.begin(), path.end(), [&](const Frame& p) { return p.node == u.parent; });
                for (auto it = from; it != path.end(); ++it)
                    loop.push_back(g.names[static_cast<size_t>(it->node)].text);
                loop.push_back(g.names[static_cast<size_t>(u.parent)].text);
                std::reverse(loop.begin(), loop.end());
                cycles.Record(loop);
            } else {
                // A parent without demand from above passes on its own
                // production of the month, when it is a body or a set.
                long long a = demand[static_cast<size_t>(u.parent)];
                if (a == 0) {
                    int k = g.kbn[static_cast<size_t>(u.parent)];
                    a = k == 2 || k == 3 ? g.production[static_cast<size_t>(u.parent)] : 0;
                }
                f.sum.AddProduct(u.qty, a);
            }
            ++f.next;
        }
    }
    return demand;
}

// The explosion computed: the graph read, the codes in order and every
// node's demand. Raises ExplosionError for a loop or a demand out of range.
struct Exploded {
    Graph g;
    std::vector<Code> codes;
    std::vector<long long> demand;
    long long Need(const Code& c) const { return std::max(demand[static_cast<size_t>(c.node)], 0LL); }
};

void Compute(Database& db, const std::string& monthKey,
             const std::function<void(const char*, size_t, size_t)>& progress, Exploded& x) {
    if (progress) progress("読込", 0, 1);
    ReadGraph(db, monthKey, x.g);
    if (progress) progress("計算", 0, 1);
    clsCycleLog cycles;
    x.codes = CollectCodes(x.g, cycles);
    std::string outOfRange;
    x.demand = Demands(x.g, x.codes, cycles, outOfRange);
    if (!cycles.Empty()) throw ExplosionError(cycles.Message());
    if (!outOfRange.empty())
        throw ExplosionError(ExactRangeMessage(outOfRange, "必要数"));
}

}  // namespace

std::vector<clsExplosion::sHatData> clsExplosion::ComputeNeeds(const std::string& monthKey) {
    Database& db = OpenDatabaseOf(dao_);
    ReadTransaction tx(db);
    Exploded x;
    Compute(db, monthKey, OnProgress, x);
    std::vector<sHatData> needs;
    needs.reserve(x.codes.size());
    for (auto& c : x.codes) needs.push_back({std::move(c.text), x.Need(c)});
    return needs;
}

std::vector<clsExplosion::sSupplyRow> clsExplosion::Explode(const std::string& monthKey, const std::string& date) {
    Database& db = OpenDatabaseOf(dao_);
    std::vector<sSupplyRow> rows;
    // Reads and writes in one transaction: the needs are those of the data
    // written over, and a failure anywhere leaves Supply as it was.
    db.BeginTrans();
    try {
        Exploded x;
        Compute(db, monthKey, OnProgress, x);
        const Graph& g = x.g;
        // The month's rows, found by their key as the key columns compare it:
        // a row whose key is no node's is not reached.
        struct Existing {
            Variant rowid;          // the engine's row identity
            std::string oym, code;  // as stored
            long long stock;        // ZAIKO, kept
        };
        std::vector<Existing> existing;
        std::vector<int> existingOf(g.names.size(), -1);  // node -> its row in existing
        {
            auto st = db.Prepare("SELECT " + db.RowIdColumn("Supply") + ", OYM, CD, ZAIKO FROM Supply WHERE OYM = ?");
            st->BindText(1, monthKey);
            while (st->Step()) {
                int n = x.g.Find(st->ColumnView(2));
                if (n < 0 || existingOf[static_cast<size_t>(n)] >= 0) continue;
                existingOf[static_cast<size_t>(n)] = static_cast<int>(existing.size());
                existing.push_back({st->Column(0), st->ColumnText(1), st->ColumnText(2), IntOf(*st, 3)});
            }
        }
        rows.reserve(x.codes.size());
        std::vector<const Existing*> found;
        found.reserve(x.codes.size());
        for (auto& c : x.codes) {
            int k = existingOf[static_cast<size_t>(c.node)];
            const Existing* e = k < 0 ? nullptr : &existing[static_cast<size_t>(k)];
            long long s = e ? e->stock : 0, need = x.Need(c);
            clsExactSum supply;
            supply.Add(need);
            supply.AddProduct(-1, s);
            if (!supply.Fits()) throw ExplosionError(ExactRangeMessage(c.text, "調達数"));
            rows.push_back({std::move(c.text), need, s, supply.Value()});
            found.push_back(e);
        }
        // Each row is written as "the row of this key gets month, code, need
        // and supply; ZAIKO and the columns not named are kept". A row that
        // was there is changed in place by its rowid (its key columns only
        // when their spelling changes); a new key is a plain insert; a key
        // met a second time in this explosion (another spelling of a code)
        // goes through the upsert. The rows are stored in key order (stable:
        // of two spellings the later is written last, as in the list), which
        // fills the key index from one end instead of all over it.
        // New rows go in batches of one statement each (fewer statement
        // runs); a batch is written before any other statement runs. The
        // writes go without waiting for each (StepQueued): the first refused
        // one ends the explosion, which undoes everything anyway.
        const size_t kBatch = 64;
        std::string many = "INSERT INTO Supply (OYM, CD, NEED, SUPPLY) VALUES (?, ?, ?, ?)";
        for (size_t i = 1; i < kBatch; ++i) many += ", (?, ?, ?, ?)";
        auto insertMany = db.Prepare(many);
        auto insert = db.Prepare("INSERT INTO Supply (OYM, CD, NEED, SUPPLY) VALUES (?, ?, ?, ?)");
        auto update = db.Prepare("UPDATE Supply SET NEED = ?, SUPPLY = ? WHERE " + db.RowIdMatch());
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
        std::vector<size_t> order(rows.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        auto key = [&](size_t i) -> const std::string& {
            return g.names[static_cast<size_t>(x.codes[i].node)].folded;
        };
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
        const size_t kStep = std::max<size_t>(1, rows.size() / 100);
        for (size_t k = 0; k < order.size(); ++k) {
            if (OnProgress && k % kStep == 0) OnProgress("書込", k, rows.size());
            size_t i = order[k];
            const sSupplyRow& r = rows[i];
            const Existing* e = found[i];
            bool again = k > 0 && x.codes[i].node == x.codes[order[k - 1]].node;
            if (!e && !again) {
                pending.push_back(i);
                if (pending.size() == kBatch) flush();
                continue;
            }
            flush();
            if (again) {
                upsert->Reset();
                bindRow(*upsert, 1, r);
                upsert->StepQueued(0);
            } else if (e->oym == monthKey && e->code == r.Code) {
                update->Reset();
                update->Bind(1, static_cast<double>(r.Need));
                update->Bind(2, static_cast<double>(r.Supply));
                update->Bind(3, e->rowid);
                update->StepQueued(0);
            } else {
                rekey->Reset();
                bindRow(*rekey, 1, r);
                rekey->Bind(5, e->rowid);
                rekey->StepQueued(0);
            }
        }
        flush();
        insertMany.reset();
        insert.reset();
        update.reset();
        rekey.reset();
        upsert.reset();
        db.CommitTrans();
    } catch (...) {
        if (db.TransDepth() > 0) db.Rollback();
        throw;
    }
    MarkSupplyCurrent(monthKey, date);
    return rows;
}
