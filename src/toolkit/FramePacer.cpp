#include "toolkit/FramePacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace toolkit {

FramePacer::FramePacer(QWidget* window) : QObject(window), m_window(window) {
    m_heldRequest.setSingleShot(true);
    connect(&m_heldRequest, &QTimer::timeout, this, [this] {
        m_sinceLastPaint.invalidate();
        QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest),
                                    Qt::LowEventPriority);
    });
    window->installEventFilter(this);
}

qint64 FramePacer::frameMs() const {
    const QScreen* screen = m_window->screen();
    const double hz = screen != nullptr && screen->refreshRate() > 1 ? screen->refreshRate() : 60;
    return std::max<qint64>(1, std::lround(1000 / hz));
}

bool FramePacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window || event->type() != QEvent::UpdateRequest) return false;
    const qint64 frame = frameMs();
    if (m_release || !m_sinceLastPaint.isValid() || m_sinceLastPaint.elapsed() >= frame) {
        m_release = false;
        m_sinceLastPaint.start();
        return false;
    }
    // The widgets keep their dirty regions; the request sent when the frame is due paints them.
    if (!m_heldRequest.isActive()) m_heldRequest.start(int(frame - m_sinceLastPaint.elapsed()));
    return true;
}

void FramePacer::releaseNow() {
    m_release = true;
    if (!m_heldRequest.isActive()) return;
    // The held request was swallowed: post one in its place for the caller to deliver.
    m_heldRequest.stop();
    QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest));
}

}  // namespace toolkit
