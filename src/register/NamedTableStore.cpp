#include "NamedTableStore.h"

#include "AdminCheck.h"
#include "FileNameCheck.h"
#include "InstrumentRow.h"
#include "InstrumentTable.h"
#include "Journal.h"
#include "NameOrder.h"
#include "Prompts.h"
#include "RegularFile.h"
#include "SaveFile.h"
#include "Session.h"
#include "StringGrid.h"
#include "TableFile.h"
#include "TextLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace {

const QString Cr = QStringLiteral("\r");
const QString CrLf = QStringLiteral("\r\n");

QString quoted(const QString &s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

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

QString NamedTableStore::listFile() const
{
    return m_session.DBFDir + (objects() ? QStringLiteral("Object.bin") : QStringLiteral("Vneshka.bin"));
}

QString NamedTableStore::tablePath(const QString &name) const
{
    return m_session.DBFDir + name + QStringLiteral(".dat");
}

QString NamedTableStore::paramPath(const QString &name) const
{
    return m_session.DBFDir + name + QStringLiteral("C.dat");
}

void NamedTableStore::sortEntries(QStringList &entries)
{
    entries = NameOrder::sorted(std::move(entries));
}

QStringList NamedTableStore::entries() const
{
    QStringList lines = TextLines::read(listFile());
    sortEntries(lines);
    return lines;
}

QStringList NamedTableStore::takenNames() const
{
    return TextLines::read(m_session.DBFDir + QStringLiteral("Object.bin"))
        + TextLines::read(m_session.DBFDir + QStringLiteral("Vneshka.bin"));
}

void NamedTableStore::message(const QString &text) const
{
    m_session.prompts().showMessage(text);
}

bool NamedTableStore::refuseReadOnly() const
{
    if (!m_session.readOnly())
        return false;
    message(QStringLiteral("База открыта в режиме \"Только чтение\".") + CrLf
            + QStringLiteral("Изменения в базе недоступны."));
    return true;
}

bool NamedTableStore::writeList(QStringList lines)
{
    sortEntries(lines);
    if (Error e = TextLines::write(listFile(), lines)) {
        m_session.prompts().showError(*e);
        return false;
    }
    m_panel.setEntries(lines);
    m_panel.setCount(int(lines.size()));
    return true;
}

Error NamedTableStore::copyChecked(const QString &from, const QString &to) const
{
    const RegularFile::Contents source = RegularFile::read(from);
    if (!source.found)
        return source.failure.value_or(RegularFile::failure(from, "прочитать", ENOENT));
    const QByteArray &bytes = source.bytes;
    if (Error e = SaveFile::write(to, bytes))
        return e;
    const RegularFile::Contents copy = RegularFile::read(to);
    if (!copy.found || copy.bytes != bytes)
        return QStringLiteral("Копия файла %1 не совпадает с ним: %2")
            .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to));
    return std::nullopt;
}

void NamedTableStore::journal(const QString &description) const
{
    const QString word = objects() ? QStringLiteral("Объект") : QStringLiteral("Организация");
    Journal(m_session).writeObject(word, description); // a lost record is reported by the journal
}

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
    if (!QFileInfo::exists(listFile())) {
        // A base without its list: the organisations' list is made anew from the box.
        if (!objects())
            writeList(boxEntries);
        return;
    }
    if (QFileInfo::exists(tablePath(name))) {
        message(objects() ? QStringLiteral("Объект или Организация с таким именем уже существует") + Cr
                                + QStringLiteral("Задайте другое имя")
                          : QStringLiteral("Организация или объект с таким именем уже существует") + Cr
                                + QStringLiteral("Задайте другое имя."));
        return;
    }
    if (Error e = FileNameCheck::checkTableName(name, takenNames(), m_session.DBFDir)) {
        message(*e);
        return;
    }
    // The files first: a name enters the list only with its table in place.
    const QString tableTemplate = m_session.DBFDir + (objects() ? QStringLiteral("MaskObj.dat") : QStringLiteral("Mask.dat"));
    if (Error e = copyChecked(tableTemplate, tablePath(name))) {
        SaveFile::remove(tablePath(name));
        m_session.prompts().showError(*e);
        return;
    }
    if (objects()) {
        if (Error e = copyChecked(m_session.DBFDir + QStringLiteral("MaskC.dat"), paramPath(name))) {
            SaveFile::remove(tablePath(name));
            SaveFile::remove(paramPath(name));
            m_session.prompts().showError(*e);
            return;
        }
    }
    QStringList lines = TextLines::read(listFile());
    lines.removeAll(name);
    lines.removeAll(QString());
    lines.append(name);
    if (!writeList(lines))
        return;
    m_panel.setBoxText(name);
    open(name);
    journal((objects() ? QStringLiteral("Создание нового объекта ") : QStringLiteral("Создание новой организации "))
            + quoted(name));
}

