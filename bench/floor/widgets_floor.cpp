// The smallest Qt Widgets program that shows what the structure window
// shows: a main window with a menu, a tool bar and a status bar, a tree of a
// few nodes and a list of ROWS rows of seven Japanese texts, formed when they
// are painted, scrolled to its end. It links Qt Widgets only and holds no
// data: its peak is the toolkit's floor for such a window, which
// bench_structure_window reports beside the window's own peak.
//
//   widgets_floor ROWS
//   widgets_floor --start   shows the window without rows and ends at its
//                           first paint, printing "painted_ns" (the
//                           monotonic clock then): the floor of a start
#include <sys/resource.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/firstpaint.h"

namespace {

class Rows : public QAbstractTableModel {
public:
    explicit Rows(int n) : n_(n) {}
    int rowCount(const QModelIndex&) const override { return n_; }
    int columnCount(const QModelIndex&) const override { return 7; }
    QVariant data(const QModelIndex& i, int role) const override {
        if (role != Qt::DisplayRole) return {};
        return QStringLiteral("部品 %1 ﾕﾆｯﾄ").arg(i.row() * 7 + i.column());
    }

private:
    int n_;
};

}  // namespace

int main(int argc, char** argv) {
    const bool start = argc > 1 && std::strcmp(argv[1], "--start") == 0;
    int rows = argc > 1 && !start ? std::atoi(argv[1]) : 0;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"))->addAction(QStringLiteral("構成表"));
    window.addToolBar(QStringLiteral("ｺﾏﾝﾄﾞ"))->addAction(QStringLiteral("全階層表示"));
    window.statusBar()->showMessage(QStringLiteral("該当件数"));
    auto* split = new QSplitter(&window);
    auto* tree = new QTreeWidget(split);
    for (int i = 0; i < 8; ++i) new QTreeWidgetItem(tree, {QStringLiteral("ユニット %1").arg(i)});
    auto* list = new QTableView(split);
    Rows model(rows);
    list->setModel(&model);
    list->verticalHeader()->hide();
    list->setShowGrid(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    window.setCentralWidget(split);
    window.resize(1000, 700);
    if (start) {
        FirstPaint painted(&window);
        app.installEventFilter(&painted);
        window.show();
        int rc = app.exec();
        list->setModel(nullptr);
        return rc;
    }
    window.show();
    app.processEvents();
    list->scrollToBottom();
    list->viewport()->repaint();
    app.processEvents();
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("peak_kb %ld\n", u.ru_maxrss);
    list->setModel(nullptr);
    return 0;
}
