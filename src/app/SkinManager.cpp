/*
 * Applies a named skin to the whole application: activate looks up the sheet through Skins, points
 * the "skin" prefix at the Skin folder, applies it and remembers the name.
 */
#include "SkinManager.h"

#include "Session.h"
#include "Skins.h"

#include <QApplication>
#include <QDir>

SkinManager::SkinManager(const Session &session, QObject *parent)
    : QObject(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("sSkinManager1"));
}

void SkinManager::activate(const QString &name)
{
    if (name.isEmpty()) {
        // The application's sheet is emptied only if a skin was in use, so an empty name with none
        // active changes nothing.
        if (!m_skinName.isEmpty())
            qApp->setStyleSheet(QString());
        m_skinName.clear();
        return;
    }
    const auto sheet = Skins::styleSheet(m_session.ProgDir, name);
    if (!sheet)
        return;
    // The sheets name their pictures "skin:<file>", from the program's skin folder.
    QDir::setSearchPaths(QStringLiteral("skin"), {m_session.ProgDir + QStringLiteral("Skin")});
    qApp->setStyleSheet(*sheet);
    m_skinName = name;
}
