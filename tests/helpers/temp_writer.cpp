// Starts an atomic write of the file named by its second argument in the
// folder named by its first, and never finishes it: once the first bytes
// reached the disk it prints "writing", then keeps writing slowly until it
// is killed. A test kills it to leave what a run killed mid-write leaves.
#include <QCoreApplication>
#include <QThread>

#include <cstdio>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

#include "base/heldfolder.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const HeldFolder folder = HeldFolder::open(args.at(1));
    const std::unique_ptr<HeldFolder::TempFile> temp = folder.createTemp(args.at(2), false);
    if (!temp)
        return 3;
    const QByteArray chunk(64 * 1024, 'x');
    if (temp->write(chunk) != chunk.size() || !temp->flushBuffer())
        return 4;
#ifdef Q_OS_WIN
    // "writing\n" as the test waits for it, not "\r\n".
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::puts("writing");
    std::fflush(stdout);
    // Bounded, so a test that fails to kill it leaves no process behind.
    for (int i = 0; i < 600; ++i) {
        QThread::msleep(100);
        if (temp->write(chunk) != chunk.size() || !temp->flushBuffer())
            return 4;
    }
    return 5;
}
