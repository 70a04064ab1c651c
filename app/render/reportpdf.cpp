#include "app/render/reportpdf.h"

#include <QBuffer>
#include <QDateTime>
#include <QGuiApplication>
#include <QPdfWriter>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/render/bandrenderer.h"
#include "common/fileutil.h"

bool EnsureGuiApplication(std::string* error) {
    QCoreApplication* app = QCoreApplication::instance();
    if (qobject_cast<QGuiApplication*>(app)) return true;
    if (app) {
        if (error) *error = "帳票を描画できません (GUI を使えない Qt アプリケーションです)。";
        return false;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's notes about the environment (no runtime folder and the like) are
    // no business of a script reading the tool's error output.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    static int argc = 1;
    static char name[] = "velmo-cli";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    return true;
}

bool WritePdfFile(const QByteArray& bytes, const std::string& path, std::string* error) {
    // The whole document is written at once and then renamed into place, so a
    // full disk or a refused folder never leaves a truncated PDF behind.
    if (WriteFileAtomic(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())))) return true;
    if (error) *error = "PDFﾌｧｲﾙを作成できません: " + path + " (" + std::strerror(errno) + ")";
    return false;
}

QString PdfWrittenMessage(const QString& path) { return QStringLiteral("PDFﾌｧｲﾙを出力しました。\n") + path; }

bool RenderReportPdf(const ReportSnapshot& report, const std::string& path, std::string* error) {
    if (!EnsureGuiApplication(error)) return false;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Velmo"));
        writer.setTitle(QString::fromStdString(report.title));
        SetReportPageLayout(writer);
        if (RenderReport(report, writer, QDateTime::currentDateTime()) == 0) {
            if (error) *error = "帳票を描画できません。";
            return false;
        }
    }
    return WritePdfFile(buffer.data(), path, error);
}
