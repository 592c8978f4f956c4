/*
 * Tests how ControlCheck::checkDone records a control check in the remark of the selected object
 * row. The fixture builds an object grid with a manometer on row 2 and saves a control-manometer
 * list whose row 3 matches that manometer's scale. check() runs checkDone with a fixed date. The
 * tests then read the remark cell, the object file saved on disk, the logged prompts and the box
 * text.
 */
#include "TestSupport.h"

#include "FailingSave.h"
#include "ControlCheck.h"
#include "InstrumentRow.h"
#include "StringGrid.h"
#include "TableFile.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The object "Котельная" with a working manometer on position 2, and the list of control
// manometers, saved under a name in other letter case, with the matching one on position 3.
struct CheckFixture : ::testing::Test
{
    CheckFixture()
    {
        const QString data = p.makeBase();
        // Both data folders point at the one temporary base, so the list file and the object file
        // are looked up in the same place.
        p.session.LocDBFDir = p.session.DBFDir = data;
        objectFile = data + QStringLiteral("Котельная.dat");
        object.setCells(ColName, 1, QStringLiteral("Термометр"));
        object.setCells(ColName, 2, QStringLiteral("Манометр"));
        object.setCells(ColModel, 2, QStringLiteral("МП-100"));
        object.setCells(ColTechAttr, 2, QStringLiteral("0-10 кгс/см2"));
        // The selection lies on row 2, the row whose remark every test reads.
        object.setSelection(QRect(1, 2, 1, 1));

        // Row 1 has scale 0-6, which does not match the key 0-10 and must be skipped. Row 3
        // matches it only when letter case is ignored, and its model, number, scale and class make
        // up Done.
        StringGrid list(14, 6);
        list.setCells(ColName, 1, QStringLiteral("Манометр"));
        list.setCells(ColTechAttr, 1, QStringLiteral("0-6 кгс/см2"));
        list.setCells(ColName, 3, QStringLiteral("Манометр"));
        list.setCells(ColModel, 3, QStringLiteral("МО-11202"));
        list.setCells(ColFaqN, 3, QStringLiteral("1234"));
        list.setCells(ColTechAttr, 3, QStringLiteral("0-10 КГС/СМ2"));
        list.setCells(ColKlass, 3, QStringLiteral("0,4"));
        // The name differs in case from "КОНТРОЛЬНЫЕ манометры" used below, yet listFile() is
        // expected to return exactly this path.
        listFile = data + QStringLiteral("Контрольные Манометры.dat");
        TableFile::SaveGridToFile(listFile, list);
    }
    void check(const QString &objectName = QStringLiteral("Котельная"), bool objectsTab = true)
    {
        // A fixed date keeps the expected remark exact.
        ControlCheck(p.session).checkDone(object, objectName, objectsTab, hidden, box, QStringLiteral("15.03.2024"));
    }
    QString savedRemark() const
    {
        StringGrid saved;
        // LoadGridFromFile returns false on success, so true means the file could not be read.
        if (TableFile::LoadGridFromFile(objectFile, saved))
            return QStringLiteral("<not saved>");
        return saved.Cells(ColRemark, 2);
    }

    TempProgram p;
    QString objectFile, listFile;
    StringGrid object{14, 5};
    StringGrid hidden{14, 101};
    QString box;
};

// The trailing blank separates this remark from the next one chained after it.
const QString Done = QStringLiteral("КП вып: 15.03.2024 (МО-11202, №1234, Шкала 0-10 КГС/СМ2, Кл. 0,4) ");

} // namespace

TEST_F(CheckFixture, RemarkAppendedAndChained)
{
    EXPECT_EQ(ControlCheck(p.session).listFile(), listFile);
    check();
    EXPECT_EQ(object.Cells(ColRemark, 2), Done);
    EXPECT_EQ(savedRemark(), Done);
    EXPECT_TRUE(p.prompts.log.isEmpty());
    EXPECT_EQ(hidden.Cells(ColRemark, 0), QStringLiteral("Примечание"));

    // The next check follows the blank that ends the first; the box takes the old remark.
    check();
    EXPECT_EQ(object.Cells(ColRemark, 2), Done + Done);
    // The box holds the remark as it was before the second check.
    EXPECT_EQ(box, Done);
}

