// Depth-first walks over structure lines held by code number, for the
// structure memory and the parent search. The walks keep their own stack, so
// a chain of any depth is walked without deepening the call stack.
#pragma once
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/structure/structure.h"

// The path of a walk by code number, to tell a stored loop from a shared
// item. Entering a code that is on the path already records the loop, named
// by the codes from the repeat down to the same code again (reversed for an
// upward walk), and refuses the step.
class clsIdPath {
public:
    // codes: the number of code numbers; name(number): the code's text.
    clsIdPath(size_t codes, std::function<std::string(int)> name, clsCycleLog& log, bool reverse = false)
        : name_(std::move(name)), log_(log), reverse_(reverse), on_(codes, 0) {}
    clsIdPath(const std::vector<std::string>& names, clsCycleLog& log, bool reverse = false)
        : clsIdPath(
              names.size(), [&names](int id) { return names[static_cast<size_t>(id)]; }, log, reverse) {}

    bool Enter(int id) {
        size_t i = static_cast<size_t>(id);
        if (on_[i]) {
            std::vector<std::string> loop;
            for (auto it = std::find(path_.begin(), path_.end(), id); it != path_.end(); ++it)
                loop.push_back(name_(*it));
            loop.push_back(name_(id));
            if (reverse_) std::reverse(loop.begin(), loop.end());
            log_.Record(loop);
            return false;
        }
        on_[i] = 1;
        path_.push_back(id);
        return true;
    }
    void Leave() {
        on_[static_cast<size_t>(path_.back())] = 0;
        path_.pop_back();
    }

private:
    std::function<std::string(int)> name_;
    clsCycleLog& log_;
    bool reverse_;
    std::vector<char> on_;
    std::vector<int> path_;
};

// What a walk does at a line before the lines beyond it.
struct WalkStep {
    bool descend = true;  // go on beyond the line (unless that closes a loop)
    int tag = 0;          // the value handed to the lines beyond it
};

// Visits the lines reachable from code `top`, depth first and in order, once
// per path: linesOf(code) gives a code's line positions, nextOf(line) the
// code beyond the line or -1 to pass the line by; pre(line, tag) runs before
// the lines beyond it (tag: what pre returned for the line before, topTag at
// the top) and post(line) after them. A step that would enter a code already
// on the path records the loop and goes no further.
template <class LinesOf, class NextOf, class Pre, class Post>
void WalkDepthFirst(int top, int topTag, clsIdPath& path, const LinesOf& linesOf, const NextOf& nextOf, const Pre& pre,
                    const Post& post) {
    struct Frame {
        int code;
        size_t next;
        int tag;
        int line;  // the line that led here (post runs when the frame ends)
    };
    if (top < 0 || !path.Enter(top)) return;
    std::vector<Frame> stack{{top, 0, topTag, 0}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        const std::vector<int>& lines = linesOf(f.code);
        if (f.next >= lines.size()) {
            path.Leave();
            int line = f.line;
            stack.pop_back();
            if (!stack.empty()) post(line);
            continue;
        }
        int a = lines[f.next++];
        int next = nextOf(a);
        if (next < 0) continue;
        WalkStep s = pre(a, f.tag);
        if (s.descend && path.Enter(next)) {
            stack.push_back({next, 0, s.tag, a});  // f is not used after this
            continue;
        }
        post(a);
    }
}

// The print lines from top: every line WalkDepthFirst reaches with every
// step descending, in visiting order (a line before the lines beyond it),
// each handed to visit as an sData with Level = level + its depth.
// lineOf(line): the line as an sData.
template <class LineOf, class LinesOf, class NextOf, class Visit>
void VisitLevelledLines(const LineOf& lineOf, int top, int level, clsIdPath& path, const LinesOf& linesOf,
                        const NextOf& nextOf, const Visit& visit) {
    WalkDepthFirst(
        top, level, path, linesOf, nextOf,
        [&](int a, int lv) {
            clsStructure::sData copy = lineOf(a);
            copy.Level = lv + 1;
            visit(std::move(copy));
            return WalkStep{true, lv + 1};
        },
        [](int) {});
}

