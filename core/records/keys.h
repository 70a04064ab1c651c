// The compare rule of the key columns: the data file compares codes with
// ASCII letters folded to lower case and every other byte as it is
// (COLLATE NOCASE, docs/datastore.md). Memory that must find what the file
// finds (a code read in another case, rows in the order of a key index)
// compares by these.
#pragma once
#include <algorithm>
#include <string>
#include <string_view>

// A code as the data file's key columns compare it: ASCII letters folded to
// lower case (the rest byte by byte).
std::string FoldCode(std::string_view code);

// One byte of a code as the key columns compare it.
inline unsigned char FoldChar(char c) { return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// FoldCode(a) == FoldCode(b), without making the folded texts.
inline bool FoldEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldChar(a[i]) != FoldChar(b[i])) return false;
    return true;
}

// FoldCode(a) < FoldCode(b), without making the folded texts.
inline bool FoldLess(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = FoldChar(a[i]), y = FoldChar(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}
