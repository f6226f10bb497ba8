#pragma once

// A reporter that plays the user of the launcher: answers its questions
// from a script, fills in the server form, picks the Access file, lets the
// import's progress window run (or stops it) and reads the report window;
// it records everything it was shown. With realBoxes the error boxes and
// questions are the reporter's own message boxes, read and answered as
// they come through runDialog().

#include "launcher/connect_wait.h"
#include "launcher/import_progress_window.h"
#include "launcher/import_report_window.h"
#include "prompts/error_reporter.h"
#include "prompts/login_dialog.h"
#include "prompts/server_dialog.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

class LauncherUser : public ErrorReporter {
public:
    // Answers to choose(), in turn; when they run out, the last answer
    // offered (Отмена).
    QList<int> answers;
    // What the user types into each server form, in turn; nothing: the
    // form is cancelled.
    QList<std::optional<ServerSettings>> serverForms;
    // The Access file picked (empty: the file dialog is cancelled).
    QString accessFile;
    // The passwords typed into the login dialog, in turn; when they run
    // out, the dialog is cancelled.
    QStringList passwords;
    // Stops the import as soon as its window shows.
    bool stopImport = false;
    // Stops the import once this holds of its window (looked at while the
    // window shows).
    std::function<bool(const launcher::ImportProgressWindow &)> stopWhen;
    // Started when stopWhen stopped the import.
    QElapsedTimer stopped;
    // Closes the report window by its frame instead of "Запустить программу".
    bool closeReport = false;
    // Run on the import's window once it has closed (the import has ended).
    std::function<void()> onProgressClosed;
    // "Сохранить отчёт…" is pressed with this file, when not empty.
    QString reportFile;
    // How many of the next waits for a server ("Подключение к серверу…")
    // are given up ("Отмена") as soon as they show; the others are waited
    // out.
    int giveUpWaits = 0;
    // Run as each server form shows (with its index), before it is filled.
    std::function<void(int)> onFormShown;
    // The error boxes and questions are the default reporter's message
    // boxes (see the class's comment).
    bool realBoxes = false;

    QStringList questions;  // "caption|text"
    QList<QStringList> answersOffered;
    QStringList errors;
    QList<ServerSettings> formsShownWith;  // what each form held when it showed
    QStringList formProblems;              // the problem each form showed
    QList<int> attemptsAtForms;            // connection attempts under way as each form showed
    // Each wait for a server: "its text|its server label".
    QStringList waits;
    // For each wait: whether the window's thread handled an event while it
    // showed with its attempt under way, and the boxes said before it.
    QList<bool> waitsLive;
    QList<int> errorsBeforeWaits;
    QStringList filesAsked;
    QStringList passwordsAsked;            // "user|the server's message"
    QList<QThread *> passwordThreads;      // the thread each was asked on
    // The progress window as it was when it closed: each table's bar value,
    // maximum and number of updates.
    struct Bar {
        int value = 0;
        int maximum = 0;
        int updates = 0;
    };
    QHash<QString, Bar> bars;
    int progressWindows = 0;
    // The report window: its summary and its tables' rows.
    QStringList reportSummaries;
    QStringList reportTables;  // "Таблица|Прочитано|Перенесено|Пропущено|Примечание"
    QStringList reportRows;    // "Таблица|Строка|Что с ней|Причина"
    QString reportSaved;
    // Every label of every box and dialog shown: its text, and what it
    // shows the user (the same, unless the label takes its text for markup).
    QStringList labelTexts;
    QStringList labelsShown;

    // What a label shows, read as the label reads its text.
    static QString shownText(const QLabel &label)
    {
        const Qt::TextFormat format = label.textFormat();
        QTextDocument document;
        if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(label.text())))
            document.setHtml(label.text());
        else if (format == Qt::MarkdownText)
            document.setMarkdown(label.text());
        else
            return label.text();
        return document.toPlainText();
    }

    // Notes the labels of a box or window shown.
    void noteLabels(const QWidget &window)
    {
        for (const QLabel *label : window.findChildren<QLabel *>()) {
            labelTexts << label->text();
            labelsShown << shownText(*label);
        }
    }

    void reportError(const QString &message) override
    {
        if (realBoxes)
            ErrorReporter::reportError(message);
        else
            errors << message;
    }
    int choose(const QString &caption, const QString &text, const QStringList &offered) override
    {
        if (realBoxes)
            return ErrorReporter::choose(caption, text, offered);
        questions << caption + QLatin1Char('|') + text;
        answersOffered << offered;
        return nextAnswer(offered.size());
    }
    std::optional<QString> askPassword(const QString &server, const QString &database, const QString &user,
                                       const QString &message) override
    {
        if (realBoxes)
            return ErrorReporter::askPassword(server, database, user, message);
        passwordsAsked << user + u'|' + message;
        passwordThreads << QThread::currentThread();
        if (passwords.isEmpty())
            return std::nullopt;
        return passwords.takeFirst();
    }
    QString chooseFileToOpen(const QString &caption, const QString &, const QString &) override
    {
        filesAsked << caption;
        return accessFile;
    }
    QString chooseFileToSave(const QString &, const QString &, const QString &) override { return reportFile; }

    int runDialog(QDialog &dialog) override
    {
        noteLabels(dialog);
        if (auto *box = qobject_cast<QMessageBox *>(&dialog))
            return answerBox(*box);
        if (auto *login = qobject_cast<LoginDialog *>(&dialog))
            return typePassword(*login);
        if (auto *form = qobject_cast<ServerDialog *>(&dialog))
            return fillServerForm(*form);
        if (auto *progress = qobject_cast<launcher::ImportProgressWindow *>(&dialog))
            return watchProgress(*progress);
        if (auto *report = qobject_cast<launcher::ImportReportWindow *>(&dialog))
            return readReport(*report);
        if (auto *wait = qobject_cast<launcher::ConnectWaitBox *>(&dialog))
            return watchWait(*wait);
        errors << u"unexpected dialog %1"_s.arg(dialog.objectName());
        return QDialog::Rejected;
    }

