#include "core/structure/structure.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>

#include "common/sjis.h"
#include "common/ucommon.h"
#include "core/records/keys.h"
#include "core/records/reading.h"
#include "core/shell/usersettings.h"
#include "core/structure/structwalk.h"
#include "datastore/engine.h"
#include "datastore/udao.h"

// ---------------------------------------------------------------------------
// Category words, marks and images

const char* KbnText(int kbn) {
    switch (kbn) {
        case 0: return "Parts";
        case 1: return "Unit";
        case 2: return "Body";
        case 3: return "Set";
        default: return "";
    }
}

const char* KbnMark(int kbn) {
    switch (kbn) {
        case 0: return "＊";
        case 1: return "□";
        case 2: return "■";
        case 3: return "☆";
        default: return "";
    }
}

int RootImage(int kbn) {
    switch (kbn) {
        case 0: return 2;
        case 1: return 1;
        case 2: return 0;
        case 3: return 9;
        default: return -1;
    }
}

int ChildImage(int kbn, int checkFlag) {
    switch (kbn) {
        case 0: return checkFlag == 1 ? 8 : 7;
        case 1: return checkFlag == 1 ? 6 : 5;
        case 2: return 0;
        case 3: return 9;
        default: return -1;
    }
}

// ---------------------------------------------------------------------------
// Loop record and walk path

void clsCycleLog::Record(const std::vector<std::string>& codes) {
    if (codes.size() < 2) return;
    // The same loop met from another of its codes is the same loop: key it by
    // the rotation that starts at its smallest code.
    std::vector<std::string> ring(codes.begin(), codes.end() - 1);
    auto first = std::min_element(ring.begin(), ring.end());
    std::rotate(ring.begin(), first, ring.end());
    std::string key;
    for (const auto& c : ring) key += c + '\x1f';
    if (!keys_.insert(key).second) return;
    std::string text;
    for (size_t i = 0; i < codes.size(); ++i) text += (i ? " → " : "") + codes[i];
    texts_.push_back(text);
}

std::string clsCycleLog::Message() const {
    std::string m;
    for (const auto& t : texts_) m += (m.empty() ? "" : "\n") + std::string("構成がループしています: ") + t;
    return m;
}

std::string clsCycleLog::TakeNewMessage() {
    std::string m;
    for (size_t i = reported_; i < texts_.size(); ++i)
        m += (m.empty() ? "" : "\n") + std::string("構成がループしています: ") + texts_[i];
    reported_ = texts_.size();
    return m;
}

void clsCycleLog::Clear() {
    keys_.clear();
    texts_.clear();
    reported_ = 0;
}

bool clsCodePath::Enter(const std::string& code, clsCycleLog& log, bool reverse) {
    auto it = on_.find(code);
    if (it != on_.end()) {
        std::vector<std::string> loop(codes_.begin() + it->second, codes_.end());
        loop.push_back(code);
        if (reverse) std::reverse(loop.begin(), loop.end());
        log.Record(loop);
        return false;
    }
    on_.emplace(code, static_cast<int>(codes_.size()));
    codes_.push_back(code);
    return true;
}

void clsCodePath::Leave() {
    on_.erase(codes_.back());
    codes_.pop_back();
}

const std::vector<int> clsStructure::kNoLines;

std::vector<clsStructure::sData> ReadLineRows(Statement& st, size_t expected) {
    int c1 = StatementColumn(st, "CD1"), c2 = StatementColumn(st, "CD2"), cq = StatementColumn(st, "INZU"),
        ck = StatementColumn(st, "KFLG"), cc = StatementColumn(st, "CFLG");
    std::vector<clsStructure::sData> rows;
    rows.reserve(expected);
    while (st.Step()) {
        clsStructure::sData l;
        l.ParentCode = st.ColumnText(c1);
        l.ChildCode = st.ColumnText(c2);
        l.Quantity = st.Column(cq).AsInt();
        l.Kflg = static_cast<int>(st.Column(ck).AsInt());
        l.Cflg = static_cast<int>(st.Column(cc).AsInt());
        rows.push_back(std::move(l));
    }
    return rows;
}

// ---------------------------------------------------------------------------
// clsStructure: memory

clsStructure::clsStructure(clsDao* dao) : dao_(dao) { Clear(); }

int clsStructure::CdListInit(int n) {
    RootCodes.clear();
    RootCodes.shrink_to_fit();
    if (n < 0) return -1;
    try {
        RootCodes.assign(static_cast<size_t>(n) + 1, std::string());
    } catch (const std::bad_alloc&) {
        RootCodes.clear();
        return -1;
    }
    return 0;
}

bool clsStructure::CdListAdd(int index, const std::string& code) {
    if (RootCodes.empty()) return false;
    if (index >= 1 && index < RootCount()) RootCodes[static_cast<size_t>(index)] = code;
    return true;
}

void clsStructure::Clear() {
    lines_.assign(1, Row{});
    removed_.assign(1, 0);
    items_.assign(1, ItemRec{});
    itemTexts_.clear();
    itemCosts_.clear();
    rootLines_.clear();
    idSlots_.assign(1024, Slot{});
    codeText_.clear();
    codeAt_.assign(1, 0);
    parentSlot_.clear();
    byParent_.clear();
    byChild_.clear();
    byChildLines_ = 1;
    itemOf_.clear();
    loadState_.clear();
    loadStack_.clear();
    selects_ = 0;
    linesRead_ = 0;
    tableRows_ = -1;
    caseTwins_ = false;
    DropLoadState();
    itemRows_ = -1;
    itemsScanned_ = 1;
    CostChanged();
    cycles_.Clear();
    LoadCount = 0;
}

