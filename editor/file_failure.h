#pragma once
// The error boxes of files the editor cannot open or write: the first line
// names the file ("Cannot open <file>", "Cannot write <file>"), the second
// says why, in the system's words where the system gave the reason.

#include <QString>

#include <filesystem>
#include <system_error>

class QWidget;

namespace vantor {

// Why the file cannot be opened for reading: "The file does not exist.",
// "It is a folder, not a file." or the system's reason ("Permission
// denied."). Empty when it opens.
QString FileOpenFailure(const std::filesystem::path& path);
// The system's reason of an error as a sentence ("No space left on
// device."); fallback when there is no error to name.
QString SystemReason(const std::error_code& error, const QString& fallback);
// The error box (error icon, OK button) over owner: what + " " + the file
// name, then the reason on the next line.
void ShowFileFailure(QWidget* owner, const QString& what, const QString& fileName, const QString& reason);

}  // namespace vantor
