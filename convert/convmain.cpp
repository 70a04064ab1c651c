/*
 * Builds the fixed-size conversion window: two name boxes with browse buttons, a run button and a
 * close button, each placed at fixed pixel positions. The browse buttons fill the boxes from the
 * platform's open and save dialogs, whose options are set in the constructor. The run button
 * passes the two box texts to clsConvert::Run and shows the resulting message in an information
 * box. Clicks on the browse and run buttons go through RunCommand, while the close button closes
 * the dialog directly; when the window is shown it is moved to the centre of its screen.
 */
#include "convert/convmain.h"

#include <QGuiApplication>
#include <QScreen>

#include "app/render/fonts.h"
#include "core/convert/dataconvert.h"
#include "core/shell/filecommands.h"

// The size hint and setFixedSize together keep the window from being resized; the font is set
// before any child exists, so the labels, boxes and buttons inherit it.
TfrmMain::TfrmMain(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Velmoﾃﾞｰﾀ変換"));
    setFont(DesignPixelFont(12, false));
    setFixedSize(kWidth, kHeight);

    Label1 = new QLabel(QStringLiteral("Velmo Version1.x のﾃﾞｰﾀを Version2.x に変換します。"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(12, 10, 310, 16);

    Label2 = new QLabel(QStringLiteral("変換元ファイル名"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(12, 36, 240, 14);
    edtFrom = new QLineEdit(this);
    edtFrom->setObjectName(QStringLiteral("edtFrom"));
    edtFrom->setGeometry(12, 52, 250, 22);
    btnRefFrom = new QPushButton(QStringLiteral("参照"), this);
    btnRefFrom->setObjectName(QStringLiteral("btnRefFrom"));
    btnRefFrom->setGeometry(268, 51, 52, 24);

    Label3 = new QLabel(QStringLiteral("変換先ファイル名"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(12, 80, 240, 14);
    edtTo = new QLineEdit(this);
    edtTo->setObjectName(QStringLiteral("edtTo"));
    edtTo->setGeometry(12, 96, 250, 22);
    btnRefTo = new QPushButton(QStringLiteral("参照"), this);
    btnRefTo->setObjectName(QStringLiteral("btnRefTo"));
    btnRefTo->setGeometry(268, 95, 52, 24);

    btnOK = new QPushButton(QStringLiteral("実行"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(160, 128, 75, 25);
    btnClose = new QPushButton(QStringLiteral("閉じる"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(245, 128, 75, 25);
    // Enter in a name box neither opens a dialog nor runs the conversion.
    for (QPushButton* b : {btnRefFrom, btnRefTo, btnOK, btnClose}) b->setAutoDefault(false);

    // Both dialogs share the data file filter; the open dialog asks for an existing file, and the
    // save dialog has mdb as its default extension and prompts before overwriting.
    dlgOpen.title = QStringLiteral("ﾌｧｲﾙを開く");
    dlgOpen.filter = QString::fromUtf8(kDataFileFilter);
    dlgOpen.mustExist = true;
    dlgNew.filter = QString::fromUtf8(kDataFileFilter);
    dlgNew.defaultExt = QStringLiteral("mdb");
    dlgNew.overwritePrompt = true;

    connect(btnRefFrom, &QPushButton::clicked, this, [this] { RunCommand([this] { btnRefFromClick(); }); });
    connect(btnRefTo, &QPushButton::clicked, this, [this] { RunCommand([this] { btnRefToClick(); }); });
    connect(btnOK, &QPushButton::clicked, this, [this] { RunCommand([this] { btnOKClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, &TfrmMain::btnCloseClick);
}

void TfrmMain::btnRefFromClick() {
    // An empty result leaves the box's current text in place.
    QString name = Platform().OpenFileName(dlgOpen);
    if (!name.isEmpty()) edtFrom->setText(name);
}

void TfrmMain::btnRefToClick() {
    // The save dialog's title is set on every click, just before the dialog opens.
    dlgNew.title = QStringLiteral("名前をつけて保存");
    QString name = Platform().SaveFileName(dlgNew);
    if (!name.isEmpty()) edtTo->setText(name);
}

void TfrmMain::btnOKClick() {
    // The names as typed: no trimming.
    std::string source = edtFrom->text().toStdString();
    std::string target = edtTo->text().toStdString();
    // Run reports empty names itself, through its message, so nothing is checked here; the status
    // it returns is not used, only Message().
    clsConvert convert;
    {
        // The wait cursor lives only inside this block, so it is already gone when the information
        // box appears.
        WaitCursor wait;
        convert.Run(source, target);
    }
    Platform().Info(QString::fromStdString(convert.Message()));
}

void TfrmMain::btnCloseClick() { close(); }

void TfrmMain::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Centred on the desktop.
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    QRect g = frameGeometry();
    g.moveCenter(s->availableGeometry().center());
    move(g.topLeft());
}
