/*
 * Keeps the named tables of one kind, objects or organisations as objects() chooses, whose names
 * sit in a list file under DBFDir and whose tables are name.dat files, with a nameC.dat parameter
 * file for each object. create, remove and rename refuse in read-only mode, read the list, check
 * the name, and then hand the table files, the re-sorted list and a journal record to
 * commitChange, which commits them as one FileTransaction step and only then refreshes the panel's
 * entries and count. open loads a listed table into the place's grid and, for objects, the panel's
 * parameter grid, and switches panel parts and the tab caption. Grids and captions go through
 * PlaceHost; messages and questions go through the session's prompts.
 */
#include "NamedTableStore.h"

#include "AdminCheck.h"
#include "FileNameCheck.h"
#include "InstrumentRow.h"
#include "InstrumentTable.h"
#include "Journal.h"
#include "NameOrder.h"
#include "MessageText.h"
#include "Prompts.h"
#include "ReadOnlyGuard.h"
#include "RegularFile.h"
#include "Session.h"
#include "StringGrid.h"
#include "TableFile.h"
#include "TextLines.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace {

// Some messages break lines with a lone carriage return; error texts join their heading and cause
// with CrLf.
const QString Cr = QStringLiteral("\r");
const QString CrLf = QStringLiteral("\r\n");

QString quoted(const QString &s)
{
    return MessageText::quoted(s);
}

// Clears each row from 0, the heading row too, so a table that fails to load shows nothing of the
// one shown before.
void emptyCells(StringGrid &g)
{
    for (int r = 0; r < g.RowCount(); ++r)
        g.clearRow(r);
}

} // namespace

NamedTableStore::NamedTableStore(Kind kind, Session &session, PlaceHost &host, TablePanel &panel)
    : m_kind(kind)
    , m_session(session)
    , m_host(host)
    , m_panel(panel)
{
}

// DBFDir is prefixed as it stands, so it has to end with a path separator for these names to land
// inside it.
QString NamedTableStore::listFile() const
{
    return m_session.DBFDir + (objects() ? QStringLiteral("Object.bin") : QStringLiteral("Vneshka.bin"));
}

QString NamedTableStore::tablePath(const QString &name) const
{
    return m_session.DBFDir + name + QStringLiteral(".dat");
}

// For name "A" the table is DBFDir + "A.dat" and its parameters DBFDir + "AC.dat".
QString NamedTableStore::paramPath(const QString &name) const
{
    return m_session.DBFDir + name + QStringLiteral("C.dat");
}

// The list file, the commit and the panel all receive names in this NameOrder order.
void NamedTableStore::sortEntries(QStringList &entries)
{
    entries = NameOrder::sorted(std::move(entries));
}

// On a failed read, names is left as it was and the failure is returned; otherwise it holds the
// usable names, sorted.
Error NamedTableStore::entries(QStringList &names) const
{
    const TextLines::Read list = TextLines::read(listFile());
    if (list.isFailed())
        return list.failure();
    names = usableNames(list.lines());
    sortEntries(names);
    return std::nullopt;
}

// A name is refused when checkForm returns an error. Refused names are collected only when refused
// is given, for leftOutMessage. Example: lines "", "A", "bad", with "bad" refused, give {"A"} and
// refused {"bad"}; the empty line is dropped without being counted.
QStringList NamedTableStore::usableNames(const QStringList &lines, QStringList *refused)
{
    QStringList out;
    for (const QString &name : lines) {
        if (name.isEmpty())
            continue;
        if (FileNameCheck::checkForm(name)) {
            if (refused)
                refused->append(name);
            continue;
        }
        out.append(name);
    }
    return out;
}

QString NamedTableStore::leftOutMessage(const QString &listFile, const QStringList &refused)
{
    return QStringLiteral("В списке %1 пропущены имена, которые не могут быть именами файлов таблиц: %2")
        .arg(QDir::toNativeSeparators(listFile), MessageText::names(refused));
}