// The hash of a code as the key columns compare it (ASCII letters folded).
unsigned clsStructure::CodeHash(std::string_view code) {
    unsigned long long h = 1469598103934665603ULL;
    for (char c : code) {
        h ^= FoldChar(c);
        h *= 1099511628211ULL;
    }
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 32;
    return static_cast<unsigned>(h);
}

size_t clsStructure::FindSlot(std::string_view code, unsigned hash, bool* twin) const {
    // The slot of code, or the free slot where it belongs.
    size_t mask = idSlots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& v = idSlots_[i];
        if (v.number == 0) return i;
        if (v.hash == hash) {
            std::string_view held = SlotCode(v);
            if (held == code) return i;
            if (twin && FoldEqual(held, code)) *twin = true;
        }
    }
}

int clsStructure::Id(std::string_view code, unsigned hash) {
    bool twin = false;
    size_t slot = FindSlot(code, hash, &twin);
    if (idSlots_[slot].number) return idSlots_[slot].Id();
    // The same code in another case (it has the same hash; another code
    // with the same hash, which a large file has a few of, is no twin).
    if (twin) caseTwins_ = true;
    int id = static_cast<int>(CodeCount());
    codeText_.append(code);
    codeAt_.push_back(static_cast<unsigned>(codeText_.size()));
    parentSlot_.push_back(-1);
    itemOf_.push_back(0);
    loadState_.push_back(0);
    Slot& v = idSlots_[slot];
    v.hash = hash;
    v.number = static_cast<unsigned>(id + 1);
    if (code.size() <= sizeof v.text && code.find('\0') == std::string_view::npos)
        std::copy(code.begin(), code.end(), v.text);
    else
        v.number |= kLongCode;
    if (CodeCount() * 4 > idSlots_.size() * 3) {
        std::vector<Slot> old(idSlots_.size() * 2);
        old.swap(idSlots_);
        size_t mask = idSlots_.size() - 1;
        for (const Slot& o : old) {
            if (!o.number) continue;
            size_t i = o.hash & mask;
            while (idSlots_[i].number) i = (i + 1) & mask;
            idSlots_[i] = o;
        }
    }
    return id;
}

int clsStructure::FindId(std::string_view code) const {
    return idSlots_[FindSlot(code, CodeHash(code))].Id();
}

template <class F>
void clsStructure::ForEachVariant(std::string_view code, unsigned hash, F f) const {
    size_t mask = idSlots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& v = idSlots_[i];
        if (v.number == 0) return;
        if (v.hash != hash || !FoldEqual(SlotCode(v), code)) continue;
        f(v.Id());
        // No code met is held in two cases: none further on is a variant.
        if (!caseTwins_) return;
    }
}

std::vector<int>& clsStructure::HeldLines(int id) {
    int& slot = parentSlot_[static_cast<size_t>(id)];
    if (slot < 0) {
        slot = static_cast<int>(byParent_.size());
        byParent_.emplace_back();
    }
    return byParent_[static_cast<size_t>(slot)];
}

int clsStructure::AppendLine(const Row& row) {
    int pos = static_cast<int>(lines_.size());
    lines_.push_back(row);
    removed_.push_back(0);
    HeldLines(row.parent).push_back(pos);
    CostChanged();
    return pos;
}

clsStructure::sData clsStructure::LineAt(size_t line) const {
    const Row& r = lines_[line];
    sData l;
    if (r.parent >= 0) l.ParentCode = CodeOf(r.parent);
    if (r.child >= 0) l.ChildCode = CodeOf(r.child);
    l.Quantity = r.quantity;
    l.Kflg = r.kflg;
    l.Cflg = r.cflg;
    l.Removed = removed_[line];
    return l;
}

void clsStructure::FlagRemoved(int line) {
    if (line < 1 || line >= static_cast<int>(lines_.size()) || Removed(line)) return;
    removed_[static_cast<size_t>(line)] = 1;
    CostChanged();
}

int clsStructure::LiveLine(int parent, int child) const {
    // The lines of one parent, in the order they were appended; asked only
    // by edits and by loads of codes that already hold lines.
    for (int p : ParentLines(parent))
        if (ChildId(p) == child && !Removed(p)) return p;
    return 0;
}

const std::vector<std::vector<int>>& clsStructure::ByChild() const {
    // Only the upward walks (loop check of an edit, the windows) ask for it:
    // a load does not pay for it.
    byChild_.resize(CodeCount());
    for (; byChildLines_ < lines_.size(); ++byChildLines_)
        byChild_[static_cast<size_t>(lines_[byChildLines_].child)].push_back(static_cast<int>(byChildLines_));
    return byChild_;
}

void clsStructure::CostChanged() {
    for (int al = 0; al < 2; ++al) {
        costMemo_[al].clear();
        costKnown_[al].clear();
    }
}

const std::vector<int>& clsStructure::LinesOfParent(const std::string& code) const {
    int id = FindId(code);
    return id < 0 ? kNoLines : ParentLines(id);
}

const std::vector<int>& clsStructure::LinesOfChild(const std::string& code) const {
    int id = FindId(code);
    return id < 0 ? kNoLines : ByChild()[static_cast<size_t>(id)];
}

int clsStructure::FirstLiveLine(const std::string& parent, const std::string& child) const {
    int p = FindId(parent), c = FindId(child);
    return p < 0 || c < 0 ? 0 : LiveLine(p, c);
}

