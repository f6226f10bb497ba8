#pragma once

#include "prompts/error_reporter.h"

#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringList>

#include <functional>

// The prompts seam of a soak desk: every box and dialog the program shows
// is written into the desk's history and answered as a user might, from
// the desk's seed (a delete confirmed most times, a slow server's wait
// given up now and then); nothing is ever shown.
namespace soak {

class SoakReporter : public ErrorReporter {
public:
    using Record = std::function<void(QJsonObject)>;
    SoakReporter(QRandomGenerator &rng, Record record) : m_rng(rng), m_record(std::move(record)) {}

    // What the program told the user since the last clear.
    QStringList told;
    int waitsShown = 0;
    int waitsCancelled = 0;
    // Questions answered so far, and the last answer.
    int confirmations() const { return m_confirmations; }
    bool lastAnswer() const { return m_lastAnswer; }

    void reportError(const QString &message) override;
    void reportStartupFailure(const QString &className, const QString &module, quintptr offset,
                              const QString &message) override;
    bool confirm(const QString &caption, const QString &text) override;
    std::optional<QString> askPassword(const QString &server, const QString &database, const QString &user,
                                       const QString &serverMessage) override;
    std::function<void()> showServerWait(const QString &server, std::function<void()> cancel) override;
    int choose(const QString &caption, const QString &text, const QStringList &answers) override;
    int runDialog(QDialog &dialog) override;
    QString chooseFileToOpen(const QString &caption, const QString &folder, const QString &filter) override;
    QString chooseFileToSave(const QString &caption, const QString &path, const QString &filter) override;

private:
    QRandomGenerator &m_rng;
    Record m_record;
    int m_confirmations = 0;
    bool m_lastAnswer = false;
};

} // namespace soak