// Lines of both list files are gathered raw, empty and refused ones included, so a new name is
// checked against objects and organisations alike. A failed second read returns its error with
// names still holding the first list's lines.
Error NamedTableStore::takenNames(QStringList &names) const
{
    names.clear();
    for (const QString &file : {QStringLiteral("Object.bin"), QStringLiteral("Vneshka.bin")}) {
        // A name of a list that cannot be read may be taken: nothing is named until it can be.
        const TextLines::Read list = TextLines::read(m_session.DBFDir + file);
        if (list.isFailed())
            return list.failure();
        names += list.lines();
    }
    return std::nullopt;
}

void NamedTableStore::message(const QString &text) const
{
    m_session.prompts().showMessage(text);
}

bool NamedTableStore::refuseReadOnly() const
{
    return ReadOnlyGuard::refused(m_session);
}

// Sorts and writes the whole list. On a write error it reports and returns false with the panel
// unchanged. The panel gets only usable names, so a refused line stays in the file but not in the
// box.
bool NamedTableStore::writeList(QStringList lines)
{
    sortEntries(lines);
    if (Error e = TextLines::write(listFile(), lines)) {
        m_session.prompts().showError(*e);
        return false;
    }
    const QStringList usable = usableNames(lines);
    m_panel.setEntries(usable);
    m_panel.setCount(int(usable.size()));
    return true;
}

// A file that is not found and has no failure of its own is reported as ENOENT, so every path that
// was not read yields an Error. bytes changes only on success.
Error NamedTableStore::readWhole(const QString &path, QByteArray &bytes) const
{
    const RegularFile::Contents contents = RegularFile::read(path);
    if (!contents.found)
        return contents.failure.value_or(RegularFile::failure(path, "прочитать", ENOENT));
    bytes = contents.bytes;
    return std::nullopt;
}

// The sorted list goes in as a Replace change whose basis is the list as it was read, alongside
// the given table changes. The panel is refreshed only after the commit succeeds; on failure the
// journal reports under notDone and the box keeps the old entries.
bool NamedTableStore::commitChange(QList<FileTransaction::Change> changes, const TextLines::Read &read,
                                   const QStringList &list, const QString &journalDescription, const QString &notDone)
{
    QStringList sorted = list;
    sortEntries(sorted);
    changes.append({listFile(), TextLines::encodeLines(sorted), FileTransaction::Change::Kind::Replace,
                    FileTransaction::basisOf(read)});
    const QString word = objects() ? QStringLiteral("Объект") : QStringLiteral("Организация");
    const Journal journal(m_session);
    // Twelve empty fields, then the description as the thirteenth. When cellsChange yields
    // nothing, the commit goes without a journal record.
    QStringList fields(12);
    fields.append(journalDescription);
    if (const auto record = journal.cellsChange(word, fields))
        changes.append(*record);
    if (!journal.commit(changes, notDone + CrLf))
        return false;
    const QStringList usable = usableNames(sorted);
    m_panel.setEntries(usable);
    m_panel.setCount(int(usable.size()));
    return true;
}

