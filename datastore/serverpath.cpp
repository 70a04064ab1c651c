// Connection URIs of databases on a server: plain text functions, the same
// with or without the server engine built in.
#include <cctype>
#include <cstdio>
#include <string>

#include "datastore/engine.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A URI parameter name as libpq reads it: %XX escapes decoded.
std::string Unescaped(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

}  // namespace

std::string UriWithoutPassword(const std::string& uri) {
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
            std::string name = Unescaped(part.substr(0, part.find('=')));
            if (!part.empty() && name != "password" && name != "sslpassword") kept += (kept.empty() ? "" : "&") + part;
            if (amp == std::string::npos) break;
            pos = amp + 1;
        }
        out = out.substr(0, q) + (kept.empty() ? "" : "?" + kept);
    }
    return out;
}

std::string UriEscape(const std::string& s) {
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

bool IsServerPath(const std::string& path) {
    return path.rfind("postgresql://", 0) == 0 || path.rfind("postgres://", 0) == 0;
}

std::string DisplayPath(const std::string& path) {
    return IsServerPath(path) ? ServerAddressShown(path, UriWithoutPassword(path)) : path;
}

std::string ServerUri(const std::string& host, const std::string& port, const std::string& database,
                      const std::string& user) {
    bool socket = !host.empty() && host[0] == '/';
    std::string uri = "postgresql://";
    if (!user.empty()) uri += UriEscape(user) + "@";
    if (!socket) uri += host.find(':') != std::string::npos ? "[" + host + "]" : UriEscape(host);
    if (!port.empty()) uri += ":" + UriEscape(port);
    uri += "/" + UriEscape(database);
    if (socket) uri += "?host=" + UriEscape(host);
    return uri;
}
