// TfrmParentSe: where an item is used. A tree upward from the item (its
// holders, their holders, ...) and a list of the holders of the selected
// item, one level or all levels up; printout "親検索". The lines live in
// clsParentSearch (core).
#pragma once
#include <QDialog>
#include <QString>
#include <vector>

#include "app/structure/ufparts.h"
#include "core/structure/parentsearch.h"

class QAction;
class QLabel;
class QSplitter;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TListView;

class TfrmParentSe : public QDialog {
    Q_OBJECT
public:
    explicit TfrmParentSe(QWidget* parent = nullptr);
    ~TfrmParentSe() override;

    void SearchParents(const QString& code);

    void BuildTree(QTreeWidgetItem* node, const QString& code);
    void FillList(const QString& code, const QString& selectCode);
    void InitList(bool rebuildColumns);
    void ApplyNameDisplay();
    void treeStChange();
    void lvMainColumnClick(int position);

    void actPrintExecute();
    void actAllDspExecute();
    void actNameDispExecute();
    void actHelpExecute();
    // 単価変更の影響 of the item of the selected node (the searched item at
    // the root).
    void actImpactExecute();

    clsParentSearch& Search() { return P; }
    // The code a node stands for: the parent code of its line.
    QString NodeCode(QTreeWidgetItem* node) const;

    QTreeWidget* treeSt = nullptr;
    TListView* lvMain = nullptr;
    QSplitter* spLine = nullptr;
    QToolBar* tbMain = nullptr;
    QLabel* sbarPanel[5] = {};
    QAction* actPrint = nullptr;
    QAction* actClose = nullptr;
    QAction* actHelp = nullptr;
    QAction* actAllDsp = nullptr;
    QAction* actNameDisp = nullptr;
    QAction* actImpact = nullptr;

    int SortColumn = 1;
    unsigned char AllLevels = 0;
    unsigned char NameDisplay = 0;

private:
    void BuildForm();
    void Command(QAction* action, void (TfrmParentSe::*execute)());
    void ReportLoops();
    // Declined whole (more than kRowsAskAbove nodes), the tree is built by
    // level: BuildTree adds one level, a node's parents are made when it is
    // opened.
    void treeStExpanded(QTreeWidgetItem* node);
    bool treeByLevel_ = false;

    clsParentSearch P;
    StructurePanes panes_;
};
