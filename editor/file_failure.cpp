/*
 * Turns a failed open into a sentence for the user: the path is checked by its status, then by
 * really opening it, and SystemReason words an error code for the box that ShowFileFailure puts
 * up.
 */
#include "editor/file_failure.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ui_prompts.h"

namespace vantor {

namespace fs = std::filesystem;

QString FileOpenFailure(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // Tested before ec, because a missing file may set ec as well and the specific text has to
    // win.
    if (status.type() == fs::file_type::not_found) return QStringLiteral("The file does not exist.");
    if (status.type() == fs::file_type::directory) return QStringLiteral("It is a folder, not a file.");
    if (ec) return SystemReason(ec, QStringLiteral("The file cannot be read."));
    // Opening it is the one way to learn what the system says (a file
    // without read permission, a link that loops).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // errno is read first, before another call can overwrite it.
        const std::error_code error(errno, std::generic_category());
        return SystemReason(error, QStringLiteral("The file cannot be read."));
    }
    ::close(fd);
    return {};
}

QString SystemReason(const std::error_code& error, const QString& fallback) {
    if (!error) return fallback;
    return QString::fromLocal8Bit(error.message()) + QLatin1Char('.');
}

void ShowFileFailure(QWidget* owner, const QString& what, const QString& fileName, const QString& reason) {
    platform::Prompts().MessageDlg(owner, what + QLatin1Char(' ') + fileName + QLatin1Char('\r') + reason,
                                   platform::PromptIcon::Error, platform::PromptButtons::Ok);
}

}  // namespace vantor
