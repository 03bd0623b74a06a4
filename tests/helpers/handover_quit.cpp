// Hands over a pool and a thread whose work never ends while the program
// runs (each waits until this program's standard input closes, as work
// waits on a share that hangs), says "handed over", and quits at once: the
// program's end waits a few seconds for them and ends anyway, with exit
// code 0.
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <unistd.h>

#include "base/handover.h"

namespace {

void waitForInputToClose()
{
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
}

} // namespace

int main(int argc, char *argv[])
{
    int code = 0;
    QElapsedTimer ending;
    {
        QCoreApplication app(argc, argv);
        auto *pool = new QThreadPool;
        pool->setMaxThreadCount(1);
        HandOver::start(pool, waitForInputToClose);
        QThread *thread = QThread::create(waitForInputToClose);
        thread->start();
        HandOver::adopt(pool);
        HandOver::adopt(thread);
        if (HandOver::adoptedCount() != 2)
            return 3;
        std::puts("handed over");
        std::fflush(stdout);
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        code = app.exec();
        ending.start();
    }
    // How long the application object took to go, timed here: a busy
    // machine slows the start of a process more than its timed waits.
    std::printf("ended in %lld ms\n", static_cast<long long>(ending.elapsed()));
    std::fflush(stdout);
    return code;
}
