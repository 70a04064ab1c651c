// The walks of clsStructure over its lines by code number: the tree, and
// the counts over paths (the walks themselves: structwalk.h).
#include "core/structure/structwalk.h"

#include "core/structure/structure.h"

int clsStructure::TreeNext(int line) const {
    // Removed lines and parts make no node.
    int child = ChildKey(line);
    if (Removed(line)) return -1;
    const ItemRec* item = ItemOfCode(child);
    // A child whose item record has kbn 0 ends the branch, but a child with no item record still
    // makes a node.
    return item && item->kbn == 0 ? -1 : child;
}

clsIdPath clsStructure::WalkPath() {
    // Each call builds a fresh path over every code number, so any loop found is named by CodeText
    // and logged into cycles_.
    return clsIdPath(
        CodeCount(), [this](int id) { return CodeText(id); }, cycles_);
}

void clsStructure::RecordLoop(const std::vector<int>& ids) {
    std::vector<std::string> names;
    for (int id : ids) names.push_back(CodeText(id));
    cycles_.Record(names);
}

void clsStructure::WalkTree(const std::string& code, int node, const std::function<int(int, int)>& addNode) {
    clsIdPath path = WalkPath();
    WalkDepthFirst(
        FindKey(code), node, path, [this](int id) -> const std::vector<int>& { return ParentLines(id); },
        [this](int a) { return TreeNext(a); },
        [&](int a, int parentNode) {
            // Every line descends, and addNode's result becomes the parent node for the lines
            // beyond it.
            return WalkStep{true, addNode(parentNode, a)};
        },
        [](int) {});
}

std::vector<int> clsStructure::TreeLines(const std::string& code) const {
    std::vector<int> out;
    int id = FindKey(code);
    // An unknown code gives an empty list.
    if (id < 0) return out;
    for (int a : ParentLines(id))
        if (TreeNext(a) >= 0) out.push_back(a);
    return out;
}

// Counts the lines WalkTree would add without walking every path; a line that closes a loop counts
// once and is logged into cycles_.
unsigned long long clsStructure::CountTreeNodes(const std::string& code) {
    return CountLinesOnPaths(
        FindKey(code), CodeCount(), [this](int id) -> const std::vector<int>& { return ParentLines(id); },
        [this](int a) { return TreeNext(a); }, [](int) { return true; },
        [this](const std::vector<int>& loop) { RecordLoop(loop); });
}

unsigned long long clsStructure::CountPaths(int top, bool withItemOnly) {
    return CountLinesOnPaths(
        top, CodeCount(), [this](int id) -> const std::vector<int>& { return ParentLines(id); },
        [this](int a) { return Removed(a) ? -1 : ChildKey(a); },
        [&](int a) { return !withItemOnly || ItemOf(ChildId(a)) != 0; });
}
