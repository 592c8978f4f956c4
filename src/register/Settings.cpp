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

SettingsValues read(const QString &file, Error *failure)
{
    const QStringList lines = TextLines::read(file, failure);
    SettingsValues v{TextLines::line(lines, 0), TextLines::line(lines, 1), TextLines::line(lines, 2),
                     TextLines::line(lines, 3), TextLines::line(lines, 4), TextLines::line(lines, 5),
                     TextLines::line(lines, 6), TextLines::line(lines, 7)};
    if (v.WarnDays.isEmpty())
        v.WarnDays = QStringLiteral("30");
    return v;
}

void load(Session &s, Error *failure)
{
    const SettingsValues v = read(path(s), failure);
    s.AdminPassword = v.AdminPassword;
    s.SkinName = v.SkinName;
    s.DateOrQuarter = v.DateOrQuarter;
    s.OrgName = v.OrgName;
    s.LabName = v.LabName;
    s.LogSizeLimit = v.LogSizeLimit;
    s.WarnDays = v.WarnDays;
    s.FtpSaveOnExit = v.FtpSaveOnExit;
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
    load(s);
    // An empty box matches only an empty password; a stored clear password of an older file
    // is still accepted and gets hashed by this save.
    const bool passwordRight = s.AdminPassword.isEmpty() ? form.oldPassword.isEmpty()
                                                         : AdminCheck::matches(s.AdminPassword, form.oldPassword);
    if (!passwordRight) {
        s.prompts().showBox(QStringLiteral("Дравелин"), QStringLiteral("Введен не верный пароль"), Prompts::Icon::None);
        return SaveResult::WrongPassword;
    }
    const SettingsValues v{form.newPassword.isEmpty() ? QString() : AdminCheck::hashPassword(form.newPassword),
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
