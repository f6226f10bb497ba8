#include "reports/workbook_opener.h"

#include "prompts/desktop_opener.h"
#include "prompts/error_reporter.h"
#include "reports/part_files.h"
#include "reports/workbook.h"
#include "reports/xlsx_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

namespace reports {

namespace {

WorkbookOpener &installedOpener()
{
    static WorkbookOpener opener;
    return opener;
}

// The box's text: where the workbook is and why it is not open.
QString notOpened(const QString &path, const QString &why)
{
    return u"Книга сохранена в файле \"%1\", но открыть её не удалось: %2."_s.arg(QDir::toNativeSeparators(path), why);
}

QString whyNotOpened(OpenFailure failure, int exitCode)
{
    switch (failure) {
    case OpenFailure::NoOpener:
        return u"на этом компьютере нет программы xdg-open (пакет xdg-utils), которая открывает файлы "
               u"программами рабочего стола"_s;
    case OpenFailure::NoProgram:
        return u"на этом компьютере нет программы, которая открывает файлы .xlsx (программы для электронных "
               u"таблиц, например LibreOffice Calc)"_s;
    case OpenFailure::ProgramFailed:
        return u"программа для файлов .xlsx не смогла его открыть (xdg-open: код %1)"_s.arg(exitCode);
    case OpenFailure::OpenerFailed:
        break;
    }
    return exitCode < 0 ? u"программа xdg-open завершилась аварийно"_s
                        : u"программа xdg-open завершилась с кодом %1"_s.arg(exitCode);
}

// What an installed opener that took no file stands for: xdg-open's "no
// program for it".
constexpr int kNoProgramCode = 3;

// The most copies of one name in one second that are tried.
constexpr int kMaxCopies = 1000;

} // namespace

void setWorkbookOpener(WorkbookOpener opener)
{
    installedOpener() = std::move(opener);
}

QString workbookFileName(const QString &title, const QDateTime &when, int copy)
{
    static const QString forbidden = u"/\\:*?\"<>|"_s;
    QString name = title.simplified();
    for (QChar &c : name)
        if (forbidden.contains(c) || c.category() == QChar::Other_Control)
            c = u'_';
    if (name.size() > 100)
        name.truncate(100);
    if (name.isEmpty() || name.startsWith(u'.'))
        name.prepend(u"Книга"_s);
    name += u' ' + when.toString(u"yyyy-MM-dd HH-mm-ss"_s);
    if (copy > 1)
        name += u" (%1)"_s.arg(copy);
    return name + u".xlsx"_s;
}

QString workbookFolder()
{
    // Qt gives no folder at all when the one named by TMPDIR does not exist;
    // the workbook must then not end up in the working folder, which is
    // where the store lies.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (folder.isEmpty()) {
        folder = qEnvironmentVariable("TMPDIR");
        if (folder.isEmpty())
            folder = u"/tmp"_s;
    }
    const QFileInfo info(folder);
    if (!info.isAbsolute() || !info.isDir())
        throw WorkbookError(u"Книгу негде сохранить: временной папки \"%1\" нет. Укажите существующую папку в "
                            u"переменной окружения TMPDIR."_s.arg(QDir::toNativeSeparators(folder)));
    return info.absoluteFilePath();
}

QString saveWorkbook(const Workbook &book, const QString &title, ProgressSink *progress)
{
    const QString folder = workbookFolder();
    const QDir dir(folder);
    removeStalePartFiles(folder);

    // Written under a private name first, then given its readable name in
    // one step that never replaces a file.
    QTemporaryFile part(dir.filePath(partFileTemplate()));
    if (!part.open())
        throw WorkbookError(u"Книгу не удалось сохранить во временной папке \"%1\": %2."_s
                                .arg(QDir::toNativeSeparators(folder), part.errorString()));
    part.close();
    const QString partPath = part.fileName();
    writeXlsx(book, partPath, progress);

    const QDateTime now = QDateTime::currentDateTime();
    for (int copy = 1; copy <= kMaxCopies; ++copy) {
        const QString target = dir.filePath(workbookFileName(title, now, copy));
        QFile file(partPath);
        if (file.rename(target))
            return target;
        if (!QFileInfo::exists(target))
            throw WorkbookError(u"Книгу не удалось сохранить в файл \"%1\": %2."_s
                                    .arg(QDir::toNativeSeparators(target), file.errorString()));
    }
    throw WorkbookError(u"Книгу не удалось сохранить: в папке \"%1\" заняты все имена \"%2\"."_s
                            .arg(QDir::toNativeSeparators(folder), workbookFileName(title, now)));
}

void openWorkbook(const QString &path)
{
    if (const WorkbookOpener &opener = installedOpener()) {
        if (!opener(path))
            throw WorkbookError(notOpened(path, whyNotOpened(OpenFailure::NoProgram, kNoProgramCode)));
        return;
    }
    // The opener's verdict may come long after the button's handler ended;
    // the box then comes from the event loop.
    openOnDesktop(path, [path](OpenFailure failure, int exitCode) {
        errorReporter().reportError(notOpened(path, whyNotOpened(failure, exitCode)));
    });
}

} // namespace reports
