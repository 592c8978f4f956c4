#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Every message, question, password prompt and folder pick of the program goes through this
// interface, so tests can answer them and read what was shown.
class Prompts
{
public:
    enum class Icon { None, Information, Warning, Error, Question };
    enum Button { Ok = 0x1, Cancel = 0x2, Yes = 0x4, No = 0x8 };

    virtual ~Prompts() = default;

    // Plain message with one OK button, captioned with the application title.
    virtual void showMessage(const QString &text) = 0;
    // Message box with a caption and icon, one OK button.
    virtual void showBox(const QString &caption, const QString &text, Icon icon) = 0;
    // An operation ended by a fault the program does not check itself.
    virtual void showError(const QString &text) = 0;
    // Question with a fixed caption; buttons is an OR of Button; returns the pressed Button.
    virtual Button ask(const QString &caption, const QString &text, int buttons, Icon icon) = 0;
    // The same with the button that Enter presses; by default as ask() chooses.
    virtual Button askWithDefault(const QString &caption, const QString &text, int buttons, Icon icon, Button)
    {
        return ask(caption, text, buttons, icon);
    }
    // The administrator password prompt: the typed text, or nothing when cancelled.
    virtual std::optional<QString> askPassword() = 0;
    // A folder, or empty when cancelled.
    virtual QString pickFolder(const QString &caption, const QString &startFolder) = 0;
    // The folder pick of the commands that ask for a drive: places (the home folder and the
    // mounts) are offered beside the tree.
    virtual QString pickDrive(const QString &caption, const QString &startFolder, const QStringList &places)
    {
        (void)places;
        return pickFolder(caption, startFolder);
    }
    virtual void beep() = 0;
    // A document was handed to the desktop to be shown (true), whose program may take a while
    // to appear; false when the desktop answered that it cannot show it.
    virtual void showOpening(bool opening) { (void)opening; }
};
