/*
 * Adds a new instrument row or applies the editor's fields to the current row of an instrument
 * table. Both add and edit run every check first: storable characters, required fields, numbers
 * against the registries, date and interval. Only then do they change the grid, after taking a
 * ListRows snapshot. saveTogether commits the table, the registry rewrites, any catalogue changes
 * and the journal record in one Journal commit. When that commit fails, the snapshot puts the grid
 * back, so grid and files agree.
 */
#include "InstrumentEditor.h"

#include "Catalogues.h"
#include "Cp1251.h"
#include "Dates.h"
#include "InstrumentRow.h"
#include "Journal.h"
#include "ListRows.h"
#include "NumberRegistry.h"
#include "Prompts.h"
#include "Session.h"
#include "StringGrid.h"
#include "TableFile.h"

namespace {

const QString CRLF = QStringLiteral("\r\n");

// A field's text as the table file will hold it: no TAB, CR or LF, only characters the file's
// code page has. Numbers are compared in this form, so the registry and the table agree.
QString asStored(const QString &text)
{
    return Cp1251::decode(Cp1251::encode(StringGrid::cleanCellText(text)));
}

// The editor's texts refused when the table file cannot hold one of their characters.
Error storable(const EditorFields &f)
{
    // The twelve texts are checked as one string, so a single error covers the whole editor.
    QString all;
    for (const QString *t : {&f.name, &f.model, &f.faqN, &f.invN, &f.grsi, &f.techAttr, &f.delen, &f.klass, &f.year,
                             &f.interval, &f.date, &f.remark})
        all += *t;
    return Cp1251::checkStorable(all);
}

EditorFields asStored(const EditorFields &f)
{
    EditorFields s = f;
    for (QString *t : {&s.name, &s.model, &s.faqN, &s.invN, &s.grsi, &s.techAttr, &s.delen, &s.klass, &s.year,
                       &s.interval, &s.date, &s.remark})
        *t = asStored(*t);
    return s;
}

QString editQuestion()
{
    return QStringLiteral("Ячейки каталога, оставленные пустыми,") + CRLF
        + QStringLiteral(" не внесут изменений в таблицу!") + CRLF + QStringLiteral("Для удаления из таблицы") + CRLF
        + QStringLiteral("заводского или инвентарного номеров") + CRLF
        + QStringLiteral("введите в поле ввода номера знак минус.") + QStringLiteral("\r\r\n")
        + QStringLiteral("Продолжить?");
}

QString intervalQuestion(const QString &oldInterval, const QString &newInterval)
{
    const QString dq = QStringLiteral("\"");
    // The "c" before the old interval is a Latin letter, as the message always had it.
    return QStringLiteral("Внимание!") + CRLF + QStringLiteral("Вы изменяете:") + CRLF
        + QStringLiteral("Межповерочный интервал прибора c ") + oldInterval + QStringLiteral(" до ") + newInterval
        + QStringLiteral(" мес.") + CRLF + QStringLiteral("и дату окончания поверки прибора.") + CRLF + QStringLiteral("\r")
        + QStringLiteral("Для сохранения в таблице данных о поверке") + CRLF
        + QStringLiteral("задайте тот же Интервал поверки (") + oldInterval + QStringLiteral(" мес.), ") + CRLF
        + QStringLiteral("\r") + QStringLiteral("а для удаления из таблицы данных о поверке") + CRLF
        + QStringLiteral("установите Интервал в ") + dq + QStringLiteral("0") + dq + QStringLiteral(".") + CRLF
        + QStringLiteral("\r") + QStringLiteral("    ") + dq + QStringLiteral("Да") + dq
        + QStringLiteral(" - Так нужно.       ") + dq + QStringLiteral("Нет") + dq + QStringLiteral(" - Не менять.");
}

QString numberInUseText(const QString &what, const QString &line)
{
    return QStringLiteral("Прибор с ") + what + QStringLiteral(" номером ") + line + CRLF
        + QStringLiteral("уже имеется в базе");
}

} // namespace

EditorFields EditorFields::cleared()
{
    return EditorFields{};
}

InstrumentEditor::InstrumentEditor(const Session &session, StringGrid &sg1, QString tableFile)
    : m_session(session)
    , m_grid(sg1)
    , m_tableFile(std::move(tableFile))
{
}

bool InstrumentEditor::isManometer(const QString &name)
{
    return name.toLower() == QStringLiteral("манометр");
}

