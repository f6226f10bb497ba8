#pragma once

#include "reports/workbook.h"

#include <QString>
#include <QVariant>

using namespace Qt::StringLiterals;

class TDataModule1;

namespace db {
class Dataset;
}

namespace reports {

class ProgressSink;

// The name of the card's sheet, also its heading and the start of its file
// name.
inline const QString kGraduateCardSheet = u"Карточка выпускника"_s;

// The filter expression that lets only the graduate with a key through:
// [Код] = 4; with no key, [Код] = NULL, which no graduate passes.
QString graduateFilter(const QVariant &key);

// Restricts a dataset with a filter for as long as it lives. lift() switches
// the filter off and clears its expression; if that was never done, or
// failed, the destructor does it, so the dataset never stays restricted
// after a failure. A pending edit that keeps the filter from going off is
// cancelled there.
class FilterRestriction {
public:
    FilterRestriction(db::Dataset &dataset, const QString &expression);
    ~FilterRestriction();
    FilterRestriction(const FilterRestriction &) = delete;
    FilterRestriction &operator=(const FilterRestriction &) = delete;

    void lift();

private:
    void liftQuietly() noexcept;
    db::Dataset &m_dataset;
    bool m_lifted = false;
};

// The graduate card of the graduate with the given key (none: a card of
// headings only): the graduate's row, then the graduate's languages,
// certificates, office technologies, practice results and olympiads, each
// section under its heading. The graduate dataset is restricted to that
// graduate while the card is built; afterwards it is unfiltered and on its
// first record, whatever happened. The sheet is set up to print
// (print_setup.h).
Workbook makeGraduateCard(TDataModule1 &dm, const QVariant &key, ProgressSink *progress = nullptr);

// "Сформировать" of the card window: builds the card of the graduate with
// the key under a busy cursor, saves it in the temporary folder and opens it
// in the desktop's spreadsheet program. Failures are thrown.
void buildGraduateCard(TDataModule1 &dm, const QVariant &key);

} // namespace reports