private:
    int nextAnswer(qsizetype offered) { return answers.isEmpty() ? int(offered) - 1 : answers.takeFirst(); }

    // A box of the default reporter: an error box (one button) or a
    // question, answered by a click on its button.
    int answerBox(QMessageBox &box)
    {
        const QList<QAbstractButton *> buttons = box.buttons();
        if (buttons.size() == 1) {
            errors << box.text();
            buttons.first()->click();
            return box.result();
        }
        QStringList offered;
        for (const QAbstractButton *button : buttons)
            offered << button->text();
        questions << box.windowTitle() + QLatin1Char('|') + box.text();
        answersOffered << offered;
        if (QAbstractButton *button = buttons.value(nextAnswer(offered.size())))
            button->click();
        return box.result();
    }

    // The default reporter's login dialog: the next password typed, or
    // the dialog cancelled.
    int typePassword(LoginDialog &dialog)
    {
        passwordsAsked << dialog.findChild<QLineEdit *>(u"UserEdit"_s)->text() + u'|'
                              + (dialog.messageLabel()->isVisibleTo(&dialog) ? dialog.messageLabel()->text() : QString());
        passwordThreads << QThread::currentThread();
        if (passwords.isEmpty()) {
            dialog.cancelButton()->click();
        } else {
            dialog.passwordEdit()->setText(passwords.takeFirst());
            dialog.okButton()->click();
        }
        return dialog.result();
    }

    static QStringList rowsOf(const QTableWidget *table)
    {
        QStringList rows;
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < table->columnCount(); ++c)
                cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    int watchWait(launcher::ConnectWaitBox &box)
    {
        waits << box.textLabel()->text() + u'|' + box.serverLabel()->text();
        errorsBeforeWaits << int(errors.size());
        waitsLive << false;
        const bool giveUp = giveUpWaits > 0;
        if (giveUp)
            --giveUpWaits;
        const qsizetype index = waitsLive.size() - 1;
        QMetaObject::invokeMethod(
            &box,
            [this, &box, giveUp, index] {
                waitsLive[index] = box.isVisible() && launcher::attemptsUnderWay() > 0;
                if (giveUp)
                    box.cancelButton()->click();
            },
            Qt::QueuedConnection);
        return box.exec();
    }

    int fillServerForm(ServerDialog &form)
    {
        attemptsAtForms << launcher::attemptsUnderWay();
        if (onFormShown)
            onFormShown(int(formsShownWith.size()));
        formsShownWith << form.settings();
        formProblems << (form.problemLabel()->isVisibleTo(&form) ? form.problemLabel()->text() : QString());
        if (serverForms.isEmpty())
            return QDialog::Rejected;
        const std::optional<ServerSettings> typed = serverForms.takeFirst();
        if (!typed)
            return QDialog::Rejected;
        form.hostEdit()->setText(typed->host);
        form.portEdit()->setText(typed->port);
        form.databaseEdit()->setText(typed->database);
        form.userEdit()->setText(typed->user);
        form.connectionStringEdit()->setText(typed->connectionString);
        return QDialog::Accepted;
    }

    int watchProgress(launcher::ImportProgressWindow &window)
    {
        ++progressWindows;
        if (stopImport)
            QMetaObject::invokeMethod(window.stopButton(), &QPushButton::click, Qt::QueuedConnection);
        QTimer watch;
        if (stopWhen) {
            QObject::connect(&watch, &QTimer::timeout, &window, [this, &window, &watch] {
                if (stopWhen(window)) {
                    watch.stop();
                    stopped.start();
                    window.stopButton()->click();
                }
            });
            watch.start(5);
        }
        const int result = window.exec();
        watch.stop();
        for (QProgressBar *bar : window.findChildren<QProgressBar *>())
            bars.insert(bar->objectName(), {bar->value(), bar->maximum(), window.updates(bar->objectName())});
        if (onProgressClosed)
            onProgressClosed();
        return result;
    }

    int readReport(launcher::ImportReportWindow &window)
    {
        reportSummaries << window.summaryLabel()->text();
        reportTables << rowsOf(window.tablesView());
        reportRows << rowsOf(window.rowsView());
        if (!reportFile.isEmpty())
            reportSaved = window.saveReport();
        if (closeReport) {
            // As the window manager's close button does.
            QMetaObject::invokeMethod(&window, &QWidget::close, Qt::QueuedConnection);
            return window.exec();
        }
        return QDialog::Accepted;
    }
};
