#pragma once

// The program speaks Russian whatever the system's language: dates, month and day names and
// Qt's own texts (standard buttons, the file and print dialogs, editing menus).
namespace Language {

// Makes Russian the default locale and installs Qt's Russian translations from Qt's translations
// folder; false when they are not installed (package qt6-translations-l10n).
bool useRussian();

} // namespace Language
