#pragma once

#include <QStringList>

namespace quillmark::ctl {

/// Each command takes its arguments (after the command's name) and returns the exit status:
/// 0 on success, 1 when the work failed, 2 when the arguments were wrong.
int decodeCommand(const QStringList& arguments);
int encodeCommand(const QStringList& arguments);
int linkCommand(const QStringList& arguments);
int devicesCommand(const QStringList& arguments);
int recordCommand(const QStringList& arguments);
int playCommand(const QStringList& arguments);
int screenshotCommand(const QStringList& arguments);
int highlightCommand(const QStringList& arguments);
int notifyCommand(const QStringList& arguments);
int typeCommand(const QStringList& arguments);
int keysCommand(const QStringList& arguments);
int serveClipboardCommand(const QStringList& arguments);
int signinCommand(const QStringList& arguments);
int tokenCommand(const QStringList& arguments);
int signoutCommand(const QStringList& arguments);
int statusCommand(const QStringList& arguments);
int toggleCommand(const QStringList& arguments);

/// Writes a line to standard output and flushes it, so that pipes see it at once.
void printLine(const QByteArray& line);
/// Writes "quillmarkctl: " and the message to standard error.
void printError(const QString& message);

} // namespace quillmark::ctl
