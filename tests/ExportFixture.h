#pragma once

#include "InstrumentRow.h"
#include "StringGrid.h"
#include "TestSupport.h"

#include <QDir>
#include <QStringList>

#include <memory>

// A metrology list as the register holds it: header, one row per instrument named by `names`
// and the empty last row.
inline std::unique_ptr<StringGrid> instrumentList(const QStringList &names)
{
    auto g = std::make_unique<StringGrid>(14, int(names.size()) + 2);
    const QStringList header = {QStringLiteral("№"), QStringLiteral("Наименование СИ"), QStringLiteral("Тип и марка"),
                                QStringLiteral("Зав. №"), QStringLiteral("Инв. №"), QStringLiteral("№ ГРСИ"),
                                QStringLiteral("Тех. х-ка"), QStringLiteral("Цена дел."), QStringLiteral("Класс"),
                                QStringLiteral("Год"), QStringLiteral("Инт."), QStringLiteral("Поверен"),
                                QStringLiteral("Годен до"), QStringLiteral("Примечание")};
    g->setRowCells(0, header);
    for (int i = 0; i < names.size(); ++i) {
        g->setRowCells(i + 1, {QString::number(i + 1), names[i], QStringLiteral("ДМ-100"), QStringLiteral("00%1").arg(i + 1),
                               QStringLiteral("И-%1").arg(i + 1), QStringLiteral("1234-05"), QStringLiteral("0-10 кгс/см2"),
                               QStringLiteral("0,2"), QStringLiteral("1,5"), QStringLiteral("2019"), QStringLiteral("12"),
                               QStringLiteral("01.02.2024"), QStringLiteral("01.02.2025"), QString()});
    }
    return g;
}

// The temporary folder of the exports points into the test's program folder while it lives.
class TempDocumentsHere
{
public:
    explicit TempDocumentsHere(const QString &folder)
        : m_old(qgetenv("TMPDIR"))
        , m_folder(folder)
    {
        QDir().mkpath(folder);
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    ~TempDocumentsHere()
    {
        if (m_old.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_old);
    }
    // The documents shown so far, full paths, by name.
    QStringList documents() const
    {
        const QString dir = m_folder + QStringLiteral("/Дравелин мульти документы/");
        QStringList out;
        for (const QString &f : QDir(dir).entryList(QDir::Files, QDir::Name))
            out.append(dir + f);
        return out;
    }

private:
    QByteArray m_old;
    QString m_folder;
};

// The path a launcher line "xdg-open <path>" opened.
inline QString openedPath(const QString &launcherLine)
{
    return launcherLine.section(QLatin1Char(' '), 1);
}
