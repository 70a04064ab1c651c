#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <set>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "cli/cli.h"
#include "common/settings.h"
#include "common/velmo_version.h"
#include "common/verror.h"
#include "datastore/history.h"
#include "datastore/notify.h"

namespace {

std::map<std::string, CliCommand>& Registry() {
    static std::map<std::string, CliCommand> r;
    return r;
}

int g_errors = 0;

// The exit status of a command line the command does not take: an option it
// does not know, or an option without its value.
constexpr int kUsageError = 2;

// The options a command takes: those its usage line names ("--all-levels",
// "-o" ...), and --settings, which every command takes.
std::set<std::string> OptionsOf(const CliCommand& c) {
    std::set<std::string> out{"--settings"};
    const std::string& u = c.usage;
    auto optionChar = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '-'; };
    for (size_t i = 0; i < u.size(); ++i) {
        if (u[i] != '-' || (i > 0 && optionChar(u[i - 1]))) continue;
        size_t end = i;
        while (end < u.size() && optionChar(u[end])) ++end;
        if (end > i + 1) out.insert(u.substr(i, end - i));
        i = end;
    }
    return out;
}

void Usage(FILE* out) {
    std::fprintf(out,
                 "usage: velmo-cli COMMAND ... [--settings PATH]\n"
                 "       velmo-cli --help | --version | COMMAND --help\n");
    for (const auto& [name, c] : Registry()) std::fprintf(out, "  velmo-cli %s\n", c.usage.c_str());
}

}  // namespace

bool CliArgs::Has(const std::string& name) const {
    for (const auto& o : options)
        if (o.first == name) return true;
    return false;
}

std::string CliArgs::Get(const std::string& name, const std::string& def) const {
    for (auto it = options.rbegin(); it != options.rend(); ++it)
        if (it->first == name) return it->second;
    return def;
}

std::vector<std::string> CliArgs::GetAll(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& o : options)
        if (o.first == name) out.push_back(o.second);
    return out;
}

CliRegistrar::CliRegistrar(CliCommand c) { Registry()[c.name] = std::move(c); }

int CliErrorCount() { return g_errors; }

void CliMessage(const std::string& text) {
    static const std::string kPrefix = "velmo-cli: ";
    // A usage line is shown as it is, as every command line program shows it.
    bool asIs = text.rfind(kPrefix, 0) == 0 || text.rfind("usage: ", 0) == 0;
    std::string line = asIs ? text : kPrefix + text;
    if (line.back() != '\n') line.push_back('\n');
    std::fputs(line.c_str(), stderr);
}

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // Blocks of 128 KiB and more (the per-code tables and line vectors of a
    // large structure) come from the system and go back to it when freed.
    // The allocator would otherwise raise this bound as such blocks are
    // freed and then serve them from its heap, which keeps freed pages: the
    // peak of a command that reads a large file grows by what earlier steps
    // gave back.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    SetDataStoreNotifier({[](const std::string& text) { CliMessage(text); },
                          [](const std::string&, const std::string& message) {
                              ++g_errors;
                              CliMessage(message);
                          },
                          [](const std::string& text) {
                              const char* on = std::getenv("VELMO_DEBUG");
                              if (on && *on) CliMessage("debug: " + text);
                          }});
    if (argc == 2 && !std::strcmp(argv[1], "--version")) {
        std::printf("velmo-cli %s\n", VELMO_VERSION);
        return 0;
    }
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        Usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 1 : 0;
    }
    // Commands of two words ("report items") are found before one-word ones.
    int first = 2;
    auto it = Registry().end();
    if (argc >= 3) {
        it = Registry().find(std::string(argv[1]) + " " + argv[2]);
        if (it != Registry().end()) first = 3;
    }
    if (it == Registry().end()) it = Registry().find(argv[1]);
    if (it == Registry().end()) {
        std::fprintf(stderr, "velmo-cli: unknown command '%s'\n", argv[1]);
        Usage(stderr);
        return 1;
    }
    const CliCommand& cmd = it->second;
    const std::set<std::string> known = OptionsOf(cmd);
    auto refuse = [&](const std::string& why) {
        CliMessage(why + "\nusage: velmo-cli " + cmd.usage);
        return kUsageError;
    };
    CliArgs args;
    std::string unknown, lacking;  // the first option not known, the option without its value
    bool options = true;           // "--" ends them: what follows is positional
    for (int i = first; i < argc; ++i) {
        std::string a = argv[i];
        if (options && a == "--") {
            options = false;
        } else if (options && a.size() > 1 && a[0] == '-') {
            // The command's own usage, asked for wherever it stands; not a
            // mistake.
            if (a == "--help" || a == "-h") {
                std::printf("usage: velmo-cli %s\n", cmd.usage.c_str());
                return 0;
            }
            bool takesValue = a == "--settings" || a == "-o";
            for (const auto& v : cmd.valueOptions)
                if (v == a) takesValue = true;
            if (!known.count(a) && unknown.empty()) unknown = a;
            if (!takesValue) {
                args.options.emplace_back(a, "");
            } else if (i + 1 < argc) {
                args.options.emplace_back(a, argv[++i]);
            } else {
                lacking = a;
            }
        } else {
            args.positional.push_back(a);
        }
    }
    // A mistyped option would change what the command does without a word:
    // nothing is done.
    if (!unknown.empty()) return refuse("unknown option " + unknown);
    if (!lacking.empty()) return refuse("option " + lacking + " needs a value");
    if (args.Has("--settings")) SetSettingsPath(args.Get("--settings"));
    // The history of changes names the command that made each one.
    HistoryProgram program("velmo-cli " + cmd.name);
    try {
        return cmd.run(args);
    } catch (const CliFailure& f) {
        CliMessage(f.message);
    } catch (const std::exception& e) {
        CliMessage(e.what());
    }
    return 1;
}
