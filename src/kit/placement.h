#pragma once

#include "controls/db_check_box.h"
#include "controls/db_grid.h"
#include "controls/db_edit.h"
#include "controls/db_lookup_combo.h"
#include "controls/db_navigator.h"

#include <QLabel>

class QGroupBox;

// Small helpers that put a window's controls at their fixed places (client
// coordinates of the parent, pixels) and bind them. A data source may be
// null while the data module is missing; the control then shows nothing.

// A group box whose frame line runs through the middle of its caption, the
// caption standing on the line at the left (so the controls placed inside at
// their fixed offsets stay clear of the line), as the program's windows were
// drawn; the toolkit's own style would put the caption above the frame and
// the frame a caption's height lower.
QGroupBox *placeGroupBox(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry);

QLabel *placeLabel(QWidget *parent, const QString &name, const QString &text, int x, int y);

// The blank a label that sizes itself to its text keeps before the control
// to its right.
inline constexpr int kLabelGap = 8;

// A label sized to its text that would reach into the control starting at
// `right` (client x of the same parent) is set in narrower letters (down to
// 85 % of their width) until it ends kLabelGap pixels before it; the stand-in
// for "MS Sans Serif" is wider than that font. The label keeps its place.
void fitLabelBefore(QLabel *label, int right);

DBEdit *placeEdit(QWidget *parent, const QString &name, int x, int y, int width, db::DataSource *source,
                  const QString &field);

DBLookupComboBox *placeLookup(QWidget *parent, const QString &name, int x, int y, int width,
                              db::DataSource *source, const QString &field, db::DataSource *listSource,
                              const QString &keyField, const QString &listField);

DBNavigator *placeNavigator(QWidget *parent, const QString &name, int x, int y, db::DataSource *source);

DBGrid *placeGrid(QWidget *parent, const QString &name, const QRect &geometry, db::DataSource *source);

// Sets the Tab order of the given widgets, first to last; the first one has
// the focus when its window first shows.
void chainTabOrder(std::initializer_list<QWidget *> widgets);
