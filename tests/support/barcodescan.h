// Reads back the bar codes of a PDF as a scanner would: a part of a page
// rendered at 300 dpi (pdftoppm, poppler-utils) and read by ZXing's reader
// (ZXingReader, zxing-cpp-tools).
#pragma once
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/clirun.h"

// The standard output of a shell command.
inline std::string ShellOutput(const std::string& command) {
    std::string out;
    FILE* f = popen((command + " 2>/dev/null").c_str(), "r");
    if (!f) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    pclose(f);
    return out;
}

struct BarcodeScan {
    std::string format, text;  // "EAN-13", "Code128", "QRCode"...; the text read
};

// The bar codes found in a part of a page (1-based), in millimetres from the
// page's top-left corner. The rendered part is left in workDir/crop.png.
inline std::vector<BarcodeScan> ScanPdfRegion(const std::string& pdf, int page, double x, double y, double w, double h,
                                              const std::string& workDir) {
    auto px = [](double mm) { return std::to_string(std::lround(mm * 300 / 25.4)); };
    std::string png = workDir + "/crop";
    ShellOutput("pdftoppm -r 300 -singlefile -png -f " + std::to_string(page) + " -l " + std::to_string(page) + " -x " +
                px(x) + " -y " + px(y) + " -W " + px(w) + " -H " + px(h) + " " + ShellQuote(pdf) + " " +
                ShellQuote(png));
    std::istringstream in(ShellOutput("ZXingReader " + ShellQuote(png + ".png")));
    std::vector<BarcodeScan> out;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Text:", 0) == 0) {
            size_t open = line.find('"'), close = line.rfind('"');
            out.push_back({"", line.substr(open + 1, close - open - 1)});
        } else if (line.rfind("Format:", 0) == 0 && !out.empty()) {
            out.back().format = line.substr(line.find_first_not_of(' ', 7));
        }
    }
    return out;
}

// "FORMAT TEXT" of the one bar code in that part of the page, or how many
// were found when not one.
inline std::string ScanPdfSymbol(const std::string& pdf, int page, double x, double y, double w, double h,
                                 const std::string& workDir) {
    std::vector<BarcodeScan> found = ScanPdfRegion(pdf, page, x, y, w, h, workDir);
    if (found.size() != 1) return std::to_string(found.size()) + " symbols";
    return found[0].format + " " + found[0].text;
}