QString InstrumentEditor::controlCheckPlan(const QDate &verified, const QString &remark)
{
    // The plan date is six months after the verification. The pieces join as "КП план: <date>."
    // followed by two spaces and then the remark.
    return QStringLiteral("КП план: ") + Dates::format(Dates::addMonths(verified, 6)) + QStringLiteral(". ")
        + QStringLiteral(" ") + remark;
}

std::optional<int> InstrumentEditor::interval(const QString &text)
{
    // Surrounding spaces are ignored. " 12 " gives 12, while "-3", "1.5" and an empty text give no
    // value.
    bool ok = false;
    const int months = text.trimmed().toInt(&ok);
    if (!ok || months < 0)
        return std::nullopt;
    return months;
}

std::optional<QDate> InstrumentEditor::dateOf(const EditorFields &fields) const
{
    if (auto d = Dates::parse(fields.date))
        return d;
    m_session.prompts().showError(QStringLiteral("Дата поверки \"%1\" не является датой.").arg(fields.date));
    return std::nullopt;
}

std::optional<int> InstrumentEditor::intervalOf(const EditorFields &fields) const
{
    if (auto months = interval(fields.interval))
        return months;
    m_session.prompts().showError(
        QStringLiteral("Интервал поверки \"%1\" не является целым числом месяцев.").arg(fields.interval));
    return std::nullopt;
}

InstrumentEditor::Number InstrumentEditor::numberInUse(const QString &registry, const QString &number,
                                                       const QString &what, bool beep, EditorFields &fields) const
{
    // When the registry cannot be read, the editor's fields are left untouched and the caller must
    // stop.
    const NumberRegistry::Lookup found = NumberRegistry::FindUsedNumber(registry, number);
    if (found.failure) {
        // A number that cannot be checked is not given: it may stand on another instrument.
        m_session.prompts().showError(QStringLiteral("Номер %1 не проверен.\r\n%2").arg(number, *found.failure));
        return Number::Unknown;
    }
    if (!found.line)
        return Number::Free;
    // A taken number clears both number fields in the editor, not only the one that was checked.
    fields.faqN.clear();
    fields.invN.clear();
    if (beep)
        m_session.prompts().beep();
    m_session.prompts().showMessage(numberInUseText(what, *found.line));
    return Number::Taken;
}

InstrumentEditor::Saved InstrumentEditor::saveTogether(const std::vector<NumberChange> &numbers,
                                                       const QList<FileTransaction::Change> &others,
                                                       std::optional<FileTransaction::Change> record,
                                                       const QString &notDone) const
{
    Prompts &prompts = m_session.prompts();
    // The table, its registries, the catalogues and the journal record change in one step: a
    // crash in between never leaves a number registered for no instrument or an instrument's
    // number unregistered, nor some catalogues new and some old, and a file that cannot be
    // written (or read) keeps all as it was.
    QList<FileTransaction::Change> changes{{m_tableFile, TableFile::encode(m_grid)}};
    // Every registry is rewritten in memory before anything is committed; the first one that fails
    // stops the save with no file changed.
    for (const NumberChange &n : numbers) {
        const NumberRegistry::Rewrite registry =
            NumberRegistry::rewritten(n.file, n.removed, n.added, NumberRegistry::EmptyLines::Drop);
        if (registry.failure) {
            prompts.showError(notDone + *registry.failure);
            return Saved::Not;
        }
        if (registry.change)
            changes.append(*registry.change);
    }
    // The commit holds the table, then the registries, then the other changes, then the journal
    // record.
    changes.append(others);
    if (record)
        changes.append(*record);
    bool told = false;
    const Journal journal(m_session);
    const bool stands = journal.commit(changes, notDone, [&](const QString &text) {
        told = true;
        prompts.showError(text);
    });
    if (!stands)
        return Saved::Not;
    // Told means the change stands but a message was already shown, either through the callback or
    // as a journal loss; the callers then add no "done" text.
    return told || journal.lossReported() ? Saved::Told : Saved::Whole;
}

