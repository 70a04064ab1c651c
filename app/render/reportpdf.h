// A report rendered straight to a PDF file. Needs QtGui only (QPdfWriter and
// QPainter), so that velmo-cli links neither Qt Widgets nor Qt PrintSupport.
#pragma once
#include <QByteArray>
#include <QString>
#include <string>

#include "core/reports/reportdata.h"

// Renders a report to a PDF file (A4 landscape). Works without a running Qt
// application (velmo-cli): one is created on the offscreen platform. The
// file is replaced only when the whole PDF could be written. False with a
// message in error on failure.
bool RenderReportPdf(const ReportSnapshot& report, const std::string& path, std::string* error);

// velmo-cli has no Qt application of its own; fonts and painting need one.
// Without a platform chosen by the user it runs offscreen, so no display is
// needed. The application lives until the process ends. False with a
// message when the running application cannot paint.
bool EnsureGuiApplication(std::string* error);

// Writes a whole PDF document to path through a temporary file renamed into
// place: a full disk or a refused folder leaves an existing file untouched.
// False with the message 「PDFﾌｧｲﾙを作成できません: <path> (<reason>)」.
bool WritePdfFile(const QByteArray& bytes, const std::string& path, std::string* error);

// What the windows say after writing a PDF file.
QString PdfWrittenMessage(const QString& path);
