#pragma once

// The instrument tables the benchmarks build their large bases from, and the plain read they are
// measured against.
#include "Cp1251.h"

#include "SaveFile.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QString>
#include <QStringList>

namespace BenchBase {

// The heading row of every instrument table, in Windows-1251.
inline const QByteArray &header()
{
    static const QByteArray h = Cp1251::encode(
        QStringLiteral("№\tНаименование СИ\tТип и марка\tЗаводской №\tИнвентарный №\t№ в Гос.реестре\tТехническая х-ка\t"
                       "Цена деления\tКласс\tГод вып.\tИнт.(мес)\tПоверен\tГоден до\tПримечание"));
    return h;
}

// Instrument n under the row number `no`: verified n % 700 days after 01.01.2023 for a year,
// or without verification data when not dated.
inline QByteArray instrumentLine(const QString &no, int n, bool dated = true)
{
    const QString d1 = dated ? QDate(2023, 1, 1).addDays(n % 700).toString(QStringLiteral("dd.MM.yyyy")) : QString();
    const QString d2 = dated ? QDate(2024, 1, 1).addDays(n % 700).toString(QStringLiteral("dd.MM.yyyy")) : QString();
    return Cp1251::encode(QStringLiteral("%1\tМанометр показывающий\tМП-100-%2\tЗ%3\tИ%4\t12345-90\t0-10 кгс/см2\t0,2\t1,5\t"
                                         "2019\t%5\t%6\t%7\tПримечание к прибору")
                              .arg(no)
                              .arg(n % 37)
                              .arg(100000 + n)
                              .arg(500000 + n)
                              .arg(dated ? QStringLiteral("12") : QString(), d1, d2));
}

// The empty row that ends a list.
inline QByteArray emptyRow()
{
    return QByteArray(13, '\t');
}

// A table of instruments 1 .. rows under the heading, with the empty last row of a list or
// without it (an object's table).
inline QByteArray table(int rows, bool emptyLastRow)
{
    QByteArray out = header() + "\r\n";
    for (int r = 1; r <= rows; ++r)
        out += instrumentLine(QString::number(r), r) + "\r\n";
    if (emptyLastRow)
        out += emptyRow() + "\r\n";
    return out;
}

// The yardstick of every timing: the file's bytes read as they are.
inline QByteArray rawRead(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The data folder of a large register, 140 000 instruments in 1 100 tables: the four lists of
// 5 000 rows, 1 000 objects of 100 positions (90 holding an instrument) with their parameter
// columns, 100 organisations of 300 rows and the lists of objects and organisations. Every tenth
// instrument has no verification data. Returns the files written.
inline QStringList writeLargeBase(const QString &dbf)
{
    QStringList files;
    auto write = [&](const QString &name, const QByteArray &content) {
        files.append(dbf + name);
        SaveFile::write(dbf + name, content);
    };
    int n = 0;
    auto instrument = [](const QString &no, int k) { return instrumentLine(no, k, k % 10 != 0); };
    const QByteArray empty = emptyRow();
    auto list = [&](int rows) {
        QByteArray out = header() + "\r\n";
        for (int r = 1; r <= rows; ++r)
            out += instrument(QString::number(r), ++n) + "\r\n";
        return out + empty + "\r\n";
    };
    for (const char *caption : {"Приборы КИП и А СКЛАД", "Приборы КИП и А в ПОВЕРКУ", "Приборы КИП и А в РЕМОНТ",
                                "Приборы КИП и А на СПИСАНИЕ"})
        write(QString::fromUtf8(caption) + QStringLiteral(".dat"), list(5000));

    QStringList objects;
    for (int i = 0; i < 1000; ++i) {
        const QString name = QStringLiteral("Объект %1").arg(i);
        objects.append(name);
        QByteArray table = header() + "\r\n";
        QByteArray params = Cp1251::encode(u"Технологический параметр") + "\r\n";
        for (int pos = 1; pos <= 100; ++pos) {
            table += (pos % 10 == 5 ? empty : instrument(QString(), ++n)) + "\r\n";
            params += Cp1251::encode(QStringLiteral("Давление в точке %1").arg(pos)) + "\r\n";
        }
        write(name + QStringLiteral(".dat"), table);
        write(name + QStringLiteral("C.dat"), params);
    }
    write(QStringLiteral("Object.bin"), Cp1251::encode(objects.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));

    QStringList organisations;
    for (int i = 0; i < 100; ++i) {
        const QString name = QStringLiteral("Организация %1").arg(i);
        organisations.append(name);
        write(name + QStringLiteral(".dat"), list(300));
    }
    write(QStringLiteral("Vneshka.bin"),
          Cp1251::encode(organisations.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    return files;
}

// The path of the running benchmark program, for the start-up timings that run it again.
inline QString &selfPath()
{
    static QString path;
    return path;
}

} // namespace BenchBase
