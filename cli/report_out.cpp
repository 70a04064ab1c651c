#include "cli/report_out.h"

#include <cstdio>

#ifdef VELMO_HAVE_RENDER
#include "app/render/reportpdf.h"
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
#ifdef VELMO_HAVE_RENDER
    std::string error;
    if (!RenderReportPdf(report, args.Get("-o"), &error)) throw CliFailure{"velmo-cli: " + error};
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
