// clsStructure's roots, Clear and lookups by code. (structure.h names the
// files that hold the rest.)
#include "core/structure/structure.h"

#include <new>
#include <optional>

// ---------------------------------------------------------------------------
// Roots and Clear

clsStructure::clsStructure(clsDao* dao) : dao_(dao) { Clear(); }

// The old array is released first, so a negative n or a failed allocation leaves no array and
// HasRootArray is false. There is one extra slot for the placeholder at 0: n = 3 gives four
// entries, so RootCount is 4 and the roots go at 1..3.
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
    // An index outside 1..RootCount()-1 is ignored, yet the call still returns true; it is false
    // only when there is no array.
    if (index >= 1 && index < RootCount()) RootCodes[static_cast<size_t>(index)] = code;
    return true;
}

void clsStructure::Clear() {
    clsStructMemory::Clear();
    rootLines_.clear();
    loadStack_.clear();
    selects_ = 0;
    linesRead_ = 0;
    // The value -1 means the table's row count has not been asked yet. The load asks for it again
    // before it decides on a bulk read.
    tableRows_ = -1;
    DropLoadState();
    itemRows_ = -1;
    // Scanning for items starts at 1 so that it passes over the placeholder line at position 0.
    itemsScanned_ = 1;
    // The memoised roll-ups no longer match the emptied memory, so they are dropped along with it.
    CostChanged();
    cycles_.Clear();
    LoadCount = 0;
}

// ---------------------------------------------------------------------------
// Lookups

const std::vector<int>& clsStructure::LinesOfParent(const std::string& code) const {
    int id = FindKey(code);
    return id < 0 ? kNoLines : ParentLines(id);
}

const std::vector<int>& clsStructure::LinesOfChild(const std::string& code) const {
    int id = FindKey(code);
    return id < 0 ? kNoLines : ByChild()[static_cast<size_t>(id)];
}

int clsStructure::FirstLiveLine(const std::string& parent, const std::string& child) const {
    int p = FindId(parent), c = FindId(child);
    return p < 0 || c < 0 ? 0 : LiveLine(p, c);
}

int clsStructure::ItemIndex(const std::string& code) const {
    int id = FindId(code);
    return id < 0 ? 0 : ItemOf(id);
}

std::optional<clsStructure::sMstData> clsStructure::FindItem(const std::string& code) const {
    int i = ItemIndex(code);
    if (!i) return std::nullopt;
    return ItemAt(static_cast<size_t>(i));
}

int clsStructure::Category(const std::string& code) const {
    int i = ItemIndex(code);
    // The category is read straight from the packed entry, without building a whole sMstData the
    // way FindItem does.
    return i ? items_[static_cast<size_t>(i)].kbn : -1;
}

const clsStructure::sMstData* clsStructure::ItemsMade::operator()(const std::string& code) {
    int i = s_.ItemIndex(code);
    if (!i) return nullptr;
    // Each item index is built once and then reused. Nodes of an unordered_map do not move on
    // rehash, so every pointer handed out stays valid while this ItemsMade lives.
    auto [it, fresh] = made_.try_emplace(i);
    if (fresh) it->second = s_.ItemAt(static_cast<size_t>(i));
    return &it->second;
}
