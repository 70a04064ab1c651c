// Velmo1_2: converts data files of the previous layout (version 1) into the
// current layout. One window; closing it ends the program. The source and
// target names may be given on the command line; they fill the window's two
// boxes.
#include <QApplication>

#include "app/platform/programstart.h"
#include "app/platform/qtplatform.h"
#include "convert/convmain.h"

static const ProgramUsage kUsage = {"Velmo1_2", "[SOURCE [TARGET]]",
                                    "Opens the conversion window with SOURCE (a data file of version 1.x) and\n"
                                    "TARGET (the file to write) in its two boxes; 実行 converts. See Velmo1_2(1).\n",
                                    2};

int main(int argc, char** argv) {
    // Answered before Qt starts, as Velmo does, so that it works without a
    // display.
    if (int rc = AnswerBeforeQt(kUsage, argc, argv); rc >= 0) return rc;
    QApplication app(argc, argv);
    QStringList files;
    if (!FileArguments(kUsage, argc, argv, &files)) return 2;
    SetUpProgram(QStringLiteral("Velmo1_2"));
    QGuiApplication::setDesktopFileName(QStringLiteral("velmo1_2"));
    QtPlatform platform;
    SetPlatform(&platform);
    int rc = 1;
    bool ok = RunCommand([&] {
        TfrmMain frmMain;
        if (files.size() > 0) frmMain.edtFrom->setText(files[0]);
        if (files.size() > 1) frmMain.edtTo->setText(files[1]);
        frmMain.show();
        rc = app.exec();
    });
    SetPlatform(nullptr);
    return ok ? rc : 1;
}
