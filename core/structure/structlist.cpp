// The list of the structure window: the lines collected below a code, the
// 員数 by path quantities, the shown rows, and the same rows as a stream
// (ListStream) for listings of millions of rows.
#include "core/structure/structure.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <unordered_map>

#include "common/formats/sjis.h"
#include "common/ucommon.h"
#include "core/structure/kbntext.h"
#include "core/structure/structwalk.h"

// ---------------------------------------------------------------------------
// The list

std::vector<int> clsStructure::CollectBelow(const std::string& code, bool allLevels) {
    // The lines below a child come before the child's own line; without
    // allLevels only the direct lines.
    std::vector<int> out;
    clsIdPath path = WalkPath();
    WalkDepthFirst(
        FindKey(code), 0, path, [this](int id) -> const std::vector<int>& { return ParentLines(id); },
        [this](int a) { return Removed(a) ? -1 : ChildKey(a); },
        [&](int, int) {
            return WalkStep{allLevels, 0};
        },
        [&](int a) { out.push_back(a); });
    return out;
}

namespace {

// Products and sums of 員数 wrap as unsigned 64-bit numbers (a list shows
// them as they come; nothing is undefined on an overflow).
long long WrapMul(long long a, long long b) {
    return static_cast<long long>(static_cast<unsigned long long>(a) * static_cast<unsigned long long>(b));
}

// The path quantity of a code over one collection: up the chain of first
// collected lines until a code whose path quantity is known, a line from the
// selected code, a code no collected line leads to (0) or a loop (0); then
// the products back down the chain. Memoised per code. first(code): the
// code's first collected line, -1 when none; parentOf and quantityOf: of such
// a line.
class PathQuantities {
public:
    PathQuantities(size_t codes, int top, std::function<int(int)> first, std::function<int(int)> parentOf,
                   std::function<long long(int)> quantityOf)
        : top_(top),
          first_(std::move(first)),
          parentOf_(std::move(parentOf)),
          quantityOf_(std::move(quantityOf)),
          state_(codes, 0),
          path_(codes, 0) {}

    long long operator()(int p) {
        chain_.clear();
        long long q = 0;
        for (int x = p;;) {
            size_t i = static_cast<size_t>(x);
            if (state_[i] == 2) {
                q = path_[i];
                break;
            }
            int first = first_(x);
            if (first < 0) {
                state_[i] = 2;
                path_[i] = 0;
                q = 0;
                break;
            }
            if (state_[i] == 1) {  // a stored loop
                q = 0;
                break;
            }
            if (parentOf_(first) == top_) {
                state_[i] = 2;
                q = path_[i] = quantityOf_(first);
                break;
            }
            state_[i] = 1;
            chain_.push_back(x);
            x = parentOf_(first);
        }
        for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
            size_t i = static_cast<size_t>(*it);
            q = WrapMul(q, quantityOf_(first_(*it)));
            path_[i] = q;
            state_[i] = 2;
        }
        return q;
    }

private:
    int top_;
    std::function<int(int)> first_, parentOf_;
    std::function<long long(int)> quantityOf_;
    std::vector<char> state_;  // 1 on the chain being followed, 2 known
    std::vector<long long> path_;
    std::vector<int> chain_;
};

// The 員数 of the list rows over one collection: a direct row shows its
// line's quantity; an indirect row the sum, over the collected lines of its
// code, of the path quantity of the line's parent times the line's quantity.
// Memoised per code. Codes go by their keys (key(line): a line's parent and
// child keys, lines: its quantity).
template <class Lines, class LineKeys>
class RowQuantities {
public:
    RowQuantities(const Lines& lines, const LineKeys& key, size_t codes, int code, const std::vector<int>& collected)
        : lines_(lines),
          key_(key),
          code_(code),
          collected_(collected),
          byChild_(codes),
          known_(codes, 0),
          indirect_(codes, 0),
          paths_(
              codes, code,
              [this](int c) {
                  const auto& rows = byChild_[static_cast<size_t>(c)];
                  return rows.empty() ? -1 : static_cast<int>(rows.front());
              },
              [this](int row) { return Parent(static_cast<size_t>(row)); },
              [this](int row) { return Quantity(static_cast<size_t>(row)); }) {
        for (size_t i = 0; i < collected.size(); ++i) byChild_[static_cast<size_t>(Child(i))].push_back(i);
    }

