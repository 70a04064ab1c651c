// The packed memory of the structure window's structure (clsStructure is
// built on it, core/structure/structure.h): the codes met, numbered as they
// are first met in an open-addressing table that finds the same code in
// other cases as the key columns do; the lines by the numbers of their codes,
// indexed by parent number (by child number once asked for); the items by
// number (first entry wins), their texts packed in blocks. What is read from
// the file, walked and summed is clsStructure's; this holds it and finds it.
//
// The operations on numbers are the hot paths of every load and walk: those
// defined in the class stay inline.
#pragma once
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/keys.h"

// Gives a vector's storage back (v = {} empties it but keeps its capacity:
// the braces pick the initializer-list assignment).
template <class V>
void FreeStorage(V& v) {
    V().swap(v);
}

// The entries of a memory one at a time, each made when asked (the memory
// keeps its lines by code numbers and its item texts packed together):
// size(), [i] and a range-for, by value.
template <class Memory, class T>
class clsEntries {
public:
    using Get = T (Memory::*)(size_t) const;
    clsEntries(const Memory& m, size_t n, Get get) : m_(m), n_(n), get_(get) {}
    size_t size() const { return n_; }
    T operator[](size_t i) const { return (m_.*get_)(i); }
    struct iterator {
        const clsEntries* e;
        size_t i;
        T operator*() const { return (*e)[i]; }
        iterator& operator++() {
            ++i;
            return *this;
        }
        bool operator==(const iterator& o) const { return i == o.i; }
        bool operator!=(const iterator& o) const { return i != o.i; }
    };
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, n_}; }

private:
    const Memory& m_;
    size_t n_;
    Get get_;
};

class clsStructMemory {
public:
    // One structure line.
    struct sData {
        std::string ParentCode;  // "" for the pseudo-line of a root
        std::string ChildCode;
        long long Quantity = 0;
        int Kflg = 0;  // managed
        int Cflg = 0;  // checked
        unsigned char Removed = 0;
        int Level = 0;  // print lists only
    };
    // The item data of one code.
    struct sMstData {
        std::string Code;
        int Kbn = 0;
        std::string Name;
        std::string Keitai;
        std::string Kikaku;
        double Tanka = 0;
        double Syuzaihi = 0;
        double Kakouhi = 0;
        double Gaichuuhi = 0;
        double Etchi = 0;
        std::string Tani;
    };

    sData LineAt(size_t line) const;
    sMstData ItemAt(size_t index) const;

    // The items hold only what the lists show (code, category, name, unit
    // price); their other texts and costs read empty. Set before a load, for
    // listings of very large structures (velmo-cli bom).
    bool ListItemsOnly = false;

protected:
    // A line by the numbers of its codes (the numbers name the codes exactly
    // as the file holds them): the memory's lines, and the rows of a load
    // until they are appended.
    struct Row {
        int parent = -1;
        int child = -1;
        long long quantity = 0;
        int kflg = 0;
        int cflg = 0;
    };

    // Empties the codes, the lines and the items, leaving the placeholders.
    void Clear();

    // Codes are numbered as they are first met; the indexes are vectors by
    // number. The codes' texts lie one after another in codeText_.
    std::string_view CodeOf(int id) const {
        size_t i = static_cast<size_t>(id);
        return {codeText_.data() + codeAt_[i], codeAt_[i + 1] - codeAt_[i]};
    }
    std::string CodeText(int id) const { return std::string(CodeOf(id)); }
    size_t CodeCount() const { return codeAt_.size() - 1; }
    int Id(std::string_view code) { return Id(code, CodeHash(code)); }
    int Id(std::string_view code, unsigned hash);  // hash: CodeHash(code)
    static unsigned CodeHash(std::string_view code);
    int FindId(std::string_view code) const;  // -1 when never met
    // A code and the same code in another case of its ASCII letters are one
    // code to the key columns: the number of the first of its spellings met.
    // Lines and items are held and walked by it (a line from u goes on with
    // U's lines, u's item is U's), while the lines keep the numbers of their
    // codes as the file spells them, for their texts.
    int Key(int id) const { return caseTwins_ ? keyOf_[static_cast<size_t>(id)] : id; }
    // Key(FindId(code)), -1 when the code was never met.
    int FindKey(std::string_view code) const {
        int id = FindId(code);
        return id < 0 ? -1 : Key(id);
    }
    // Calls f(number) for every code met that the key columns take for equal
    // to code (the same code in another case of its ASCII letters).
    template <class F>
    void ForEachVariant(std::string_view code, F f) const {
        ForEachVariant(code, CodeHash(code), f);
    }
    template <class F>
    void ForEachVariant(std::string_view code, unsigned hash, F f) const;  // hash: CodeHash(code)
    void PrefetchSlot(unsigned hash) const { __builtin_prefetch(&idSlots_[hash & (idSlots_.size() - 1)]); }

