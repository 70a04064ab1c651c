#include "cli/report_out.h"

#include <cstdio>

#ifdef VELMO_HAVE_RENDER
#include <dlfcn.h>

#include "app/render/pdfmodule.h"
#include "common/fileutil.h"
#include "common/installpaths.h"
#endif

const std::vector<std::string> kReportValueOptions = {"-o"};

namespace {

// True for --text, false for -o; refuses neither and both.
bool TextWanted(const CliArgs& args) {
    bool text = args.Has("--text");
    bool pdf = args.Has("-o");
    if (text == pdf) throw CliFailure{"velmo-cli: -o OUT.pdf か --text のどちらか一方を指定してください。"};
    return text;
}

#ifdef VELMO_HAVE_RENDER
// The PDF renderer, loaded on first use: beside the program (a build tree or
// a copied folder), else from the installed tree's module folder.
// Loading it brings in Qt, which no other command needs.
PdfModuleEntry PdfRenderer() {
    static PdfModuleEntry entry = nullptr;
    if (entry) return entry;
    const std::string dir = ProgramDir();
    const std::string places[] = {dir + "/" VELMO_PDF_MODULE, InstalledModuleDir(dir) + "/" VELMO_PDF_MODULE};
    for (const std::string& path : places) {
        if (!FileExists(path)) continue;
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module)
            throw CliFailure{"velmo-cli: PDF を出力できません (" + path + " を読み込めません: " + dlerror() + ")。"};
        entry = reinterpret_cast<PdfModuleEntry>(dlsym(module, kPdfModuleEntry));
        if (!entry)
            throw CliFailure{"velmo-cli: PDF を出力できません (" + path + " に " + kPdfModuleEntry +
                             " がありません)。"};
        return entry;
    }
    throw CliFailure{"velmo-cli: PDF を出力できません (" VELMO_PDF_MODULE " が見つかりません: " + places[0] + ", " +
                     places[1] + ")。"};
}
#endif

int WritePdf(const ReportSnapshot& report, const CliArgs& args) {
#ifdef VELMO_HAVE_RENDER
    std::string error;
    if (!PdfRenderer()(report, args.Get("-o"), &error)) throw CliFailure{"velmo-cli: " + error};
    return 0;
#else
    (void)report;
    (void)args;
    throw CliFailure{"velmo-cli: この版は PDF を出力できません (Qt なしでビルドされています)。"};
#endif
}

void Write(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

}  // namespace

int EmitReport(const ReportSnapshot& report, const CliArgs& args) {
    if (!TextWanted(args)) return WritePdf(report, args);
    Write(ReportText(report));
    return 0;
}

int EmitReport(ReportSnapshot head, const CliArgs& args, const ReportLineMaker& lines) {
    if (!TextWanted(args)) {
        lines([&](const std::vector<std::string>& texts) { head.lines.push_back(texts); });
        return WritePdf(head, args);
    }
    // Written in pieces of about 64 KB as the lines come.
    std::string out = ReportTextHead(head);
    lines([&](const std::vector<std::string>& texts) {
        AppendReportTextLine(out, texts);
        if (out.size() >= 65536) {
            Write(out);
            out.clear();
        }
    });
    Write(out);
    return 0;
}
