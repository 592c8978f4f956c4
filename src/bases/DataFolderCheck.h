#pragma once

#include <QString>
#include <QStringList>

// Whether a copy of a data folder is whole enough to become the data folder of a base.
namespace DataFolderCheck {

// The files the copy lacks among those every base has: the four list tables, the lists,
// catalogues and templates start-up loads, the number registries and the settings file (without it
// the administrator password would be gone). Empty for a whole copy. The table of an object or
// organisation that a list names is not among them: a base may list one without its table (every
// reader of the lists takes that as an empty table), and its copy holds it just as faithfully. A
// link where a file belongs counts as missing: no copy takes it.
QStringList missingFiles(const QString &folder);

} // namespace DataFolderCheck
