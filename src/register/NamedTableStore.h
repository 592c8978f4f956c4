#pragma once

#include "Error.h"
#include "FileTransaction.h"
#include "Places.h"
#include "TextLines.h"

#include <QString>
#include <QStringList>

class StringGrid;
struct Session;

// The panel of the objects or organisations tab as the store drives it: the sorted drop-down
// box of names, the new-name edit, the count in the status line and what is shown on the tab.
class TablePanel
{
public:
    virtual ~TablePanel() = default;
    // Replaces the entries of the box, in the given order; the box's text stays.
    virtual void setEntries(const QStringList &entries) = 0;
    virtual void setBoxText(const QString &text) = 0;
    virtual void setRenameText(const QString &text) = 0;
    virtual void setCount(int count) = 0;
    virtual void showPanel(bool on) = 0;
    virtual void showTable(bool on) = 0;
    // The parameter column of an object; organisations have none.
    virtual void showParams(bool on) = 0;
    // The control-check date of the manometers (shown with an object, outside read-only mode).
    virtual void showControlCheck(bool on) = 0;
    // The grid of an object's parameter names; none for organisations.
    virtual StringGrid *paramGrid() = 0;
    // Every opening starts here, also one of an empty name (the object's scroll followers).
    virtual void opening() {}
};

// Objects and organisations: named tables of the base with their one-name-a-line list, created
// from a template, opened into their grid, renamed and deleted. Both kinds share one name space
// of files in the data folder. Every operation acts only on names that stand in its list, and
// names that would make bad or clashing file names are refused (FileNameCheck).
class NamedTableStore
{
public:
    enum class Kind { Objects, Organisations };

    NamedTableStore(Kind kind, Session &session, PlaceHost &host, TablePanel &panel);
    virtual ~NamedTableStore() = default;

    // The list file in the data folder ("Object.bin" or "Vneshka.bin").
    QString listFile() const;
    // The names of the list, sorted as the box shows them (none when it is missing), or why the
    // list could not be read.
    [[nodiscard]] Error entries(QStringList &names) const;
    static void sortEntries(QStringList &entries);
    // The names of a list that can be file names of the data folder (FileNameCheck::checkForm).
    // A base folder is written by other people: any other entry ("../x", a path, a control
    // character) is left out and never made a path; it goes to refused, and empty lines are
    // skipped.
    static QStringList usableNames(const QStringList &lines, QStringList *refused = nullptr);
    // The message naming the entries of the list file that were left out.
    static QString leftOutMessage(const QString &listFile, const QStringList &refused);

    // The handlers of the panel; names are the box's text and the new-name edit's text.
    // boxEntries: what the box holds now (it rewrites a missing list file).
    void create(const QString &name, const QStringList &boxEntries);
    struct OpenResult
    {
        bool opened = false;
        bool failed = false; // the table exists but could not be read
    };
    OpenResult open(const QString &name);
    void remove(const QString &name, const QStringList &boxEntries);
    void rename(const QString &oldName, const QString &newName);
    // The panel with nothing open.
    void showPanelNoneOpen();

private:
    bool objects() const { return m_kind == Kind::Objects; }
    Place place() const { return objects() ? Place::Object : Place::Organisation; }
    QString tablePath(const QString &name) const;
    QString paramPath(const QString &name) const;
    // The names of both lists, or why one could not be read.
    [[nodiscard]] Error takenNames(QStringList &names) const;
    bool refuseReadOnly() const;
    void message(const QString &text) const;
    // Writes the list file (sorted, as the box holds it) and reloads the box.
    bool writeList(QStringList lines);
    Error readWhole(const QString &path, QByteArray &bytes) const;
    // Makes the changes, the list file (sorted) and the journal record in one transaction and
    // reloads the box; the list is written only over what `read` found in it. When the change
    // does not stand, notDone and the reason are shown and false returned: every file is as it
    // was and nothing is journalled.
    bool commitChange(QList<FileTransaction::Change> changes, const TextLines::Read &read, const QStringList &list,
                      const QString &journalDescription, const QString &notDone);

    Kind m_kind;
    Session &m_session;
    PlaceHost &m_host;
    TablePanel &m_panel;
};

class ObjectStore : public NamedTableStore
{
public:
    ObjectStore(Session &session, PlaceHost &host, TablePanel &panel)
        : NamedTableStore(Kind::Objects, session, host, panel)
    {
    }
};

class OrganisationStore : public NamedTableStore
{
public:
    OrganisationStore(Session &session, PlaceHost &host, TablePanel &panel)
        : NamedTableStore(Kind::Organisations, session, host, panel)
    {
    }
};
