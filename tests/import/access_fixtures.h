#pragma once

// The Access sample files under tests/fixtures/mdb and copies of them with a
// few bytes changed, for what the samples themselves do not show.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>

#include "import/import_plan.h"

#include <stdexcept>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

// A column of a test's import plan.
inline accessdb::PlanColumn col(const char *name, accessdb::ValueKind kind, int maxLength = 0)
{
    return {QString::fromUtf8(name), kind, maxLength};
}

inline QString mdbFixture(const QString &name)
{
    return QString::fromUtf8(VYP_MDB_FIXTURES "/") + name;
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

inline void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// A copy of a fixture in dir with each `from` replaced by `to` (same
// length); each `from` must occur exactly `count` times.
inline QString patchedCopy(const QDir &dir, const QString &fixture, const QString &copyName,
                           const std::vector<std::pair<QByteArray, QByteArray>> &replacements, int count)
{
    QByteArray bytes = readAll(mdbFixture(fixture));
    for (const auto &[from, to] : replacements) {
        if (from.size() != to.size() || bytes.count(from) != count)
            throw std::runtime_error("fixture patch does not fit: " + from.toStdString());
        bytes.replace(from, to);
    }
    const QString path = dir.filePath(copyName);
    writeAll(path, bytes);
    return path;
}

// nwind.mdb (Jet 3) as a Russian office's file: the header names code page
// 1251 instead of 1252. The header is kept under a fixed RC4 key stream, so
// the stored byte changes by the XOR of the old and the new value
// (0xE4 ^ 0xE3 for 1252 -> 1251).
inline QString cyrillicCodePageCopy(const QDir &dir)
{
    QByteArray bytes = readAll(mdbFixture(u"nwind.mdb"_s));
    bytes[0x3c] = char(bytes[0x3c] ^ 0x07);
    const QString path = dir.filePath(u"cp1251.mdb"_s);
    writeAll(path, bytes);
    return path;
}

// DateTestDatabase.mdb (Jet 4) with Cyrillic text: Jet 4 keeps text as
// "compressed" UCS-2 (0xFF 0xFE, then one byte per Latin-1 character; a 0x00
// switches to two bytes per character), so "Hello" (7 bytes) can become
// "Да" and "No new line" (13 bytes) "Мария".
inline QString cyrillicJet4Copy(const QDir &dir)
{
    const QByteArray hello = QByteArray("\xFF\xFE", 2) + "Hello";
    const QByteArray da = QByteArray("\xFF\xFE\x00\x14\x04\x30\x04", 7);
    const QByteArray noNewLine = QByteArray("\xFF\xFE", 2) + "No new line";
    const QByteArray maria = QByteArray("\xFF\xFE\x00\x1C\x04\x30\x04\x40\x04\x38\x04\x4F\x04", 13);
    QByteArray bytes = readAll(mdbFixture(u"DateTestDatabase.mdb"_s));
    if (bytes.count(hello) != 2 || bytes.count(noNewLine) != 1)
        throw std::runtime_error("DateTestDatabase.mdb is not the expected sample");
    bytes.replace(hello, da);
    bytes.replace(noNewLine, maria);
    const QString path = dir.filePath(u"cyrillic-jet4.mdb"_s);
    writeAll(path, bytes);
    return path;
}
