#pragma once

#include "controls/db_edit.h"
#include "controls/db_navigator.h"
#include "data/datamodule.h"
#include "recording_reporter.h"
#include "store_fixture.h"

#include <QDialog>
#include <QStringList>

#include <memory>

// A window with an edit on one field of one of the data module's sources
// over a test store, a second edit to leave it for, and the source's
// navigator. The store gets the setup statements first; what the program
// reports is recorded, each report taking the activation away from the
// window as a real box does. The edit has the focus.
struct EditWindow {
    TempStore store;
    RecordingReporter reporter;
    ReporterScope scope{&reporter};
    std::unique_ptr<TDataModule1> dm;
    QDialog window;
    std::unique_ptr<DBEdit> edit;
    std::unique_ptr<DBEdit> other;
    std::unique_ptr<DBNavigator> nav;

    EditWindow(const QStringList &setup, db::DataSource TDataModule1::*source, const QString &field,
               const QString &otherField);
    ~EditWindow();
    EditWindow(const EditWindow &) = delete;
    EditWindow &operator=(const EditWindow &) = delete;

    // The edit's field.
    db::Field *field() const;
    void click(DBNavigator::Button b);
    // Leaves the edit for the other one by a click.
    void leaveByClick();
    // Leaves the edit by a click, then posts with the navigator.
    void leaveAndPost();
};
