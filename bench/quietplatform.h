// The windows' platform for benchmarks: no dialogs, every question answered
// No, messages and error reports written to stderr.
#pragma once
#include <cstdio>

#include "app/platform/platform.h"

class QuietPlatform : public IPlatform {
public:
    void Info(const QString& t, const QString&) override { std::fprintf(stderr, "info: %s\n", qPrintable(t)); }
    bool Question(const QString&, const QString&, bool) override { return false; }
    void ErrorReport(const QString& k, const QString& m) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(k), qPrintable(m));
    }
    QString OpenFileName(const FileDialogOptions&) override { return {}; }
    QString SaveFileName(const FileDialogOptions&) override { return {}; }
    bool ShellOpen(const QString&) override { return true; }
    void SetWaitCursor(bool) override {}
    int ShowModal(QWidget*) override { return 0; }
    void PreviewReport(const ReportSnapshot&, bool) override {}
};
