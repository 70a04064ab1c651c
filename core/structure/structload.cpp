// Loading the structure: the lines below the roots by key or in one pass
// over iStruct, the items by IN lists or in one pass over MasItem, and the
// row readers the loads (and the parent search) read with.
#include "core/structure/structure.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

#include "core/records/keys.h"
#include "core/records/reading.h"
#include "datastore/engine.h"

void clsStructure::LoadStructure() {
    LoadRootLines();
    LoadRootItems();
}

void clsStructure::LoadRootLines() {
    Clear();
    LoadScope end{*this};
    ReadTransaction tx(Db());
    for (int i = 1; i < RootCount(); ++i) {
        rootsAhead_ = static_cast<double>(RootCount() - 1) / i;
        LoadLines(RootCodes[static_cast<size_t>(i)]);
    }
}

void clsStructure::LoadOneLevel() {
    Clear();
    LoadScope end{*this};
    {
        ReadTransaction tx(Db());
        for (int i = 1; i < RootCount(); ++i) {
            int id = Id(RootCodes[static_cast<size_t>(i)]);
            // A root read already (given twice) holds its lines.
            if (!ParentLines(id).empty()) continue;
            ++LoadCount;
            std::vector<Row> rows = LinesOf(id, {id});
            HeldLines(id).reserve(rows.size());
            for (const Row& r : rows) {
                if (Key(r.child) == Key(id)) cycles_.Record({CodeText(id), CodeText(id)});
                AppendLine(r);
            }
        }
    }
    LoadRootItems();
}

void clsStructure::DropLoadState() {
    rootsAhead_ = 1;
    FreeStorage(bulkAll_);
    FreeStorage(bulkOrder_);
    bulkCodes_ = 0;
    FreeStorage(bulkStart_);
    FreeStorage(bulkTaken_);
    FreeStorage(foldRank_);
    fetched_.clear();
    bulk_ = false;
}

void clsStructure::LoadRootItems() {
    ReadTransaction tx(Db());
    LoadItems(true);
    size_t room = lines_.size() + static_cast<size_t>(RootCount());
    if (room > lines_.capacity()) {
        lines_.reserve(room);
        removed_.reserve(room);
    }
    for (int i = 1; i < RootCount(); ++i) {
        AppendRootLine(RootCodes[static_cast<size_t>(i)]);
        LoadItems(false);
    }
    // A load in one pass made room for every line of the table, and the
    // roots often need far fewer: the room left over goes back.
    if (lines_.capacity() - lines_.size() > lines_.size() / 4) {
        lines_.shrink_to_fit();
        removed_.shrink_to_fit();
    }
}

int clsStructure::AppendRootLine(const std::string& code) {
    Row root;
    root.parent = Id("");
    root.child = Id(code);
    int pos = AppendLine(root);
    rootLines_.push_back(pos);
    return pos;
}

int clsStructure::LoadLines(const std::string& code) { return LoadLinesId(Id(code)); }

int clsStructure::LoadLinesId(int top) {
    // Depth first, a line after the lines below its child, on a stack of its
    // own. A code already read holds all its lines (the file changes only
    // through this memory while the structure is shown); a code met again
    // while its own lines are being read is a stored loop.
    struct Frame {
        int id;
        std::vector<Row> rows;
        size_t next = 0;
        size_t ahead = 0;        // rows whose child has been considered for reading ahead
        bool childDone = false;  // the lines below rows[next] are held
        bool any = false;
    };
    std::vector<Frame> stack;
    std::vector<int> ask;
    // Starts reading id; false when it needs no frame (read, or a loop).
    auto begin = [&](int id) {
        char state = LoadState(id);
        if (state == 1) {
            // Named by the codes as read, the repeated one as it was first.
            auto from = std::find_if(loadStack_.begin(), loadStack_.end(), [&](int c) { return Key(c) == Key(id); });
            std::vector<std::string> loop;
            for (auto it = from; it != loadStack_.end(); ++it) loop.push_back(CodeText(*it));
            loop.push_back(CodeText(*from));
            cycles_.Record(loop);
            return false;
        }
        if (state != 0 && state != 4) return false;
        bool ahead = state == 4;
        // Codes read by key go several to a statement: with id, the children
        // of the rows still to come, nearest first (each considered once).
        ask.assign(ahead ? 0 : 1, id);
        if (!ahead && !bulk_ && ReadCodesAtOnce > 1)
            for (auto g = stack.rbegin(); g != stack.rend() && ask.size() < static_cast<size_t>(ReadCodesAtOnce); ++g)
                for (; g->ahead < g->rows.size() && ask.size() < static_cast<size_t>(ReadCodesAtOnce); ++g->ahead) {
                    int c = g->rows[g->ahead].child;
                    if (Key(c) != Key(id) && LoadState(c) == 0) {
                        LoadState(c) = 4;
                        ask.push_back(c);
                    }
                }
        LoadState(id) = 1;
        loadStack_.push_back(id);
        ++LoadCount;
        if (OnLinesRead) OnLinesRead(LoadCount);
        Frame f;
        f.id = id;
        f.rows = LinesOf(id, ask);
        f.any = !f.rows.empty();
        // Lines held already are not taken twice. (A code read for the first
        // time holds lines of its own only when an edit has added one.)
        if (!ParentLines(id).empty())
            f.rows.erase(std::remove_if(f.rows.begin(), f.rows.end(),
                                        [&](const Row& r) { return LiveLine(r.parent, r.child) != 0; }),
                         f.rows.end());
        if (!f.rows.empty()) {
            std::vector<int>& held = HeldLines(id);
            held.reserve(held.size() + f.rows.size());
        }
        stack.push_back(std::move(f));
        return true;
    };

    char before = LoadState(top);
    if (!begin(top)) return before == 2 ? 0 : 1;
    int result = 0;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.rows.size()) {
            if (!f.childDone) {
                f.childDone = true;
                if (begin(f.rows[f.next].child)) continue;  // f is not used after a push
            }
            const Row& r = f.rows[f.next++];
            f.childDone = false;
            AppendLine(r);
            continue;
        }
        loadStack_.pop_back();
        LoadState(f.id) = f.any ? 3 : 2;
        result = f.any ? 1 : 0;
        stack.pop_back();
    }
    return result;
}

