#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

namespace toolkit {

/// Lets a top-level window repaint at most once per frame of its screen: an update request
/// that comes sooner is held back, and the changes it carries are painted together at the
/// next frame. What the widgets hold is never delayed, only its painting. Owned by the
/// window; UI thread.
class FramePacer : public QObject {
    Q_OBJECT
public:
    explicit FramePacer(QWidget* window);

    /// Lets the window's next update request through at once, a held one included: for a
    /// caller that must have its changes on the screen before it blocks the event loop.
    void releaseNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qint64 frameMs() const;

    QWidget* m_window;
    QElapsedTimer m_sinceLastPaint;  ///< invalid until the first paint, and for a held request
    QTimer m_heldRequest;
    bool m_release = false;  ///< the next request passes whatever the frame
};

}  // namespace toolkit
