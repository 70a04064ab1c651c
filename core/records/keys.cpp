/*
 * Lower-cases only ASCII A-Z in a copy; every other byte stays as it is.
 */
#include "core/records/keys.h"

std::string FoldCode(std::string_view s) {
    std::string f(s);
    for (char& c : f)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return f;
}
