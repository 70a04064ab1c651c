// Addresses of databases on a server: plain text functions, the same with or
// without the server engine built in. An address is what libpq reads as one:
// a connection URI (postgresql:// or postgres://, the scheme in any case as
// URI schemes are) or a string of keyword=value pairs with a keyword of
// libpq's.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

// A parameter that holds a secret, its name in any case: the spellings libpq
// refuses (PASSWORD=) are secrets their writer meant all the same.
bool IsSecretName(const std::string& name) {
    for (const char* secret : {"password", "sslpassword", "oauth_client_secret"})
        if (strcasecmp(name.c_str(), secret) == 0) return true;
    return false;
}

// The connection parameters of libpq (up to version 18, requiressl its older
// name of sslmode).
const char* const kLibpqKeywords[] = {
    "application_name",
    "channel_binding",
    "client_encoding",
    "connect_timeout",
    "dbname",
    "fallback_application_name",
    "gssdelegation",
    "gssencmode",
    "gsslib",
    "host",
    "hostaddr",
    "keepalives",
    "keepalives_count",
    "keepalives_idle",
    "keepalives_interval",
    "krbsrvname",
    "load_balance_hosts",
    "max_protocol_version",
    "min_protocol_version",
    "oauth_ca_file",
    "oauth_client_id",
    "oauth_client_secret",
    "oauth_issuer",
    "oauth_scope",
    "options",
    "passfile",
    "password",
    "port",
    "replication",
    "require_auth",
    "requirepeer",
    "requiressl",
    "scram_client_key",
    "scram_server_key",
    "service",
    "ssl_max_protocol_version",
    "ssl_min_protocol_version",
    "sslcert",
    "sslcertmode",
    "sslcompression",
    "sslcrl",
    "sslcrldir",
    "sslkey",
    "sslkeylogfile",
    "sslmode",
    "sslnegotiation",
    "sslpassword",
    "sslrootcert",
    "sslsni",
    "target_session_attrs",
    "tcp_user_timeout",
    "user",
};

bool IsLibpqKeyword(const std::string& keyword) {
    for (const char* k : kLibpqKeywords)
        if (keyword == k) return true;
    return false;
}

// The length of the scheme of a connection URI at the start of text ("" not
// one).
size_t SchemeLength(const std::string& text) {
    for (const char* scheme : {"postgresql://", "postgres://"}) {
        size_t n = std::strlen(scheme);
        if (text.size() >= n && strncasecmp(text.c_str(), scheme, n) == 0) return n;
    }
    return 0;
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// One "keyword = value" of a keyword/value string: where it is in the text,
// and its keyword.
struct Pair {
    size_t begin = 0, end = 0;
    std::string keyword;
};

// Reads text as libpq reads a string of keyword=value pairs: separated by
// white space, white space allowed around '=', a value either up to the next
// white space or in single quotes, a backslash taking the next character as
// it is. False where libpq could not read it.
bool ReadPairs(const std::string& text, std::vector<Pair>* pairs) {
    size_t i = 0, n = text.size();
    while (i < n) {
        if (IsSpace(text[i])) {
            ++i;
            continue;
        }
        Pair p;
        p.begin = i;
        while (i < n && text[i] != '=' && !IsSpace(text[i])) ++i;
        p.keyword = text.substr(p.begin, i - p.begin);
        while (i < n && IsSpace(text[i])) ++i;
        if (i >= n || text[i] != '=') return false;
        ++i;
        while (i < n && IsSpace(text[i])) ++i;
        if (i < n && text[i] == '\'') {
            for (++i;; ++i) {
                if (i >= n) return false;  // no closing quote
                if (text[i] == '\\') {
                    if (i + 1 < n) ++i;
                } else if (text[i] == '\'') {
                    ++i;
                    break;
                }
            }
        } else {
            while (i < n && !IsSpace(text[i])) {
                if (text[i] == '\\' && i + 1 < n) ++i;
                ++i;
            }
        }
        p.end = i;
        pairs->push_back(p);
    }
    return true;
}

// The keyword/value string without its secrets, the other pairs as written.
std::string PairsWithoutSecrets(const std::string& text, const std::vector<Pair>& pairs) {
    std::string out;
    for (const auto& p : pairs) {
        if (IsSecretName(p.keyword)) continue;
        if (!out.empty()) out += " ";
        out += text.substr(p.begin, p.end - p.begin);
    }
    return out;
}

// A keyword/value string of libpq's: every pair well formed and one keyword
// at least libpq's own (a misspelt one makes it no file name: libpq refuses
// it, naming the keyword), or a text that begins with a keyword of libpq's
// and '=' even where libpq cannot read the rest (an unclosed quote, a word
// without '='): libpq takes it for pairs and refuses it, so it is an address
// that is refused, never a file name that shows a password. pairs gets the
// pairs read whole.
bool IsKeywordAddress(const std::string& text, std::vector<Pair>* pairs) {
    if (ReadPairs(text, pairs)) {
        for (const auto& p : *pairs)
            if (IsLibpqKeyword(p.keyword)) return true;
        return false;
    }
    size_t i = 0, n = text.size();
    while (i < n && IsSpace(text[i])) ++i;
    size_t begin = i;
    while (i < n && text[i] != '=' && !IsSpace(text[i])) ++i;
    std::string keyword = text.substr(begin, i - begin);
    while (i < n && IsSpace(text[i])) ++i;
    return i < n && text[i] == '=' && IsLibpqKeyword(keyword);
}

}  // namespace

std::string UriWithoutPassword(const std::string& address) {
    std::vector<Pair> pairs;
    if (!SchemeLength(address) && IsKeywordAddress(address, &pairs)) return PairsWithoutSecrets(address, pairs);
    std::string out = address;
    // The user part ends at the last '@' before the parameters: a password
    // written with '@' or '/' in it is left out whole.
    size_t start = out.find("://");
    if (start != std::string::npos) {
        start += 3;
        size_t at = out.rfind('@', out.find('?', start));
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
            if (!part.empty() && !IsSecretName(name)) kept += (kept.empty() ? "" : "&") + part;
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
    std::vector<Pair> pairs;
    return SchemeLength(path) > 0 || IsKeywordAddress(path, &pairs);
}

std::string LibpqAddress(const std::string& address) {
    std::string out = address;
    for (size_t i = 0; i < SchemeLength(address); ++i)
        out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
    return out;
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
