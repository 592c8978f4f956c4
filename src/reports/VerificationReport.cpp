/*
 * Assembles the verification report as TAB-led text lines. It writes a count block for each
 * metrology list and then the metrology total. Next come a heading and count block for each object
 * and organisation from the StateSummary groups, each group followed by its total. The base total
 * adds the metrology total to both group totals. Rulers of fixed widths separate the blocks; a
 * note on unread tables and the report date close the text.
 */
#include "VerificationReport.h"

#include "Cp1251.h"
#include "Dates.h"

namespace VerificationReport {

using StateSummary::Counts;
using StateSummary::operator+;

namespace {

const QString Tab = QStringLiteral("\t");

QString longRuler()
{
    return Tab + QString(53, QLatin1Char('='));
}

QString shortRuler()
{
    return Tab + QString(52, QLatin1Char('='));
}

QString dashRuler()
{
    return Tab + QString(88, QLatin1Char('-'));
}

// Each of the four counts gets its own line: a label, TABs to align the column, then the number.
void countBlock(QStringList &out, const Counts &n)
{
    out.append(QStringLiteral("\tГодных     \t\t\t") + QString::number(n.good));
    out.append(QStringLiteral("\tПоверка истекает   \t\t") + QString::number(n.expiring));
    out.append(QStringLiteral("\tПоверка завершена\t\t") + QString::number(n.finished));
    out.append(QStringLiteral("\tБез поверки\t\t\t") + QString::number(n.without));
}

// One object or organisation: its heading, then its counts, or why there are none.
void placeSections(QStringList &out, const StateSummary::Group &group, const QString &heading)
{
    for (const StateSummary::PlaceCount &place : group.places) {
        out.append(Tab + heading);
        out.append(Tab + upperCase(place.name));
        // A failed place shows its reason instead of counts; countList adds only read tables to
        // the group total, so the blocks and the total agree.
        if (place.failure)
            out.append(QStringLiteral("\tТаблица не прочитана: ") + *place.failure);
        else
            countBlock(out, place.counts);
        out.append(dashRuler());
    }
}

} // namespace

Counts metrologyTotal(const Input &input)
{
    Counts total;
    for (const ListSection &list : input.lists)
        total = total + list.counts;
    return total;
}

Counts baseTotal(const Input &input)
{
    // The objects' and organisations' totals cover only the tables that were read.
    return metrologyTotal(input) + input.objects.total + input.organisations.total;
}

QStringList lines(const Input &input)
{
    QStringList out;
    out.append(Tab + input.orgName);
    out.append(QStringLiteral("\tОТЧЕТ О ПОВЕРКЕ ПРИБОРОВ"));
    out.append(longRuler());

    for (const ListSection &list : input.lists) {
        out.append(Tab + list.caption + QLatin1Char(':'));
        countBlock(out, list.counts);
        out.append(dashRuler());
    }
    out.append(QStringLiteral("\tВСЕГО в МЕТРОЛОГИИ:"));
    countBlock(out, metrologyTotal(input));
    out.append(longRuler());

    placeSections(out, input.objects, upperCase(QStringLiteral("Объекты:")));
    out.append(QStringLiteral("\tВСЕГО на ОБЪЕКТАХ:"));
    countBlock(out, input.objects.total);
    out.append(shortRuler());

    placeSections(out, input.organisations, QStringLiteral("ВНЕШНИЕ СВЯЗИ:"));
    out.append(QStringLiteral("\tВСЕГО на ВНЕШНИХ СВЯЗЯХ:"));
    countBlock(out, input.organisations.total);
    out.append(shortRuler());

    out.append(QStringLiteral("\tВСЕГО В БАЗЕ:"));
    // The three box texts are shown exactly as given, not recounted from the groups.
    out.append(QStringLiteral("\tОбъектов\t\t\t") + input.countObj);
    out.append(QStringLiteral("\tОрганизаций\t\t\t") + input.countVS);
    out.append(QStringLiteral("\tПриборов\t\t\t") + input.memSumm);
    countBlock(out, baseTotal(input));
    out.append(shortRuler());

    // Totals over tables that could not be read would claim more than is known.
    const qsizetype unread = input.objects.failures.size() + input.organisations.failures.size();
    // Only object and organisation failures are counted here; the metrology lists carry no failure
    // in Input.
    if (unread > 0)
        out.append(QStringLiteral("\tИтоги неполны: не прочитано таблиц: ") + QString::number(unread));

    out.append(QStringLiteral("\tОтчет составлен:\t") + Dates::format(input.today));
    return out;
}

QString upperCase(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const QChar upper = c.toUpper();
        // A capital replaces the character only when Cp1251::fromUnicode gives something other
        // than '?', so a capital the code page lacks is never written.
        if (upper != c && Cp1251::fromUnicode(upper.unicode()) != '?')
            c = upper;
    }
    return out;
}

} // namespace VerificationReport
