// velmo-cli's PDF output as a module of its own (velmo-pdf.so), loaded only
// when a PDF is asked for: the other commands start without loading Qt. The
// one entry takes the report as core holds it; no Qt type crosses.
#pragma once
#include <string>

#include "core/reports/reportdata.h"

// The name velmo-cli looks the entry up by, and its type.
inline constexpr char kPdfModuleEntry[] = "VelmoRenderReportPdf";
using PdfModuleEntry = bool (*)(const ReportSnapshot& report, const std::string& path, std::string* error);

// RenderReportPdf, exported from the module under a plain name.
extern "C" bool VelmoRenderReportPdf(const ReportSnapshot& report, const std::string& path, std::string* error);
