/*
 * Builds a temporary data folder on a fake clock for tests of the whole-base view. Each table is
 * written as CRLF lines whose cells are separated by tabs, and rows are composed with '|' and
 * converted by tabbed. instrument fills every column of the fixed header, and the constructor
 * writes all the list, object, parameter-name and organisation files into dbf. writeTable adds
 * further tables into the same folder after construction.
 */
#include "WholeBaseFixture.h"

QString WholeBaseFixture::tabbed(const QString &pipes)
{
    // Copying first lets replace work in place without touching the caller's string.
    return QString(pipes).replace(QLatin1Char('|'), QLatin1Char('\t'));
}

QString WholeBaseFixture::header()
{
    return tabbed(QStringLiteral("№|Наименование СИ|Тип и марка|Заводской №|Инвентарный №|№ в Гос.реестре|"
                                 "Техническая х-ка|Цена деления|Класс|Год вып.|Инт.(мес)|Поверен|Поверка до|Примечание"));
}

QString WholeBaseFixture::instrument(const QString &no, const QString &name, const QString &model, const QString &end)
{
    // The interval of 12 is written only when there is an end date, so a row without a date also
    // has no interval.
    const QString interval = end.isEmpty() ? QString() : QStringLiteral("12");
    // The factory number is "З-" followed by the model. The trailing '|' yields the empty 14th
    // cell (the note), so each row has exactly as many cells as the header.
    return tabbed(no + QLatin1Char('|') + name + QLatin1Char('|') + model + QStringLiteral("|З-") + model
                  + QStringLiteral("|-|-|0-10 МПа|0,2|1,5|2019|") + interval + QStringLiteral("||") + end
                  + QStringLiteral("|"));
}

const QString WholeBaseFixture::W1 = instrument("1", "Манометр показывающий", "МП-100", "20.12.2024");
const QString WholeBaseFixture::W2 = instrument("2", "Мановакуумметр", "МВП-1", "10.01.2025");
const QString WholeBaseFixture::R1 = instrument("1", "Термометр", "ТЛ-4", "");
const QString WholeBaseFixture::R2 = instrument("2", "Манометры", "МП-100", "скоро");
// This row repeats W1's name with the model in lower case and an empty number.
const QString WholeBaseFixture::A = instrument("", "Манометр показывающий", "мп-100", "15.03.2026");
const QString WholeBaseFixture::B = instrument("", "Манометр электроконтактный", "ЭКМ-1", "");
const QString WholeBaseFixture::C1 = instrument("1", "Барометр", "БАММ-1", "01.02.2025");

WholeBaseFixture::WholeBaseFixture()
{
    // The clock moment is set before the base is made and the files are written.
    p.clock.moment = QDateTime(QDate(2025, 6, 10), QTime(9, 0));
    dbf = p.makeBase();
    // The local and the main data folder both point to this one folder.
    p.session.LocDBFDir = p.session.DBFDir = dbf;
    const QString e = EmptyRow;
    // Each list ends with EmptyRow after its instruments.
    writeBytes(dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat"), crlfLines({header(), W1, W2, e}));
    writeBytes(dbf + QStringLiteral("Приборы КИП и А в РЕМОНТ.dat"), crlfLines({header(), R1, R2, e}));
    writeBytes(dbf + QStringLiteral("Приборы КИП и А на СПИСАНИЕ.dat"), crlfLines({header(), e}));
    QFile::remove(dbf + QStringLiteral("Приборы КИП и А в ПОВЕРКУ.dat"));

    // The object list holds an empty line and a name containing "../"; only the first and last
    // names have tables in dbf.
    writeBytes(dbf + QStringLiteral("Object.bin"),
               crlfLines({QStringLiteral("Котельная"), QString(), QStringLiteral("../Секрет"), QStringLiteral("Насосная")}));
    // Positions 1 and 3 empty, an instrument in 2 and 4, position 5 an empty line.
    writeBytes(dbf + QStringLiteral("Котельная.dat"), crlfLines({header(), e, A, e, B, QString()}));
    // The first line of this table is a heading, followed by one parameter name per line.
    writeBytes(dbf + QStringLiteral("КотельнаяC.dat"),
               crlfLines({QStringLiteral("Технологический параметр"), QStringLiteral("Давление пара"),
                          QStringLiteral("Температура воды"), QStringLiteral("Уровень"), QStringLiteral("Расход газа")}));
    // A table beside the data folder that the odd name in the object list points at.
    writeBytes(dbf + QStringLiteral("../Секрет.dat"),
               crlfLines({header(), instrument("1", "Чужой прибор", "ЧП-1", "01.01.2025"), e}));

    // Only the first organisation has a table.
    writeBytes(dbf + QStringLiteral("Vneshka.bin"), crlfLines({QStringLiteral("ЦСМ"), QStringLiteral("Лаборатория")}));
    writeBytes(dbf + QStringLiteral("ЦСМ.dat"), crlfLines({header(), C1, e}));
}

// The name is given without extension; ".dat" is added and the lines go into dbf with CRLF
// endings.
void WholeBaseFixture::writeTable(const QString &name, const QStringList &pipedLines)
{
    QStringList lines;
    for (const QString &l : pipedLines)
        lines.append(tabbed(l));
    writeBytes(dbf + name + QStringLiteral(".dat"), crlfLines(lines));
}
