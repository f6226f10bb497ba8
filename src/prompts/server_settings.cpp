/*
 * Turns the server form's texts into a libpq connection string and tells why they cannot be used.
 * In both connectionString() and settingsProblem() a whole string that is not blank wins over the
 * separate fields. Texts are trimmed before they are judged, so a field of spaces counts as empty.
 */
#include "prompts/server_settings.h"

#include "db/store.h"

#include <QStringList>

using namespace Qt::StringLiterals;

QString conninfoValue(const QString &value)
{
    bool plain = !value.isEmpty();
    for (const QChar c : value) {
        if (c.isSpace() || c == u'\'' || c == u'\\') {
            plain = false;
            break;
        }
    }
    if (plain)
        return value;
    QString quoted = value;
    // Backslashes go first; the other way round, the backslash put before each quote would be
    // doubled too.
    quoted.replace(u'\\', u"\\\\"_s);
    quoted.replace(u'\'', u"\\'"_s);
    return u'\'' + quoted + u'\'';
}

QString connectionString(const ServerSettings &settings)
{
    const QString whole = settings.connectionString.trimmed();
    if (!whole.isEmpty())
        return whole;
    QStringList parts;
    // A blank field adds no key at all, which leaves its default to libpq: host "db1" with the
    // rest blank gives host=db1.
    const auto add = [&](const char *key, const QString &value) {
        const QString trimmed = value.trimmed();
        if (!trimmed.isEmpty())
            parts.append(QLatin1String(key) + u'=' + conninfoValue(trimmed));
    };
    add("host", settings.host);
    add("port", settings.port);
    add("dbname", settings.database);
    add("user", settings.user);
    return parts.join(u' ');
}

bool namesPassword(const QString &connectionString)
{
    return db::connectionStringNamesPassword(connectionString.trimmed());
}

QString settingsProblem(const ServerSettings &settings)
{
    if (!settings.connectionString.trimmed().isEmpty()) {
        if (namesPassword(settings.connectionString))
            return u"Строка подключения содержит пароль. Пароль не записывается в файл: уберите его "
                   u"из строки, программа спросит его при подключении."_s;
        return QString();
    }
    // Only both being blank is refused; either one is enough to go on.
    if (settings.host.trimmed().isEmpty() && settings.database.trimmed().isEmpty())
        return u"Укажите сервер и базу данных или строку подключения целиком."_s;
    const QString port = settings.port.trimmed();
    if (!port.isEmpty()) {
        bool ok = false;
        const int number = port.toInt(&ok);
        // "abc" leaves ok false, while 0 and 70000 parse but fall outside the range.
        if (!ok || number < 1 || number > 65535)
            return u"Порт — это число от 1 до 65535, а не «%1»."_s.arg(port);
    }
    return QString();
}
