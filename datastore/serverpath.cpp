// Connection URIs of databases on a server: plain text functions, the same
// with or without the server engine built in.
#include <cctype>
#include <cstdio>
#include <string>

#include "datastore/engine.h"

namespace {

// The URI without "user:password@"'s password and without a password=
// parameter.
std::string WithoutPassword(const std::string& uri) {
    std::string out = uri;
    size_t scheme = out.find("://");
    if (scheme != std::string::npos) {
        size_t start = scheme + 3;
        size_t end = out.find_first_of("/?", start);
        if (end == std::string::npos) end = out.size();
        size_t at = out.rfind('@', end);
        if (at != std::string::npos && at >= start) {
            size_t colon = out.find(':', start);
            if (colon != std::string::npos && colon < at) out.erase(colon, at - colon);
        }
    }
    size_t q = out.find('?');
    if (q != std::string::npos) {
        std::string query = out.substr(q + 1), kept;
        size_t pos = 0;
        while (pos <= query.size()) {
            size_t amp = query.find('&', pos);
            std::string part = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
            if (!part.empty() && part.rfind("password=", 0) != 0) kept += (kept.empty() ? "" : "&") + part;
            if (amp == std::string::npos) break;
            pos = amp + 1;
        }
        out = out.substr(0, q) + (kept.empty() ? "" : "?" + kept);
    }
    return out;
}

std::string Percent(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

}  // namespace

bool IsServerPath(const std::string& path) {
    return path.rfind("postgresql://", 0) == 0 || path.rfind("postgres://", 0) == 0;
}

std::string DisplayPath(const std::string& path) { return IsServerPath(path) ? WithoutPassword(path) : path; }

std::string ServerUri(const std::string& host, const std::string& port, const std::string& database,
                      const std::string& user) {
    bool socket = !host.empty() && host[0] == '/';
    std::string uri = "postgresql://";
    if (!user.empty()) uri += Percent(user) + "@";
    if (!socket) uri += host.find(':') != std::string::npos ? "[" + host + "]" : Percent(host);
    if (!port.empty()) uri += ":" + Percent(port);
    uri += "/" + Percent(database);
    if (socket) uri += "?host=" + Percent(host);
    return uri;
}