// An empty name is refused with a message; only the organisations' version beeps first.
void NamedTableStore::create(const QString &name, const QStringList &boxEntries)
{
    if (name.isEmpty()) {
        if (!objects())
            m_session.prompts().beep();
        message(QStringLiteral("Нечего добавлять"));
        return;
    }
    if (refuseReadOnly())
        return;
    const QString notCreated = objects() ? QStringLiteral("Объект ") + quoted(name) + QStringLiteral(" не создан.")
                                         : QStringLiteral("Организация ") + quoted(name) + QStringLiteral(" не создана.");
    const TextLines::Read list = TextLines::read(listFile());
    if (list.isFailed()) {
        m_session.prompts().showError(notCreated + CrLf + *list.failure());
        return;
    }
    if (list.isMissing()) {
        // A base without its list: the organisations' list is made anew from the box.
        if (!objects())
            writeList(boxEntries);
        // For objects, a missing list ends create with no message and no change.
        return;
    }
    // The table file is checked before the list, so a leftover file that no list names still
    // blocks the name.
    if (QFileInfo::exists(tablePath(name))) {
        message(objects() ? QStringLiteral("Объект или Организация с таким именем уже существует") + Cr
                                + QStringLiteral("Задайте другое имя")
                          : QStringLiteral("Организация или объект с таким именем уже существует") + Cr
                                + QStringLiteral("Задайте другое имя."));
        return;
    }
    QStringList taken;
    if (Error e = takenNames(taken)) {
        m_session.prompts().showError(notCreated + CrLf + *e);
        return;
    }
    // The check covers the taken names of both kinds and the directory. Its error is shown as a
    // plain message, not an error box.
    if (Error e = FileNameCheck::checkTableName(name, taken, m_session.DBFDir)) {
        message(*e);
        return;
    }
    // The new tables and the list change in one step: a failure or a crash never leaves a table
    // without its name in the list, nor a name without its table.
    QList<FileTransaction::Change> changes;
    // Object tables are copied from MaskObj.dat and their parameters from MaskC.dat; organisation
    // tables are copied from Mask.dat.
    const QString tableTemplate = m_session.DBFDir + (objects() ? QStringLiteral("MaskObj.dat") : QStringLiteral("Mask.dat"));
    QByteArray bytes;
    Error e = readWhole(tableTemplate, bytes);
    changes.append({tablePath(name), bytes});
    if (!e && objects()) {
        e = readWhole(m_session.DBFDir + QStringLiteral("MaskC.dat"), bytes);
        changes.append({paramPath(name), bytes});
    }
    // Any failed template read returns here, before commitChange, so no table or list file is
    // written.
    if (e) {
        m_session.prompts().showError(notCreated + CrLf + *e);
        return;
    }
    // Example: lines "B", "", "A" with name "A" become "B", "A". The name stands once, with no
    // empty lines, before commitChange sorts them.
    QStringList lines = list.lines();
    lines.removeAll(name);
    lines.removeAll(QString());
    lines.append(name);
    if (!commitChange(changes, list, lines,
                      (objects() ? QStringLiteral("Создание нового объекта ") : QStringLiteral("Создание новой организации "))
                          + quoted(name),
                      notCreated))
        return;
    // The new name fills the box and opens. An open that fails afterwards leaves the committed
    // files in place.
    m_panel.setBoxText(name);
    open(name);
}