std::vector<clsStructure::Row> clsStructure::LinesOf(int id, const std::vector<int>& ask) {
    std::vector<Row> rows;
    auto take = [&] {
        auto it = fetched_.find(Key(id));
        if (it == fetched_.end()) return;
        rows.reserve(it->second.size());
        for (const sData& l : it->second) rows.push_back(NumberedRow(id, l));
        fetched_.erase(it);
    };
    if (ask.empty()) {  // read ahead already
        take();
        return rows;
    }
    // A load reads by key while that reads a small part of the table: once
    // BulkLinesAfter codes have returned lines and those lines, taken as
    // many times as there are roots for each root begun, are a real share
    // (BulkShare) of the table, the rest comes from one pass. (The structure
    // of every top item needs nearly the whole table: it is read in one pass
    // after a few reads by key, not after a tenth of the table.)
    if (!bulk_ && BulkLinesAfter > 0 && selects_ >= BulkLinesAfter) {
        if (tableRows_ < 0) {
            tableRows_ = Db().RowCountHint("iStruct");
        }
        if (static_cast<double>(linesRead_) * rootsAhead_ >= BulkShare * static_cast<double>(tableRows_))
            ReadAllLines();
    }
    if (bulk_) {
        // The codes meant to be read ahead come from the pass as well.
        for (size_t k = 1; k < ask.size(); ++k) LoadState(ask[k]) = 0;
        // The rows whose parent the statement's key column takes for equal,
        // moved out (each code is read once per load), in the order of the
        // key index: by child code as the key column compares it (unique).
        // A group already taken by the same code in another case (rare) is
        // read again by its statement below.
        std::vector<int> groups;  // the parents of the rows, as the file holds them
        bool taken = false;
        auto group = [&](int v) {
            size_t g = static_cast<size_t>(v);
            if (g >= bulkCodes_ || bulkStart_[g] == bulkStart_[g + 1]) return;
            groups.push_back(v);
            taken = taken || bulkTaken_[g];
        };
        if (caseTwins_)
            ForEachVariant(CodeOf(id), group);
        else
            group(id);
        if (groups.empty()) return rows;
        if (!taken) {
            // One group is in key order already; a code held in several
            // cases merges its groups.
            for (int v : groups) {
                size_t g = static_cast<size_t>(v);
                bulkTaken_[g] = 1;
                for (int k = bulkStart_[g]; k < bulkStart_[g + 1]; ++k)
                    rows.push_back(bulkAll_[static_cast<size_t>(bulkOrder_[static_cast<size_t>(k)])]);
            }
            if (groups.size() > 1)
                std::stable_sort(rows.begin(), rows.end(), [&](const Row& x, const Row& y) {
                    return foldRank_[static_cast<size_t>(x.child)] < foldRank_[static_cast<size_t>(y.child)];
                });
            return rows;
        }
        ReadByKey({id});
    } else {
        ReadByKey(ask);
    }
    take();
    return rows;
}

