#include "WholeBaseFixture.h"

#include "Form1.h"
#include "GridView.h"
#include "InstrumentRow.h"
#include "PhotoController.h"
#include "PhotoStore.h"
#include "PictureChooser.h"
#include "SaveFile.h"
#include "StringGrid.h"
#include "WholeBaseController.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// The file dialog, answered from a list; records how often it was opened.
class ScriptedPictures : public PictureChooser
{
public:
    QString choosePicture() override
    {
        ++opened;
        return picks.isEmpty() ? QString() : picks.takeFirst();
    }
    QStringList picks;
    int opened = 0;
};

// A tiny JPEG of one colour.
QString makeJpeg(const QString &path, const QColor &colour)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    QDir().mkpath(QFileInfo(path).absolutePath());
    EXPECT_TRUE(image.save(path, "JPG")) << path.toStdString();
    return path;
}

// The passports tab of the whole-base fixture with its photo folder, in photo mode.
class PhotoWindow
{
public:
    PhotoWindow()
    {
        photoDir = f.p.dir() + QStringLiteral("Bases/Test/Photo/");
        QDir().mkpath(photoDir);
        w = std::make_unique<Form1>(f.p.session);
        w->FormCreate();
        photos = PhotoController::of(*w);
        auto chooser = std::make_unique<ScriptedPictures>();
        dialog = chooser.get();
        photos->setChooser(std::move(chooser));
        WholeBaseController::of(*w)->rebuildWholeBase(WholeBaseController::View::Passports);
        w->ctl<QCheckBox>(QStringLiteral("ModeBox1"))->setChecked(true);
        f.p.prompts.log.clear();
    }