    long long RowQuantity(size_t row) {
        size_t c = static_cast<size_t>(Child(row));
        if (Parent(row) == code_) {
            for (size_t i : byChild_[c])
                if (Parent(i) == code_) return Quantity(i);
            return 0;
        }
        if (!known_[c]) {
            unsigned long long sum = 0;
            for (size_t i : byChild_[c])
                sum += static_cast<unsigned long long>(WrapMul(paths_(Parent(i)), Quantity(i)));
            indirect_[c] = static_cast<long long>(sum);
            known_[c] = 1;
        }
        return indirect_[c];
    }

private:
    long long Quantity(size_t i) const { return lines_[static_cast<size_t>(collected_[i])].quantity; }
    int Parent(size_t i) const { return key_(collected_[i]).first; }
    int Child(size_t i) const { return key_(collected_[i]).second; }

    const Lines& lines_;
    const LineKeys& key_;
    int code_;
    const std::vector<int>& collected_;
    std::vector<std::vector<size_t>> byChild_;  // code -> collected rows with that child
    std::vector<char> known_;
    std::vector<long long> indirect_;
    PathQuantities paths_;
};

}  // namespace

std::vector<unsigned long long> clsStructure::IndirectQuantities(int top, const std::vector<unsigned long long>& visits,
                                                                 const std::vector<int>& first) const {
    const size_t codes = CodeCount();
    auto quantityOf = [this](int a) { return lines_[static_cast<size_t>(a)].quantity; };
    PathQuantities pathQuantity(
        codes, top, [&](int c) { return first[static_cast<size_t>(c)] ? first[static_cast<size_t>(c)] : -1; },
        [this](int a) { return ParentKey(a); }, quantityOf);
    std::vector<unsigned long long> out(codes, 0);
    for (size_t a = 1; a < visits.size(); ++a) {
        if (!visits[a]) continue;
        int line = static_cast<int>(a);
        long long term = WrapMul(pathQuantity(ParentKey(line)), quantityOf(line));
        out[static_cast<size_t>(ChildKey(line))] += visits[a] * static_cast<unsigned long long>(term);
    }
    return out;
}

std::vector<long long> clsStructure::ListQuantities(const std::string& code, const std::vector<int>& collected) {
    auto keys = [this](int a) { return std::pair<int, int>(ParentKey(a), ChildKey(a)); };
    RowQuantities q(lines_, keys, CodeCount(), FindKey(code), collected);
    std::vector<long long> out(collected.size());
    for (size_t i = 0; i < collected.size(); ++i) out[i] = q.RowQuantity(i);
    return out;
}

std::vector<clsStructure::sListEdt> clsStructure::ListRows(const std::string& code, const std::vector<int>& collected) {
    std::vector<long long> quantities = ListQuantities(code, collected);
    std::vector<sListEdt> rows;
    rows.reserve(collected.size());
    int top = FindKey(code);
    for (size_t i = 0; i < collected.size(); ++i) {
        const Row& l = lines_[static_cast<size_t>(collected[i])];
        sListEdt r;
        r.Code = CodeOf(l.child);
        r.Direct = Key(l.parent) == top ? 1 : 0;
        r.Kflg = l.kflg;
        r.Cflg = l.cflg;
        r.Quantity = quantities[i];
        r.Line = collected[i];
        rows.push_back(std::move(r));
    }
    return rows;
}

clsStructure::sListResult clsStructure::FillList(const std::string& code, bool allLevels) {
    ItemsMade items(*this);
    sListResult out = ShownRows(ListRows(code, CollectBelow(code, allLevels)), std::ref(items));
    out.CostTotal = CostTotal(code, allLevels);
    return out;
}

