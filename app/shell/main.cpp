// Velmo: start-up. Sets the title, creates the fifteen windows in their order
// and runs the message loop until the main window closes; the main window's
// destructor then writes its settings. A data file named on the command line
// (as a desktop passes it) is opened in place of the one of the last run.
#include <QApplication>
#include <QIcon>

#include "app/platform/programstart.h"
#include "app/platform/qtplatform.h"
#include "app/shell/globals.h"
#include "app/shell/ufitem.h"
#include "core/shell/corever.h"

// The icon of the menu entry, in the sizes drawn for it (app/velmo.qrc).
// Outside any namespace: Q_INIT_RESOURCE declares the resource's global
// initialiser, needed because the resources live in the static velmo_app.
static QIcon ProgramIcon() {
    Q_INIT_RESOURCE(velmo);
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/velmo-%1.png").arg(size), QSize(size, size));
    return icon;
}

static const ProgramUsage kUsage = {"Velmo", "[FILE]",
                                    "Opens the data file FILE, or the server database of a postgresql:// URI,\n"
                                    "instead of the one open when Velmo last ended. Qt's own options (-style,\n"
                                    "-platform ...) are understood. See Velmo(1).\n",
                                    1};

int main(int argc, char** argv) {
    // Answered before Qt starts, so that it works without a display.
    if (int rc = AnswerBeforeQt(kUsage, argc, argv); rc >= 0) return rc;
    QApplication app(argc, argv);
    QStringList files;
    if (!FileArguments(kUsage, argc, argv, &files)) return 2;
    SetUpProgram(QString::fromUtf8(kAppTitle));
    // The menu entry velmo.desktop: lets the desktop match the window to the
    // entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("velmo"));
    QApplication::setWindowIcon(ProgramIcon());
    QtPlatform platform;
    SetPlatform(&platform);
    int rc = 1;
    bool ok = RunCommand([&] {
        CreateWindows(files.isEmpty());
        frmItem->show();
        // As ﾌｧｲﾙを開く opens it: a file that is not a Velmo data file, or one
        // of the previous layout, is refused with the same messages.
        if (!files.isEmpty()) RunCommand([&] { frmItem->OpenNamed(files.first().toStdString()); });
        rc = app.exec();
    });
    // Every window writes its settings as it is destroyed; a failure there is
    // reported like any other error.
    RunCommand([] { DestroyWindows(); });
    SetPlatform(nullptr);
    return ok ? rc : 1;
}