    StringGrid &sg7() const { return *w->grid(QStringLiteral("SG7")); }
    // The n-th row of SG7 whose type and make is `model`.
    int rowOf(const QString &model, int nth = 0) const
    {
        for (int r = 0; r < sg7().RowCount(); ++r) {
            if (sg7().Cells(ColModel, r) == model && nth-- == 0)
                return r;
        }
        ADD_FAILURE() << "no row " << model.toStdString();
        return 0;
    }
    void pick(int row) const { sg7().setRow(row); }
    // A press of the right button on the current row.
    void press(int row) const
    {
        pick(row);
        photos->SG7MouseDown(Qt::RightButton, QPoint());
    }
    void trigger(const char *item) const { w->findChild<QAction *>(QString::fromLatin1(item))->trigger(); }
    QLabel *panel() const { return w->ctl<QLabel>(QStringLiteral("sPanel7")); }
    QLabel *image() const { return w->ctl<QLabel>(QStringLiteral("sImage1")); }
    bool showsPhoto() const { return !panel()->isHidden() && !image()->isHidden() && !image()->pixmap().isNull(); }
    bool showsNoPhoto() const
    {
        return !panel()->isHidden() && image()->isHidden() && panel()->text() == QStringLiteral("Нет фото");
    }
    QStringList folder() const
    {
        return QDir(photoDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
    QString source(const char *name, const QColor &colour = Qt::red) const
    {
        return makeJpeg(f.p.dir() + QStringLiteral("Pictures/") + QString::fromUtf8(name), colour);
    }

    WholeBaseFixture f;
    QString photoDir;
    std::unique_ptr<Form1> w;
    PhotoController *photos = nullptr;
    ScriptedPictures *dialog = nullptr;
};

} // namespace

TEST(PhotoStore, TypeAndMakeBecomesAFileNameOnlyWhenItCanBeOne)
{
    const struct {
        const char *model;
        bool accepted;
    } cases[] = {
        {"МП-100", true},         {"ТЛ-4 (0-100 °C)", true},
        {"Метран-100-ДИ", true},  {"М 2.5", true},
        {"МП/100", false},        {"МП\\100", false},         {"../Секрет", false},
        {"..", false},            {".", false},               {"ТСП 0..100", true},
        {"МП:100", false},        {"МП?", false},             {"МП*", false},
        {"\"МП\"", false},        {"<МП>", false},            {"МП|1", false},
        {"", false},              {"   ", false},             {"МП\x01", false},
        {"МП-100 ❤", false}, // no Windows-1251 character: the tables could never hold it
    };
    const PhotoStore store(QStringLiteral("/base/"));
    for (const auto &c : cases) {
        const QString model = QString::fromUtf8(c.model);
        const Error refused = PhotoStore::checkName(model);
        EXPECT_EQ(!refused, c.accepted) << c.model;
        EXPECT_EQ(store.photoPath(model).isEmpty(), !c.accepted) << c.model;
        if (refused) {
            EXPECT_TRUE(refused->startsWith(QStringLiteral("Тип и марка \"")) && refused->contains(QStringLiteral("\" не может быть")))
                << refused->toStdString();
        } else {
            EXPECT_EQ(store.photoPath(model), QStringLiteral("/base/Photo/") + model + QStringLiteral(".jpg"));
        }
    }
}

// A photo stays while its name is a cell with a TAB on both sides in the whole-base text, letter
// case counting; with a few photos and with many (which are looked up cell by cell).
TEST(PhotoStore, RevisionKeepsThePhotosNamedBetweenTabs)
{
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    const QByteArray text = cp1251(QStringLiteral("\tОБЪЕКТЫ\r\n"
                                                  "1\tМанометр\tМП-100\tЗ1\r\n"
                                                  "2\tТермометр\tТЛ-4\t\tЭКМ-1\tКонец\r\n"
                                                  "БАММ-1\tначало строки\r\n"
                                                  "\tДМ-2005"));
    const struct {
        const char *name;
        bool kept;
    } cases[] = {
        {"МП-100", true},       {"ТЛ-4", true},    {"ЭКМ-1", true},       {"Манометр", true},
        {"мп-100", false},      {"МП-10", false},  {"П-100", false},      {"БАММ-1", false}, // first cell
        {"Конец", false},       {"ДМ-2005", false}, // last cells of a line and of the text
        {"Манометр\tМП-100", true}, // a name over two cells is looked for as it is
    };
    for (int fillers : {0, 30}) {
        QDir(base + QStringLiteral("Photo")).removeRecursively();
        QStringList expected;
        for (const auto &c : cases) {
            writeBytes(base + QStringLiteral("Photo/") + QString::fromUtf8(c.name) + QStringLiteral(".jpg"), "x");
            if (c.kept)
                expected.append(QString::fromUtf8(c.name) + QStringLiteral(".jpg"));
        }
        for (int i = 0; i < fillers; ++i)
            writeBytes(base + QStringLiteral("Photo/Снятый %1.jpg").arg(i), "x");
        EXPECT_FALSE(PhotoStore(base).revise(text)) << fillers;
        QStringList left = QDir(base + QStringLiteral("Photo")).entryList(QDir::Files);
        left.sort();
        expected.sort();
        EXPECT_EQ(left, expected) << fillers << " more photos";
    }
}

TEST(Photos, AttachShowsTheSamePhotoForEveryInstrumentOfTheTypeAndMake)
{
    PhotoWindow t;
    const QString red = t.source("красный.jpg", Qt::red);
    const int first = t.rowOf(QStringLiteral("МП-100"));
    const int second = t.rowOf(QStringLiteral("МП-100"), 1);
    t.pick(first);
    t.dialog->picks = {red};

    t.trigger("N39");

    const QString photo = t.photoDir + QStringLiteral("МП-100.jpg");
    EXPECT_EQ(readBytes(photo), readBytes(red));
    EXPECT_EQ(t.f.p.prompts.log, QStringList{QStringLiteral("message: Копия файла\r") + QDir::toNativeSeparators(red)
                                             + QStringLiteral("\rуспешно присоединена к МП-100")});
    EXPECT_TRUE(t.panel()->isHidden()); // hidden again after the message
    EXPECT_TRUE(t.image()->pixmap().isNull());

    t.press(second);
    EXPECT_TRUE(t.showsPhoto());
    EXPECT_EQ(t.image()->pixmap().toImage().pixelColor(t.image()->pixmap().width() / 2,
                                                       t.image()->pixmap().height() / 2).red() > 200, true);

    // Attaching to the other instrument replaces the photo for both.
    const QString blue = t.source("синий.jpg", Qt::blue);
    t.pick(second);
    t.dialog->picks = {blue};
    t.trigger("N39");
    EXPECT_EQ(readBytes(photo), readBytes(blue));
    EXPECT_EQ(t.folder(), QStringList{QStringLiteral("МП-100.jpg")});

    // Letter case makes another type and make: it has no photo.
    t.press(t.rowOf(QStringLiteral("мп-100")));
    EXPECT_TRUE(t.showsNoPhoto());
}

TEST(Photos, PressesShowThePhotoOrNoPhotoAndPhotoModeOffHidesThePanel)
{
    PhotoWindow t;
    makeJpeg(t.photoDir + QStringLiteral("ТЛ-4.jpg"), Qt::green);
    t.w->resize(1200, 800);
    t.w->show();
    GridView *view = t.w->view(QStringLiteral("SG7"));
    const int instrument = t.rowOf(QStringLiteral("ТЛ-4"));
    const int heading = t.rowOf(QStringLiteral("Тип и марка"));

    // A left press takes the row under the mouse, not the current one.
    t.pick(heading);
    const QRect cell = view->cellRect(ColModel, instrument);
    ASSERT_TRUE(cell.isValid());
    t.photos->SG7MouseDown(Qt::LeftButton, cell.center());
    EXPECT_TRUE(t.showsPhoto());
    EXPECT_TRUE(t.sg7().hasOption(StringGrid::goRowSelect));

    const struct {
        const char *what;
        int row;
    } noPhoto[] = {
        {"heading", heading},
        {"section", t.rowOf(QString())},
        {"type without photo", t.rowOf(QStringLiteral("МП-100"))},
    };
    for (const auto &c : noPhoto) {
        t.press(c.row);
        EXPECT_TRUE(t.showsNoPhoto()) << c.what;
    }

    // A type and make that can be no file name reads "Нет фото" and touches nothing.
    t.sg7().setCells(ColModel, instrument, QStringLiteral("../ТЛ-4"));
    writeBytes(t.f.p.dir() + QStringLiteral("Bases/Test/ТЛ-4.jpg"), readBytes(t.photoDir + QStringLiteral("ТЛ-4.jpg")));
    t.press(instrument);
    EXPECT_TRUE(t.showsNoPhoto());

    t.w->ctl<QCheckBox>(QStringLiteral("ModeBox1"))->setChecked(false);
    EXPECT_TRUE(t.panel()->isHidden());
    t.press(t.rowOf(QStringLiteral("МП-100")));
    EXPECT_TRUE(t.panel()->isHidden()); // out of photo mode a press shows nothing
    EXPECT_TRUE(t.f.p.prompts.log.isEmpty()) << t.f.p.prompts.log.join('\n').toStdString();
}

TEST(Photos, AttachRefusesWhatCannotGetAPhoto)
{
    const struct {
        const char *what;
        const char *model; // written into the current row's type and make; null: a heading row
        bool folderMissing;
        bool notAPicture;
        const char *said; // start of the one line shown
    } cases[] = {
        {"heading row", nullptr, false, false, "message: Недопустимо с этой строкой"},
        {"separator", "МП/100", false, false, "message: Тип и марка \"МП/100\" не может быть именем файла фотографии"},
        {"parent folder", "../../Секрет", false, false, "message: Тип и марка \"../../Секрет\" не может быть"},
        {"colon", "C:МП", false, false, "message: Тип и марка \"C:МП\" не может быть"},
        {"missing photo folder", "МП-100", true, false, "error: Нет папки фотографий"},
        {"not a picture", "МП-100", false, true, "error: Файл "},
    };
    for (const auto &c : cases) {
        PhotoWindow t;
        const int row = t.rowOf(QStringLiteral("МП-100"));
        t.pick(c.model ? row : t.rowOf(QStringLiteral("Тип и марка")));
        if (c.model)
            t.sg7().setCells(ColModel, row, QString::fromUtf8(c.model));
        if (c.folderMissing)
            QDir(t.photoDir).removeRecursively();
        QString chosen = t.source("фото.jpg");
        if (c.notAPicture) {
            chosen = t.f.p.dir() + QStringLiteral("Pictures/текст.jpg");
            writeBytes(chosen, "not a picture");
        }
        t.dialog->picks = {chosen};
        const QByteArray before = readBytes(chosen);

        t.trigger("N39");

        ASSERT_EQ(t.f.p.prompts.log.size(), 1) << c.what;
        EXPECT_TRUE(t.f.p.prompts.log[0].startsWith(QString::fromUtf8(c.said))) << t.f.p.prompts.log[0].toStdString();
        const bool dialogShown = c.folderMissing || c.notAPicture;
        EXPECT_EQ(t.dialog->opened, dialogShown ? 1 : 0) << c.what;
        EXPECT_TRUE(t.folder().isEmpty()) << c.what;
        EXPECT_FALSE(QFile::exists(t.f.p.dir() + QStringLiteral("Секрет.jpg"))) << c.what;
        EXPECT_FALSE(QFile::exists(t.f.p.dir() + QStringLiteral("Bases/Test/МП")))  << c.what;
        EXPECT_EQ(readBytes(chosen), before) << c.what;
        EXPECT_TRUE(t.w->ctl<QCheckBox>(QStringLiteral("ModeBox1"))->isChecked()) << c.what;
    }

    // Cancelling the dialog stops without a word.
    PhotoWindow t;
    t.pick(t.rowOf(QStringLiteral("МП-100")));
    t.trigger("N39");
    EXPECT_EQ(t.dialog->opened, 1);
    EXPECT_TRUE(t.f.p.prompts.log.isEmpty());
    EXPECT_TRUE(t.folder().isEmpty());
}

TEST(Photos, DeleteOneAndDeleteAll)
{
    PhotoWindow t;
    makeJpeg(t.photoDir + QStringLiteral("МП-100.jpg"), Qt::red);
    makeJpeg(t.photoDir + QStringLiteral("ТЛ-4.jpg"), Qt::red);
    writeBytes(t.photoDir + QStringLiteral("Заметки.txt"), "x");
    QDir().mkpath(t.photoDir + QStringLiteral("Папка"));
    writeBytes(t.photoDir + QStringLiteral("Папка/внутри.jpg"), "x");
    const QString outside = makeJpeg(t.f.p.dir() + QStringLiteral("Bases/Test/МП-100.jpg"), Qt::red);

    // E1 on an instrument with a photo, without a question.
    t.press(t.rowOf(QStringLiteral("МП-100")));
    ASSERT_TRUE(t.showsPhoto());
    t.trigger("E1");
    EXPECT_EQ(t.f.p.prompts.log, QStringList{QStringLiteral("message: Копия фотографии удалена")});
    EXPECT_FALSE(QFile::exists(t.photoDir + QStringLiteral("МП-100.jpg")));
    EXPECT_TRUE(t.image()->pixmap().isNull());
    // Again: there is nothing to delete and nothing is said.
    t.f.p.prompts.log.clear();
    t.trigger("E1");
    EXPECT_TRUE(t.f.p.prompts.log.isEmpty());
    // A type and make that can be no file name is refused, and the file beside the photo
    // folder that its name points at stays.
    const int row = t.rowOf(QStringLiteral("ТЛ-4"));
    t.sg7().setCells(ColModel, row, QStringLiteral("../МП-100"));
    t.pick(row);
    t.trigger("E1");
    ASSERT_EQ(t.f.p.prompts.log.size(), 1);
    EXPECT_TRUE(t.f.p.prompts.log[0].startsWith(QStringLiteral("message: Тип и марка \"../МП-100\" не может быть")));
    EXPECT_TRUE(QFile::exists(outside));

    // N40: every file of the folder, also without a question; folders are passed over.
    t.f.p.prompts.log.clear();
    t.press(row);
    t.trigger("N40");
    EXPECT_EQ(t.f.p.prompts.log, QStringList{QStringLiteral("message: Все копии фотографий удалены")});
    EXPECT_EQ(t.folder(), QStringList{QStringLiteral("Папка")});
    EXPECT_TRUE(QFile::exists(t.photoDir + QStringLiteral("Папка/внутри.jpg")));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(t.panel()->isHidden());
    // Nothing left: the same message.
    t.f.p.prompts.log.clear();
    t.trigger("N40");
    EXPECT_EQ(t.f.p.prompts.log, QStringList{QStringLiteral("message: Все копии фотографий удалены")});
}

TEST(Photos, RevisionOnThePassportsTabKeepsThePhotosOfTheBaseOnly)
{
    PhotoWindow t;
    const QStringList kept = {QStringLiteral("МП-100.jpg"), QStringLiteral("мп-100.jpg"), QStringLiteral("ТЛ-4.jpg"),
                              QStringLiteral("ЭКМ-1.jpg"), QStringLiteral("БАММ-1.jpg")};
    const QStringList gone = {QStringLiteral("Мп-100.jpg"), // letter case differs from every table
                              QStringLiteral("Снятый.jpg"), QStringLiteral("ЧП-1.jpg")}; // only beside the base
    for (const QString &n : kept + gone)
        makeJpeg(t.photoDir + n, Qt::red);
    writeBytes(t.photoDir + QStringLiteral("readme.txt"), "x");
    const QString outside = makeJpeg(t.f.p.dir() + QStringLiteral("Bases/Test/Снятый.jpg"), Qt::red);

    // The public revision outside a build of the whole base has no text to judge by: it deletes nothing.
    t.photos->N42Click();
    EXPECT_EQ(t.folder().size(), kept.size() + gone.size() + 1);

    // The tab switch's build of SG7 runs it over the text.
    WholeBaseController::of(*t.w)->rebuildWholeBase(WholeBaseController::View::Passports);
    QStringList expected = kept;
    expected.append(QStringLiteral("readme.txt"));
    expected.sort();
    QStringList after = t.folder();
    after.sort();
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(t.f.p.prompts.log.isEmpty());
}

// The revision trusts the whole base only when it was read whole: a table that cannot be read
// keeps every photo (the user is told why before anything could go), so does a missing object
// list (the tables it names are not known), and an object list whose lines end in CR alone names
// its tables as the window reads them.
TEST(Photos, RevisionDeletesNothingThatAnUnreadTableMayUse)
{
    // Fails the open of one table as a table the user may not read would; syncs are skipped.
    class UnreadableTable : public SaveFile::FileLayer
    {
    public:
        QByteArray table;
        int openAt(int dir, const char *path, int flags, mode_t mode) override
        {
            if (!table.isEmpty() && QByteArray(path) == table) {
                errno = EACCES;
                return -1;
            }
            return FileLayer::openAt(dir, path, flags, mode);
        }
        int sync(int) override { return 0; }
        int syncFileSystem(int) override { return 0; }
    };
    const struct {
        const char *name;
        bool unreadable;
        bool crAlone;
        bool listMissing;
        const char *named; // the file the error names; none: no error
    } cases[] = {
        {"unreadable object table", true, false, false, "Котельная.dat"},
        {"missing object list", false, false, true, "Object.bin"},
        {"object list with CR alone", false, true, false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PhotoWindow t;
        // ЭКМ-1 stands only in the table of Котельная.
        makeJpeg(t.photoDir + QStringLiteral("ЭКМ-1.jpg"), Qt::red);
        makeJpeg(t.photoDir + QStringLiteral("Снятый.jpg"), Qt::red);
        if (c.crAlone)
            writeBytes(t.f.dbf + QStringLiteral("Object.bin"), cp1251(QStringLiteral("Котельная\rНасосная\r")));
        if (c.listMissing) {
            ASSERT_TRUE(QFile::remove(t.f.dbf + QStringLiteral("Object.bin")));
        }
        UnreadableTable disk;
        if (c.unreadable)
            disk.table = QFile::encodeName(QStringLiteral("Котельная.dat"));
        SaveFile::ScopedFileLayer use(disk);

        WholeBaseController::of(*t.w)->rebuildWholeBase(WholeBaseController::View::Passports);

        QStringList expected{QStringLiteral("ЭКМ-1.jpg")};
        if (c.named)
            expected.append(QStringLiteral("Снятый.jpg"));
        QStringList after = t.folder();
        after.sort();
        expected.sort();
        EXPECT_EQ(after, expected);
        if (c.named) {
            ASSERT_EQ(t.f.p.prompts.log.size(), 1);
            EXPECT_TRUE(t.f.p.prompts.log[0].startsWith(QStringLiteral("error: Папка фотографий не проверена")));
            EXPECT_TRUE(t.f.p.prompts.log[0].contains(QDir::toNativeSeparators(t.f.dbf + QString::fromUtf8(c.named))))
                << t.f.p.prompts.log[0].toStdString();
        } else {
            EXPECT_TRUE(t.f.p.prompts.log.isEmpty()) << t.f.p.prompts.log.join('\n').toStdString();
        }
    }
}

TEST(Photos, ReaderChangesNoPhoto)
{
    PhotoWindow t;
    makeJpeg(t.photoDir + QStringLiteral("МП-100.jpg"), Qt::red);
    makeJpeg(t.photoDir + QStringLiteral("Снятый.jpg"), Qt::red);
    const QStringList before = t.folder();
    t.f.p.session.readOnlyRun = true;
    t.dialog->picks = {t.source("фото.jpg")};

    t.press(t.rowOf(QStringLiteral("ТЛ-4")));
    t.trigger("N39");
    t.pick(t.rowOf(QStringLiteral("МП-100")));
    t.trigger("E1");
    t.trigger("N40");
    t.photos->N42Click();

    EXPECT_EQ(t.folder(), before);
    EXPECT_EQ(t.dialog->opened, 0);
    const QString refusal = QStringLiteral("message: База открыта только для чтения: фотографии не изменены.");
    EXPECT_EQ(t.f.p.prompts.log, QStringList({refusal, refusal, refusal}));
    // Looking is allowed.
    t.press(t.rowOf(QStringLiteral("МП-100")));
    EXPECT_TRUE(t.showsPhoto());
}