InstrumentEditor::AddResult InstrumentEditor::add(EditorFields &fields) const
{
    // In read-only mode the default AddResult is returned.
    if (m_session.readOnly())
        return {};
    Prompts &prompts = m_session.prompts();
    if (Error e = TableFile::refuseUnread(m_grid)) {
        prompts.showError(*e);
        return {};
    }
    if (Error e = storable(fields)) {
        prompts.showError(*e);
        return {};
    }
    // f holds the stored form used for every check and cell. The caller's fields keep the typed
    // texts for the confirmation and for the fields cleared at the end.
    const EditorFields f = asStored(fields);
    // These five fields are required; the scale division, the numbers, GRSI, remark and date are
    // optional.
    if (f.name.isEmpty() || f.model.isEmpty() || f.klass.isEmpty() || f.techAttr.isEmpty() || f.year.isEmpty()) {
        prompts.beep();
        prompts.showMessage(QStringLiteral("Не все данные введены..."));
        return {};
    }

    // Every check first: a refused instrument leaves grid, files and registries as they were.
    const QString faqFile = m_session.DBFDir + NumberRegistry::factoryFile();
    const QString invFile = m_session.DBFDir + NumberRegistry::inventoryFile();
    // A number text that isNumber rejects becomes an empty cell and is not registered.
    const QString faq = NumberRegistry::isNumber(f.faqN) ? f.faqN : QString();
    const QString inv = NumberRegistry::isNumber(f.invN) ? f.invN : QString();
    // Unlike edit, add does not beep on a taken number.
    if (!faq.isEmpty() && numberInUse(faqFile, faq, QStringLiteral("заводским"), false, fields) != Number::Free)
        return {};
    if (!inv.isEmpty() && numberInUse(invFile, inv, QStringLiteral("инвентарным"), false, fields) != Number::Free)
        return {};
    QDate verified;
    int months = 0;
    // The interval text is parsed only when a date was picked; without a date it is never checked.
    if (f.hasDate()) {
        const auto d = dateOf(f);
        if (!d)
            return {};
        const auto m = intervalOf(f);
        if (!m)
            return {};
        verified = *d;
        months = *m;
    }
    // An interval of 0 means the instrument has no verification data.
    const bool withVerification = f.hasDate() && months != 0;

    // The catalogues take the instrument's texts with the table: read now, written in its
    // transaction. A missing catalogue stays missing; one that cannot be read stops the add.
    const QString notAdded = QStringLiteral("Прибор не добавлен.\r\n");
    const Catalogues catalogues(m_session);
    const std::pair<Catalogues::Kind, QString> entries[] = {
        {Catalogues::Name, f.name},   {Catalogues::Model, f.model}, {Catalogues::TechAttr, f.techAttr},
        {Catalogues::Year, f.year},   {Catalogues::Delen, f.delen}, {Catalogues::Klass, f.klass},
    };
    QList<FileTransaction::Change> catalogueChanges;
    // Each non-empty text is moved to the end of its catalogue. The rewrite is read now and
    // committed later with the table.
    for (const auto &[kind, text] : entries) {
        if (text.isEmpty())
            continue; // only the scale division may be empty here
        const Catalogues::Rewrite catalogue = catalogues.movedToEnd(kind, text);
        if (catalogue.failure) {
            prompts.showError(notAdded + *catalogue.failure);
            return {};
        }
        if (catalogue.change)
            catalogueChanges.append(*catalogue.change);
    }

    // The row is sized to at least InstrumentColumns, so every column index below is valid even in
    // a narrower grid.
    QStringList cells(qMax(m_grid.ColCount(), int(InstrumentColumns)));
    cells[ColName] = f.name;
    cells[ColModel] = f.model;
    cells[ColFaqN] = faq;
    cells[ColInvN] = inv;
    // GRSI enters the row only when isNumber accepts it, and only then is it cleared from the
    // editor afterwards.
    const bool grsiTaken = NumberRegistry::isNumber(f.grsi);
    if (grsiTaken)
        cells[ColGRSI] = f.grsi;
    cells[ColTechAttr] = f.techAttr;
    cells[ColDelen] = f.delen;
    cells[ColKlass] = f.klass;
    cells[ColYear] = f.year;
    cells[ColRemark] = f.remark;
    if (f.hasDate()) {
        cells[ColD1] = Dates::format(verified);
        // The plan remark stays even when the interval then clears the verification data.
        if (isManometer(f.name))
            cells[ColRemark] = controlCheckPlan(verified, f.remark);
    }
    if (withVerification) {
        cells[ColInter] = QString::number(months);
        cells[ColD2] = Dates::format(Dates::addMonths(verified, months));
    } else {
        cells[ColInter].clear();
        cells[ColD1].clear();
        cells[ColD2].clear();
    }

    // The snapshot is taken before the grid grows, so a failed save removes the new row again.
    const ListRows::Snapshot before(m_grid);
    // With RowCount 4, for example, the instrument goes into row 3 and the count becomes 5,
    // leaving row 4 as the new empty row.
    const int row = m_grid.RowCount() - 1; // the empty last row takes the instrument
    m_grid.setRowCount(m_grid.RowCount() + 1);
    m_grid.setRowCells(row, cells);
    ListRows::renumber(m_grid);
    std::vector<NumberChange> numbers;
    if (!faq.isEmpty())
        numbers.push_back({faqFile, {}, faq});
    if (!inv.isEmpty())
        numbers.push_back({invFile, {}, inv});
    // The journal record takes the new row's cells without column 0.
    const auto record = Journal(m_session).cellsChange(QStringLiteral("Добавлен"), m_grid.rowCells(row).mid(1));
    const Saved saved = saveTogether(numbers, catalogueChanges, record, notAdded);
    // Nothing was written, so restoring the grid is enough; the registries and catalogues were
    // never touched.
    if (saved == Saved::Not) {
        before.restore(m_grid);
        return {};
    }

    // After a fault was shown, no "done" follows it.
    AddResult result{true, row, QString()};
    // For Told the confirmation stays empty, but the add still counts as done.
    if (saved == Saved::Whole) {
        result.confirmation =
            fields.name + CRLF + fields.model + CRLF + fields.techAttr + CRLF + QStringLiteral("Добавлен в базу");
        // Only catalogues that exist took the entries.
        if (!catalogueChanges.isEmpty())
            result.confirmation += CRLF + QStringLiteral("Каталог параметров обновлён");
    }
    // The editor keeps what a series of like instruments shares; the numbers go.
    fields.faqN.clear();
    fields.invN.clear();
    if (grsiTaken)
        fields.grsi.clear();
    if (!withVerification) {
        // Without verification data, the editor is reset to a 12-month interval and no date. With
        // verification data, the date and interval stay for the next instrument of a series.
        fields.interval = QStringLiteral("12");
        fields.date = EditorFields::NoDate;
    }
    return result;
}

