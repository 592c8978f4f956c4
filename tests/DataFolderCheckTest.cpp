#include "TestSupport.h"

#include "DataFolderCheck.h"

#include <gtest/gtest.h>

// The tables a restored data folder must hold are looked for only under names that can be files
// of the folder: a planted "../x" is not probed outside it.
TEST(DataFolderCheck, ListEntriesThatAreNoPlainNamesAreNotLookedFor)
{
    TempProgram p;
    const QString dbf = p.makeBase();
    writeBytes(dbf + QStringLiteral("Object.bin"), crlfLines({QStringLiteral("Котёл"), QStringLiteral("../Котёл")}));
    writeBytes(dbf + QStringLiteral("Vneshka.bin"), crlfLines({QStringLiteral("/etc/passwd")}));
    EXPECT_EQ(DataFolderCheck::missingFiles(dbf), QStringList{QStringLiteral("Котёл.dat")});
}
