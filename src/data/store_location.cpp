#include "data/store_location.h"

#include <QFile>
#include <QStringList>

using namespace Qt::StringLiterals;

QString connectionStringFromText(const QString &text)
{
    QStringList parts;
    for (const QString &line : text.split(u'\n')) {
        const QString setting = line.trimmed();
        if (setting.isEmpty() || setting.startsWith(u'#'))
            continue;
        parts << setting;
    }
    return parts.isEmpty() ? u"postgresql://"_s : parts.join(u' ');
}

QString storeLocator(const QDir &workingDir)
{
    const QString connectionFile = workingDir.filePath(QString::fromLatin1(kConnectionFileName));
    if (!QFile::exists(connectionFile))
        return workingDir.filePath(QString::fromLatin1(kStoreFileName));
    QFile file(connectionFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return connectionFile;
    return connectionStringFromText(QString::fromUtf8(file.readAll()));
}
