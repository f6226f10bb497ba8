/*
 * Holds the query texts of the searches and turns typed text into their numeric parameter. Input
 * is checked twice: the key filter drops unsuitable characters as they are typed, and readNumber()
 * tests the whole text when the search runs, which also covers pasted text.
 */
#include "search/search_support.h"

#include "db/errors.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace search {

const QString kSurnameSql = u"select * from Выпускник where Фамилия like ?"_s;
const QString kAverageGradeSql = u"select * from Выпускник where Среднийбалл >= ?"_s;

namespace {
// Joins each graduate to their practice results. Both tables have a Код column, so each gets an
// alias that tells them apart. Only fixed conditions go into %1; the searched value stays a "?"
// for the parameter.
QString practiceSql(const QString &condition)
{
    return u"select distinct Выпускник.Код as \"Выпускник.Код\", Фамилия, Имя, Отчество, Специальность, "
                          u"Среднийбалл, Годвыпуска, Резульатапрактики.Код as \"Резульатапрактики.Код\", "
                          u"Резульатапрактики.Выпускник, Место, Прошел from Выпускник, Резульатапрактики "
                          u"where Выпускник.Код = Резульатапрактики.Выпускник and %1"_s
        .arg(condition);
}
} // namespace

// Built while the program initialises its globals, so a global object in another source file must
// not use it in its own initialiser.
const QString kPracticeResultSql = practiceSql(u"Прошел >= ?"_s);
const QString kPracticePlaceSql = practiceSql(u"Место = ?"_s);
const QString kSpecialtyAverageSql =
    u"select avg(Среднийбалл) as \"Expr1000\" from Выпускник where Специальность = ?"_s;

double readNumber(const QString &typed)
{
    // A comma, typed or pasted the Russian way, is the decimal point too.
    const QString text = QString(typed).replace(u',', u'.');
    static const QRegularExpression number(u"^[0-9]*\\.?[0-9]*$"_s);
    // The pattern also matches an empty text and a lone point, hence the separate search for a
    // digit: "4,5" becomes "4.5" and passes, "." is refused.
    bool ok = number.match(text).hasMatch() && text.contains(QRegularExpression(u"[0-9]"_s));
    const double value = ok ? QStringView(text).toDouble(&ok) : 0.0;
    if (!ok) {
        // "5." and ".5" are numbers too; toDouble takes both.
        throw db::DbError(u"\"%1\" не число. Введите цифры, дробную часть — после точки."_s.arg(typed));
    }
    return value;
}

double numberFromEdit(QLineEdit *edit)
{
    if (edit->text().isEmpty())
        edit->setText(u"0"_s);
    return readNumber(edit->text());
}

void filterNumberKey(QChar &key)
{
    if (key == u',')
        key = u'.';
    const bool passes = (key >= u'0' && key <= u'9') || key == u'.' || key == QChar(8) || key == QChar(13);
    if (!passes)
        key = QChar();
}

namespace {

class KeyPressFilter : public QObject {
public:
    KeyPressFilter(QObject *parent, std::function<void(QChar &)> handler)
        : QObject(parent), m_handler(std::move(handler)) {}

protected:
    // Returning true keeps the key press from the edit; returning false lets the edit handle it as
    // usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto *ke = static_cast<QKeyEvent *>(event);
        // Shortcuts (paste, cut, select all) are no typed characters.
        if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        QChar key;
        if (ke->key() == Qt::Key_Backspace)
            key = QChar(8);
        else if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)
            key = QChar(13);
        else if (ke->key() == Qt::Key_Escape)
            key = QChar(27);
        else if (!ke->text().isEmpty() && ke->text()[0].isPrint())
            key = ke->text()[0];
        else
            return false; // moving keys and Delete are no characters
        // Kept for comparison, since the handler changes key in place.
        const QChar typed = key;
        m_handler(key);
        // With filterNumberKey() a typed "," comes back as ".": the point is inserted at the
        // cursor, replacing any selection, and the original key press is swallowed.
        if (!key.isNull() && key != typed && key.isPrint()) {
            // The handler typed another character in place of this one.
            if (auto *edit = qobject_cast<QLineEdit *>(watched))
                edit->insert(QString(key));
            return true;
        }
        return key.isNull();
    }

private:
    std::function<void(QChar &)> m_handler;
};

} // namespace

void installKeyPressHandler(QLineEdit *edit, std::function<void(QChar &)> handler)
{
    // The edit is the filter's parent and deletes it, so the filter lives as long as the field it
    // watches.
    edit->installEventFilter(new KeyPressFilter(edit, std::move(handler)));
}

} // namespace search
