#pragma once

#include <QSize>
#include <QString>

#include <sys/types.h>

// A private X server (Xvfb) of a given size, for the tests that look at what
// a real screen shows (a box's frame on a laptop's 1366 x 768 screen): the
// offscreen platform has one screen of 800 x 600 whatever is asked.
//
// Made before the application object: it starts Xvfb on a display Xvfb
// picks itself (so tests running side by side never meet), and points the
// program at it (DISPLAY, the xcb platform). The server ends with the
// object. Where Xvfb cannot be started, nothing is changed and isRunning()
// says so: the test skips.
class XServer
{
public:
    explicit XServer(const QSize &size);
    ~XServer();

    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    bool isRunning() const { return !m_display.isEmpty(); }
    QString display() const { return m_display; }

private:
    pid_t m_pid = -1;
    QString m_display;
};
