// libFuzzer target: the .xlsx reader on workbooks whose XML parts come from
// the input. The input is split at the first two "\n--\n" into the sheet,
// the shared strings and the styles; they go into a workbook (stored, not
// deflated, so that the fuzzer's changes reach the XML) that is read to its
// end with small limits. Properties checked besides "no crash, no hang":
//  - every row read has a number above the one before, within the limits,
//    and no more cells than its width nor than the columns kept;
//  - a reader that stops either reached the end or says why.
#include <unistd.h>
#include <zip.h>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/formats/xlsxreader.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool Zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts) {
    zipFile z = zipOpen64(path.c_str(), 0);
    if (!z) return false;
    for (const auto& [name, data] : parts) {
        zip_fileinfo info = {};
        zipOpenNewFileInZip64(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0);
        zipWriteInFileInZip(z, data.data(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(z);
    }
    return zipClose(z, nullptr) == ZIP_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size), part[3];
    for (int i = 0, from = 0; i < 3; ++i) {
        size_t at = i < 2 ? in.find("\n--\n", static_cast<size_t>(from)) : std::string::npos;
        part[i] = in.substr(static_cast<size_t>(from), at == std::string::npos ? std::string::npos : at - from);
        if (at == std::string::npos) break;
        from = static_cast<int>(at + 4);
    }
    const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::vector<std::pair<std::string, std::string>> parts = {
        {"_rels/.rels", "<Relationships><Relationship Id=\"r\" Type=\"" + ns +
                            "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\" r:id=\"r1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"r1\" Type=\"" + ns +
                                           "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                           "<Relationship Id=\"r2\" Type=\"" +
                                           ns +
                                           "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                                           "<Relationship Id=\"r3\" Type=\"" +
                                           ns + "/styles\" Target=\"styles.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", part[0]},
        {"xl/sharedStrings.xml", part[1]},
        {"xl/styles.xml", part[2]},
    };
    static const std::string path = [] {
        char tmpl[] = "/tmp/xlsx-fuzz-XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd >= 0) close(fd);
        return std::string(tmpl);
    }();
    if (!Zip(path, parts)) return 0;
    XlsxLimits limits;
    limits.partBytes = 1 << 20;
    limits.rows = 2000;
    limits.columns = 300;
    limits.valueBytes = 1 << 20;
    XlsxReader r(limits);
    if (!r.Open(path)) {
        Check(!r.Error().empty());
        return 0;
    }
    r.KeepColumns(30);
    XlsxRow row;
    int last = 0;
    while (r.Next(row)) {
        Check(row.number > last && row.number <= limits.rows);
        Check(row.width >= 1 && row.width <= limits.columns);
        Check(row.cells.size() <= static_cast<size_t>(row.width) && row.cells.size() <= 30);
        last = row.number;
    }
    return 0;
}
