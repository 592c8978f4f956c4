#pragma once

#include <QString>
#include <QStringList>

// Whether a copy of a data folder is whole enough to become the data folder of a base.
namespace DataFolderCheck {

// The files the copy lacks: the lists and templates start-up loads, the settings file (without it
// the administrator password would be gone) and the table of every object and organisation that
// the copy's own lists name. Empty for a whole copy.
QStringList missingFiles(const QString &folder);

} // namespace DataFolderCheck