    // Appends a line, indexed by its parent's key; its position.
    // (clsStructure's AppendLine also drops its cost memo.)
    int AppendLine(const Row& row);
    // Flags a held line removed; false when line is no held line or is
    // flagged already. (clsStructure's FlagRemoved also drops its cost memo.)
    bool FlagRemoved(int line);
    // The first live line (parent, child) by the keys of the numbers, 0 when
    // none.
    int LiveLine(int parent, int child) const;
    // Key -> the lines whose child has that key.
    const std::vector<std::vector<int>>& ByChild() const;
    // The lines of id's key (of every spelling of the code).
    const std::vector<int>& ParentLines(int id) const {
        int slot = parentSlot_[static_cast<size_t>(Key(id))];
        return slot < 0 ? kNoLines : byParent_[static_cast<size_t>(slot)];
    }
    // The lines of id's key to append to (made for its first line).
    std::vector<int>& HeldLines(int id);
    static const std::vector<int> kNoLines;
    // A line's codes as the file spells them, and their keys.
    int ChildId(int line) const { return lines_[static_cast<size_t>(line)].child; }
    int ParentId(int line) const { return lines_[static_cast<size_t>(line)].parent; }
    int ChildKey(int line) const { return Key(ChildId(line)); }
    int ParentKey(int line) const { return Key(ParentId(line)); }
    bool Removed(int line) const { return removed_[static_cast<size_t>(line)] != 0; }

    // An item as held: its code by number, the fields the walks read, its
    // texts in itemTexts_ (name, keitai, kikaku, tani; each its size, then
    // its bytes; block << 16 | place in the block) and its other costs in
    // itemCosts_ (0: all zero).
    struct ItemRec {
        int code = -1;
        int kbn = 0;
        double tanka = 0;
        unsigned texts = 0;
        unsigned costs = 0;
    };
    void AddItem(const sMstData& m, int code);
    const char* ItemTexts(const ItemRec& r) const;
    // The four costs of an item (SYUZAIHI, KAKOUHI, GAICHUUHI, ETCHI).
    std::array<double, 4> ItemCosts(const ItemRec& r) const {
        return r.costs ? itemCosts_[r.costs - 1] : std::array<double, 4>{};
    }
    // The first item entry of id's key, 0 when none; as a record.
    int ItemOf(int id) const { return itemOf_[static_cast<size_t>(Key(id))]; }
    const ItemRec* ItemOfCode(int id) const {
        int i = ItemOf(id);
        return i ? &items_[static_cast<size_t>(i)] : nullptr;
    }

    std::vector<Row> lines_;
    std::vector<unsigned char> removed_;  // line -> flagged removed
    std::vector<ItemRec> items_;
    std::vector<int> itemOf_;  // key -> first item entry, 0 none (ItemOf)
    // Some code met is held in another case too: only then are other cases
    // looked for, and keys differ from numbers.
    bool caseTwins_ = false;
    // The running load by key: 0 unread, 1 being read, 2 read (no lines),
    // 3 read, 4 read ahead (its rows in fetched_, none when absent).
    // clsStructure's loads keep it; it is here because a code gets its entry
    // when it is numbered (Id).
    std::vector<char> loadState_;
    char& LoadState(int id) { return loadState_[static_cast<size_t>(Key(id))]; }

private:
    std::vector<std::string> itemTexts_;
    std::vector<std::array<double, 4>> itemCosts_;

    // code -> number: an open-addressing table, at most three quarters full
    // (slots are small, a probe reads its neighbours with it). A slot
    // holds a code of up to 8 bytes itself, so that a lookup reads one place
    // of memory instead of two.
    static constexpr unsigned kLongCode = 0x80000000u;
    struct Slot {
        unsigned hash = 0;
        unsigned number = 0;  // number + 1 (0: free); kLongCode: the code is only in codeText_
        char text[8] = {};    // a code of up to 8 bytes and no zero byte, padded with zeros
        int Id() const { return static_cast<int>(number & ~kLongCode) - 1; }
    };
    std::string_view SlotCode(const Slot& v) const {
        return (v.number & kLongCode) ? CodeOf(v.Id()) : std::string_view(v.text, strnlen(v.text, sizeof v.text));
    }
    std::vector<Slot> idSlots_;
    // hash: of the code as the key columns compare it, so that the codes
    // they take for equal lie on one probe sequence.
    // twin: set when a slot of the same code in another case was passed.
    // twin: the number of a slot of the same code in another case passed,
    // else left as it was.
    size_t FindSlot(std::string_view code, unsigned hash, int* twin = nullptr) const;
    std::vector<int> keyOf_;        // number -> key, once a code is met in two cases
    std::string codeText_;          // the codes one after another
    std::vector<unsigned> codeAt_;  // number -> start of its code in codeText_; last: the end
    // key -> lines with that parent, for the codes that have lines (most
    // codes are parts): parentSlot_ key -> place in byParent_, -1 none.
    std::vector<int> parentSlot_;
    std::vector<std::vector<int>> byParent_;
    // key -> lines with that child, made when first asked for and kept up
    // to date from then on (byChildLines_: the lines indexed so far).
    mutable std::vector<std::vector<int>> byChild_;
    mutable size_t byChildLines_ = 1;
};

template <class F>
void clsStructMemory::ForEachVariant(std::string_view code, unsigned hash, F f) const {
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
