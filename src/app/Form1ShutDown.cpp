// The end of a run: the close of the main window and its destruction, each step in its order.
#include "Form1.h"
#include "BusyLock.h"
#include "FtpPanel.h"
#include "MessageText.h"
#include "Places.h"
#include "Prompts.h"
#include "Session.h"
#include "ShutDown.h"
#include "StringGrid.h"
#include "TableEditController.h"

#include <QTabWidget>

namespace {

// The open object's name, or "ОБЪЕКТЫ" while none is open.
QString objectCaption(const QTabWidget *pages)
{
    const QWidget *tab = pages->findChild<QWidget *>(QStringLiteral("TS5"));
    const int index = tab ? pages->indexOf(const_cast<QWidget *>(tab)) : -1;
    return index < 0 ? noneOpenCaption(Place::Object) : pages->tabText(index);
}

// The parameter names go to their file with editing off, so that no edit is half-way; typing
// into the column opens its editor again afterwards.
Error saveParameterColumn(Form1 &form)
{
    StringGrid *column = form.grid(QStringLiteral("SG5C"));
    if (!column)
        return std::nullopt;
    column->setOption(StringGrid::goEditing, false);
    const auto *edits = form.findChild<TableEditController *>();
    const bool changed = edits && edits->parameterNamesChanged();
    Error e = ShutDown::saveParameterColumn(form.session(), *column, objectCaption(form.PageC1()), changed);
    column->setOption(StringGrid::goEditing, true);
    return e;
}

} // namespace

void Form1::FormCloseQuery()
{
    Session &s = m_session;
    ShutDown::removeTempFolder(s);
    BusyLock::releaseAtShutDown(s);
    QStringList failures;
    ShutDown::writeLogOut(s); // a lost record is reported by the journal
    if (Error e = saveParameterNames())
        failures.append(*e);
    // The zipped copy of the base on the FTP server, when the settings ask for it.
    if (FtpPanel *ftp = FtpPanel::of(*this))
        ftp->saveOnExit();
    // A restart that came while the copy was sent (the network watch) handed everything beside
    // the program to the next run: its flag stays.
    if (s.baseLetGo)
        return;
    ShutDown::removeReadOnlyFlag(s);
    if (!failures.isEmpty())
        s.prompts().showError(QStringLiteral("При закрытии программы не записано:\r\n") + MessageText::joined(failures, QStringLiteral("\r\n")));
}

void Form1::FormClose()
{
    // Nothing to close: every journal record opens and closes the file itself.
}

void Form1::FormDestroy()
{
    // After a close or a restart the names are in their file already.
    if (m_closed || m_namesSaved)
        return;
    if (Error e = saveParameterNames())
        m_session.prompts().showError(*e);
}

Error Form1::saveParameterNames()
{
    return saveParameterColumn(*this);
}
