#pragma once

#include "Error.h"
#include "FtpClient.h"

#include <QString>

class Prompts;

// The log-in of both FTP connections of the program (the user's reserve server, the update
// server). Every server is asked for TLS. A server that has once logged in over TLS is
// remembered in "FtpTls.txt" beside the program (one "host:port" a line); from then on its
// password goes in plain text only when the user agrees, after the server refused TLS: a server
// that answers "AUTH TLS" with an error may be someone on the way who wants the password. One that
// takes the password encrypted and refuses to encrypt the files gets them in clear only when the
// user agrees to that, asked about the files themselves.
namespace FtpLogin {

QString marksFileName();

// Connects and logs in; the error (or the user's "No") is returned for the caller to show.
// `files` names what the connection carries, as the question puts it ("копию базы").
Error connect(FtpClient &client, const FtpAccount &account, const QString &progDir, Prompts &prompts,
              const QString &files);

} // namespace FtpLogin
