#include "prompts/server_settings.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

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

namespace {

bool isUri(const QString &s)
{
    return s.startsWith(u"postgresql://"_s, Qt::CaseInsensitive) || s.startsWith(u"postgres://"_s, Qt::CaseInsensitive);
}

// The keys of a libpq "key=value" string, read as libpq reads it: a key, an
// "=", a value in single quotes (with backslash escapes) or up to the next
// blank (also with backslash escapes).
QStringList conninfoKeys(const QString &s)
{
    QStringList keys;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        while (i < n && s[i].isSpace())
            ++i;
        if (i >= n)
            break;
        const qsizetype keyStart = i;
        while (i < n && s[i] != u'=' && !s[i].isSpace())
            ++i;
        keys.append(s.mid(keyStart, i - keyStart).toLower());
        while (i < n && s[i].isSpace())
            ++i;
        if (i < n && s[i] == u'=')
            ++i;
        while (i < n && s[i].isSpace())
            ++i;
        if (i < n && s[i] == u'\'') {
            ++i;
            while (i < n && s[i] != u'\'') {
                if (s[i] == u'\\')
                    ++i;
                ++i;
            }
            ++i;
        } else {
            while (i < n && !s[i].isSpace()) {
                if (s[i] == u'\\')
                    ++i;
                ++i;
            }
        }
    }
    return keys;
}

} // namespace

bool namesPassword(const QString &connectionString)
{
    const QString s = connectionString.trimmed();
    if (isUri(s)) {
        // postgresql://[user[:password]@][host][:port][/dbname][?key=value&...]
        const qsizetype start = s.indexOf(u"://"_s) + 3;
        qsizetype end = s.indexOf(u'/', start);
        const qsizetype query = s.indexOf(u'?', start);
        if (end < 0 || (query >= 0 && query < end))
            end = query >= 0 ? query : s.size();
        const QString authority = s.mid(start, end - start);
        const qsizetype at = authority.lastIndexOf(u'@');
        if (at >= 0 && authority.left(at).contains(u':'))
            return true;
        if (query >= 0) {
            const QUrlQuery items(s.mid(query + 1));
            for (const auto &item : items.queryItems()) {
                if (item.first.compare(u"password"_s, Qt::CaseInsensitive) == 0)
                    return true;
            }
        }
        return false;
    }
    return conninfoKeys(s).contains(u"password"_s);
}

QString settingsProblem(const ServerSettings &settings)
{
    if (!settings.connectionString.trimmed().isEmpty()) {
        if (namesPassword(settings.connectionString))
            return u"Строка подключения содержит пароль. Пароль не записывается в файл: уберите его "
                   u"из строки, программа спросит его при подключении."_s;
        return QString();
    }
    if (settings.host.trimmed().isEmpty() && settings.database.trimmed().isEmpty())
        return u"Укажите сервер и базу данных или строку подключения целиком."_s;
    const QString port = settings.port.trimmed();
    if (!port.isEmpty()) {
        bool ok = false;
        const int number = port.toInt(&ok);
        if (!ok || number < 1 || number > 65535)
            return u"Порт — это число от 1 до 65535, а не «%1»."_s.arg(port);
    }
    return QString();
}