// Clears the place's grid and sets the caption first, then loads only a name that is a usable line
// of the list and whose table file exists. failed marks a read or load error already shown.
// Neither opened nor failed means the name is simply not there, which gets its own message.
NamedTableStore::OpenResult NamedTableStore::open(const QString &name)
{
    OpenResult result;
    m_panel.opening();
    // An empty name does nothing beyond m_panel.opening(); the grid keeps its cells.
    if (name.isEmpty())
        return result;
    StringGrid &g = m_host.grid(place());
    emptyCells(g);
    // Row selection comes back only when an organisation list opens; object positions are opened
    // without it.
    g.setOption(StringGrid::goRowSelect, false);
    m_panel.showPanel(false);
    m_host.setCaption(place(), name);

    // Only a name of the list opens: any other text could name a list's or a template's file.
    const TextLines::Read list = TextLines::read(listFile());
    if (list.isFailed()) {
        m_session.prompts().showError(*list.failure());
        result.failed = true;
    }
    // When the list read failed, listed is false, so nothing loads even if the table file exists.
    const bool listed = !list.isFailed() && usableNames(list.lines()).contains(name);
    const QString table = tablePath(name);
    if (listed && QFileInfo::exists(table)) {
        // Objects load as positions and organisations as a list, which InstrumentTable::load
        // shapes differently.
        const auto shape = objects() ? InstrumentTable::Shape::Positions : InstrumentTable::Shape::List;
        if (Error e = InstrumentTable::load(table, g, shape)) {
            m_session.prompts().showError(*e);
            result.failed = true;
        } else {
            result.opened = true;
        }
    }
    if (result.opened) {
        if (objects())
            g.clearCol(ColNo); // positions carry no running numbers
        g.setCells(ColRemark, 0, QStringLiteral("Примечание"));
        m_host.fitColumns(place());
        m_panel.showTable(true);
        if (objects()) {
            if (!m_session.readOnly())
                m_panel.showControlCheck(true);
        } else {
            g.setOption(StringGrid::goRowSelect, true);
            m_host.countStates(place());
        }
    }
    // For objects, states are counted even when nothing opened; for organisations, only after a
    // successful load.
    if (objects()) {
        m_host.countStates(place());
        // The column shows this object's names or none: the last object's names must neither
        // stand beside these positions nor be written into this object's file. A column left
        // without a table refuses every save.
        StringGrid *params = m_panel.paramGrid();
        bool shown = false;
        // A load error here is shown, and the parameter column stays hidden.
        if (listed && params && QFileInfo::exists(paramPath(name))) {
            if (Error e = TableFile::LoadGridFromFile(paramPath(name), *params))
                m_session.prompts().showError(*e);
            else
                shown = true;
        } else if (params) {
            TableFile::leaveUnread(*params, paramPath(name));
            // Empty rows, one per position: what lines the names up with the positions (the print
            // copy) still finds every position.
            params->setRowCount(g.RowCount());
        }
        m_panel.showParams(shown);
    }
    if (!result.opened) {
        m_host.setCaption(place(), noneOpenCaption(place()));
        // The message appears only when no error was shown, e.g. a typed name missing from the
        // list or a listed name whose table file is gone.
        if (!result.failed) {
            message(objects() ? QStringLiteral("Объект ") + name + QStringLiteral(" не существует") + CrLf
                                    + QStringLiteral("Сначала нужно создать объект")
                              : QStringLiteral("Организация ") + name + QStringLiteral(" в списке не существует")
                                    + CrLf + QStringLiteral("Сначала нужно создать организацию"));
        }
        m_panel.showPanel(true);
    }
    return result;
}

