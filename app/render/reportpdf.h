// A report rendered straight to a PDF file. Needs QtGui only (QPdfWriter and
// QPainter), so that velmo-cli links neither Qt Widgets nor Qt PrintSupport.
#pragma once
#include <string>

#include "core/reports/reportdata.h"

// Renders a report to a PDF file (A4 landscape). Works without a running Qt
// application (velmo-cli): one is created on the offscreen platform. The
// file is replaced only when the whole PDF could be written. False with a
// message in error on failure.
bool RenderReportPdf(const ReportSnapshot& report, const std::string& path, std::string* error);
