#pragma once

#include "prompts/error_reporter.h"

#include <QStringList>

#include <functional>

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

    void reportError(const QString &message) override
    {
        errors << message;
        if (onError)
            onError(message);
    }
    void reportStartupFailure(const QString &className, const QString &module, quintptr offset,
                              const QString &message) override
    {
        startupFailures.append({className, module, offset, message});
    }
    bool confirm(const QString &caption, const QString &text) override
    {
        confirmations << caption + QLatin1Char('|') + text;
        return answer;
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