int clsStructure::ItemIndex(const std::string& code) const {
    int id = FindId(code);
    return id < 0 ? 0 : itemOf_[static_cast<size_t>(id)];
}

std::optional<clsStructure::sMstData> clsStructure::FindItem(const std::string& code) const {
    int i = ItemIndex(code);
    if (!i) return std::nullopt;
    return ItemAt(static_cast<size_t>(i));
}

int clsStructure::Category(const std::string& code) const {
    int i = ItemIndex(code);
    return i ? items_[static_cast<size_t>(i)].kbn : -1;
}

namespace {

// Item texts packed one after another: a size below 255 in one byte, a
// larger one as 255 and four bytes.
size_t PackedSize(std::string_view text) { return (text.size() < 255 ? 1 : 5) + text.size(); }

void PackText(std::string& to, std::string_view text) {
    if (text.size() < 255) {
        to += static_cast<char>(text.size());
    } else {
        to += static_cast<char>(255);
        uint32_t n = static_cast<uint32_t>(text.size());
        to.append(reinterpret_cast<const char*>(&n), sizeof n);
    }
    to.append(text);
}

std::string_view UnpackText(const char*& at) {
    size_t n = static_cast<unsigned char>(*at++);
    if (n == 255) {
        uint32_t big = 0;
        std::memcpy(&big, at, sizeof big);
        at += sizeof big;
        n = big;
    }
    std::string_view text(at, n);
    at += n;
    return text;
}

// Item texts go in blocks of this size (a larger item in one of its own),
// so that the texts are never copied when more come.
constexpr size_t kTextBlock = 65536;

}  // namespace

void clsStructure::AddItem(const sMstData& m, int code) {
    ItemRec& r = items_.emplace_back();
    r.code = code;
    r.kbn = m.Kbn;
    r.tanka = m.Tanka;
    static const std::string none;
    bool all = !ListItemsOnly;
    const std::string* texts[] = {&m.Name, all ? &m.Keitai : &none, all ? &m.Kikaku : &none, all ? &m.Tani : &none};
    size_t size = 0;
    for (const std::string* t : texts) size += PackedSize(*t);
    if (itemTexts_.empty() || itemTexts_.back().size() + size > itemTexts_.back().capacity() ||
        itemTexts_.back().size() > 0xffff)
        itemTexts_.emplace_back().reserve(std::max(size, kTextBlock));
    r.texts = static_cast<unsigned>((itemTexts_.size() - 1) << 16 | itemTexts_.back().size());
    for (const std::string* t : texts) PackText(itemTexts_.back(), *t);
    if (!all) return;
    // Held only when one is not +0 (compared bit by bit, so that -0 and NaN
    // come back as they were read).
    std::array<double, 4> costs{m.Syuzaihi, m.Kakouhi, m.Gaichuuhi, m.Etchi}, zero{};
    if (std::memcmp(costs.data(), zero.data(), sizeof costs) != 0) {
        itemCosts_.push_back(costs);
        r.costs = static_cast<unsigned>(itemCosts_.size());
    }
}

const char* clsStructure::ItemTexts(const ItemRec& r) const {
    return itemTexts_[r.texts >> 16].data() + (r.texts & 0xffff);
}

clsStructure::sMstData clsStructure::ItemAt(size_t index) const {
    sMstData m;
    if (index == 0) return m;  // the placeholder
    const ItemRec& r = items_[index];
    m.Code = CodeOf(r.code);
    m.Kbn = r.kbn;
    m.Tanka = r.tanka;
    const char* at = ItemTexts(r);
    m.Name = UnpackText(at);
    m.Keitai = UnpackText(at);
    m.Kikaku = UnpackText(at);
    m.Tani = UnpackText(at);
    if (r.costs) {
        const auto& c = itemCosts_[r.costs - 1];
        m.Syuzaihi = c[0];
        m.Kakouhi = c[1];
        m.Gaichuuhi = c[2];
        m.Etchi = c[3];
    }
    return m;
}

// ---------------------------------------------------------------------------
// Loading

void clsStructure::LoadStructure() {
    LoadRootLines();
    LoadRootItems();
}

void clsStructure::LoadRootLines() {
    Clear();
    // What only the running load needs goes when it ends, failed or not.
    struct EndOfLoad {
        clsStructure& s;
        ~EndOfLoad() { s.DropLoadState(); }
    } end{*this};
    ReadTransaction tx(Db());
    for (int i = 1; i < RootCount(); ++i) {
        rootsAhead_ = static_cast<double>(RootCount() - 1) / i;
        LoadLines(RootCodes[static_cast<size_t>(i)]);
    }
}

void clsStructure::DropLoadState() {
    rootsAhead_ = 1;
    bulkAll_ = {};
    bulkOrder_ = {};
    bulkCodes_ = 0;
    bulkStart_ = {};
    bulkTaken_ = {};
    foldRank_ = {};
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
        size_t ahead = 0;  // rows whose child has been considered for reading ahead
        bool childDone = false;  // the lines below rows[next] are held
        bool any = false;
    };
    std::vector<Frame> stack;
    std::vector<int> ask;
    // Starts reading id; false when it needs no frame (read, or a loop).
    auto begin = [&](int id) {
        char state = loadState_[static_cast<size_t>(id)];
        if (state == 1) {
            auto from = std::find(loadStack_.begin(), loadStack_.end(), id);
            std::vector<std::string> loop;
            for (auto it = from; it != loadStack_.end(); ++it) loop.push_back(CodeText(*it));
            loop.push_back(CodeText(id));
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
                    if (c != id && loadState_[static_cast<size_t>(c)] == 0) {
                        loadState_[static_cast<size_t>(c)] = 4;
                        ask.push_back(c);
                    }
                }
        loadState_[static_cast<size_t>(id)] = 1;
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

    char before = loadState_[static_cast<size_t>(top)];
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
        loadState_[static_cast<size_t>(f.id)] = f.any ? 3 : 2;
        result = f.any ? 1 : 0;
        stack.pop_back();
    }
    return result;
}

