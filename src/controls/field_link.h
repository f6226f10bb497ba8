#pragma once

#include "db/dataset.h"
#include "prompts/user_action.h"

#include <functional>

class QFocusEvent;

// The link between one data-aware control and one field of a data source.
// The control says what to do when the record changes, when the dataset
// enters or leaves edit, and when a post asks for pending text.
class FieldDataLink : public db::DataLink {
public:
    std::function<void()> onDataChange;
    std::function<void()> onEditingChange;
    std::function<void()> onUpdateData;
    // Others changed the store and the rows were read again while the
    // dataset browses; unset, the control loads the record as after a move.
    std::function<void()> onRowsRefreshed;

    void setFieldName(const QString &name);
    const QString &fieldName() const { return m_fieldName; }
    // The bound field, or nullptr while the dataset is closed or has none.
    db::Field *field() const;
    // The dataset is open and the field can be written.
    bool canModify() const;
    bool editing() const;
    // Automatic edit; true when the record can now be written.
    bool edit();

    void activeChanged() override;
    void dataSetChanged() override;
    void dataSetScrolled() override;
    void recordChanged(db::Field *field) override;
    void stateChanged() override;
    void updateData() override;
    void rowsRefreshed(const db::RowChanges *changes) override;

private:
    void changed();
    QString m_fieldName;
};

// Whether a typed character may go into a field: digits, "+" and "-" for
// integers, also the locale's decimal separator, "E" and "e" for real
// numbers; anything printable for other fields.
bool fieldAcceptsChar(const db::Field *field, QChar c);

// Whether a focus-out means the user left the control for another one of
// its window. A box or another window taking the activation (an error
// report among them), or a pop-up opening, leaves the control the window's
// focus: its pending text is neither written nor checked then, so a failure
// raised while it is written elsewhere (a post, a move) is reported once.
bool leavesControl(const QFocusEvent *event);