void clsStructure::ReadByKey(const std::vector<int>& ask) {
    // One statement for the codes asked; its rows come grouped by parent,
    // each group in the order of the key index (as one code's statement
    // gives them). A row goes to every code asked that the key column takes
    // for equal to its parent.
    std::vector<std::string> codes;
    codes.reserve(ask.size());
    std::unordered_map<std::string, std::vector<int>> askedAs;  // folded code -> codes asked
    for (int id : ask) {
        codes.push_back(CodeText(id));
        askedAs[FoldCode(codes.back())].push_back(id);
    }
    const std::vector<int>* to = nullptr;
    std::string lastParent;
    bool first = true;
    std::optional<clsLineReader> reader;
    SelectByCodes(Db(), "SELECT * FROM iStruct WHERE CD1 IN (", codes, [&](Statement& st) {
        if (!reader) reader.emplace(st);
        sData l = reader->Read(st);
        if (first || l.ParentCode != lastParent) {
            first = false;
            lastParent = l.ParentCode;
            auto it = askedAs.find(FoldCode(l.ParentCode));
            to = it == askedAs.end() ? nullptr : &it->second;
        }
        if (!to) return;
        for (size_t k = 0; k + 1 < to->size(); ++k) fetched_[Key((*to)[k])].push_back(l);
        fetched_[Key(to->back())].push_back(std::move(l));
    });
    for (int id : ask) {
        auto it = fetched_.find(Key(id));
        if (it == fetched_.end()) continue;
        std::vector<sData>& got = it->second;
        // Grouped as the key index orders them (SQLite gives that order; kept
        // whatever the plan).
        std::stable_sort(got.begin(), got.end(),
                         [](const sData& x, const sData& y) { return FoldLess(x.ChildCode, y.ChildCode); });
        ++selects_;
        linesRead_ += static_cast<long long>(got.size());
    }
}

clsStructure::Row clsStructure::NumberedRow(int parent, const sData& line) {
    // The key column may hold the parent in another case than the code read.
    Row r;
    r.parent = line.ParentCode == CodeOf(parent) ? parent : Id(line.ParentCode);
    r.child = Id(line.ChildCode);
    r.quantity = line.Quantity;
    r.kflg = line.Kflg;
    r.cflg = line.Cflg;
    return r;
}

template <class Pending, class Read, class Settle>
void clsStructure::InBatches(Statement& st, const Read& read, const Settle& settle) {
    constexpr size_t kBatch = 32;
    std::array<Pending, kBatch> batch;
    size_t pending = 0;
    auto flush = [&] {
        for (size_t k = 0; k < pending; ++k) settle(batch[k]);
        pending = 0;
    };
    while (st.Step()) {
        read(st, batch[pending++]);
        if (pending == kBatch) flush();
    }
    flush();
}

