// The stored loops met by the walks (the structure, the parent search, the
// procurement explosion): the log that records each loop once, and the path
// by code text that tells a loop from a shared item. (The walks by code
// number keep their path in clsIdPath, core/structure/structwalk.h.)
#pragma once
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The loops met by the walks, each recorded once, named in structure order
// ("A → B → A").
class clsCycleLog {
public:
    // codes: the loop from the code that repeats down to the same code again.
    void Record(const std::vector<std::string>& codes);
    bool Empty() const { return texts_.empty(); }
    const std::vector<std::string>& Texts() const { return texts_; }
    // "構成がループしています: A → B → A", one line per loop; "" when none.
    std::string Message() const;
    // The message for the loops recorded since the last call ("" when none).
    std::string TakeNewMessage();
    void Clear();

private:
    std::unordered_set<std::string> keys_;
    std::vector<std::string> texts_;
    size_t reported_ = 0;
};

// A walk's path of codes, to tell a stored loop from a shared item.
class clsCodePath {
public:
    // False (and the loop recorded) when code is already on the path; true
    // when it was pushed. reverse: the path runs upward (parent search), so
    // the loop is named in reverse.
    bool Enter(const std::string& code, clsCycleLog& log, bool reverse = false);
    void Leave();
    void Clear() {
        codes_.clear();
        on_.clear();
    }

private:
    std::vector<std::string> codes_;
    std::unordered_map<std::string, int> on_;
};

// One step of a walk: enters code on the path for the lifetime of the
// object, unless code is already on it (a loop, then recorded).
class clsPathStep {
public:
    clsPathStep(clsCodePath& path, const std::string& code, clsCycleLog& log, bool reverse = false)
        : path_(path), entered_(path.Enter(code, log, reverse)) {}
    ~clsPathStep() {
        if (entered_) path_.Leave();
    }
    clsPathStep(const clsPathStep&) = delete;
    clsPathStep& operator=(const clsPathStep&) = delete;
    bool Entered() const { return entered_; }

private:
    clsCodePath& path_;
    bool entered_;
};
