// The start-up of the main window: every step in its fixed order.
#include "ArchiveMenus.h"

#include "Controls.h"
#include "BaseController.h"
#include "BaseRename.h"
#include "BaseSelection.h"
#include "EditorController.h"
#include "FileOps.h"
#include "FolderCopy.h"
#include "Form1.h"
#include "FtpSettingsFile.h"
#include "GridView.h"
#include "InstrumentRow.h"
#include "MessageText.h"
#include "InstrumentTable.h"
#include "Journal.h"
#include "NamedTableStore.h"
#include "Prompts.h"
#include "Settings.h"
#include "SkinManager.h"
#include "Skins.h"
#include "Session.h"
#include "StorageMenus.h"
#include "StringGrid.h"
#include "System.h"
#include "TabSwitchController.h"
#include "TableFile.h"
#include "TextLines.h"
#include "WholeBaseFile.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QTabWidget>

#include <memory>

namespace {

// A list for a drop-down box: a missing one is noted in missing, one that cannot be read in
// unread (its box stays empty, and the commands that change it refuse it).
TextLines::Read readList(const QString &file, QStringList &missing, QStringList &unread)
{
    TextLines::Read list = TextLines::read(file);
    if (list.isMissing())
        missing.append(QFileInfo(file).fileName());
    else if (list.isFailed())
        unread.append(*list.failure());
    return list;
}

// Loads a one-entry-a-line list into its drop-down box.
void loadBox(Form1 &w, const char *boxName, const QString &file, QStringList &missing, QStringList &unread)
{
    const TextLines::Read list = readList(file, missing, unread);
    auto *box = w.ctl<QComboBox>(QString::fromLatin1(boxName));
    if (!box)
        return;
    box->clear();
    if (!list.isFailed())
        box->addItems(list.lines());
}

// The object or organisation list into its box: only names that can be table files; the others
// are named in a message and never opened.
void loadNamesBox(Form1 &w, const char *boxName, const QString &file, QStringList &missing, QStringList &unread)
{
    const TextLines::Read list = readList(file, missing, unread);
    QStringList refused;
    const QStringList usable = list.isFailed() ? QStringList() : NamedTableStore::usableNames(list.lines(), &refused);
    if (auto *box = w.ctl<QComboBox>(QString::fromLatin1(boxName))) {
        box->clear();
        box->addItems(usable);
    }
    if (!refused.isEmpty())
        w.session().prompts().showError(NamedTableStore::leftOutMessage(file, refused));
}

} // namespace

