/*
 * Helpers that drop a namespace prefix from a name, find an attribute by its local name and read
 * yes-values, and the route by which a sink passes a handler's error to its parser.
 */
#include "common/formats/xlsxxml.h"

#include <cstring>

namespace xlsx {

using std::string_view;

string_view Local(const char* name) {
    string_view n(name);
    size_t colon = n.rfind(':');
    return colon == string_view::npos ? n : n.substr(colon + 1);
}

const char* Attr(const char** atts, string_view name) {
    for (int i = 0; atts[i]; i += 2)
        if (Local(atts[i]) == name) return atts[i + 1];
    return nullptr;
}

void XmlSink::Fail(std::string why) {
    if (parser_) parser_->Fail(std::move(why));
}

bool IsTrue(const char* v) { return v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0); }

}  // namespace xlsx