TEST_F(CheckFixture, RemarkFollowsAnExistingRemarkOrTheBoxText)
{
    object.setCells(ColRemark, 2, QStringLiteral("КП план: 10.07.2024. "));
    box = QStringLiteral("из другой строки");
    check();
    EXPECT_EQ(object.Cells(ColRemark, 2), QStringLiteral("КП план: 10.07.2024. ") + Done);

    object.setCells(ColRemark, 2, QString());
    box = QStringLiteral("после ремонта ");
    check();
    EXPECT_EQ(object.Cells(ColRemark, 2), QStringLiteral("после ремонта ") + Done);
}

TEST_F(CheckFixture, NoRemarkWhenNothingMatches)
{
    struct Case
    {
        const char *what;
        QString name, key, objectName;
        bool objectsTab;
        QString message;
        bool saved;
    } cases[] = {
        {"not a manometer", "Манометр ДМ2010", "0-10 кгс/см2", "Котельная", true, "message: Не манометр!", true},
        {"name in capitals qualifies", "МАНОМЕТР", "0-25 кгс/см2", "Котельная", true,
         "message: Не найден контрольный манометр", true},
        {"empty key", "Манометр", "", "Котельная", true, "message: Не найден контрольный манометр", true},
        {"dash key", "Манометр", "-", "Котельная", true, "message: Не найден контрольный манометр", true},
        {"the list itself", "Манометр", "0-10 кгс/см2", "КОНТРОЛЬНЫЕ манометры", true, "", false},
        {"other tab", "Манометр", "0-10 кгс/см2", "Котельная", false, "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the file first lets QFile::exists show whether this case saved the object.
        QFile::remove(objectFile);
        p.prompts.log.clear();
        object.setCells(ColName, 2, c.name);
        object.setCells(ColTechAttr, 2, c.key);
        check(c.objectName, c.objectsTab);
        EXPECT_EQ(object.Cells(ColRemark, 2), QString());
        EXPECT_EQ(p.prompts.log, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(QFile::exists(objectFile), c.saved);
    }
}

TEST_F(CheckFixture, MissingListOrReadOnlyWritesNothing)
{
    QFile::remove(listFile);
    check();
    EXPECT_EQ(p.prompts.log, QStringList{
        "message: Список контрольных манометров не создан.\r\nСоздайте список контрольных манометров как ОБЪЕКТ "
        "\"Контрольные манометры\".\r\nПереместите в созданный список манометры нужных пределов измерений."});
    EXPECT_FALSE(QFile::exists(objectFile));

    // The list is now present under a lowercase name, so only readOnlyRun can keep the object file
    // from being written.
    TableFile::SaveGridToFile(p.session.DBFDir + QStringLiteral("контрольные манометры.dat"), hidden);
    p.session.readOnlyRun = true;
    check();
    EXPECT_FALSE(QFile::exists(objectFile));
}

// A check the object's table cannot take is not shown as done: the remark and the box stay.
TEST_F(CheckFixture, CheckWhoseTableCannotBeSavedLeavesTheRemark)
{
    object.setCells(ColRemark, 2, QStringLiteral("на щите "));
    ASSERT_FALSE(TableFile::SaveGridToFile(objectFile, object));
    // These are the table's bytes as saved, compared after the failed save.
    const QByteArray table = readBytes(objectFile);
    box = QStringLiteral("в поле");
    {
        // While `full` lives, the save of Котельная.dat fails. The expected error names that file,
        // and the remark, the box and the bytes on disk must all stay unchanged.
        const FailingSave full(QStringLiteral("Котельная.dat"));
        check();
    }
    EXPECT_EQ(object.Cells(ColRemark, 2), QStringLiteral("на щите "));
    EXPECT_EQ(box, QStringLiteral("в поле"));
    EXPECT_EQ(readBytes(objectFile), table);
    ASSERT_EQ(p.prompts.log.size(), 1);
    EXPECT_TRUE(p.prompts.log[0].startsWith(QStringLiteral("error: ")));
    EXPECT_TRUE(p.prompts.log[0].contains(QStringLiteral("Котельная.dat")));
}