clsStructure::sListResult ShownRows(const std::vector<clsStructure::sListEdt>& rows,
                                    const std::function<const clsStructure::sMstData*(const std::string&)>& find) {
    clsStructure::sListResult out;
    out.Rows.reserve(rows.size());
    // Rows repeat the same items many times: the price text once per item.
    std::unordered_map<const clsStructure::sMstData*, std::string> prices;
    for (const auto& r : rows) {
        const clsStructure::sMstData* m = find(r.Code);
        if (!m) continue;
        auto [price, fresh] = prices.try_emplace(m);
        if (fresh) price->second = FormatMoney(m->Tanka);
        clsStructure::sListRow row;
        ListRowTexts(row, r.Code, *m, r.Quantity, r.Direct == 1, price->second);
        ShownRowLook(row, m->Kbn, r.Kflg, r.Cflg);
        row.Line = r.Line;
        CountShownRow(m->Kbn, out.UnitCount, out.PartsCount);
        out.Rows.push_back(std::move(row));
    }
    return out;
}

void ShownRowLook(clsStructure::sListRow& row, int kbn, int kflg, int cflg) {
    row.Dimmed = kflg == 0;
    row.Image = ChildImage(kbn, cflg);
}

void ListRowTexts(clsStructure::sListRow& row, const std::string& code, const clsStructure::sMstData& item,
                  long long quantity, bool direct, const std::string& price) {
    row.Code = code;
    row.KbnText = KbnText(item.Kbn);
    row.Quantity = std::to_string(quantity);
    row.Name = item.Name;
    row.Price = price;
    row.Direct = direct;
}

// ---------------------------------------------------------------------------
// The list as the window holds it

clsStructure::ShownList::ShownList(clsStructure& s, const std::string& code, bool allLevels)
    : s_(&s), top_(s.FindKey(code)), rows_(s.CollectBelow(code, allLevels)) {
    // The 員数 per code, by the rule of ListQuantities: a direct row shows
    // the quantity of its code's first collected direct line; an indirect
    // row the sum over the collected lines of its code (a line once per
    // path it was collected on) of the parent's path quantity times the
    // line's quantity.
    const size_t codes = s.CodeCount();
    auto quantityOf = [&s](int a) { return s.lines_[static_cast<size_t>(a)].quantity; };
    std::vector<unsigned long long> visits(s.lines_.size(), 0);
    std::vector<int> first(codes, 0);
    std::vector<char> hasDirect(codes, 0);
    direct_.assign(codes, 0);
    for (int a : rows_) {
        size_t k = static_cast<size_t>(s.ChildKey(a));
        ++visits[static_cast<size_t>(a)];
        if (!first[k]) first[k] = a;
        if (Direct(a) && !hasDirect[k]) {
            hasDirect[k] = 1;
            direct_[k] = quantityOf(a);
        }
    }
    FreeStorage(hasDirect);
    indirect_ = s.IndirectQuantities(top_, visits, first);
    FreeStorage(visits);
    FreeStorage(first);
    // The rows shown: those whose code has an item record.
    size_t kept = 0;
    for (int a : rows_) {
        int item = Item(a);
        if (!item) continue;
        rows_[kept++] = a;
        CountShownRow(s.items_[static_cast<size_t>(item)].kbn, UnitCount, PartsCount);
    }
    rows_.resize(kept);
    rows_.shrink_to_fit();
    CostTotal = s.CostTotal(code, allLevels);
}

long long clsStructure::ShownList::Quantity(int line) const {
    size_t k = static_cast<size_t>(s_->ChildKey(line));
    return Direct(line) ? direct_[k] : static_cast<long long>(indirect_[k]);
}

clsStructure::sListRow clsStructure::ShownList::Look(size_t i) const {
    int line = rows_[i];
    const clsStructMemory::Row& l = s_->lines_[static_cast<size_t>(line)];
    sListRow row;
    row.Direct = Direct(line);
    ShownRowLook(row, s_->items_[static_cast<size_t>(Item(line))].kbn, l.kflg, l.cflg);
    row.Line = line;
    return row;
}