void NamedTableStore::remove(const QString &name, const QStringList &boxEntries)
{
    if (name.isEmpty()) {
        m_session.prompts().beep();
        message(QStringLiteral("Нечего удалять"));
        return;
    }
    if (refuseReadOnly())
        return;
    const QString notRemoved = objects() ? QStringLiteral("Объект ") + quoted(name) + QStringLiteral(" не удален.")
                                         : QStringLiteral("Организация ") + quoted(name) + QStringLiteral(" не удалена.");
    const TextLines::Read list = TextLines::read(listFile());
    if (list.isFailed()) {
        m_session.prompts().showError(notRemoved + CrLf + *list.failure());
        return;
    }
    // Unlike create, a missing list is rewritten from the box entries for objects as well as
    // organisations.
    if (list.isMissing()) {
        writeList(boxEntries);
        return;
    }
    const QStringList lines = list.lines();
    // Membership goes by usable names, so a line refused by the name check cannot be removed here.
    if (!usableNames(lines).contains(name)) {
        message(objects() ? QStringLiteral("Объекта ") + quoted(name) + QStringLiteral(" нет в списке объектов.")
                          : QStringLiteral("Организации ") + quoted(name)
                                + QStringLiteral(" нет в списке организаций."));
        return;
    }
    const Prompts::Button answer = objects()
        ? m_session.prompts().askWithDefault(QStringLiteral("Подтверждение удаления объекта!"),
                                             QStringLiteral("Объект ") + quoted(name) + Cr
                                                 + QStringLiteral("будет удален из базы безвозратно"),
                                             Prompts::Ok | Prompts::Cancel, Prompts::Icon::Question, Prompts::Cancel)
        : m_session.prompts().askWithDefault(QStringLiteral("Подтверждение удаления Организации!"),
                                             QStringLiteral("Организация ") + quoted(name) + Cr
                                                 + QStringLiteral("будет удалена из базы безвозратно"),
                                             Prompts::Ok | Prompts::Cancel, Prompts::Icon::Question, Prompts::Cancel);
    // Either answer opens the table, so the user sees what would go.
    const OpenResult opened = open(name);
    // Cancel or a failed open rewrites the unchanged lines, which re-sorts the file and refreshes
    // the box.
    if (answer != Prompts::Ok || opened.failed) {
        writeList(lines);
        return;
    }
    const StringGrid &g = m_host.grid(place());
    // Counts rows with a non-empty model cell from row 1 to the end, the last row included. Any
    // count above zero blocks the removal.
    int instruments = 0;
    for (int r = 1; r < g.RowCount(); ++r)
        instruments += !g.cellEmpty(ColModel, r);
    if (instruments > 0) {
        message((objects() ? QStringLiteral("Таблица содержит ") : QStringLiteral("Таблица содержит  "))
                + QString::number(instruments) + QStringLiteral(" прибора(ов).") + CrLf
                + QStringLiteral("Нельзя удалить таблицу с приборами.") + CrLf
                + QStringLiteral("Выведите все приборы из таблицы и удалите пустую."));
        writeList(lines);
        return;
    }
    // The admin check is the last gate before any file changes.
    if (!AdminCheck::passes(m_session)) {
        writeList(lines);
        return;
    }
    QList<FileTransaction::Change> changes;
    // Objects lose both the table and the parameter file, organisations the table only. These
    // removals carry no basis, unlike those of rename.
    for (const QString &file : objects() ? QStringList{tablePath(name), paramPath(name)} : QStringList{tablePath(name)})
        changes.append({file, {}, FileTransaction::Change::Kind::Remove});
    QStringList remaining = lines;
    remaining.removeAll(name);
    if (!commitChange(changes, list, remaining,
                      (objects() ? QStringLiteral("Удаление объекта ") : QStringLiteral("Удаление организации "))
                          + quoted(name),
                      notRemoved))
        return;
    // The grid still holds the removed table's cells; only the caption and the hidden table show
    // that none is open.
    m_host.setCaption(place(), noneOpenCaption(place()));
    m_panel.showTable(false);
    m_panel.showParams(false);
    message(objects() ? QStringLiteral("Объект ") + quoted(name) + Cr + QStringLiteral(" удален из базы")
                      : QStringLiteral("Организация") + quoted(name) + QStringLiteral(" удалена из базы"));
    m_panel.showPanel(true);
}