void Form1::FormCreate()
{
    Session &s = m_session;
    Prompts &prompts = s.prompts();

    // 1. Folders start empty; ProgDir is the executable's folder, set by the caller.
    s.LocDBFDir.clear();
    s.LocBasesDir.clear();
    s.LocKind.clear();
    s.LocBaseName.clear();
    s.BaseDir.clear();
    // The kind of run is decided by the steps below, once, and kept for the whole run.
    s.readOnlyRun = false;
    s.baseReplaced = false;
    s.baseLetGo = false;

    // 2. Reader mode makes the run read-only; otherwise a left-over flag goes.
    BaseController::showReaderMode(*this);

    // 3. The instrument editor spans the window (its layout does that).

    // Whole-base texts that earlier versions left in the temporary folder, readable by everyone, go.
    WholeBaseFile::removeLeftovers(QDir::tempPath());

    // A rename of the base ordered by the last run is done before any base is opened.
    if (Error e = BaseRename::applyPendingOrder(s))
        prompts.showError(*e);

    // 4. Drive memories: the drive commands and base items of each storage kind.
    StorageMenus::showDriveMemories(*this);

    // 5.-7. Base selection and the folders derived from it.
    if (Error e = BaseSelection::read(s))
        prompts.showError(*e + QStringLiteral("\r\nБаза не выбрана."));
    // A restore cut short by a crash can leave the data folder under a hidden name beside its
    // place: the run that may edit the base (it takes the lock first, as before any change) puts
    // it back or finishes the restore before the base is judged missing.
    const bool lockedEarly = BaseSelection::dataFolderAside(s);
    if (lockedEarly) {
        BaseController::takeBusyLock(*this);
        if (!s.readOnly())
            FolderCopy::finishReplacements(s.BaseDir, FolderCopy::isBaseFolderName);
    }
    // Nothing of a base that is not there is ever created: the run goes on without a base.
    if (Error e = BaseSelection::setAsideIfMissing(s))
        prompts.showMessage(*e);
    if (!s.baseSelected())
        setControlEnabled("N7", false);

    // 8.-9. Base lists and the picture of the base menu.
    StorageMenus::showBaseLists(*this);
    StorageMenus::showKindImage(*this);

    // 10. FTP settings of the zipped reserve; with them the filter starts at the technical data.
    if (FtpSettingsFile::exists(s.ProgDir)) {
        FtpSettings ftp;
        if (Error e = FtpSettingsFile::read(s.ProgDir, ftp))
            prompts.showError(*e + QStringLiteral("\r\nНастройки FTP не загружены."));
        const std::pair<const char *, QString> boxes[] = {
            {"EditFtp", ftp.host}, {"EditPort", ftp.port}, {"EditLogin", ftp.user}, {"EditPass", ftp.password},
            {"EditWorkDir", ftp.folder}};
        for (const auto &[box, text] : boxes)
            Controls::setEditText(*this, QString::fromLatin1(box), text);
        if (auto *c = ctl<QComboBox>(QStringLiteral("CmbSearch")); c && c->count() > 2)
            c->setCurrentIndex(2);
    }

    // 11.-12. Network address; offline, a local base keeps only the local bases in reach.
    s.CurrentIP = s.platform.network->localAddress();
    StorageMenus::showOffline(*this);
    // Online, the network watch runs and a left-over read-only flag goes once more.
    BaseController::startNetworkWatch(*this);

    // 13. Photo folder of the program while no base is selected.
    if (s.BaseDir.isEmpty() && !QFileInfo::exists(s.ProgDir + QStringLiteral("Photo")))
        QDir().mkpath(s.ProgDir + QStringLiteral("Photo"));

    // 14. The busy lock of the selected base, and its photo folder.
    if (!lockedEarly)
        BaseController::takeBusyLock(*this);
    // A restore, move, deletion or write-off that a crash cut short is finished (or undone)
    // before the base is read; what is only left over goes once the window is shown.
    if (auto *base = findChild<BaseController *>()) {
        for (const QString &failure : base->prepareTidyUp())
            prompts.showError(failure);
    }

    // 15. Settings of the base.
    if (Error e = Settings::load(s)) {
        s.prompts().showError(*e + QStringLiteral("\r\nНастройки взяты по умолчанию. Действия, требующие пароля "
                                                   "администратора, и сохранение настроек недоступны, пока файл "
                                                   "не прочитается."));
    }
    view(QStringLiteral("SG1"))->unsetCursor();
    if (auto *c = ctl<QCheckBox>(QStringLiteral("ChBox_FTPsave"))) {
        if (s.FtpSaveOnExit == QLatin1String("FTPsave_Yes"))
            c->setChecked(true);
        else if (s.FtpSaveOnExit == QLatin1String("FTPsave_No"))
            c->setChecked(false);
    }

    // 16. Skin.
    if (const TextLines::Read skinList = Skins::names(s.ProgDir); skinList.isFailed())
        prompts.showError(*skinList.failure() + QStringLiteral("\r\nОформление не загружено."));
    else if (auto *skins = findChild<SkinManager *>(QStringLiteral("sSkinManager1")))
        skins->activate(s.SkinName);

    // 17.-18. Caption and the date of this start.
    setWindowTitle(QStringLiteral("Дравелин мульти v. ") + s.ProgVersion);
    s.StartDateText = s.clock().today().toString(QStringLiteral("dd.MM.yyyy"));

    // 19. Drop-down lists of objects, organisations and catalogues.
    QStringList missing, unread;
    loadNamesBox(*this, "CmBox0", s.DBFDir + QStringLiteral("Object.bin"), missing, unread);
    loadNamesBox(*this, "CmBox_VS", s.DBFDir + QStringLiteral("Vneshka.bin"), missing, unread);
    const char *catalogues[][2] = {{"CmbName", "Name.bin"},   {"CmbModel", "Model.bin"}, {"CmbKlass", "Klass.bin"},
                                   {"CmbTechAttr", "TechAttr.bin"}, {"CmbYear", "Year.bin"}, {"CmbDelen", "Delen.bin"}};
    for (const auto &c : catalogues)
        loadBox(*this, c[0], s.DBFDir + QString::fromLatin1(c[1]), missing, unread);
    EditorController::loadCatalogueBoxes(*this);

    // 20. Operational archive of the base; at ten archives the user deletes some first.
    // What it read of the data folder serves the counting below instead of a second read.
    std::shared_ptr<const FolderCopy::Snapshot> readAtStart;
    if (auto *archives = findChild<ArchiveMenus *>()) {
        archives->startUp();
        readAtStart = archives->archives().takeStartUpFiles();
    }

    // 21. A base without a journal gets one from the template.
    Journal journal(s);
    journal.createFromTemplateIfMissing();

    // 22. The four metrology lists, each from its table file or, when missing, from the template.
    const QString mask = s.DBFDir + QStringLiteral("Mask.dat");
    for (int i = 0; i < 4; ++i) {
        const QString gridName = QStringLiteral("SG%1").arg(i + 1);
        const QString file = s.DBFDir + m_pages->tabText(i) + QStringLiteral(".dat");
        StringGrid *g = grid(gridName);
        const bool existed = QFileInfo::exists(file);
        if (!existed) {
            if (!QFileInfo::exists(mask)) {
                missing.append(QStringLiteral("Mask.dat"));
                continue;
            }
            if (!FileOps::CopyFiles(mask, file)) {
                prompts.showError(QStringLiteral("Не удалось создать файл %1").arg(QDir::toNativeSeparators(file)));
                continue;
            }
        }
        if (Error e = InstrumentTable::load(file, *g, InstrumentTable::Shape::List)) {
            prompts.showError(*e);
            continue;
        }
        if (existed) {
            g->setCells(ColNo, 0, QStringLiteral("№"));
            g->setCells(ColRemark, 0, QStringLiteral("Примечание"));
        }
        autoSizeCols(gridName);
        view(gridName)->show();
    }

    // 23. The schedule grid from its template.
    const QString graph = s.DBFDir + QStringLiteral("MaskGraph.dat");
    if (!QFileInfo::exists(graph)) {
        missing.append(QStringLiteral("MaskGraph.dat"));
    } else if (Error e = TableFile::LoadGridFromFile(graph, *grid(QStringLiteral("SG9")))) {
        prompts.showError(*e);
    } else {
        grid(QStringLiteral("SG9"))->setCells(ColRemark, 0, QStringLiteral("Примечание"));
        AutoSizeSG9Cols();
    }
    missing.removeDuplicates();
    if (!missing.isEmpty()) {
        prompts.showMessage(QStringLiteral("В папке данных %1 не найдены файлы: %2")
                                .arg(QDir::toNativeSeparators(s.DBFDir), MessageText::joined(missing, QStringLiteral(", "))));
    }
    if (!unread.isEmpty()) {
        prompts.showError(QStringLiteral("Не удалось прочитать списки базы; их поля остались пустыми, и списки не "
                                         "изменяются, пока не прочитаются:\r\n")
                          + unread.join(QStringLiteral("\r\n")));
    }

    // 24. Whole rows are selected in the lists and organisations.
    for (const char *n : {"SG1", "SG2", "SG3", "SG4", "SG8"})
        grid(QString::fromLatin1(n))->setOption(StringGrid::goRowSelect, true);

    // 25. Numbers of objects and organisations.
    auto countOf = [this](const char *box) {
        auto *b = ctl<QComboBox>(QString::fromLatin1(box));
        return b ? b->count() : 0;
    };
    Controls::setEditText(*this, QStringLiteral("CountObj"), QString::number(countOf("CmBox0")));
    Controls::setEditText(*this, QStringLiteral("CountVS"), QString::number(countOf("CmBox_VS")));

    // 26. Verification states of the four lists.
    for (const char *n : {"SG1", "SG2", "SG3", "SG4"})
        countStates(QString::fromLatin1(n));

    // 27. Instruments in the base: the lists plus every object and organisation table.
    int instruments = 0;
    auto countInstruments = [](const StringGrid &g, bool lastIsEmptyRow) {
        int n = 0;
        const int end = lastIsEmptyRow ? g.RowCount() - 1 : g.RowCount();
        for (int r = 1; r < end; ++r)
            n += !g.cellEmpty(ColModel, r);
        return n;
    };
    for (const char *n : {"SG1", "SG2", "SG3", "SG4"})
        instruments += countInstruments(*grid(QString::fromLatin1(n)), true);
    // The archive's copy of a table holds what the file held a moment ago: nothing of the start-up
    // up to here writes an existing table.
    QHash<QString, QByteArray> read;
    if (readAtStart) {
        read.reserve(qsizetype(readAtStart->files.size()));
        for (const FolderCopy::Snapshot::File &f : readAtStart->files) {
            if (!f.streamed)
                read.insert(QFile::decodeName(f.name), f.bytes);
        }
    }
    StringGrid scratch(14, 2); // after readAtStart: its lines may point into those bytes
    for (const char *boxName : {"CmBox0", "CmBox_VS"}) {
        auto *box = ctl<QComboBox>(QString::fromLatin1(boxName));
        for (int i = 0; box && i < box->count(); ++i) {
            const QString name = box->itemText(i) + QStringLiteral(".dat");
            const auto copy = read.constFind(name);
            const QString file = s.DBFDir + name;
            const bool loaded = copy != read.cend() ? !TableFile::loadGridFromBytes(*copy, scratch)
                                                    : QFileInfo::exists(file) && !TableFile::LoadGridFromFile(file, scratch);
            if (loaded)
                instruments += countInstruments(scratch, false);
        }
    }
    setMemSumm(instruments);

    // 28. Log-in record (also in read-only mode: the journal shows who read the base).
    s.CurrentIP = s.platform.network->localAddress();
    journal.writeShort(journal.logInWord());

    // 29. Caption completion.
    if (!s.baseSelected()) {
        setWindowTitle(windowTitle() + QStringLiteral("    База не выбрана"));
        setControlEnabled("MenuOutGroup", false);
    } else {
        setWindowTitle(windowTitle() + QStringLiteral("    ") + s.LocKind + QStringLiteral("    ") + s.LocBasesDir
                       + s.LocBaseName);
        for (const char *n : {"MenuGDS", "MenuMDS", "MenuLDS"})
            setControlEnabled(n, false);
        if (s.readOnly())
            setWindowTitle(windowTitle() + QStringLiteral(" - \"Только чтение\""));
    }

    // 30. Nothing to close: every journal record opens and closes the file itself.

    // The warehouse tab shows its own panels from the start, not the design's date editor.
    if (s.baseSelected()) {
        if (auto *tabs = findChild<TabSwitchController *>())
            tabs->showOwnPanels();
    }

    // 31. Read-only user interface, part 1.
    if (s.readOnly() || !s.baseSelected()) {
        for (const char *n : {"sLabel2", "sEdit1", "sButton11", "sPanel2", "sPanel6", "BtnDelSpis", "SG5C", "BtnAdd0",
                              "BtnDel0", "BtnRen", "EditRen", "BtnAdd_VS", "BtnDel_VS", "BtnRen_VS", "EditRen_VS"})
            setControlEnabled(n, false);
        setControlVisible("Label9", false);
        setControlVisible("sDateEdit3", false);
    }
    // 32. Read-only user interface, continued. Deleting a reserve copy goes as well: a run that
    // only reads deletes nothing.
    if (s.readOnly()) {
        for (const char *n : {"N20", "MenuDelBase", "MenuDelReserve", "G7", "BtnBRen"})
            setControlEnabled(n, false);
    }
    // 33. A "TEMP" folder left beside the program opens the FTP panel.
    if (QFileInfo(s.ProgDir + QStringLiteral("TEMP")).isDir()) {
        for (const char *n : {"sPanel13", "sBtnSendNew", "sBtnSendReplace"})
            setControlVisible(n, true);
    }
    // 34. Without a base nothing of the tabs can be used.
    if (!s.baseSelected()) {
        setControlEnabled("N1", false);
        setControlEnabled("D1", false);
        m_pages->setEnabled(false);
        setControlVisible("sPanel2", false);
        setControlVisible("FirstStartHint", true);
    }
}
