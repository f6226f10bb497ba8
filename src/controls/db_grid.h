#pragma once

#include "controls/dataset_table_model.h"
#include "controls/grid_delegate.h"
#include "controls/grid_indicator.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>

class DBGrid;
class DBGridDelegate;
class LookupPopup;
class QToolButton;

// The data-aware grid of every window: one row per record of its data
// source's dataset, one column per visible field, an indicator column that
// marks the current record (a triangle in browse, an I-beam in edit, an
// asterisk for a new record), lines between cells, a title row whose columns
// can be widened, narrowed and reordered by dragging.
//
// The grid moves the dataset's current record with the mouse and the keys
// (arrows, page keys, Tab and Shift+Tab wrapping to the next or previous row,
// Ctrl+Home, Ctrl+End; Ctrl+Tab leaves the grid); Down or Tab past the end
// appends a record, Insert
// inserts one, Ctrl+Delete deletes the current record after "Delete record?".
// A cell editor opens on F2, Enter, a click on the current cell or a typed
// character; typing puts the dataset into edit (insert when empty); Enter
// writes the text into the field; Esc restores the cell or cancels the
// record. Lookup cells are chosen from a drop-down list, not typed.
//
// Data errors raised by the grid's own actions are shown through the error
// reporter and leave the grid as it was (an editor keeps its text).
class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent = nullptr);
    ~DBGrid() override;

    void setDataSource(db::DataSource *source);
    db::DataSource *dataSource() const;
    DatasetTableModel *tableModel() const { return m_model; }

    // The current column (a model column, whatever its place on screen),
    // -1 when the grid has no columns.
    int currentColumn() const { return m_column; }
    void setCurrentColumn(int column);
    db::Field *currentField() const;

    // The open cell editor, nullptr when none is open.
    QLineEdit *cellEditor() const;
    // The drop-down button of the open editor of a lookup cell, nullptr
    // when none is offered.
    QToolButton *dropDownButton() const;
    // The drop-down list of lookup cells (hidden while not dropped down).
    LookupPopup *lookupPopup() const { return m_popup; }
    // Whether the open editor's text differs from what the field holds.
    bool isEditorModified() const;

    // Opens the editor on the current cell (read only where the value
    // cannot be written); false when there is no current cell.
    bool openEditor();
    // Drops the lookup list of the current cell down (opening its editor).
    bool dropDown();

    // The width in pixels a column gets for its field: its display width in
    // characters of the grid's font, never narrower than its title.
    int defaultColumnWidth(int column) const;

    // Whether a character may be typed into a field: digits, "+" and "-"
    // for integers, also the locale's decimal separator, "E" and "e" for
    // real numbers; anything printable for other fields.
    static bool fieldAcceptsChar(const db::Field *field, QChar c);

signals:
    // A typed character was refused (the grid beeps too).
    void charRefused(QChar c);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void changeEvent(QEvent *event) override;

private:
    friend class DBGridDelegate;
    class Editor;

    // Keys, from the grid itself or from its open editor. True: handled.
    bool handleKey(QKeyEvent *event, bool inEditor);
    bool editorEvent(Editor *editor, QEvent *event);
    bool typeIntoCell(QKeyEvent *event);
    bool allowEditorChange(QKeyEvent *event);
    // The editor's own menu, whose changes go the keys' way (automatic
    // edit first).
    void editorMenu(QContextMenuEvent *event);
    void refuse(QChar c);

    // Moves; each writes the open editor first and reports a data error.
    bool priorRow();
    bool nextRow();
    void moveBy(int distance);
    bool moveToRow(int row);
    void moveToCell(int row, int column);
    void tab(bool forward);
    void firstRecord();
    void lastRecord();
    void insertRecord();
    void deleteRecord();
    void escape();
    void enterInEditor();
    void focusLeftGrid();

    // Runs a data action; a db::DbError is reported, false returned and the
    // editor (if open) gets the focus back.
    bool run(const std::function<void()> &action);
    bool autoEdit();
    bool newRecordUnchanged() const;
    // Writes the open editor's text into its field when it was changed;
    // throws the field's conversion error.
    void writeEditor();
    // Writes a changed editor and closes it; false (editor kept) on error.
    bool leaveCell();
    void discardEditor();
    QString cellEditText() const;
    void loadEditor(bool force);
    void lookupChosen(const QVariant &key);

    void syncCurrentIndex();
    void applyColumnWidths();
    int firstVisualColumn() const;
    int lastVisualColumn() const;
    bool isOwnWidget(const QWidget *w) const;

    DatasetTableModel *m_model;
    DBGridDelegate *m_delegate;
    LookupPopup *m_popup;
    // The key of the record the lookup list was opened for.
    QVariant m_poppedUpFor;
    QPointer<Editor> m_editor;
    int m_column = -1;
    bool m_syncing = false;
    QMetaObject::Connection m_focusConnection;
};