void NamedTableStore::rename(const QString &oldName, const QString &newName)
{
    if (refuseReadOnly())
        return;
    const QString notRenamed = objects() ? QStringLiteral("Объект ") + quoted(oldName) + QStringLiteral(" не переименован.")
                                         : QStringLiteral("Организация ") + quoted(oldName)
                                               + QStringLiteral(" не переименована.");
    const TextLines::Read list = TextLines::read(listFile());
    if (list.isFailed()) {
        m_session.prompts().showError(notRenamed + CrLf + *list.failure());
        return;
    }
    const QStringList lines = list.lines();
    // One message covers every case: an empty name, equal names, an existing new table file, and
    // an old name that is not a usable list line or has no table file.
    if (oldName.isEmpty() || newName.isEmpty() || newName == oldName || QFileInfo::exists(tablePath(newName))
        || !usableNames(lines).contains(oldName) || !QFileInfo::exists(tablePath(oldName))) {
        message(objects() ? QStringLiteral("ОШИБКА ПЕРЕИМЕНОВАНИЯ ОБЪЕКТОВ!") + CrLf + CrLf
                                + QStringLiteral("Оба поля должны быть заполнены,") + CrLf
                                + QStringLiteral("Вы должны выбрать объект для переименования,") + CrLf
                                + QStringLiteral("Ввести в нижнее поле его новое имя.") + CrLf
                                + QStringLiteral("Имена не должны совпадать.") + CrLf
                                + QStringLiteral("Новое имя должно отсутствовать в списке объектов.") + CrLf
                                + QStringLiteral("Ререименование не состоялось")
                          : QStringLiteral("ОШИБКА ПЕРЕИМЕНОВАНИЯ ОРГАНИЗАЦИИ!") + CrLf + CrLf
                                + QStringLiteral("Оба поля должны быть заполнены,") + CrLf
                                + QStringLiteral("Вы должны выбрать организацию для переименования,") + CrLf
                                + QStringLiteral("Ввести в нижнее поле её новое имя.") + CrLf
                                + QStringLiteral("Имена не должны совпадать.") + CrLf
                                + QStringLiteral("Новое имя должно отсутствовать в списке организаций.") + CrLf
                                + QStringLiteral("Переименование не состоялось"));
        return;
    }
    QStringList taken;
    if (Error e = takenNames(taken)) {
        m_session.prompts().showError(notRenamed + CrLf + *e);
        return;
    }
    if (Error e = FileNameCheck::checkTableName(newName, taken, m_session.DBFDir)) {
        message(*e);
        return;
    }
    // The new tables, the list and the removal of the old tables change in one step: a failure or
    // a crash never leaves the list naming a table that is not there.
    QList<FileTransaction::Change> changes;
    QStringList from{tablePath(oldName)}, to{tablePath(newName)};
    // The parameter file moves only when the old one exists; otherwise the renamed object has no
    // nameC.dat.
    if (objects() && QFileInfo::exists(paramPath(oldName))) {
        from.append(paramPath(oldName));
        to.append(paramPath(newName));
    }
    QList<QByteArray> moved;
    for (int i = 0; i < from.size(); ++i) {
        QByteArray bytes;
        if (Error e = readWhole(from[i], bytes)) {
            m_session.prompts().showError(notRenamed + CrLf + *e);
            return;
        }
        // Each new file gets the old file's bytes. moved keeps them in from's order to serve as
        // the removal bases below.
        changes.append({to[i], bytes});
        moved.append(bytes);
    }
    // An old table goes only while it holds what was copied to the new one.
    for (int i = 0; i < from.size(); ++i)
        changes.append({from[i], {}, FileTransaction::Change::Kind::Remove, FileTransaction::Change::Basis{true, moved[i]}});
    // Example: "A", "B", "" renamed A to C become "B", "C" before commitChange sorts them.
    QStringList renamed = lines;
    renamed.removeAll(oldName);
    renamed.removeAll(newName);
    renamed.removeAll(QString());
    renamed.append(newName);
    if (!commitChange(changes, list, renamed,
                      (objects() ? QStringLiteral("Переименование объекта  ") : QStringLiteral("Переименование организации  "))
                          + quoted(oldName) + QStringLiteral(" в ") + quoted(newName),
                      notRenamed))
        return;
    m_panel.setBoxText(newName);
    // The open table follows its new name, so its later saves land in the new files.
    if (m_host.caption(place()) == oldName)
        m_host.setCaption(place(), newName);
    message(objects() ? QStringLiteral("Объект ") + quoted(oldName) + QStringLiteral(" переименован в ") + quoted(newName)
                      : QStringLiteral("Организация ") + quoted(oldName) + QStringLiteral(" переименована в ")
                            + quoted(newName));
    // The rename field is cleared only after a successful commit; every refusal above leaves it as
    // typed.
    m_panel.setRenameText(QString());
}

// Returns the tab to its none-open state: caption, box, table and parameters hidden. The grid's
// cells are not touched.
void NamedTableStore::showPanelNoneOpen()
{
    m_host.setCaption(place(), noneOpenCaption(place()));
    m_panel.showTable(false);
    m_panel.showParams(false);
    m_panel.setBoxText(QString());
    m_panel.showPanel(true);
}
