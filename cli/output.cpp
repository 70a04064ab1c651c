// What every command shares: opening its data, and its TAB-separated lines.
#include <cstdio>

#include "cli/cli.h"
#include "datastore/engine.h"
#include "datastore/udao.h"

std::unique_ptr<clsDao> OpenDataStore(const std::string& path) {
    auto dao = std::make_unique<clsDao>();
    // The connection has reported why on stderr already.
    if (dao->OpenDatabase(path) != 0) throw CliFailure{"velmo-cli: " + DisplayPath(path) + " を開けません。"};
    return dao;
}

std::string OutputField(std::string s) {
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

std::string OutputLine(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) line += (i ? "\t" : "") + OutputField(fields[i]);
    line += '\n';
    return line;
}

void PrintLine(const std::vector<std::string>& fields) {
    std::string line = OutputLine(fields);
    std::fwrite(line.data(), 1, line.size(), stdout);
}
