/*
 * Builds a connect dialog with host, port, database and user fields. Accepting it requires a
 * database name, and Uri turns the trimmed fields into a connection string through ServerUri.
 */
#include "app/dialogs/ufconnect.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/platform/platform.h"
#include "app/widgets/winutil.h"
#include "common/ucommon.h"
#include "datastore/engine.h"

TfrmConnect::TfrmConnect(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmConnect"));
    setWindowTitle(QStringLiteral("ｻｰﾊﾞｰに接続"));
    auto* form = new QFormLayout;
    edtHost = new QLineEdit(this);
    edtHost->setPlaceholderText(QStringLiteral("localhost または /run/postgresql"));
    edtPort = new QLineEdit(this);
    edtPort->setPlaceholderText(QStringLiteral("5432"));
    edtDatabase = new QLineEdit(this);
    edtUser = new QLineEdit(this);
    form->addRow(QStringLiteral("ｻｰﾊﾞｰ"), edtHost);
    form->addRow(QStringLiteral("ﾎﾟｰﾄ"), edtPort);
    form->addRow(QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ"), edtDatabase);
    form->addRow(QStringLiteral("ﾕｰｻﾞｰ"), edtUser);
    actOk = new QAction(QStringLiteral("接続"), this);
    // Clicks on the connect button go through actOk, so triggering actOk from anywhere else runs
    // the same check as the button.
    connect(actOk, &QAction::triggered, this, [this] { Ok(); });
    auto* ok = new QPushButton(QStringLiteral("接続"), this);
    // Default button: Enter in any field presses it and so runs Ok.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, actOk, &QAction::trigger);
    auto* cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addWidget(new QLabel(QStringLiteral("ﾊﾟｽﾜｰﾄﾞは ~/.pgpass または環境変数 PGPASSWORD から読まれます。"), this));
    root->addLayout(buttons);
}

std::string TfrmConnect::Uri() const {
    return ServerUri(Trim(ToStd(edtHost->text())), Trim(ToStd(edtPort->text())), Trim(ToStd(edtDatabase->text())),
                     Trim(ToStd(edtUser->text())));
}

void TfrmConnect::Ok() {
    // Only the database name is required. An empty or all-blank name shows a message and leaves
    // the dialog open. Host, port and user may stay empty and reach ServerUri as empty strings.
    if (Trim(ToStd(edtDatabase->text())).empty()) {
        Platform().Info(QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ名を入力してください。"));
        return;
    }
    accept();
}
