// velmo-cli's PDF output as a module of its own (velmo-pdf.so), loaded only
// when a PDF is asked for: the other commands start without loading Qt. The
// entries take the report or the label job as core holds them; no Qt type
// crosses.
#pragma once
#include <string>

#include "core/labels/labeljob.h"
#include "core/reports/reportdata.h"

// The name velmo-cli looks the entry up by, and its type.
inline constexpr char kPdfModuleEntry[] = "VelmoRenderReportPdf";
using PdfModuleEntry = bool (*)(const ReportSnapshot& report, const std::string& path, std::string* error);

// RenderReportPdf, exported from the module under a plain name.
extern "C" bool VelmoRenderReportPdf(const ReportSnapshot& report, const std::string& path, std::string* error);

// The labels: RenderLabelsPdf (app/render/labelrender.h) under a plain name.
inline constexpr char kLabelsModuleEntry[] = "VelmoRenderLabelsPdf";
using LabelsModuleEntry = bool (*)(const sLabelJob& job, const std::string& path, sLabelCount* count,
                                   std::string* error);
extern "C" bool VelmoRenderLabelsPdf(const sLabelJob& job, const std::string& path, sLabelCount* count,
                                     std::string* error);
