// TfrmConnect: ｻｰﾊﾞｰに接続... — the database on a PostgreSQL server to open
// instead of a data file: server (a host name, or the folder of the server's
// Unix socket), port, database and user. No password: it comes from
// ~/.pgpass or PGPASSWORD, never from this program's settings.
#pragma once
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <string>

class TfrmConnect : public QDialog {
    Q_OBJECT
public:
    explicit TfrmConnect(QWidget* parent = nullptr);

    QLineEdit* edtHost = nullptr;
    QLineEdit* edtPort = nullptr;
    QLineEdit* edtDatabase = nullptr;
    QLineEdit* edtUser = nullptr;
    QAction* actOk = nullptr;

    // The connection URI of the fields (valid after the dialog was accepted).
    std::string Uri() const;

private:
    void Ok();
};
