/*
 * Reads a named zip part chunk by chunk into an XML parser, and builds the part paths that
 * relationship files point at.
 */
#include "common/formats/xlsxzip.h"

#include <vector>

namespace xlsx {

bool ParsePart(unzFile zip, const string& name, uint64_t limit, XmlSink& sink, string& error, bool* missing) {
    ZipPart part;
    bool absent = false;
    if (!part.Open(zip, name, limit, error, absent)) {
        if (missing) *missing = absent;
        return false;
    }
    XmlParser parser(sink, name);
    for (;;) {
        void* buf = parser.Buffer(kChunk);
        if (!buf) {
            error = "メモリが足りません。";
            return false;
        }
        int n = part.Read(static_cast<char*>(buf), kChunk, error);
        if (n < 0) return false;
        // The read that returns 0 is passed as final, so expat checks that the document has closed
        // before success is reported.
        if (parser.Parse(n, n == 0) == XmlParser::Status::Error) {
            error = parser.Error();
            return false;
        }
        if (n == 0) return true;
    }
}

string ResolveTarget(const string& sourcePart, const string& target) {
    // A target starting with '/' is taken from the zip's root; any other target hangs off the
    // source part's folder.
    string base = target.rfind('/', 0) == 0 ? string() : sourcePart.substr(0, sourcePart.rfind('/') + 1);
    std::vector<string> parts;
    string path = base + target;
    size_t start = 0;
    // The <= also visits the empty segment after a trailing slash; empty and "." segments drop
    // out. Example: "xl/worksheets/" + "../media/a.png" gives "xl/media/a.png".
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == string::npos) slash = path.size();
        string seg = path.substr(start, slash - start);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        start = slash + 1;
    }
    string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

string RelsOf(const string& part) {
    size_t slash = part.rfind('/');
    string folder = slash == string::npos ? string() : part.substr(0, slash + 1);
    string file = slash == string::npos ? part : part.substr(slash + 1);
    return folder + "_rels/" + file + ".rels";
}

}  // namespace xlsx
