/*
 * Sends a report either to stdout as text or to a PDF file through an entry looked up in a
 * separately loaded module. Both EmitReport overloads first check with TextWanted that exactly one
 * of --text and -o is given. The PDF path then finds the render entry through PdfModuleSymbol.
 * That function loads the module on its first call and keeps the handle and its path for every
 * later lookup.
 */
#include "cli/report_out.h"

#include <cstdio>

#include "app/render/pdfmodule.h"

#ifdef VELMO_HAVE_RENDER
#include <dlfcn.h>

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

int WritePdf(const ReportSnapshot& report, const CliArgs& args) {
    // The static holds the entry found on the first PDF written, so the module lookup, and any
    // CliFailure it raises, happens on that first call and not at program start.
    static auto render = reinterpret_cast<PdfModuleEntry>(PdfModuleSymbol(kPdfModuleEntry));
    std::string error;
    if (!render(report, args.Get("-o"), &error)) throw CliFailure{"velmo-cli: " + error};
    return 0;
}

void Write(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

}  // namespace

#ifdef VELMO_HAVE_RENDER
// Loading the module brings in Qt, which no other command needs.
void* PdfModuleSymbol(const char* name) {
    // Both statics outlive the call, so the module is opened once per process and later calls only
    // look up a symbol in it.
    static void* module = nullptr;
    static std::string loaded;
    if (!module) {
        const std::string dir = ProgramDir();
        const std::string places[] = {dir + "/" VELMO_PDF_MODULE, InstalledModuleDir(dir) + "/" VELMO_PDF_MODULE};
        for (const std::string& path : places) {
            if (!FileExists(path)) continue;
            // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here with
            // dlerror's text rather than partway through rendering.
            module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!module)
                throw CliFailure{"velmo-cli: PDF を出力できません (" + path + " を読み込めません: " + dlerror() +
                                 ")。"};
            loaded = path;
            break;
        }
        // Reached when neither place holds the module file.
        if (!module)
            throw CliFailure{"velmo-cli: PDF を出力できません (" VELMO_PDF_MODULE " が見つかりません: " + places[0] +
                             ", " + places[1] + ")。"};
    }
    void* entry = dlsym(module, name);
    if (!entry) throw CliFailure{"velmo-cli: PDF を出力できません (" + loaded + " に " + name + " がありません)。"};
    return entry;
}
#else
void* PdfModuleSymbol(const char*) {
    throw CliFailure{"velmo-cli: この版は PDF を出力できません (Qt なしでビルドされています)。"};
}
#endif

int EmitReport(const ReportSnapshot& report, const CliArgs& args) {
    if (!TextWanted(args)) return WritePdf(report, args);
    Write(ReportText(report));
    return 0;
}

int EmitReport(ReportSnapshot head, const CliArgs& args, const ReportLineMaker& lines) {
    if (!TextWanted(args)) {
        // A PDF needs the whole report, so every line is gathered into head before rendering.
        lines([&](const std::vector<std::string>& texts) { head.lines.push_back(texts); });
        return WritePdf(head, args);
    }
    // Written in pieces of about 64 KB as the lines come.
    std::string out = ReportTextHead(head);
    lines([&](const std::vector<std::string>& texts) {
        AppendReportTextLine(out, texts);
        // Once the buffer reaches 65536 bytes it is written and emptied, so the text held at any
        // time stays near 64 KiB plus one line.
        if (out.size() >= 65536) {
            Write(out);
            out.clear();
        }
    });
    // Writes the last partial piece; with no lines at all this is the head alone.
    Write(out);
    return 0;
}