NamedTableStore::OpenResult NamedTableStore::open(const QString &name)
{
    OpenResult result;
    m_panel.opening();
    if (name.isEmpty())
        return result;
    StringGrid &g = m_host.grid(place());
    emptyCells(g);
    g.setOption(StringGrid::goRowSelect, false);
    m_panel.showPanel(false);
    m_host.setCaption(place(), name);

    // Only a name of the list opens: any other text could name a list's or a template's file.
    const bool listed = TextLines::read(listFile()).contains(name);
    const QString table = tablePath(name);
    if (listed && QFileInfo::exists(table)) {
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
    if (objects()) {
        m_host.countStates(place());
        StringGrid *params = m_panel.paramGrid();
        if (listed && params && QFileInfo::exists(paramPath(name))) {
            if (Error e = TableFile::LoadGridFromFile(paramPath(name), *params))
                m_session.prompts().showError(*e);
            else
                m_panel.showParams(true);
        }
    }
    if (!result.opened) {
        m_host.setCaption(place(), noneOpenCaption(place()));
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
    if (!QFileInfo::exists(listFile())) {
        writeList(boxEntries);
        return;
    }
    QStringList lines = TextLines::read(listFile());
    if (!lines.contains(name)) {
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
    if (answer != Prompts::Ok || opened.failed) {
        writeList(lines);
        return;
    }
    const StringGrid &g = m_host.grid(place());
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
    if (!AdminCheck::passes(m_session)) {
        writeList(lines);
        return;
    }
    for (const QString &file : objects() ? QStringList{tablePath(name), paramPath(name)} : QStringList{tablePath(name)}) {
        if (Error e = SaveFile::remove(file)) {
            m_session.prompts().showError(*e);
            return;
        }
    }
    lines.removeAll(name);
    writeList(lines);
    m_host.setCaption(place(), noneOpenCaption(place()));
    m_panel.showTable(false);
    m_panel.showParams(false);
    message(objects() ? QStringLiteral("Объект ") + quoted(name) + Cr + QStringLiteral(" удален из базы")
                      : QStringLiteral("Организация") + quoted(name) + QStringLiteral(" удалена из базы"));
    m_panel.showPanel(true);
    journal((objects() ? QStringLiteral("Удаление объекта ") : QStringLiteral("Удаление организации ")) + quoted(name));
}

void NamedTableStore::rename(const QString &oldName, const QString &newName)
{
    if (refuseReadOnly())
        return;
    const QStringList lines = TextLines::read(listFile());
    if (oldName.isEmpty() || newName.isEmpty() || newName == oldName || QFileInfo::exists(tablePath(newName))
        || !QFileInfo::exists(tablePath(oldName)) || !lines.contains(oldName)) {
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
    if (Error e = FileNameCheck::checkTableName(newName, takenNames(), m_session.DBFDir)) {
        message(*e);
        return;
    }
    // Copies first, checked against their originals; the old files go only after that.
    QStringList from{tablePath(oldName)}, to{tablePath(newName)};
    if (objects() && QFileInfo::exists(paramPath(oldName))) {
        from.append(paramPath(oldName));
        to.append(paramPath(newName));
    }
    for (int i = 0; i < from.size(); ++i) {
        if (Error e = copyChecked(from[i], to[i])) {
            for (int j = 0; j <= i; ++j)
                SaveFile::remove(to[j]);
            m_session.prompts().showError(*e);
            return;
        }
    }
    for (const QString &f : std::as_const(from)) {
        if (Error e = SaveFile::remove(f))
            m_session.prompts().showError(*e);
    }
    QStringList renamed = lines;
    renamed.removeAll(oldName);
    renamed.removeAll(newName);
    renamed.removeAll(QString());
    renamed.append(newName);
    writeList(renamed);
    m_panel.setBoxText(newName);
    // The open table follows its new name, so its later saves land in the new files.
    if (m_host.caption(place()) == oldName)
        m_host.setCaption(place(), newName);
    journal((objects() ? QStringLiteral("Переименование объекта  ") : QStringLiteral("Переименование организации  "))
            + quoted(oldName) + QStringLiteral(" в ") + quoted(newName));
    message(objects() ? QStringLiteral("Объект ") + quoted(oldName) + QStringLiteral(" переименован в ") + quoted(newName)
                      : QStringLiteral("Организация ") + quoted(oldName) + QStringLiteral(" переименована в ")
                            + quoted(newName));
    m_panel.setRenameText(QString());
}

void NamedTableStore::showPanelNoneOpen()
{
    m_host.setCaption(place(), noneOpenCaption(place()));
    m_panel.showTable(false);
    m_panel.showParams(false);
    m_panel.setBoxText(QString());
    m_panel.showPanel(true);
}
