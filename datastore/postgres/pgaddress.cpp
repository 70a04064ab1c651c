// How a server's address is shown: checked with libpq's own parser of
// connection URIs, so that whatever libpq takes as a password never reaches a
// message, a caption or the settings file.
#include <libpq-fe.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "datastore/engine.h"

namespace {

bool IsSecret(const char* keyword) {
    return std::strcmp(keyword, "password") == 0 || std::strcmp(keyword, "sslpassword") == 0;
}

// The parameters libpq reads from uri, in its order; false when it cannot
// read the URI.
bool Parse(const std::string& uri, std::vector<std::pair<std::string, std::string>>* params) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
    if (error) PQfreemem(error);
    if (!options) return false;
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (o->val) params->emplace_back(o->keyword, o->val);
    PQconninfoFree(options);
    return true;
}

}  // namespace

std::string ServerAddressShown(const std::string& uri, const std::string& withoutPassword) {
    std::vector<std::pair<std::string, std::string>> shown;
    bool readable = Parse(withoutPassword, &shown);
    bool secret = false;
    for (const auto& [k, v] : shown) secret = secret || (IsSecret(k.c_str()) && !v.empty());
    if (readable && !secret) return withoutPassword;
    // libpq would still find a password in the text form (a spelling the text
    // form does not know): the URI is made again from what libpq read,
    // without it.
    std::vector<std::pair<std::string, std::string>> all;
    if (!Parse(uri, &all)) return withoutPassword;  // libpq takes nothing from it
    std::string host, port, dbname, user, rest;
    for (const auto& [k, v] : all) {
        if (IsSecret(k.c_str())) continue;
        if (k == "host")
            host = v;
        else if (k == "port")
            port = v;
        else if (k == "dbname")
            dbname = v;
        else if (k == "user")
            user = v;
        else
            rest += "&" + UriEscape(k) + "=" + UriEscape(v);
    }
    // Several hosts without ports give a list of empty ports (",").
    if (port.find_first_not_of(',') == std::string::npos) port.clear();
    // Several hosts go as a parameter.
    std::string out;
    if (host.find(',') != std::string::npos) {
        out = ServerUri("", port.find(',') == std::string::npos ? port : "", dbname, user);
        rest =
            "&host=" + UriEscape(host) + (port.find(',') == std::string::npos ? "" : "&port=" + UriEscape(port)) + rest;
    } else {
        out = ServerUri(host, port, dbname, user);
    }
    if (rest.empty()) return out;
    return out + (out.find('?') == std::string::npos ? "?" : "&") + rest.substr(1);
}
