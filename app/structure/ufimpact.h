// TfrmImpact: 単価変更の影響. For one item, its costs now and as they would
// be, and every item above it (all levels, through every path) with its
// 費用計 now, after the change, and the difference, the largest first. It
// writes nothing: a new price is saved, if at all, through the item dialog,
// which asks as it always does. The rules are clsCostImpact's (core).
#pragma once
#include <QDialog>
#include <QString>
#include <array>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class TListView;
class clsCostImpact;

class TfrmImpact : public QDialog {
    Q_OBJECT
public:
    explicit TfrmImpact(QWidget* parent = nullptr);
    ~TfrmImpact() override;

    // Reads the item and what lies above it, then shows the effect of the
    // new costs: those given (the texts of the item dialog's cost fields),
    // else the item's own, to be changed here.
    void Prepare(const QString& code, const std::optional<std::array<QString, 4>>& costs);
    // 計算: the new price from the four fields (their sum, as the item dialog
    // saves it) and the items above with their 費用計 now and after.
    void actCalcExecute();

    QLabel* lblItem = nullptr;
    QLabel* lblCaption[5] = {};  // 主材費, 加工費, 外注費, the fourth cost, 基準単価
    QLabel* lblOld[5] = {};      // now
    QLineEdit* numNew[4] = {};   // as changed
    QLabel* lblNewPrice = nullptr;
    QPushButton* btnCalc = nullptr;
    TListView* lvMain = nullptr;
    QLabel* lblCount = nullptr;
    QPushButton* btnClose = nullptr;

private:
    void BuildForm();
    std::unique_ptr<clsCostImpact> impact_;
};
