#include "tests/support/xserver.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How long Xvfb may take to say its display, on a busy machine.
constexpr int kStartMs = 60000;

} // namespace

XServer::XServer(const QSize &size)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    // Only the end Xvfb writes to goes to it.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const QByteArray screen = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()) + "x24";
    const QByteArray fd = QByteArray::number(fds[1]);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (pid == 0) {
        // Xvfb's own output is of no use to the test.
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", screen.constData(), "-dpi", "96",
               "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    m_pid = pid;
    // Xvfb writes the number of the display it took, and a line break, once
    // it accepts clients.
    QByteArray number;
    pollfd watch{fds[0], POLLIN, 0};
    while (!number.endsWith('\n')) {
        const int ready = poll(&watch, 1, kStartMs);
        if (ready < 0 && errno == EINTR)
            continue;
        char buffer[16];
        const ssize_t got = ready > 0 ? read(fds[0], buffer, sizeof buffer) : -1;
        if (got <= 0)
            break;
        number.append(buffer, int(got));
    }
    close(fds[0]);
    bool ok = false;
    const int display = number.trimmed().toInt(&ok);
    if (!ok) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        return;
    }
    m_display = QStringLiteral(":%1").arg(display);
    qputenv("DISPLAY", m_display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
}

XServer::~XServer()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
}
