// Runs velmo-cli as a separate program, as a user's script would.
#pragma once
#include <sys/wait.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/testutil.h"

struct CliResult {
    int code = -1;
    std::string out;
    std::string err;
};

inline std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q.push_back(c);
    }
    return q + "'";
}

// A file of the sample data set in examples/. A case run again as nobody
// (unprivileged.h) that cannot read the checkout is given a copy of the
// folder through VELMO_EXAMPLES_DIR.
inline std::string Example(const std::string& name) {
    const char* copy = std::getenv("VELMO_EXAMPLES_DIR");
    return std::string(copy && *copy ? copy : VELMO_SOURCE_DIR "/examples") + "/" + name;
}

// wrapper: a command that runs velmo-cli (setpriv as another user, timeout).
// program: the velmo-cli executable to run.
inline CliResult RunCliProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::string& workDir, const std::vector<std::string>& wrapper = {}) {
    std::string cmd;
    for (const auto& w : wrapper) cmd += ShellQuote(w) + " ";
    cmd += ShellQuote(program);
    for (const auto& a : args) cmd += " " + ShellQuote(a);
    std::string outFile = workDir + "/.cli.out", errFile = workDir + "/.cli.err";
    cmd += " >" + ShellQuote(outFile) + " 2>" + ShellQuote(errFile);
    int st = std::system(cmd.c_str());
    CliResult r;
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = ReadText(outFile);
    r.err = ReadText(errFile);
    return r;
}

inline CliResult RunCli(const std::vector<std::string>& args, const std::string& workDir,
                        const std::vector<std::string>& wrapper = {}) {
    const char* exe = std::getenv("VELMO_CLI");
    return RunCliProgram(exe ? exe : VELMO_CLI_PATH, args, workDir, wrapper);
}
