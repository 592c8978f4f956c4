#include "Settings.h"

#include "AdminCheck.h"
#include "Cp1251.h"
#include "Prompts.h"
#include "Session.h"
#include "TextLines.h"

namespace Settings {

QString path(const Session &s)
{
    return s.DBFDir + QStringLiteral("Guard.cat");
}

Error read(const QString &file, SettingsValues &values)
{
    const TextLines::Read settings = TextLines::read(file);
    if (settings.isFailed())
        return settings.failure();
    SettingsValues v{settings.line(0), settings.line(1), settings.line(2), settings.line(3),
                     settings.line(4), settings.line(5), settings.line(6), settings.line(7)};
    if (v.WarnDays.isEmpty())
        v.WarnDays = QStringLiteral("30");
    values = v;
    return std::nullopt;
}

Error load(Session &s)
{
    SettingsValues v;
    v.WarnDays = QStringLiteral("30");
    const Error failure = read(path(s), v);
    s.AdminPassword = v.AdminPassword;
    s.SkinName = v.SkinName;
    s.DateOrQuarter = v.DateOrQuarter;
    s.OrgName = v.OrgName;
    s.LabName = v.LabName;
    s.LogSizeLimit = v.LogSizeLimit;
    s.WarnDays = v.WarnDays;
    s.FtpSaveOnExit = v.FtpSaveOnExit;
    return failure;
}

Error write(const QString &file, const SettingsValues &v)
{
    return TextLines::write(file, {v.AdminPassword, v.SkinName, v.DateOrQuarter, v.OrgName, v.LabName, v.LogSizeLimit,
                                   v.WarnDays, v.FtpSaveOnExit});
}

SaveResult save(Session &s, const SettingsForm &form)
{
    // The new password is stored hashed, so any character of it is kept.
    if (Error e = Cp1251::checkStorable(form.orgName + form.labName + form.logSizeLimit + form.warnDays + form.skinName)) {
        s.prompts().showError(*e);
        return SaveResult::Failed;
    }
    if (Error e = load(s)) {
        s.prompts().showError(QStringLiteral("Настройки не сохранены.\r\n") + *e);
        return SaveResult::Failed;
    }
    // An empty box matches only an empty password; a stored clear password, as another program
    // sharing the base writes it, is still accepted.
    const bool passwordRight = s.AdminPassword.isEmpty() ? form.oldPassword.isEmpty()
                                                         : AdminCheck::matches(s.AdminPassword, form.oldPassword);
    if (!passwordRight) {
        s.prompts().showBox(QStringLiteral("Дравелин"), QStringLiteral("Введен не верный пароль"), Prompts::Icon::None);
        return SaveResult::WrongPassword;
    }
    // The line stays as it is, byte for byte, unless the user gives another password: that
    // program compares the typed text with the line, and a digest of the same password would
    // lock it out of every guarded deletion.
    QString passwordLine = s.AdminPassword;
    if (form.newPassword != form.oldPassword)
        passwordLine = form.newPassword.isEmpty() ? QString() : AdminCheck::hashPassword(form.newPassword);
    const SettingsValues v{passwordLine,
                           form.skinName,
                           DateOrQuarterLine,
                           form.orgName,
                           form.labName,
                           form.logSizeLimit,
                           form.warnDays,
                           form.ftpSave ? QStringLiteral("FTPsave_Yes") : QStringLiteral("FTPsave_No")};
    if (Error e = write(path(s), v)) {
        s.prompts().showError(*e);
        return SaveResult::Failed;
    }
    s.prompts().showMessage(QStringLiteral("Для вступления в силу изменений\rпрограмма будет перезапущена"));
    return SaveResult::Saved;
}

} // namespace Settings
