// The list views of the program (items, partners, structure, parent search):
// a table model holding rows of texts with an image, a value and a colour,
// sorted by the signed column number with Shift-JIS byte order, and a view
// set up as a report list (whole rows, several rows selectable). The view is
// a table without grid or row header, whose rows are all one height: it
// keeps no layout per row, so a list of a million rows costs no more to
// show than a screenful.
#pragma once
#include <QAbstractTableModel>
#include <QColor>
#include <QHeaderView>
#include <QIcon>
#include <QTableView>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

struct ListRow {
    QStringList texts;    // column 0 is the row caption
    int image = -1;       // image index; -1 none
    QVariant data;        // the row's value (item category, direct flag, ...)
    QColor color;         // text colour; invalid = default
    bool dimmed = false;  // drawn in grey
};

// Rows a list shows without holding them: the model asks for a row's texts
// and look when the view paints it (a list of hundreds of thousands of rows
// keeps a few numbers per row instead of its texts).
class ListRowSource {
public:
    virtual ~ListRowSource() = default;
    virtual int Count() const = 0;
    virtual QString Text(int row, int column) const = 0;
    // The row without its texts: image, value, colour, dimmed.
    virtual ListRow Look(int row) const = 0;
    // Sorts as TListModel::Sort sorts held rows; the order applied (the old
    // positions of the rows, first to last).
    virtual std::vector<size_t> Sort(int sortColumn) = 0;
};

class TListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TListModel(QObject* parent = nullptr);

    // Column captions; the row images come from iconFor(image).
    void SetColumns(const QStringList& captions);
    void SetIconProvider(std::function<QIcon(int)> iconFor) { iconFor_ = std::move(iconFor); }
    // Alignment of a column's cells and header (default left).
    void SetColumnAlignment(int column, Qt::Alignment alignment);

    void Clear();
    // The rows, sorted by sortColumn (as Sort sorts; 0: as they come) before
    // the view shows them.
    void SetRows(std::vector<ListRow> rows, int sortColumn = 0);
    // The rows come from source, made when shown, until the next Clear,
    // SetRows or SetSource; sorted as SetRows sorts.
    void SetSource(std::unique_ptr<ListRowSource> source, int sortColumn = 0);
    void AddRow(ListRow row);
    int Count() const { return source_ ? source_->Count() : static_cast<int>(rows_.size()); }
    // Row i with its texts (made by the source when there is one).
    ListRow Row(int i) const;
    QString Text(int row, int column) const;
    // A held row (not for rows from a source).
    ListRow& MutableRow(int i) { return rows_[static_cast<size_t>(i)]; }
    void RowChanged(int i);

    // Sorts by |sortColumn| - 1 (negative: descending); stable for equal
    // texts.
    void Sort(int sortColumn);
    // Header of column |sortColumn| - 1 shows image 3 (ascending) or 4
    // (descending); every other header none. 0 clears all marks.
    void SetSortMark(int sortColumn);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    // Sorts the rows held or the source's; the order applied.
    std::vector<size_t> SortRowsOrSource(int sortColumn);

    QStringList captions_;
    QList<Qt::Alignment> alignments_;
    std::vector<ListRow> rows_;
    std::unique_ptr<ListRowSource> source_;
    int markColumn_ = -1;
    bool markDescending_ = false;
    std::function<QIcon(int)> iconFor_;
};

class TListView : public QTableView {
    Q_OBJECT
public:
    explicit TListView(QWidget* parent = nullptr);
    TListModel* Model() const { return model_; }
    // The column header.
    QHeaderView* header() const { return horizontalHeader(); }
    // Column widths (minimum 10).
    void SetColumnWidths(const QList<int>& widths);
    QList<int> ColumnWidths() const;
    // Selected rows in list order.
    QList<int> SelectedRows() const;
    void SelectRow(int row, bool clearOthers = true);

signals:
    void columnClicked(int position);
    void selectionChangedRows();

protected:
    // Keys move as in a list: Home and End to the first and last row, left
    // and right scroll the columns instead of moving between cells.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void changeEvent(QEvent* event) override;

private:
    void SetRowHeight();
    TListModel* model_;
};
