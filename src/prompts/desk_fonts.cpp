#include "prompts/desk_fonts.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

using namespace Qt::StringLiterals;

QStringList deskFontFamilies()
{
    return {u"Microsoft Sans Serif"_s, u"Liberation Sans"_s, u"Arimo"_s, u"Arial"_s,
            u"DejaVu Sans"_s, u"Noto Sans"_s, u"FreeSans"_s, u"Open Sans"_s};
}

namespace {

// The kinds of widgets a platform theme may give a font of their own
// (QPlatformTheme's fonts as QApplication hands them out).
constexpr const char *kThemedKinds[] = {
    "QMenu",        "QMenuBar",         "QMenuItem",   "QMessageBox",  "QLabel",       "QTipLabel",
    "QStatusBar",   "QMdiSubWindowTitleBar", "QDockWidgetTitle", "QPushButton", "QCheckBox", "QRadioButton",
    "QToolButton",  "QAbstractItemView", "QListView",  "QHeaderView",  "QListBox",     "QComboMenuItem",
    "QComboLineEdit", "QSmallFont",     "QMiniFont"};

bool proportionalWithCyrillic(const QString &family)
{
    return QFontDatabase::hasFamily(family) && !QFontDatabase::isFixedPitch(family)
        && QFontDatabase::writingSystems(family).contains(QFontDatabase::Cyrillic);
}

QStringList usableFamilies()
{
    QStringList usable;
    for (const QString &family : deskFontFamilies())
        if (proportionalWithCyrillic(family))
            usable << family;
    return usable;
}

} // namespace

QString deskFontFamily()
{
    const QStringList usable = usableFamilies();
    return usable.isEmpty() ? QString() : usable.first();
}

void substituteWindowFont()
{
    static const bool substituted = [] {
        QFont::insertSubstitutions(u"MS Sans Serif"_s, usableFamilies());
        return true;
    }();
    Q_UNUSED(substituted);
}

void useDeskFonts()
{
    substituteWindowFont();
    const QString family = deskFontFamily();
    if (family.isEmpty())
        return;
    QFont font = QApplication::font();
    font.setFamilies({family});
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
    // A desktop theme may give menus, message boxes and the like fonts of
    // their own, naming the theme's family, which may be missing here: they
    // keep their sizes and take the family too.
    for (const char *kind : kThemedKinds) {
        QFont themed = QApplication::font(kind);
        if (themed.families() != QStringList{family}) {
            themed.setFamilies({family});
            themed.setStyleHint(QFont::SansSerif);
            QApplication::setFont(themed, kind);
        }
    }
}
