// Report output: the print preview (from which the user prints to a printer
// or to a PDF file), and direct rendering to a PDF file (reportpdf.h).
#pragma once
#include "app/render/reportpdf.h"
#include "core/reports/reportdata.h"

// Opens the preview of a report; with wait the call returns when the preview
// is closed, otherwise at once, the preview staying open until the user
// closes it (it is deleted then). The preview keeps its own copy of the lines.
void ShowReportPreview(const ReportSnapshot& report, bool wait);