clsStructure::sListRow clsStructure::ShownList::Row(size_t i) const {
    int line = rows_[i];
    sListRow row = Look(i);
    sMstData m = s_->ItemAt(static_cast<size_t>(Item(line)));
    ListRowTexts(row, s_->CodeText(s_->ChildId(line)), m, Quantity(line), row.Direct, FormatMoney(m.Tanka));
    return row;
}

std::string clsStructure::ShownList::Text(size_t i, int column) const {
    sListRow row = Row(i);
    switch (column) {
        case 0: return std::move(row.Code);
        case 1: return std::move(row.KbnText);
        case 2: return std::move(row.Quantity);
        case 3: return std::move(row.Name);
        case 4: return std::move(row.Price);
        default: return {};
    }
}

std::vector<size_t> clsStructure::ShownList::Sort(int sortColumn) {
    if (sortColumn == 0 || rows_.empty()) return {};
    const int column = std::abs(sortColumn) - 1;
    // A column's text depends on one thing of the row: the code on the
    // child's spelling, the 員数 on its value, the rest on the item. The
    // sort key is made once for each such source, and the rows go by the
    // rank of their key (equal texts, equal ranks).
    auto source = [&](int line) -> long long {
        switch (column) {
            case 0: return s_->ChildId(line);
            case 2: return Quantity(line);
            default: return Item(line);
        }
    };
    std::vector<int> rank(rows_.size());  // first the row's key, then its rank
    std::vector<std::string> keys;
    {
        std::unordered_map<long long, int> keyOfSource;
        for (size_t i = 0; i < rows_.size(); ++i) {
            auto [it, fresh] = keyOfSource.try_emplace(source(rows_[i]), static_cast<int>(keys.size()));
            if (fresh) keys.push_back(SjisKey(Text(i, column)));
            rank[i] = it->second;
        }
    }
    std::vector<int> byKey(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) byKey[k] = static_cast<int>(k);
    std::sort(byKey.begin(), byKey.end(),
              [&](int a, int b) { return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)]; });
    // Equal texts share a rank; descending, the ranks are counted from the
    // other end.
    std::vector<int> keyRank(keys.size());
    int ranks = 0;
    for (size_t k = 0; k < byKey.size(); ++k) {
        size_t at = static_cast<size_t>(byKey[k]);
        bool same = k > 0 && keys[at] == keys[static_cast<size_t>(byKey[k - 1])];
        keyRank[at] = same ? keyRank[static_cast<size_t>(byKey[k - 1])] : ranks++;
    }
    FreeStorage(keys);
    FreeStorage(byKey);
    for (int& r : rank) {
        r = keyRank[static_cast<size_t>(r)];
        if (sortColumn < 0) r = ranks - 1 - r;
    }
    FreeStorage(keyRank);
    // The rows by rank, counted into place: stable, and with no buffer of
    // the size of the list beside the order.
    std::vector<size_t> place(static_cast<size_t>(ranks) + 1, 0);
    for (int r : rank) ++place[static_cast<size_t>(r) + 1];
    for (size_t k = 1; k < place.size(); ++k) place[k] += place[k - 1];
    std::vector<size_t> order(rows_.size());
    for (size_t i = 0; i < rank.size(); ++i) order[place[static_cast<size_t>(rank[i])]++] = i;
    FreeStorage(rank);
    FreeStorage(place);
    // The rows put in that order where they are, one cycle of the order at a
    // time: a mark per row instead of a second list.
    std::vector<bool> placed(rows_.size(), false);
    for (size_t start = 0; start < order.size(); ++start) {
        if (placed[start]) continue;
        const int first = rows_[start];
        for (size_t at = start;;) {
            placed[at] = true;
            const size_t from = order[at];
            if (from == start) {
                rows_[at] = first;
                break;
            }
            rows_[at] = rows_[from];
            at = from;
        }
    }
    return order;
}

// ---------------------------------------------------------------------------
// The list as a stream

clsStructure::ListStream clsStructure::StreamList(const std::string& code, bool allLevels) {
    return ListStream(*this, code, allLevels);
}

