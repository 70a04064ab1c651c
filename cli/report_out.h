// Output of the report commands: "-o OUT.pdf" renders the report to a PDF
// file; "--text" writes its text form (ReportText) to stdout.
#pragma once
#include <functional>

#include "cli/cli.h"
#include "core/reports/reportdata.h"

// Value options every report command accepts.
extern const std::vector<std::string> kReportValueOptions;

// Writes the report as the options ask; raises CliFailure when neither or
// both of -o and --text are given, or when the PDF cannot be written.
int EmitReport(const ReportSnapshot& report, const CliArgs& args);

// The lines of a report made one at a time: lines(line) calls line(texts)
// for each report line in order.
using ReportLineMaker = std::function<void(const std::function<void(const std::vector<std::string>&)>& line)>;
// The same for a report whose lines are made as they are written: with
// --text each line is written as it is made and none is held; a PDF takes
// them all first. head: the report without its lines.
int EmitReport(ReportSnapshot head, const CliArgs& args, const ReportLineMaker& lines);

// An entry of velmo-cli's PDF module (app/render/pdfmodule.h). The module is
// loaded on first use, from beside the program (a build tree or a copied
// folder), else from the installed tree's module folder. Raises CliFailure
// naming the module when it cannot be found or loaded, or lacks the entry,
// and in a build without Qt.
void* PdfModuleSymbol(const char* name);
