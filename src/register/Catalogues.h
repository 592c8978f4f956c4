#pragma once

#include "Error.h"
#include "FileTransaction.h"
#include "TextLines.h"

#include <QString>
#include <QStringList>

#include <optional>

struct Session;

// The six catalogues offered by the drop-down boxes of the instrument editor, one entry a line
// in the data folder. "+" moves the box's text to the end of its catalogue, "-" removes every
// line equal to it. A missing catalogue is neither created nor extended.
class Catalogues
{
public:
    enum Kind { Name, Model, TechAttr, Delen, Klass, Year };
    static constexpr Kind all[] = {Name, Model, TechAttr, Delen, Klass, Year};

    explicit Catalogues(const Session &session);

    static QString fileName(Kind kind); // "Name.bin" ...
    QString path(Kind kind) const;
    // The entries of the box: exactly the lines of the file (none when it is missing), or why
    // they could not be read.
    TextLines::Read items(Kind kind) const;
    // The order of a sorted drop-down box: alphabetical, letter case aside.
    static QStringList boxOrder(QStringList items);

    // The "+" button: says "Нечего добавлять" for an empty text. True when the catalogue changed.
    bool plus(Kind kind, const QString &text) const;
    // The "-" button: says "Нечего удалять" for an empty text, asks before removing. True when
    // the catalogue changed.
    bool minus(Kind kind, const QString &text) const;

    struct [[nodiscard]] Rewrite
    {
        std::optional<FileTransaction::Change> change; // none for a missing catalogue
        Error failure;                                 // the catalogue could not be read
    };
    // The catalogue as "+" leaves it, for a caller that writes it together with other files: made
    // from one read of the file, which the change carries as its basis, so a catalogue that could
    // not be read, or was changed since, is never written back.
    Rewrite movedToEnd(Kind kind, const QString &text) const;

    // The file work of "+" and "-", without questions. Each replaces the catalogue in one step,
    // so a failed rewrite leaves the old file whole. Nothing happens to a missing catalogue, and
    // one that cannot be read is refused: it is never written back from a failed read.
    Error moveToEnd(Kind kind, const QString &text) const;
    Error removeAll(Kind kind, const QString &text) const;

private:
    const Session &m_session;
};
