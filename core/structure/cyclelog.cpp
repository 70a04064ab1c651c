/*
 * Records stored loops once each and tracks a walk's path of codes. Record keys each loop by its
 * rotation that starts at its smallest code, and keeps its text for the messages. clsCodePath
 * keeps a stack of codes plus each code's position on it, so that entering a code already on the
 * path records the loop instead of pushing it.
 */
#include "core/structure/cyclelog.h"

#include <algorithm>

void clsCycleLog::Record(const std::vector<std::string>& codes) {
    // With fewer than two codes there is no loop to record.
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
    // Later calls report only loops recorded after this one.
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
        // The loop runs from the position where code was first entered up to the end of the path,
        // then code itself again.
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
    // Must follow an Enter that returned true, since it pops the code last pushed.
    on_.erase(codes_.back());
    codes_.pop_back();
}
