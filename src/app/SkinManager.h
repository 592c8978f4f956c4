#pragma once

#include <QObject>
#include <QString>

struct Session;

// The skin of the whole program: a style sheet from the program's "Skin" folder applied to the
// application. Named "sSkinManager1"; start-up activates the skin of the settings.
class SkinManager : public QObject
{
    Q_OBJECT

public:
    SkinManager(const Session &session, QObject *parent);

    // Applies a listed skin; an empty name returns to the platform's own look. An unknown
    // name leaves the skin in use as it is.
    void activate(const QString &name);
    // The skin in use (empty: none).
    QString skinName() const { return m_skinName; }

private:
    const Session &m_session;
    QString m_skinName;
};