// The same copied into list.
template <class LineOf, class LinesOf, class NextOf>
void CollectLevelledLines(std::vector<clsStructure::sData>& list, const LineOf& lineOf, int top, int level,
                          clsIdPath& path, const LinesOf& linesOf, const NextOf& nextOf) {
    VisitLevelledLines(lineOf, top, level, path, linesOf, nextOf,
                       [&](clsStructure::sData&& l) { list.push_back(std::move(l)); });
}

// The entries of a print list handed on one at a time, each with whether
// the entry after it hangs from the same item (its connector "├─"): one
// entry is held back until the next one is known. sameItem(a, b): b hangs
// from a's item.
class clsPrintEntries {
public:
    using Entry = std::function<void(const clsStructure::sData& entry, bool siblingFollows)>;
    using SameItem = bool (*)(const clsStructure::sData&, const clsStructure::sData&);
    clsPrintEntries(const Entry& entry, SameItem sameItem) : entry_(entry), same_(sameItem) {}
    void Add(clsStructure::sData&& next) {
        if (held_) entry_(line_, same_(line_, next));
        line_ = std::move(next);
        held_ = true;
    }
    // After the last entry.
    void End() {
        if (held_) entry_(line_, false);
        held_ = false;
    }

private:
    const Entry& entry_;
    SameItem same_;
    clsStructure::sData line_;
    bool held_ = false;
};

// Adds without passing the largest value: counts of rows over many paths.
inline unsigned long long SaturatingAdd(unsigned long long a, unsigned long long b) {
    return a > ~0ULL - b ? ~0ULL : a + b;
}

// The number of lines WalkDepthFirst would visit from top with every step
// descending, counting a line when counts(line) is true, without walking
// every path: a sum over the lines of each code, memoised per code (codes:
// the number of code numbers). A line that closes a loop counts itself only;
// onLoop(codes) hears of it, with the codes from the repeated one down to it
// again.
template <class LinesOf, class NextOf, class Counts, class OnLoop>
unsigned long long CountLinesOnPaths(int top, size_t codes, const LinesOf& linesOf, const NextOf& nextOf,
                                     const Counts& counts, const OnLoop& onLoop) {
    if (top < 0) return 0;
    struct Frame {
        int code;
        size_t next;
        unsigned long long total;
    };
    std::vector<char> state(codes, 0);  // 1 on the path, 2 done
    std::vector<unsigned long long> memo(codes, 0);
    std::vector<Frame> stack{{top, 0, 0}};
    state[static_cast<size_t>(top)] = 1;
    unsigned long long result = 0;
    while (!stack.empty()) {
        Frame& f = stack.back();
        const std::vector<int>& lines = linesOf(f.code);
        if (f.next < lines.size()) {
            int a = lines[f.next++];
            int next = nextOf(a);
            if (next < 0) continue;
            size_t n = static_cast<size_t>(next);
            if (counts(a)) f.total = SaturatingAdd(f.total, 1);
            if (state[n] == 2)
                f.total = SaturatingAdd(f.total, memo[n]);
            else if (state[n] == 1) {
                std::vector<int> loop;
                size_t k = stack.size();
                while (k > 0 && stack[k - 1].code != next) --k;
                for (size_t j = k > 0 ? k - 1 : 0; j < stack.size(); ++j) loop.push_back(stack[j].code);
                loop.push_back(next);
                onLoop(loop);
            } else {
                state[n] = 1;
                stack.push_back({next, 0, 0});  // f is not used after a push
            }
            continue;
        }
        size_t i = static_cast<size_t>(f.code);
        state[i] = 2;
        memo[i] = f.total;
        stack.pop_back();
        if (stack.empty())
            result = memo[i];
        else
            stack.back().total = SaturatingAdd(stack.back().total, memo[i]);
    }
    return result;
}

template <class LinesOf, class NextOf, class Counts>
unsigned long long CountLinesOnPaths(int top, size_t codes, const LinesOf& linesOf, const NextOf& nextOf,
                                     const Counts& counts) {
    return CountLinesOnPaths(top, codes, linesOf, nextOf, counts, [](const std::vector<int>&) {});
}
