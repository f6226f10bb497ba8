#pragma once

#include <QTest>

// Types text into a widget one key at a time; QTest::keyClicks cannot send
// characters outside Latin-1, so Cyrillic goes this way.
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(ch.toUpper().unicode()), QString(ch), Qt::NoModifier);
}
