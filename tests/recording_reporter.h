#pragma once

#include "prompts/error_reporter.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

// A reporter for tests: records what would have been shown, shows nothing.
class RecordingReporter : public ErrorReporter {
public:
    struct StartupReport {
        QString className;
        QString module;
        quintptr offset = 0;
        QString message;
    };

    QStringList errors;
    QList<StartupReport> startupFailures;
    QStringList confirmations;  // "caption|text"
    bool answer = true;
    // Called on every reportError(), e.g. to look at the program's state.
    std::function<void(const QString &)> onError;
    // Each error report takes the activation away from the window while it
    // lasts, as a real modal box does: the focused control loses the focus
    // and gets it back afterwards.
    bool takesActivation = false;

    void reportError(const QString &message) override
    {
        errors << message;
        if (onError)
            onError(message);
        if (takesActivation)
            holdActivation();
    }
    void reportStartupFailure(const QString &className, const QString &module, quintptr offset,
                              const QString &message) override
    {
        startupFailures.append({className, module, offset, message});
    }
    // Called while a question is open (its event loop would run then).
    std::function<void()> onConfirm;
    bool confirm(const QString &caption, const QString &text) override
    {
        confirmations << caption + QLatin1Char('|') + text;
        if (onConfirm)
            onConfirm();
        return answer;
    }
    // The server login: each ask takes the next of passwords ("-": the user
    // gives up; none left: gives up too) and is recorded as "user|message".
    QStringList passwords;
    QStringList logins;
    QStringList loginServers; // "server|database" of each ask
    std::optional<QString> askPassword(const QString &server, const QString &database, const QString &user,
                                       const QString &serverMessage) override
    {
        loginServers << server + QLatin1Char('|') + database;
        logins << user + QLatin1Char('|') + serverMessage;
        const QString answer = passwords.value(logins.size() - 1, u"-"_s);
        return answer == u"-"_s ? std::nullopt : std::optional<QString>(answer);
    }

    // The server wait box: each showing is recorded (the server's name);
    // with cancelWaits set, "Отмена" is pressed cancelAfterMs later.
    QStringList waits;
    bool cancelWaits = false;
    int cancelAfterMs = 0;
    std::function<void()> showServerWait(const QString &server, std::function<void()> cancel) override
    {
        waits << server;
        auto shown = std::make_shared<bool>(true);
        if (cancelWaits)
            QTimer::singleShot(cancelAfterMs, [shown, cancel] {
                if (*shown)
                    cancel();
            });
        return [shown] { *shown = false; };
    }

    // Notices: each shown is recorded; noticesOpen counts those not taken away.
    QStringList notices;
    int noticesOpen = 0;
    std::function<void()> showNotice(const QString &text) override
    {
        notices << text;
        ++noticesOpen;
        auto shown = std::make_shared<bool>(true);
        return [this, shown] {
            if (std::exchange(*shown, false))
                --noticesOpen;
        };
    }

private:
    static void holdActivation()
    {
        QWidget *owner = QApplication::activeWindow();
        QWidget box;
        box.setWindowFlag(Qt::Dialog);
        box.show();
        QApplication::setActiveWindow(&box);
        QCoreApplication::processEvents();
        box.hide();
        if (owner)
            QApplication::setActiveWindow(owner);
        QCoreApplication::processEvents();
    }
};

// Installs a reporter for the lifetime of a scope.
class ReporterScope {
public:
    explicit ReporterScope(ErrorReporter *reporter) { setErrorReporter(reporter); }
    ~ReporterScope() { setErrorReporter(nullptr); }
    ReporterScope(const ReporterScope &) = delete;
    ReporterScope &operator=(const ReporterScope &) = delete;
};
