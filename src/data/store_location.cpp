/*
 * Picks the store for a working directory by what lies in it. When a connection file exists,
 * chooseStore() reads it, condenses its text with connectionStringFromText() and checks the result
 * before returning a server target. Trouble on the way is carried in the target's problem rather
 * than thrown, and Connection::open() raises it later.
 */
#include "data/store_location.h"

#include <QFile>
#include <QStringList>

using namespace Qt::StringLiterals;

QString connectionStringFromText(const QString &text)
{
    QStringList parts;
    for (const QString &line : text.split(u'\n')) {
        const QString setting = line.trimmed();
        // Only a leading "#" makes a line a comment; one further along stays part of the setting.
        if (setting.isEmpty() || setting.startsWith(u'#'))
            continue;
        parts << setting;
    }
    return parts.isEmpty() ? u"postgresql://"_s : parts.join(u' ');
}

db::StoreTarget chooseStore(const QDir &workingDir)
{
    const QString connectionFile = workingDir.filePath(QString::fromLatin1(kConnectionFileName));
    if (!QFile::exists(connectionFile))
        return db::StoreTarget::file(workingDir.filePath(QString::fromLatin1(kStoreFileName)));
    QFile file(connectionFile);
    // A server target from the start, so a connection file that exists but cannot be read reports
    // a problem instead of falling back to the SQLite file.
    db::StoreTarget target = db::StoreTarget::server(QString());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        target.problem = u"Не удалось прочитать файл %1: %2"_s.arg(connectionFile, file.errorString());
        return target;
    }
    const QString text = QString::fromUtf8(file.readAll());
    target.locator = connectionStringFromText(text);
    const QString problem = db::connectionStringProblem(target.locator);
    if (problem.isEmpty())
        return target;
    // The line to blame: the first that cannot be read by itself, else the
    // last setting.
    const QStringList lines = text.split(u'\n');
    int blamed = 0;
    QString reason = problem;
    for (int i = 0; i < lines.size(); ++i) {
        const QString setting = lines[i].trimmed();
        if (setting.isEmpty() || setting.startsWith(u'#'))
            continue;
        blamed = i + 1;
        const QString own = db::connectionStringProblem(setting);
        if (!own.isEmpty()) {
            reason = own;
            break;
        }
    }
    target.problem = u"Файл %1, строка %2: это не строка соединения с сервером (%3)"_s.arg(connectionFile).arg(blamed).arg(reason);
    return target;
}