void clsStructure::ReadAllLines() {
    // One pass over the whole table, every code numbered as it is met; the
    // rows are then grouped by parent number and ordered by child as the key
    // index orders them, by two counting sorts over the code numbers (first
    // by the child's place in key order, then stably by parent).
    auto st = Db().PrepareJet("SELECT * FROM iStruct");
    int c1 = StatementColumn(*st, "CD1"), c2 = StatementColumn(*st, "CD2"), cq = StatementColumn(*st, "INZU"),
        ck = StatementColumn(*st, "KFLG"), cc = StatementColumn(*st, "CFLG");
    bulkAll_.clear();
    bulkAll_.reserve(static_cast<size_t>(std::max(0LL, tableRows_)));
    struct Pending {
        std::string parent, child;
        unsigned parentHash = 0, childHash = 0;
        Row row{};
    };
    InBatches<Pending>(
        *st,
        [&](Statement& row, Pending& p) {
            p.parent.assign(row.ColumnView(c1));
            p.child.assign(row.ColumnView(c2));
            p.parentHash = CodeHash(p.parent);
            p.childHash = CodeHash(p.child);
            PrefetchSlot(p.parentHash);
            PrefetchSlot(p.childHash);
            p.row.quantity = row.Column(cq).AsInt();
            p.row.kflg = static_cast<int>(row.Column(ck).AsInt());
            p.row.cflg = static_cast<int>(row.Column(cc).AsInt());
        },
        [&](Pending& p) {
            p.row.parent = Id(p.parent, p.parentHash);
            p.row.child = Id(p.child, p.childHash);
            bulkAll_.push_back(p.row);
        });
    bulkCodes_ = CodeCount();
    // The codes in key order: sorted by their first eight folded bytes (as
    // one number, so most comparisons read no code), then by the rest.
    struct Keyed {
        unsigned long long prefix;
        int id;
    };
    std::vector<Keyed> order(bulkCodes_);
    for (size_t i = 0; i < order.size(); ++i) {
        std::string_view c = CodeOf(static_cast<int>(i));
        unsigned long long k = 0;
        for (size_t b = 0; b < 8; ++b) k = (k << 8) | (b < c.size() ? FoldChar(c[b]) : 0);
        order[i] = {k, static_cast<int>(i)};
    }
    std::sort(order.begin(), order.end(), [&](const Keyed& x, const Keyed& y) {
        if (x.prefix != y.prefix) return x.prefix < y.prefix;
        return FoldLess(CodeOf(x.id), CodeOf(y.id));
    });
    foldRank_.assign(bulkCodes_, 0);
    for (size_t i = 0; i < order.size(); ++i) foldRank_[static_cast<size_t>(order[i].id)] = static_cast<int>(i);

    std::vector<int> start(bulkCodes_ + 1, 0);
    for (const Row& b : bulkAll_) ++start[static_cast<size_t>(foldRank_[static_cast<size_t>(b.child)]) + 1];
    for (size_t k = 0; k < bulkCodes_; ++k) start[k + 1] += start[k];
    std::vector<int> byChild(bulkAll_.size());
    for (size_t i = 0; i < bulkAll_.size(); ++i)
        byChild[static_cast<size_t>(start[static_cast<size_t>(foldRank_[static_cast<size_t>(bulkAll_[i].child)])]++)] =
            static_cast<int>(i);
    FreeStorage(order);

    bulkStart_.assign(bulkCodes_ + 1, 0);
    for (const Row& b : bulkAll_) ++bulkStart_[static_cast<size_t>(b.parent) + 1];
    for (size_t k = 0; k < bulkCodes_; ++k) bulkStart_[k + 1] += bulkStart_[k];
    start.assign(bulkStart_.begin(), bulkStart_.end() - 1);
    // The rows' places in group order (the rows stay where they were read:
    // a group is gathered when taken, each row once per load).
    bulkOrder_.assign(bulkAll_.size(), 0);
    for (int row : byChild)
        bulkOrder_[static_cast<size_t>(start[static_cast<size_t>(bulkAll_[static_cast<size_t>(row)].parent)]++)] = row;
    FreeStorage(byChild);
    FreeStorage(start);
    bulkTaken_.assign(bulkCodes_, 0);
    // Room for every line and the roots' pseudo-lines, appended last: the
    // lines are not copied into a vector of twice the size when they come.
    size_t room = bulkAll_.size() + static_cast<size_t>(RootCount()) + 1;
    lines_.reserve(lines_.size() + room);
    removed_.reserve(removed_.size() + room);
    bulk_ = true;
}

int clsStructure::LoadItems(bool showProgress) {
    // Only the lines appended since the last call are looked at: one per
    // root when the roots are appended, so a few lines are checked against
    // the codes asked so far instead of marks over every code.
    std::vector<int> asked;
    std::vector<char> mark;
    if (lines_.size() - itemsScanned_ > 64) mark.assign(CodeCount(), 0);
    for (size_t p = itemsScanned_; p < lines_.size(); ++p) {
        // A code's item is asked for once, whichever spelling its lines use.
        int c = lines_[p].child, k = Key(c);
        if (itemOf_[static_cast<size_t>(k)]) continue;
        if (mark.empty() ? std::find_if(asked.begin(), asked.end(), [&](int a) { return Key(a) == k; }) != asked.end()
                         : mark[static_cast<size_t>(k)] != 0)
            continue;
        if (!mark.empty()) mark[static_cast<size_t>(k)] = 1;
        asked.push_back(c);
    }
    itemsScanned_ = lines_.size();
    FreeStorage(mark);
    if (asked.empty()) return 0;

    int count = 0;
    std::optional<clsItemReader> reader;
    // An item read, held under the number of its code as the file holds it
    // and found by its key.
    auto keep = [&](const sMstData& m, int id) {
        AddItem(m, id);
        int& first = itemOf_[static_cast<size_t>(Key(id))];
        if (!first) first = static_cast<int>(items_.size()) - 1;
        ++count;
    };
    sMstData read;
    auto add = [&](Statement& st) {
        if (!reader) reader.emplace(st);
        reader->Read(st, read);
        keep(read, Id(read.Code));
    };

    // Room for every code asked and for the roots' own items, which a load
    // reads next one at a time: the items are not copied into a vector of
    // twice the size when the last ones come.
    size_t need = items_.size() + asked.size();
    if (need > items_.capacity())
        items_.reserve(std::max(need + static_cast<size_t>(RootCount()), items_.size() + items_.size() / 2));

    bool whole = BulkItemsAfter > 0 && static_cast<int>(asked.size()) > BulkItemsAfter;
    if (whole) {
        if (itemRows_ < 0) {
            itemRows_ = Db().RowCountHint("MasItem");
        }
        whole = static_cast<double>(asked.size()) >= BulkShare * static_cast<double>(itemRows_);
    }
    if (whole) {
        // Codes that are a real share of the table: one pass over it, keeping
        // the rows that the IN lists would have found (codes compare as the
        // key column does).
        std::vector<char> wanted(CodeCount(), 0);
        for (int c : asked) wanted[static_cast<size_t>(c)] = 1;
        auto st = Db().PrepareJet("SELECT * FROM MasItem");
        struct Pending {
            sMstData item;
            unsigned hash = 0;
        };
        InBatches<Pending>(
            *st,
            [&](Statement& row, Pending& p) {
                if (!reader) reader.emplace(row);
                reader->Read(row, p.item);
                p.hash = CodeHash(p.item.Code);
                PrefetchSlot(p.hash);
            },
            [&](Pending& p) {
                bool want = false;
                ForEachVariant(p.item.Code, p.hash, [&](int v) {
                    want = want || (static_cast<size_t>(v) < wanted.size() && wanted[static_cast<size_t>(v)]);
                });
                if (want) keep(p.item, Id(p.item.Code, p.hash));
            });
        if (showProgress && OnItemsRead) OnItemsRead(count);
    } else {
        std::vector<std::string> codes;
        codes.reserve(asked.size());
        for (int c : asked) codes.push_back(CodeText(c));
        SelectItemsByCode(dao_, codes, add, [&](int n) {
            if (showProgress && OnItemsRead) OnItemsRead(n);
        });
    }
    if (count) CostChanged();
    return count;
}

