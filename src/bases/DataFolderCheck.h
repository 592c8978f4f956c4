#pragma once

#include <QString>
#include <QStringList>

// Whether a copy of a data folder is whole enough to become the data folder of a base.
namespace DataFolderCheck {

// The files the copy lacks: the four list tables, the lists and templates start-up loads, the
// number registries, the settings file (without it the administrator password would be gone),
// and the table of every object and organisation that the copy's own lists name, with the
// parameter table of every object. Empty for a whole copy. A list of the copy that cannot be read
// stands here as its failure, naming it. A link where a file belongs counts as missing: no copy
// takes it.
QStringList missingFiles(const QString &folder);

} // namespace DataFolderCheck