// The cost comes first: its walk's own memory is given back before the
// counts per code below are made.
clsStructure::ListStream::ListStream(clsStructure& s, const std::string& code, bool allLevels)
    : CostTotal(s.CostTotal(code, allLevels)), s_(s), rows_(s.CodeCount()) {
    const size_t codes = s.CodeCount();
    // Rows go by the child's code as the line spells it (their text and
    // place in the list), quantities and walks by the codes' keys.
    int top = s.FindKey(code);
    auto parentOf = [&](int a) { return s.ParentKey(a); };
    auto childOf = [&](int a) { return s.ChildId(a); };
    auto childKey = [&](int a) { return s.ChildKey(a); };
    auto quantityOf = [&](int a) { return s.lines_[static_cast<size_t>(a)].quantity; };
    auto linesOf = [&](int id) -> const std::vector<int>& { return s.ParentLines(id); };
    auto nextOf = [&](int a) { return s.Removed(a) ? -1 : childKey(a); };
    auto walk = [&](const auto& post) {
        clsIdPath path = s.WalkPath();
        WalkDepthFirst(
            top, 0, path, linesOf, nextOf,
            [&](int, int) {
                return WalkStep{allLevels, 0};
            },
            post);
    };

    // The walk of CollectBelow: per line the rows it makes (one per path),
    // per code the first collected line, its rows and where its direct rows
    // fall among them.
    std::vector<unsigned long long> visits(s.lines_.size(), 0);
    std::vector<int> first(codes, 0);
    walk([&](int a) {
        int c = childOf(a);
        size_t k = static_cast<size_t>(childKey(a));
        ++visits[static_cast<size_t>(a)];
        if (!first[k]) first[k] = a;
        bool direct = parentOf(a) == top;
        if (direct) direct_.try_emplace(c, quantityOf(a));
        rows_.Add(c, direct);
    });

    indirect_ = s.IndirectQuantities(top, visits, first);
    FreeStorage(visits);
    FreeStorage(first);

    // The rows shown: those of codes with an item record.
    for (size_t c = 0; c < codes; ++c) {
        const ItemRec* item = s.ItemOfCode(static_cast<int>(c));
        unsigned long long n = rows_.Rows(static_cast<int>(c));
        if (!n || !item) continue;
        int units = 0, parts = 0;
        CountShownRow(item->kbn, units, parts);
        UnitCount += static_cast<int>(static_cast<unsigned long long>(units) * n);
        PartsCount += static_cast<int>(static_cast<unsigned long long>(parts) * n);
    }
    rows_.Order([&](int c) { return s.ItemOfCode(c) != nullptr; }, [&](int c) { return s.CodeOf(c); },
                [&](const std::function<void(int, bool)>& note) {
                    walk([&](int a) { note(childOf(a), parentOf(a) == top); });
                });
    RowCount = rows_.RowCount;
}

void clsStructure::ListStream::ForEach(const std::function<void(const sListRow&, unsigned long long)>& row) const {
    // The texts of a code's rows: made once per code for its item, the price
    // text with them.
    int madeFor = -1;
    sMstData m;
    std::string price, text;
    rows_.ForEach(
        [&](int code, bool direct, sListRow& texts) {
            if (code != madeFor) {
                madeFor = code;
                m = s_.ItemAt(static_cast<size_t>(s_.ItemOf(code)));
                price = FormatMoney(m.Tanka);
                text = s_.CodeText(code);
            }
            long long quantity =
                direct ? direct_.at(code) : static_cast<long long>(indirect_[static_cast<size_t>(s_.Key(code))]);
            ListRowTexts(texts, text, m, quantity, direct, price);
        },
        row);
}

// ---------------------------------------------------------------------------
// Rows sorted on their code column, from counts

