// The parts of a workbook's zip: one part inflated with its bytes counted
// against a limit (never read without bound), a whole part read through an
// XML sink, and the paths that relationships name.
#pragma once
#include <unzip.h>
#include <cstdint>
#include <string>

#include "common/formats/xlsxxml.h"

namespace xlsx {

using std::string;

// One part of the zip being inflated, its bytes counted against the limit.
class ZipPart {
public:
    ~ZipPart() { Close(); }
    // False with error when the part is missing (missing set), too large,
    // encrypted or packed in a way minizip cannot unpack.
    bool Open(unzFile zip, const string& name, uint64_t limit, string& error, bool& missing) {
        missing = false;
        if (unzLocateFile(zip, name.c_str(), 2) != UNZ_OK) {
            missing = true;
            error = "ZIPの中に " + name + " がありません。";
            return false;
        }
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            error = name + " の情報を読めません。ZIPﾌｧｲﾙが壊れています。";
            return false;
        }
        name_ = name;
        limit_ = limit;
        read_ = 0;
        if (info.uncompressed_size > limit) {
            error = TooLarge();
            return false;
        }
        if (info.flag & 1) {
            error = name + " は暗号化されているため読み込めません。";
            return false;
        }
        if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
            error = name + " の圧縮方式(" + std::to_string(info.compression_method) + ")には対応していません。";
            return false;
        }
        if (unzOpenCurrentFile(zip) != UNZ_OK) {
            error = name + " を展開できません。ZIPﾌｧｲﾙが壊れています。";
            return false;
        }
        zip_ = zip;
        return true;
    }
    // Bytes read into buf: > 0, 0 at the end (the checksum checked), -1 on
    // an error.
    int Read(char* buf, int n, string& error) {
        int got = unzReadCurrentFile(zip_, buf, static_cast<unsigned>(n));
        if (got < 0) {
            error = name_ + " を展開できません。ZIPﾌｧｲﾙが壊れています。";
            return -1;
        }
        read_ += static_cast<uint64_t>(got);
        if (read_ > limit_) {
            error = TooLarge();
            return -1;
        }
        if (got == 0) {
            int rc = unzCloseCurrentFile(zip_);
            zip_ = nullptr;
            if (rc != UNZ_OK) {
                error = name_ + " のﾃﾞｰﾀが壊れています。(ZIPのﾁｪｯｸｻﾑが合いません)";
                return -1;
            }
        }
        return got;
    }
    void Close() {
        if (zip_) unzCloseCurrentFile(zip_);
        zip_ = nullptr;
    }

private:
    string TooLarge() const {
        return name_ + " は展開すると上限の " + std::to_string(limit_ >> 20) + " MBを超えます。";
    }
    unzFile zip_ = nullptr;
    string name_;
    uint64_t limit_ = 0;
    uint64_t read_ = 0;
};

// Bytes handed to the XML parser at a time.
constexpr int kChunk = 64 * 1024;

// Reads a whole part through a sink. missing: the part is not in the zip.
bool ParsePart(unzFile zip, const string& name, uint64_t limit, XmlSink& sink, string& error, bool* missing = nullptr);

// The folder of a part ("xl/workbook.xml" -> "xl/") and a relationship's
// target resolved against it ("worksheets/sheet1.xml" -> "xl/worksheets/
// sheet1.xml"; "/xl/x.xml" from the root; ".." steps up).
string ResolveTarget(const string& sourcePart, const string& target);
// The relationships part of a part ("xl/workbook.xml" -> "xl/_rels/workbook.xml.rels").
string RelsOf(const string& part);

}  // namespace xlsx