// ---------------------------------------------------------------------------
// Row readers

std::vector<clsStructure::sData> ReadLineRows(Statement& st, size_t expected) {
    clsLineReader reader(st);
    std::vector<clsStructure::sData> rows;
    rows.reserve(expected);
    while (st.Step()) rows.push_back(reader.Read(st));
    return rows;
}

clsLineReader::clsLineReader(const Statement& st)
    : cd1_(StatementColumn(st, "CD1")),
      cd2_(StatementColumn(st, "CD2")),
      inzu_(StatementColumn(st, "INZU")),
      kflg_(StatementColumn(st, "KFLG")),
      cflg_(StatementColumn(st, "CFLG")) {}

clsStructure::sData clsLineReader::Read(const Statement& st) const {
    clsStructure::sData l;
    l.ParentCode = st.ColumnText(cd1_);
    l.ChildCode = st.ColumnText(cd2_);
    l.Quantity = st.Column(inzu_).AsInt();
    l.Kflg = static_cast<int>(st.Column(kflg_).AsInt());
    l.Cflg = static_cast<int>(st.Column(cflg_).AsInt());
    return l;
}

clsItemReader::clsItemReader(const Statement& st)
    : cd_(StatementColumn(st, "CD")),
      kbn_(StatementColumn(st, "KBN")),
      name_(StatementColumn(st, "NAME")),
      keitai_(StatementColumn(st, "KEITAI")),
      kikaku_(StatementColumn(st, "KIKAKU")),
      tanka_(StatementColumn(st, "TANKA")),
      syu_(StatementColumn(st, "SYUZAIHI")),
      kak_(StatementColumn(st, "KAKOUHI")),
      gai_(StatementColumn(st, "GAICHUUHI")),
      etc_(StatementColumn(st, "ETCHI")),
      tani_(StatementColumn(st, "TANI")) {}

clsStructure::sMstData clsItemReader::Read(Statement& st) const {
    clsStructure::sMstData m;
    Read(st, m);
    return m;
}

void clsItemReader::Read(Statement& st, clsStructure::sMstData& m) const {
    m.Code.assign(st.ColumnView(cd_));
    m.Kbn = static_cast<int>(st.Column(kbn_).AsInt());
    m.Name.assign(st.ColumnView(name_));
    m.Keitai.assign(st.ColumnView(keitai_));
    m.Kikaku.assign(st.ColumnView(kikaku_));
    m.Tanka = st.Column(tanka_).AsDouble();
    m.Syuzaihi = st.Column(syu_).AsDouble();
    m.Kakouhi = st.Column(kak_).AsDouble();
    m.Gaichuuhi = st.Column(gai_).AsDouble();
    m.Etchi = st.Column(etc_).AsDouble();
    m.Tani.assign(st.ColumnView(tani_));
}