void clsCodeRows::Order(const std::function<bool(int)>& shown, const std::function<std::string_view(int)>& text,
                        const std::function<void(const std::function<void(int, bool)>&)>& walk) {
    const size_t codes = rows_.size();
    std::stable_sort(directs_.begin(), directs_.end(),
                     [](const Direct& x, const Direct& y) { return x.code < y.code; });
    // The shown codes sorted on their Shift-JIS bytes (a code of ASCII only
    // is its own key); codes that share a key keep their rows in collection
    // order, from a second walk that notes just theirs.
    auto ascii = [](std::string_view t) {
        return std::all_of(t.begin(), t.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    };
    std::vector<std::string> keyTexts;
    std::vector<int> keyOf;  // code -> its key in keyTexts, made only when some code is not ASCII
    for (size_t c = 0; c < codes; ++c) {
        if (!rows_[c] || !shown(static_cast<int>(c))) continue;
        order_.push_back(static_cast<int>(c));
        RowCount += rows_[c];
        std::string_view t = text(static_cast<int>(c));
        if (ascii(t)) continue;
        if (keyOf.empty()) keyOf.assign(codes, -1);
        keyOf[c] = static_cast<int>(keyTexts.size());
        keyTexts.push_back(SjisKey(std::string(t)));
    }
    auto key = [&](int c) {
        return keyOf.empty() || keyOf[static_cast<size_t>(c)] < 0
                   ? text(c)
                   : std::string_view(keyTexts[static_cast<size_t>(keyOf[static_cast<size_t>(c)])]);
    };
    std::sort(order_.begin(), order_.end(), [&](int x, int y) {
        std::string_view a = key(x), b = key(y);
        return a != b ? a < b : x < y;
    });
    // Codes that share a key become one group in the order.
    std::vector<int> groupOf;
    size_t kept = 0;
    for (size_t i = 0; i < order_.size();) {
        size_t j = i + 1;
        while (j < order_.size() && key(order_[j]) == key(order_[i])) ++j;
        if (j - i == 1) {
            order_[kept++] = order_[i];
        } else {
            if (groupOf.empty()) groupOf.assign(codes, -1);
            for (size_t g = i; g < j; ++g) groupOf[static_cast<size_t>(order_[g])] = static_cast<int>(groups_.size());
            order_[kept++] = -1 - static_cast<int>(groups_.size());
            groups_.emplace_back();
        }
        i = j;
    }
    order_.resize(kept);
    order_.shrink_to_fit();
    FreeStorage(keyOf);
    FreeStorage(keyTexts);
    if (!groups_.empty())
        walk([&](int c, bool direct) {
            int g = groupOf[static_cast<size_t>(c)];
            if (g >= 0) groups_[static_cast<size_t>(g)].emplace_back(c, direct);
        });
}

void clsCodeRows::Emit(int code, const Make& make,
                       const std::function<void(const Row&, unsigned long long)>& row) const {
    // The rows of one code: indirect ones, with its direct rows at their
    // places among them.
    auto from =
        std::lower_bound(directs_.begin(), directs_.end(), code, [](const Direct& d, int x) { return d.code < x; });
    auto to = std::find_if(from, directs_.end(), [&](const Direct& d) { return d.code != code; });
    Row indirect, direct;
    unsigned long long done = 0, all = rows_[static_cast<size_t>(code)];
    if (all > static_cast<unsigned long long>(to - from)) make(code, false, indirect);
    if (from != to) make(code, true, direct);
    for (auto d = from; d != to; ++d) {
        if (d->rank > done) row(indirect, d->rank - done);
        row(direct, 1);
        done = d->rank + 1;
    }
    if (all > done) row(indirect, all - done);
}

void clsCodeRows::ForEach(const Make& make, const std::function<void(const Row&, unsigned long long)>& row) const {
    for (int o : order_) {
        if (o >= 0) {
            Emit(o, make, row);
            continue;
        }
        // Codes sharing a sort key: their rows as the walk met them, a run
        // of equal rows at a time, the texts made once per code and kind.
        const auto& group = groups_[static_cast<size_t>(-1 - o)];
        std::unordered_map<long long, Row> made;
        for (size_t i = 0; i < group.size();) {
            size_t j = i + 1;
            while (j < group.size() && group[j] == group[i]) ++j;
            auto [code, isDirect] = group[i];
            auto [it, fresh] = made.try_emplace(static_cast<long long>(code) * 2 + (isDirect ? 1 : 0));
            if (fresh) make(code, isDirect, it->second);
            row(it->second, j - i);
            i = j;
        }
    }
}
