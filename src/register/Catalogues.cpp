/*
 * Keeps the six catalogue files of the drop-down boxes, each read and rewritten whole through
 * TextLines. plus and minus are the button handlers: they reject empty text, stop silently on a
 * read-only session or a missing file, then call moveToEnd or removeAll, which do the file work
 * without prompts. movedToEnd builds the "+" rewrite as a change carrying the read it came from,
 * for a caller that writes it together with other files.
 */
#include "Catalogues.h"

#include "Cp1251.h"
#include "NameOrder.h"
#include "Prompts.h"
#include "SaveFile.h"
#include "Session.h"
#include "TextLines.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

// Put before a read failure's message so the user knows the catalogue was left as it was.
const QString NotChanged = QStringLiteral("Список не изменён.\r\n");

} // namespace

Catalogues::Catalogues(const Session &session)
    : m_session(session)
{
}

QString Catalogues::fileName(Kind kind)
{
    switch (kind) {
    case Name:
        return QStringLiteral("Name.bin");
    case Model:
        return QStringLiteral("Model.bin");
    case TechAttr:
        return QStringLiteral("TechAttr.bin");
    case Delen:
        return QStringLiteral("Delen.bin");
    case Klass:
        return QStringLiteral("Klass.bin");
    case Year:
        return QStringLiteral("Year.bin");
    }
    // Reached only for a value outside the enum, which gives an empty name.
    return {};
}

QString Catalogues::path(Kind kind) const
{
    return m_session.DBFDir + fileName(kind);
}

TextLines::Read Catalogues::items(Kind kind) const
{
    return TextLines::read(path(kind));
}

QStringList Catalogues::boxOrder(QStringList items)
{
    return NameOrder::sorted(std::move(items));
}

Catalogues::Rewrite Catalogues::movedToEnd(Kind kind, const QString &text) const
{
    const TextLines::Read list = items(kind);
    if (list.isMissing())
        return {};
    if (list.isFailed())
        return {std::nullopt, list.failure()};
    // Empty lines go; the text stands once, last.
    QStringList lines;
    for (const QString &line : list.lines()) {
        // With text "A", the lines A, empty, B, A become B, A.
        if (!line.isEmpty() && line != text)
            lines.append(line);
    }
    lines.append(text);
    return {FileTransaction::Change{list.path(), TextLines::encodeLines(lines), FileTransaction::Change::Kind::Replace,
                                    FileTransaction::basisOf(list)},
            std::nullopt};
}

Error Catalogues::moveToEnd(Kind kind, const QString &text) const
{
    const Rewrite r = movedToEnd(kind, text);
    if (r.failure)
        return NotChanged + *r.failure;
    if (!r.change)
        return std::nullopt;
    return SaveFile::write(r.change->path, r.change->bytes);
}

Error Catalogues::removeAll(Kind kind, const QString &text) const
{
    const TextLines::Read list = items(kind);
    if (list.isMissing())
        return std::nullopt;
    if (list.isFailed())
        return NotChanged + *list.failure();
    QStringList lines = list.lines();
    if (lines.isEmpty())
        lines.append(QString()); // an empty file reads as one empty line
    // Every line equal to the text goes, while empty lines that differ from it stay.
    lines.removeAll(text);
    return TextLines::write(list.path(), lines);
}

bool Catalogues::plus(Kind kind, const QString &text) const
{
    Prompts &prompts = m_session.prompts();
    if (text.isEmpty()) {
        prompts.beep();
        prompts.showMessage(kind == Name ? QStringLiteral("Нечего добавлять.") : QStringLiteral("Нечего добавлять"));
        return false;
    }
    // A read-only session or a missing catalogue ends without any message.
    if (m_session.readOnly() || !QFileInfo::exists(path(kind)))
        return false;
    // Text that Cp1251::checkStorable rejects is reported and never written.
    if (Error e = Cp1251::checkStorable(text)) {
        prompts.showError(*e);
        return false;
    }
    if (Error e = moveToEnd(kind, text)) {
        prompts.showError(*e);
        return false;
    }
    return true;
}

bool Catalogues::minus(Kind kind, const QString &text) const
{
    Prompts &prompts = m_session.prompts();
    if (text.isEmpty()) {
        prompts.beep();
        prompts.showMessage(QStringLiteral("Нечего удалять"));
        return false;
    }
    if (m_session.readOnly() || !QFileInfo::exists(path(kind)))
        return false;
    // Any answer but Yes leaves the catalogue as it is.
    if (prompts.ask(QStringLiteral("Подтверждение удаления из списка!"), QStringLiteral("Вы уверены?"),
                    Prompts::Yes | Prompts::No, Prompts::Icon::Question)
        != Prompts::Yes)
        return false;
    if (Error e = removeAll(kind, text)) {
        prompts.showError(*e);
        return false;
    }
    return true;
}
