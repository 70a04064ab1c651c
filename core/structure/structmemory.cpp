#include "core/structure/structmemory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

const std::vector<int> clsStructMemory::kNoLines;

void clsStructMemory::Clear() {
    lines_.assign(1, Row{});
    removed_.assign(1, 0);
    items_.assign(1, ItemRec{});
    itemTexts_.clear();
    itemCosts_.clear();
    idSlots_.assign(1024, Slot{});
    codeText_.clear();
    codeAt_.assign(1, 0);
    parentSlot_.clear();
    byParent_.clear();
    byChild_.clear();
    byChildLines_ = 1;
    itemOf_.clear();
    loadState_.clear();
    keyOf_.clear();
    caseTwins_ = false;
}

// ---------------------------------------------------------------------------
// Codes

// The hash of a code as the key columns compare it (ASCII letters folded).
unsigned clsStructMemory::CodeHash(std::string_view code) {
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

size_t clsStructMemory::FindSlot(std::string_view code, unsigned hash, int* twin) const {
    // The slot of code, or the free slot where it belongs.
    size_t mask = idSlots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& v = idSlots_[i];
        if (v.number == 0) return i;
        if (v.hash == hash) {
            std::string_view held = SlotCode(v);
            if (held == code) return i;
            if (twin && FoldEqual(held, code)) *twin = v.Id();
        }
    }
}

int clsStructMemory::Id(std::string_view code, unsigned hash) {
    int twin = -1;
    size_t slot = FindSlot(code, hash, &twin);
    if (idSlots_[slot].number) return idSlots_[slot].Id();
    int id = static_cast<int>(CodeCount());
    // The same code in another case (it has the same hash; another code
    // with the same hash, which a large file has a few of, is no twin) takes
    // the key of the spelling met first. Until then every code is its own key.
    if (twin >= 0 && !caseTwins_) {
        keyOf_.resize(CodeCount());
        for (size_t i = 0; i < keyOf_.size(); ++i) keyOf_[i] = static_cast<int>(i);
        caseTwins_ = true;
    }
    if (caseTwins_) keyOf_.push_back(twin >= 0 ? Key(twin) : id);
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

int clsStructMemory::FindId(std::string_view code) const { return idSlots_[FindSlot(code, CodeHash(code))].Id(); }

// ---------------------------------------------------------------------------
// Lines

std::vector<int>& clsStructMemory::HeldLines(int id) {
    int& slot = parentSlot_[static_cast<size_t>(Key(id))];
    if (slot < 0) {
        slot = static_cast<int>(byParent_.size());
        byParent_.emplace_back();
    }
    return byParent_[static_cast<size_t>(slot)];
}

int clsStructMemory::AppendLine(const Row& row) {
    int pos = static_cast<int>(lines_.size());
    lines_.push_back(row);
    removed_.push_back(0);
    HeldLines(row.parent).push_back(pos);
    return pos;
}

clsStructMemory::sData clsStructMemory::LineAt(size_t line) const {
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

bool clsStructMemory::FlagRemoved(int line) {
    if (line < 1 || line >= static_cast<int>(lines_.size()) || Removed(line)) return false;
    removed_[static_cast<size_t>(line)] = 1;
    return true;
}

int clsStructMemory::LiveLine(int parent, int child) const {
    // The lines of one parent, in the order they were appended; asked only
    // by edits and by loads of codes that already hold lines.
    int key = Key(child);
    for (int p : ParentLines(parent))
        if (ChildKey(p) == key && !Removed(p)) return p;
    return 0;
}

const std::vector<std::vector<int>>& clsStructMemory::ByChild() const {
    // Only the upward walks (loop check of an edit, the windows) ask for it:
    // a load does not pay for it.
    byChild_.resize(CodeCount());
    for (; byChildLines_ < lines_.size(); ++byChildLines_)
        byChild_[static_cast<size_t>(ChildKey(static_cast<int>(byChildLines_)))].push_back(
            static_cast<int>(byChildLines_));
    return byChild_;
}

// ---------------------------------------------------------------------------
// Items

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

void clsStructMemory::AddItem(const sMstData& m, int code) {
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

const char* clsStructMemory::ItemTexts(const ItemRec& r) const {
    return itemTexts_[r.texts >> 16].data() + (r.texts & 0xffff);
}

clsStructMemory::sMstData clsStructMemory::ItemAt(size_t index) const {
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