InstrumentEditor::EditOutcome InstrumentEditor::edit(EditorFields &fields) const
{
    if (m_session.readOnly())
        return EditOutcome::Nothing;
    Prompts &prompts = m_session.prompts();
    if (Error e = TableFile::refuseUnread(m_grid)) {
        prompts.showError(*e);
        return EditOutcome::Failed;
    }
    const int r = m_grid.Row();
    // Only data rows are edited; row 0 is the header.
    if (r < 1 || r >= m_grid.RowCount())
        return EditOutcome::Nothing;
    // On the empty last row no question is asked and no field is applied. Only the exit record is
    // committed with the unchanged table.
    const bool emptyLastRow = r == m_grid.RowCount() - 1;
    const QStringList before = m_grid.rowCells(r);
    QStringList row = before;
    // The copy is padded so that every instrument column can be assigned below.
    while (row.size() < InstrumentColumns)
        row.append(QString());

    // Registry changes wait until the table is saved.
    const QString faqFile = m_session.DBFDir + NumberRegistry::factoryFile();
    const QString invFile = m_session.DBFDir + NumberRegistry::inventoryFile();
    std::vector<NumberChange> numberChanges;

    if (Error e = storable(fields)) {
        prompts.showError(*e);
        return EditOutcome::Failed;
    }
    if (!emptyLastRow) {
        if (prompts.ask(QStringLiteral("Подтверждение редактирования!"), editQuestion(), Prompts::Yes | Prompts::No,
                        Prompts::Icon::Question)
            != Prompts::Yes) {
            // A declined edit empties the editor as well.
            fields = EditorFields::cleared();
            return EditOutcome::Declined;
        }
        const EditorFields f = asStored(fields);
        // An empty field leaves its cell as it is.
        if (!f.remark.isEmpty())
            row[ColRemark] = f.remark;
        if (!f.name.isEmpty())
            row[ColName] = f.name;
        if (!f.model.isEmpty())
            row[ColModel] = f.model;

        // A number the row already carries counts as in use; "-" takes the number away.
        const struct
        {
            const QString &file;
            QString typed;
            int col;
            const char *what;
        } numbers[] = {{faqFile, f.faqN, ColFaqN, "заводским"}, {invFile, f.invN, ColInvN, "инвентарным"}};
        // Each typed number, "-" included, is looked up first. A taken number ends the edit as
        // Refused, and an unreadable registry ends it as Failed.
        for (const auto &n : numbers) {
            if (n.typed.isEmpty())
                continue;
            switch (numberInUse(n.file, n.typed, QString::fromUtf8(n.what), true, fields)) {
            case Number::Taken:
                return EditOutcome::Refused;
            case Number::Unknown:
                return EditOutcome::Failed;
            case Number::Free:
                break;
            }
            // The row's current text is released as it stands, whether or not it is a number; "-"
            // then leaves the number unregistered and the cell empty.
            NumberChange change{n.file, row[n.col], {}};
            if (n.typed == QLatin1String("-")) {
                row[n.col].clear();
            } else {
                row[n.col] = n.typed;
                change.added = n.typed;
            }
            numberChanges.push_back(change);
        }

        // "-" clears the GRSI cell, and any other non-empty text replaces it.
        if (f.grsi == QLatin1String("-"))
            row[ColGRSI].clear();
        else if (!f.grsi.isEmpty())
            row[ColGRSI] = f.grsi;
        if (!f.klass.isEmpty())
            row[ColKlass] = f.klass;
        if (!f.techAttr.isEmpty())
            row[ColTechAttr] = f.techAttr;
        if (!f.delen.isEmpty())
            row[ColDelen] = f.delen;
        if (!f.year.isEmpty())
            row[ColYear] = f.year;

        // Verification data. An interval of 0 always takes it away, also with a date picked.
        const std::optional<int> months = interval(f.interval);
        const bool zero = months && *months == 0;
        QDate picked;
        if (f.hasDate()) {
            const auto d = dateOf(f);
            if (!d)
                return EditOutcome::Failed;
            picked = *d;
        }
        // With interval 0, a picked date is not written, since the block below clears the dates.
        if (f.hasDate() && !zero) {
            row[ColD1] = Dates::format(picked);
            if (isManometer(row[ColName]))
                row[ColRemark] = controlCheckPlan(picked, f.remark);
        }
        if (zero) {
            row[ColInter].clear();
            row[ColD1].clear();
            row[ColD2].clear();
        } else if (!row[ColD1].isEmpty()) {
            // The end date will be computed: both values must be usable before anything changes.
            if (!intervalOf(f))
                return EditOutcome::Failed;
            const auto lastVerified = Dates::parse(row[ColD1]);
            if (!lastVerified) {
                prompts.showError(
                    QStringLiteral("Дата поверки \"%1\" в таблице не является датой.").arg(row[ColD1]));
                return EditOutcome::Failed;
            }
            bool recompute = true;
            // The comparison is of text, so " 12" against a cell of "12" also asks. With a cell of
            // "12" and "24" typed, Yes recomputes the end date as the last verification plus 24
            // months, while No leaves the interval and end date unchanged.
            if (!f.hasDate() && f.interval != row[ColInter]) {
                recompute = prompts.ask(QStringLiteral("Введены новые данные поверки прибора!"),
                                        intervalQuestion(row[ColInter], f.interval), Prompts::Yes | Prompts::No,
                                        Prompts::Icon::Question)
                    == Prompts::Yes;
            }
            if (recompute) {
                row[ColInter] = QString::number(*months);
                row[ColD2] = Dates::format(Dates::addMonths(*lastVerified, *months));
            }
        }
    }

    // The snapshot is taken only after every check, just before the grid changes.
    const ListRows::Snapshot snapshot(m_grid);
    if (!emptyLastRow)
        m_grid.setRowCells(r, row);
    // The two records of an edit go to the journal as one append.
    const Journal journal(m_session);
    // The exit record holds the row as saved. The entering record, made from the row before the
    // edit, is placed in front of it in the same append.
    std::optional<FileTransaction::Change> records = journal.cellsChange(QStringLiteral("Вых. из редактора"), m_grid.rowCells(r).mid(1));
    if (records && !emptyLastRow) {
        if (const auto entering = journal.cellsChange(QStringLiteral("Вход в редактор"), before.mid(1)))
            records->bytes.prepend(entering->bytes);
    }
    // Unlike add, edit treats a Told save as saved.
    if (saveTogether(numberChanges, {}, records, QStringLiteral("Изменения не внесены.\r\n")) == Saved::Not) {
        snapshot.restore(m_grid);
        return EditOutcome::Failed;
    }
    // The editor is emptied only after the change stands.
    fields = EditorFields::cleared();
    return EditOutcome::Saved;
}