std::vector<clsStructure::Row> clsStructure::LinesOf(int id, const std::vector<int>& ask) {
    std::vector<Row> rows;
    auto take = [&] {
        auto it = fetched_.find(id);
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
        for (size_t k = 1; k < ask.size(); ++k) loadState_[static_cast<size_t>(ask[k])] = 0;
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
        if (caseTwins_) ForEachVariant(CodeOf(id), group);
        else group(id);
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
    std::optional<std::array<int, 5>> cols;
    SelectByCodes(Db(), "SELECT * FROM iStruct WHERE CD1 IN (", codes, [&](Statement& st) {
        if (!cols)
            cols = {StatementColumn(st, "CD1"), StatementColumn(st, "CD2"), StatementColumn(st, "INZU"),
                    StatementColumn(st, "KFLG"), StatementColumn(st, "CFLG")};
        sData l;
        l.ParentCode = st.ColumnText((*cols)[0]);
        l.ChildCode = st.ColumnText((*cols)[1]);
        l.Quantity = st.Column((*cols)[2]).AsInt();
        l.Kflg = static_cast<int>(st.Column((*cols)[3]).AsInt());
        l.Cflg = static_cast<int>(st.Column((*cols)[4]).AsInt());
        if (first || l.ParentCode != lastParent) {
            first = false;
            lastParent = l.ParentCode;
            auto it = askedAs.find(FoldCode(l.ParentCode));
            to = it == askedAs.end() ? nullptr : &it->second;
        }
        if (!to) return;
        for (size_t k = 0; k + 1 < to->size(); ++k) fetched_[(*to)[k]].push_back(l);
        fetched_[to->back()].push_back(std::move(l));
    });
    for (int id : ask) {
        auto it = fetched_.find(id);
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
    order = {};

    bulkStart_.assign(bulkCodes_ + 1, 0);
    for (const Row& b : bulkAll_) ++bulkStart_[static_cast<size_t>(b.parent) + 1];
    for (size_t k = 0; k < bulkCodes_; ++k) bulkStart_[k + 1] += bulkStart_[k];
    start.assign(bulkStart_.begin(), bulkStart_.end() - 1);
    // The rows' places in group order (the rows stay where they were read:
    // a group is gathered when taken, each row once per load).
    bulkOrder_.assign(bulkAll_.size(), 0);
    for (int row : byChild)
        bulkOrder_[static_cast<size_t>(start[static_cast<size_t>(bulkAll_[static_cast<size_t>(row)].parent)]++)] = row;
    byChild = {};
    start = {};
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
        int c = lines_[p].child;
        if (itemOf_[static_cast<size_t>(c)]) continue;
        if (mark.empty() ? std::find(asked.begin(), asked.end(), c) != asked.end() : mark[static_cast<size_t>(c)] != 0)
            continue;
        if (!mark.empty()) mark[static_cast<size_t>(c)] = 1;
        asked.push_back(c);
    }
    itemsScanned_ = lines_.size();
    mark = {};
    if (asked.empty()) return 0;

    int count = 0;
    std::optional<clsItemReader> reader;
    // An item read, held under the number of its code as the file holds it.
    auto keep = [&](const sMstData& m, int id) {
        AddItem(m, id);
        int& first = itemOf_[static_cast<size_t>(id)];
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
// Tree and list

int clsStructure::TreeNext(int line) const {
    // Removed lines and parts make no node.
    int child = ChildId(line);
    if (Removed(line)) return -1;
    const ItemRec* item = ItemOfCode(child);
    return item && item->kbn == 0 ? -1 : child;
}

clsIdPath clsStructure::WalkPath() {
    return clsIdPath(CodeCount(), [this](int id) { return CodeText(id); }, cycles_);
}

void clsStructure::RecordLoop(const std::vector<int>& ids) {
    std::vector<std::string> names;
    for (int id : ids) names.push_back(CodeText(id));
    cycles_.Record(names);
}

void clsStructure::WalkTree(const std::string& code, int node, const std::function<int(int, int)>& addNode) {
    clsIdPath path = WalkPath();
    WalkDepthFirst(
        FindId(code), node, path, [this](int id) -> const std::vector<int>& { return ParentLines(id); },
        [this](int a) { return TreeNext(a); },
        [&](int a, int parentNode) { return WalkStep{true, addNode(parentNode, a)}; }, [](int) {});
}

std::vector<int> clsStructure::TreeLines(const std::string& code) const {
    std::vector<int> out;
    int id = FindId(code);
    if (id < 0) return out;
    for (int a : ParentLines(id))
        if (TreeNext(a) >= 0) out.push_back(a);
    return out;
}

unsigned long long clsStructure::CountTreeNodes(const std::string& code) {
    return CountLinesOnPaths(
        FindId(code), CodeCount(), [this](int id) -> const std::vector<int>& { return ParentLines(id); },
        [this](int a) { return TreeNext(a); }, [](int) { return true; },
        [this](const std::vector<int>& loop) { RecordLoop(loop); });
}

std::vector<int> clsStructure::CollectBelow(const std::string& code, bool allLevels) {
    // The lines below a child come before the child's own line; without
    // allLevels only the direct lines.
    std::vector<int> out;
    clsIdPath path = WalkPath();
    WalkDepthFirst(
        FindId(code), 0, path, [this](int id) -> const std::vector<int>& { return ParentLines(id); },
        [this](int a) { return Removed(a) ? -1 : ChildId(a); },
        [&](int, int) { return WalkStep{allLevels, 0}; }, [&](int a) { out.push_back(a); });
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
        : top_(top), first_(std::move(first)), parentOf_(std::move(parentOf)), quantityOf_(std::move(quantityOf)),
          state_(codes, 0), path_(codes, 0) {}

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
// Memoised per code. Codes go by their numbers (lines: parent, child,
// quantity).
template <class Lines>
class RowQuantities {
public:
    RowQuantities(const Lines& lines, size_t codes, int code, const std::vector<int>& collected)
        : lines_(lines), code_(code), collected_(collected), byChild_(codes), known_(codes, 0), indirect_(codes, 0),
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
    int Parent(size_t i) const { return lines_[static_cast<size_t>(collected_[i])].parent; }
    int Child(size_t i) const { return lines_[static_cast<size_t>(collected_[i])].child; }

    const Lines& lines_;
    int code_;
    const std::vector<int>& collected_;
    std::vector<std::vector<size_t>> byChild_;  // code -> collected rows with that child
    std::vector<char> known_;
    std::vector<long long> indirect_;
    PathQuantities paths_;
};

}  // namespace

std::vector<long long> clsStructure::ListQuantities(const std::string& code, const std::vector<int>& collected) {
    RowQuantities q(lines_, CodeCount(), FindId(code), collected);
    std::vector<long long> out(collected.size());
    for (size_t i = 0; i < collected.size(); ++i) out[i] = q.RowQuantity(i);
    return out;
}

std::vector<clsStructure::sListEdt> clsStructure::ListRows(const std::string& code,
                                                            const std::vector<int>& collected) {
    std::vector<long long> quantities = ListQuantities(code, collected);
    std::vector<sListEdt> rows;
    rows.reserve(collected.size());
    int top = FindId(code);
    for (size_t i = 0; i < collected.size(); ++i) {
        const Row& l = lines_[static_cast<size_t>(collected[i])];
        sListEdt r;
        r.Code = CodeOf(l.child);
        r.Direct = l.parent == top ? 1 : 0;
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
        row.Dimmed = r.Kflg == 0;
        row.Image = ChildImage(m->Kbn, r.Cflg);
        row.Line = r.Line;
        CountShownRow(m->Kbn, out.UnitCount, out.PartsCount);
        out.Rows.push_back(std::move(row));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Cost

struct clsStructure::RollUpCall {
    int al = 0;                // allLevels as an index
    std::vector<char> state;   // by code number: 1 on the path, 2 done
    std::vector<double> memo;  // by code number, when done
    std::vector<int> path;
    std::vector<int> done;
    bool cut = false;          // a loop was cut short
};

double clsStructure::RollUpCost(const std::string& code, bool allLevels) {
    int id = FindId(code);
    if (id < 0) return 0;
    RollUpCall call;
    call.al = allLevels ? 1 : 0;
    call.state.assign(CodeCount(), 0);
    call.memo.assign(CodeCount(), 0);
    if (costKnown_[call.al].size() < CodeCount()) {
        costKnown_[call.al].resize(CodeCount(), 0);
        costMemo_[call.al].resize(CodeCount(), 0);
    }
    double total = RollUp(id, call);
    // A sum below a loop depends on where the walk entered the loop: keep
    // only the sums of calls that met none.
    if (!call.cut)
        for (int d : call.done) {
            costKnown_[call.al][static_cast<size_t>(d)] = 1;
            costMemo_[call.al][static_cast<size_t>(d)] = call.memo[static_cast<size_t>(d)];
        }
    return total;
}

double clsStructure::RollUp(int top, RollUpCall& call) {
    // Depth first on a stack of its own; each frame sums the live lines of
    // its code in order: quantity x price, then with allLevels quantity x
    // the sum below the child, once that is known.
    struct Frame {
        int id;
        size_t next = 0;
        double total = 0;
        double pending = 0;  // quantity of the line whose child is being summed
    };
    std::vector<Frame> stack;
    double result = 0;
    // The sum below id when it is known (a loop counts 0), or a new frame.
    auto enter = [&](int id, double& value) {
        size_t i = static_cast<size_t>(id);
        if (costKnown_[call.al][i]) {
            value = costMemo_[call.al][i];
            return false;
        }
        if (call.state[i] == 2) {
            value = call.memo[i];
            return false;
        }
        if (call.state[i] == 1) {
            // A stored loop: its closing line adds its own price, nothing below.
            std::vector<int> loop(std::find(call.path.begin(), call.path.end(), id), call.path.end());
            loop.push_back(id);
            RecordLoop(loop);
            call.cut = true;
            value = 0;
            return false;
        }
        call.state[i] = 1;
        call.path.push_back(id);
        stack.push_back(Frame{id});
        return true;
    };
    if (!enter(top, result)) return result;
    while (!stack.empty()) {
        Frame& f = stack.back();
        const std::vector<int>& lines = ParentLines(f.id);
        if (f.next < lines.size()) {
            int a = lines[f.next++];
            if (Removed(a)) continue;
            const Row& l = lines_[static_cast<size_t>(a)];
            size_t child = static_cast<size_t>(l.child);
            const ItemRec* item = ItemOfCode(l.child);
            double price = item ? item->tanka : 0;
            double q = static_cast<double>(l.quantity);
            f.total += q * price;
            if (!call.al) continue;
            double below = 0;
            f.pending = q;
            if (enter(static_cast<int>(child), below)) continue;  // f is not used after a push
            f.total += q * below;
            continue;
        }
        size_t i = static_cast<size_t>(f.id);
        call.path.pop_back();
        call.state[i] = 2;
        call.memo[i] = f.total;
        call.done.push_back(f.id);
        double total = f.total;
        stack.pop_back();
        if (stack.empty()) result = total;
        else stack.back().total += stack.back().pending * total;
    }
    return result;
}

double clsStructure::CostTotal(const std::string& code, bool allLevels) {
    int i = ItemIndex(code);
    return (i ? items_[static_cast<size_t>(i)].tanka : 0) + RollUpCost(code, allLevels);
}

// ---------------------------------------------------------------------------
// Row counts

unsigned long long clsStructure::CountPaths(int top, bool withItemOnly) {
    return CountLinesOnPaths(
        top, CodeCount(), [this](int id) -> const std::vector<int>& { return ParentLines(id); },
        [this](int a) { return Removed(a) ? -1 : ChildId(a); },
        [&](int a) { return !withItemOnly || itemOf_[static_cast<size_t>(ChildId(a))] != 0; });
}

std::string GroupedCount(unsigned long long n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string ListRowsQuestion(unsigned long long rows) {
    return "一覧は " + GroupedCount(rows) + " 行になります。\n表示しますか？";
}

std::string TreeNodesQuestion(unsigned long long nodes) {
    return "ツリーは " + GroupedCount(nodes) + " 項目になります。\nすべて表示しますか？";
}

std::string PrintLinesQuestion(unsigned long long lines) {
    return "印刷は " + GroupedCount(lines) + " 行になります。\n印刷しますか？";
}

unsigned long long clsStructure::CountListRows(const std::string& code, bool allLevels) {
    int id = FindId(code);
    if (id < 0) return 0;
    if (allLevels) return CountPaths(id, true);
    unsigned long long n = 0;
    for (int a : ParentLines(id))
        if (!Removed(a) && itemOf_[static_cast<size_t>(ChildId(a))]) ++n;
    return n;
}

unsigned long long clsStructure::CountPrintLines() {
    unsigned long long n = 0;
    for (int i = 1; i < RootCount(); ++i)
        n = SaturatingAdd(n, SaturatingAdd(1, CountPaths(FindId(RootCodes[static_cast<size_t>(i)]), false)));
    return n;
}

// ---------------------------------------------------------------------------
// Print lists

void clsStructure::CollectPrintLines(std::vector<sData>& list, const std::string& code, int level) {
    // A line, then everything below its child (parent before children).
    clsIdPath path = WalkPath();
    CollectLevelledLines(
        list, [this](int a) { return LineAt(static_cast<size_t>(a)); }, FindId(code), level, path,
        [this](int id) -> const std::vector<int>& { return ParentLines(id); },
        [this](int a) { return Removed(a) ? -1 : ChildId(a); });
}

std::vector<clsStructure::sData> clsStructure::PrintList() {
    std::vector<sData> list(1);
    for (int i = 1; i < RootCount(); ++i) {
        sData root;
        root.ChildCode = RootCodes[static_cast<size_t>(i)];
        root.Quantity = 1;
        list.push_back(root);
        CollectPrintLines(list, root.ChildCode, 0);
    }
    return list;
}

std::string PrintCodeText(int level, bool siblingFollows, const clsStructure::sMstData* item, const std::string& code) {
    // One column per ancestor. A printed page shows far fewer than
    // kPrintedColumns; a deeper line starts with its level in brackets and
    // draws the last kPrintedColumns only, so that the texts of a long chain
    // grow with its length, not with its square.
    std::string s;
    int columns = level - 1;
    if (columns > kPrintedColumns) {
        s = "[" + std::to_string(level) + "]";
        columns = kPrintedColumns;
    }
    for (int i = 0; i < columns; ++i) s += "│　";
    if (level > 0) s += siblingFollows ? "├─" : "└─";
    if (item) s += KbnMark(item->Kbn);
    return s + code;
}

std::vector<std::string> PartsLineTexts(const std::string& codeColumn, const clsStructure::sData& l,
                                        const clsStructure::sMstData* m) {
    return {codeColumn,        m ? m->Name : "",   std::to_string(l.Quantity), l.Kflg == 1 ? "○" : "",
            l.Cflg == 1 ? "○" : "", m ? m->Keitai : "", m ? m->Kikaku : "",        m ? FormatMoney(m->Tanka) : ""};
}

const clsStructure::sMstData* clsStructure::ItemsMade::operator()(const std::string& code) {
    int i = s_.ItemIndex(code);
    if (!i) return nullptr;
    auto [it, fresh] = made_.try_emplace(i);
    if (fresh) it->second = s_.ItemAt(static_cast<size_t>(i));
    return &it->second;
}

std::string clsStructure::PrintCodeColumn(const std::vector<sData>& list, size_t q, const sMstData* item) const {
    const sData& l = list[q];
    bool sibling = q + 1 < list.size() && list[q + 1].ParentCode == l.ParentCode;
    return PrintCodeText(l.Level, sibling, item, l.ChildCode);
}

std::vector<std::vector<std::string>> clsStructure::PartsReportLines() {
    std::vector<sData> list = PrintList();
    std::vector<std::vector<std::string>> out;
    ItemsMade items(*this);
    for (size_t q = 1; q < list.size(); ++q) {
        const sMstData* m = items(list[q].ChildCode);
        out.push_back(PartsLineTexts(PrintCodeColumn(list, q, m), list[q], m));
    }
    return out;
}

std::vector<std::vector<std::string>> clsStructure::GenkaReportLines() {
    std::vector<sData> list = PrintList();
    std::vector<std::vector<std::string>> out;
    ItemsMade items(*this);
    for (size_t q = 1; q < list.size(); ++q) {
        const sMstData* m = items(list[q].ChildCode);
        auto money = [&](double v) { return m ? FormatMoney(v) : std::string(); };
        out.push_back({PrintCodeColumn(list, q, m), std::to_string(list[q].Quantity), money(m ? m->Tanka : 0),
                       money(m ? m->Syuzaihi : 0), money(m ? m->Kakouhi : 0), money(m ? m->Gaichuuhi : 0),
                       money(m ? m->Etchi : 0), m ? m->Tani : ""});
    }
    return out;
}

std::string clsStructure::GenkaTotalText() {
    return FormatMoney(RootCount() > 1 ? CostTotal(RootCodes[1], true) : 0);
}

ReportSnapshot clsStructure::StructureReport(const std::string& title) {
    ReportSnapshot r;
    r.id = ReportId::Parts;
    r.title = title;
    r.lines = PartsReportLines();
    return r;
}

ReportSnapshot clsStructure::CostReport() {
    ReportSnapshot r;
    r.id = ReportId::Genka;
    r.title = GetReportInfo(ReportId::Genka).title;
    r.lines = GenkaReportLines();
    r.genkaTotal = GenkaTotalText();
    r.genkaHeading = ReadItemCaption(ItemCaption::Etchi);
    return r;
}

// ---------------------------------------------------------------------------
// Loop check and line edit

int clsStructure::IsAncestorOrSelf(const std::string& code, const std::string& candidate) {
    // Upward over the live lines; each code is looked at once, which also ends
    // the walk on a stored loop.
    std::unordered_set<std::string> seen{code};
    std::vector<std::string> todo{code};
    while (!todo.empty()) {
        std::string c = std::move(todo.back());
        todo.pop_back();
        if (c == candidate) return 1;
        for (int a : LinesOfChild(c)) {
            std::string parent = CodeText(ParentId(a));
            if (Removed(a) || parent.empty()) continue;
            if (seen.insert(parent).second) todo.push_back(parent);
        }
    }
    return 0;
}

bool clsStructure::ReadLine(const std::string& parent, const std::string& child, long long& quantity, int& kflg,
                            int& cflg) {
    quantity = 0;
    kflg = cflg = 0;
    auto st = Db().PrepareJet("SELECT * FROM iStruct WHERE CD1 = '" + SqlEsc(parent) +
                                              "' AND CD2 = '" + SqlEsc(child) + "'");
    if (!st->Step()) return false;
    quantity = st->Column(StatementColumn(*st, "INZU")).AsInt();
    kflg = static_cast<int>(st->Column(StatementColumn(*st, "KFLG")).AsInt());
    cflg = static_cast<int>(st->Column(StatementColumn(*st, "CFLG")).AsInt());
    return true;
}

int clsStructure::DeleteLine(const std::string& parent, const std::string& child) {
    int rc = dao_->Execute("DELETE FROM iStruct WHERE CD1 = '" + SqlEsc(parent) + "' AND CD2 = '" + SqlEsc(child) +
                           "'");
    if (rc == 0) MarkProcurementChanged();
    return rc;
}

bool clsStructure::ReachesInFile(const std::string& from, const std::string& to) {
    // Every code below `from` in the file, each once (UNION drops repeats, so
    // a stored loop ends the walk too).
    if (FoldCode(from) == FoldCode(to)) return true;
    auto st = Db().Prepare(
        "WITH RECURSIVE below(code) AS (SELECT CD2 FROM iStruct WHERE CD1 = ?1 UNION SELECT s.CD2 FROM iStruct s "
        "JOIN below b ON s.CD1 = b.code) SELECT 1 FROM below WHERE code = ?2 COLLATE NOCASE LIMIT 1",
        true);
    st->Bind(1, from);
    st->Bind(2, to);
    return st->Step();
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
// The list as a stream

clsStructure::ListStream clsStructure::StreamList(const std::string& code, bool allLevels) {
    return ListStream(*this, code, allLevels);
}

clsStructure::ListStream::ListStream(clsStructure& s, const std::string& code, bool allLevels) : s_(s) {
    const size_t codes = s.CodeCount();
    int top = s.FindId(code);
    auto parentOf = [&](int a) { return s.ParentId(a); };
    auto childOf = [&](int a) { return s.ChildId(a); };
    auto quantityOf = [&](int a) { return s.lines_[static_cast<size_t>(a)].quantity; };
    auto linesOf = [&](int id) -> const std::vector<int>& { return s.ParentLines(id); };
    auto nextOf = [&](int a) { return s.Removed(a) ? -1 : childOf(a); };
    auto walk = [&](const auto& post) {
        clsIdPath path = s.WalkPath();
        WalkDepthFirst(top, 0, path, linesOf, nextOf, [&](int, int) { return WalkStep{allLevels, 0}; }, post);
    };

    // The walk of CollectBelow: per line the rows it makes (one per path),
    // per code the first collected line, its rows and where its direct rows
    // fall among them.
    std::vector<unsigned long long> visits(s.lines_.size(), 0);
    std::vector<int> first(codes, 0);
    rows_.assign(codes, 0);
    walk([&](int a) {
        size_t c = static_cast<size_t>(childOf(a));
        ++visits[static_cast<size_t>(a)];
        if (!first[c]) first[c] = a;
        if (parentOf(a) == top)
            directs_.push_back({static_cast<int>(c), rows_[c], quantityOf(a)});
        ++rows_[c];
    });
    std::stable_sort(directs_.begin(), directs_.end(), [](const Direct& x, const Direct& y) { return x.code < y.code; });

    // An indirect row's 員数: the sum over the rows of its code (each line
    // once per path) of the parent's path quantity (as ListQuantities
    // follows it) times the line's quantity.
    indirect_.assign(codes, 0);
    {
        PathQuantities pathQuantity(
            codes, top, [&](int c) { return first[static_cast<size_t>(c)] ? first[static_cast<size_t>(c)] : -1; },
            parentOf, quantityOf);
        for (size_t a = 1; a < visits.size(); ++a) {
            if (!visits[a]) continue;
            long long term = WrapMul(pathQuantity(parentOf(static_cast<int>(a))), quantityOf(static_cast<int>(a)));
            indirect_[static_cast<size_t>(childOf(static_cast<int>(a)))] +=
                visits[a] * static_cast<unsigned long long>(term);
        }
    }
    visits = {};
    first = {};

    // The shown codes sorted on their Shift-JIS bytes (a code of ASCII only
    // is its own key); codes that share a key keep their rows in collection
    // order, from a second walk that notes just theirs.
    auto ascii = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    };
    std::vector<std::string> keyTexts;
    std::vector<int> keyOf;  // code -> its key in keyTexts, made only when some code is not ASCII
    for (size_t c = 0; c < codes; ++c) {
        const ItemRec* item = s.ItemOfCode(static_cast<int>(c));
        if (!rows_[c] || !item) continue;
        order_.push_back(static_cast<int>(c));
        int units = 0, parts = 0;
        CountShownRow(item->kbn, units, parts);
        RowCount += rows_[c];
        UnitCount += static_cast<int>(static_cast<unsigned long long>(units) * rows_[c]);
        PartsCount += static_cast<int>(static_cast<unsigned long long>(parts) * rows_[c]);
        std::string_view text = s.CodeOf(static_cast<int>(c));
        if (ascii(text)) continue;
        if (keyOf.empty()) keyOf.assign(codes, -1);
        keyOf[c] = static_cast<int>(keyTexts.size());
        keyTexts.push_back(SjisKey(std::string(text)));
    }
    auto key = [&](int c) {
        return keyOf.empty() || keyOf[static_cast<size_t>(c)] < 0 ? s.CodeOf(c)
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
    keyOf = {};
    keyTexts = {};
    if (!groups_.empty())
        walk([&](int a) {
            int g = groupOf[static_cast<size_t>(childOf(a))];
            if (g >= 0) groups_[static_cast<size_t>(g)].emplace_back(childOf(a), parentOf(a) == top);
        });

    CostTotal = s.CostTotal(code, allLevels);
}

void clsStructure::ListStream::Emit(int code, const std::function<void(const sListRow&, unsigned long long)>& row) const {
    // The rows of one code: indirect ones, with its direct rows at their
    // places among them.
    size_t c = static_cast<size_t>(code);
    sMstData m = s_.ItemAt(static_cast<size_t>(s_.itemOf_[c]));
    std::string price = FormatMoney(m.Tanka), text = s_.CodeText(code);
    auto from = std::lower_bound(directs_.begin(), directs_.end(), code,
                                 [](const Direct& d, int x) { return d.code < x; });
    auto to = std::find_if(from, directs_.end(), [&](const Direct& d) { return d.code != code; });
    sListRow indirect, direct;
    ListRowTexts(indirect, text, m, static_cast<long long>(indirect_[c]), false, price);
    if (from != to) ListRowTexts(direct, text, m, from->quantity, true, price);
    unsigned long long done = 0;
    for (auto d = from; d != to; ++d) {
        if (d->rank > done) row(indirect, d->rank - done);
        row(direct, 1);
        done = d->rank + 1;
    }
    if (rows_[c] > done) row(indirect, rows_[c] - done);
}

void clsStructure::ListStream::ForEach(const std::function<void(const sListRow&, unsigned long long)>& row) const {
    for (int o : order_) {
        if (o >= 0) {
            Emit(o, row);
            continue;
        }
        // Codes sharing a sort key: their rows as the walk met them, a run
        // of equal rows at a time, the texts made once per code and kind.
        const auto& group = groups_[static_cast<size_t>(-1 - o)];
        std::unordered_map<long long, sListRow> made;
        for (size_t i = 0; i < group.size();) {
            size_t j = i + 1;
            while (j < group.size() && group[j] == group[i]) ++j;
            auto [code, isDirect] = group[i];
            size_t c = static_cast<size_t>(code);
            auto [it, fresh] = made.try_emplace(static_cast<long long>(c) * 2 + (isDirect ? 1 : 0));
            if (fresh) {
                sMstData m = s_.ItemAt(static_cast<size_t>(s_.itemOf_[c]));
                long long quantity = static_cast<long long>(indirect_[c]);
                if (isDirect)
                    quantity = std::lower_bound(directs_.begin(), directs_.end(), code,
                                                [](const Direct& d, int x) { return d.code < x; })
                                   ->quantity;
                ListRowTexts(it->second, s_.CodeText(code), m, quantity, isDirect, FormatMoney(m.Tanka));
            }
            row(it->second, j - i);
            i = j;
        }
    }
}
