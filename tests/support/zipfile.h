// Workbooks taken apart and put together at the level of their zip entries,
// with minizip: hostile files made by hand, a cell changed as a spreadsheet
// program would save it, the XML of a part looked at. And LibreOffice,
// where it is installed, to open and save a workbook.
#pragma once
#include <unzip.h>
#include <zip.h>
#include <zlib.h>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/testutil.h"

struct ZipEntry {
    std::string name;
    std::string data;
    // Written as given: data is a raw deflate stream already, and the zip's
    // directory states declaredSize and crc as the inflated size and
    // checksum (a zip bomb, a lying directory).
    bool raw = false;
    unsigned long long declaredSize = 0;
    unsigned long crc = 0;
};

inline bool WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    zipFile z = zipOpen64(path.c_str(), 0);
    if (!z) return false;
    bool ok = true;
    for (const auto& e : entries) {
        zip_fileinfo info = {};
        ok = ok &&
             zipOpenNewFileInZip2_64(z, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                     Z_DEFAULT_COMPRESSION, e.raw ? 1 : 0, e.declaredSize > 0xFFFFFFFFull) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(z, e.data.data(), static_cast<unsigned>(e.data.size())) == ZIP_OK;
        ok = ok && (e.raw ? zipCloseFileInZipRaw64(z, e.declaredSize, e.crc) : zipCloseFileInZip(z)) == ZIP_OK;
    }
    return zipClose(z, nullptr) == ZIP_OK && ok;
}

// Every entry of a zip, in its order; empty when it cannot be read.
inline std::vector<ZipEntry> ReadZip(const std::string& path) {
    std::vector<ZipEntry> out;
    unzFile z = unzOpen64(path.c_str());
    if (!z) return out;
    for (int rc = unzGoToFirstFile(z); rc == UNZ_OK; rc = unzGoToNextFile(z)) {
        char name[1024];
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        ZipEntry e;
        e.name = name;
        if (unzOpenCurrentFile(z) != UNZ_OK) break;
        char buf[65536];
        int n;
        while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0) e.data.append(buf, static_cast<size_t>(n));
        unzCloseCurrentFile(z);
        out.push_back(std::move(e));
    }
    unzClose(z);
    return out;
}

inline std::string ZipPart(const std::string& path, const std::string& name) {
    for (auto& e : ReadZip(path))
        if (e.name == name) return e.data;
    return std::string();
}

// A raw deflate stream of data, for a raw entry.
inline std::string Deflate(const std::string& data) {
    z_stream s = {};
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&s, data.size()), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// The parts of a workbook of one sheet named sheet, with the given sheet XML
// (its sheetData and whatever surrounds it) and shared strings.
inline std::vector<ZipEntry> WorkbookParts(const std::string& sheetXml, const std::string& sharedStrings = "",
                                           const std::string& sheet = "Sheet1", const std::string& styles = "") {
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::string rels = decl +
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" Type=\"" +
                       ns + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
    if (!sharedStrings.empty())
        rels += "<Relationship Id=\"rId2\" Type=\"" + ns + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    if (!styles.empty()) rels += "<Relationship Id=\"rId3\" Type=\"" + ns + "/styles\" Target=\"styles.xml\"/>";
    rels += "</Relationships>";
    std::vector<ZipEntry> parts = {
        {"_rels/.rels", decl +
                            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rId1\" Type=\"" +
                            ns +
                            "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                            "</Relationships>"},
        {"xl/workbook.xml",
         decl + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" + ns +
             "\"><sheets><sheet name=\"" + sheet + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", rels},
        {"xl/worksheets/sheet1.xml",
         decl + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + sheetXml +
             "</worksheet>"},
    };
    if (!sharedStrings.empty())
        parts.push_back({"xl/sharedStrings.xml",
                         decl + "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                             sharedStrings + "</sst>"});
    if (!styles.empty())
        parts.push_back({"xl/styles.xml", decl +
                                              "<styleSheet xmlns=\"http://schemas.openxmlformats.org/"
                                              "spreadsheetml/2006/main\">" +
                                              styles + "</styleSheet>"});
    return parts;
}

// LibreOffice's soffice, or "" when it is not installed. CI must have it
// (scripts/setup.sh installs it): there a missing soffice fails the test
// instead of skipping it.
inline std::string Soffice() {
    for (const char* p : {"/usr/bin/soffice", "/usr/local/bin/soffice", "/usr/lib/libreoffice/program/soffice"})
        if (access(p, X_OK) == 0) return p;
    return std::string();
}

#define VELMO_NEED_SOFFICE(soffice)                                                                \
    const std::string soffice = Soffice();                                                         \
    if (soffice.empty()) {                                                                         \
        const char* ci = std::getenv("CI");                                                        \
        if (ci && *ci && std::string(ci) != "false") FAIL() << "CI without LibreOffice (soffice)"; \
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";                                  \
    }

// Opens the workbook in LibreOffice Calc and saves it as .xlsx into outDir,
// as a user who opens and saves it does; the saved file's path, or "" when
// it failed. A profile of its own in outDir, so that runs in parallel do not
// share one.
inline std::string SaveWithLibreOffice(const std::string& soffice, const std::string& file, const std::string& outDir) {
    std::string name = file.substr(file.rfind('/') + 1);
    std::string cmd = "cd '" + outDir + "' && HOME='" + outDir + "' timeout 100 '" + soffice +
                      "' -env:UserInstallation=file://" + outDir +
                      "/lo-profile --headless --norestore "
                      "--convert-to xlsx --outdir '" +
                      outDir + "/lo' '" + file + "' >'" + outDir + "/lo.log' 2>&1";
    if (std::system(cmd.c_str()) != 0) return std::string();
    std::string out = outDir + "/lo/" + name;
    return access(out.c_str(), R_OK) == 0 ? out : std::string();
}
