// How a server's address is shown and whether libpq reads it as it is
// written: checked with libpq's own parser of connection strings, so that
// whatever libpq takes as a password never reaches a message, a caption or
// the settings file, and no message of libpq's quotes an address.
#include <libpq-fe.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "datastore/engine.h"
#include "datastore/postgres/pgengine.h"

namespace {

bool IsSecret(const char* keyword) {
    return std::strcmp(keyword, "password") == 0 || std::strcmp(keyword, "sslpassword") == 0 ||
           std::strcmp(keyword, "oauth_client_secret") == 0;
}

using Params = std::vector<std::pair<std::string, std::string>>;

enum class Reading { Read, Refused, NoReason };

// The parameters libpq reads from address (a URI in any spelling of its
// scheme), in its order; Refused when libpq cannot read it, NoReason when it
// gave no reason (out of memory, or libpq could not be loaded).
Reading Parse(const std::string& address, Params* params) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(LibpqAddress(address).c_str(), &error);
    bool refused = error != nullptr;
    if (error) PQfreemem(error);
    if (!options) return refused ? Reading::Refused : Reading::NoReason;
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (o->val) params->emplace_back(o->keyword, o->val);
    PQconninfoFree(options);
    return Reading::Read;
}

Params WithoutSecrets(const Params& params) {
    Params out;
    for (const auto& p : params)
        if (!IsSecret(p.first.c_str())) out.push_back(p);
    return out;
}

}  // namespace

std::string ServerAddressShown(const std::string& uri, const std::string& withoutPassword) {
    Params shown;
    bool readable = Parse(withoutPassword, &shown) == Reading::Read;
    bool secret = false;
    for (const auto& [k, v] : shown) secret = secret || (IsSecret(k.c_str()) && !v.empty());
    if (readable && !secret) return withoutPassword;
    // libpq would still find a password in the text form (a spelling the text
    // form does not know): the URI is made again from what libpq read,
    // without it.
    Params all;
    if (Parse(uri, &all) != Reading::Read) return withoutPassword;  // libpq takes nothing from it
    std::string host, port, dbname, user, rest;
    for (const auto& [k, v] : WithoutSecrets(all)) {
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

bool ReadsAsWritten(const std::string& address) {
    Params all, shown;
    switch (Parse(address, &all)) {
        case Reading::Refused: return false;
        case Reading::NoReason: return true;  // connecting says why
        case Reading::Read: break;
    }
    // What libpq reads besides the secrets must be what it reads from the
    // address as shown: a password written with '@' or '/' in it would
    // otherwise become part of the host, the port or the database name.
    if (Parse(UriWithoutPassword(address), &shown) != Reading::Read) return false;
    return WithoutSecrets(all) == WithoutSecrets(shown);
}

std::string UnreadableAddressMessage(const std::string& shown) {
    return "サーバーのデータベースのアドレス '" + shown +
           "' を読み取れません。アドレスの書き方を確かめてください。(ユーザー名やパスワードの中の @ / : ? % "
           "などの記号は、@ を %40 と書くように、% と 16 進数 2 桁で書きます)";
}
