/*
 * Attaches a watcher, parented to the spin box, that rewrites the box's suffix with the PARIS
 * figure for its value. It refreshes on value changes and on Show or FocusIn, calling the device
 * function each time, so a device changed elsewhere is picked up.
 */
#include "toolkit/SpeedBox.h"

#include <QEvent>
#include <QSpinBox>

#include "engine/SpeedFigures.h"

namespace toolkit {

namespace {

class ParisSuffix : public QObject {
public:
    ParisSuffix(QSpinBox* box, std::function<engine::OutputDevice()> device)
        : QObject(box), m_box(box), m_device(std::move(device)) {
        box->installEventFilter(this);
        connect(box, &QSpinBox::valueChanged, this, &ParisSuffix::update);
        update();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::FocusIn) update();
        // The event is only observed, never taken; the box still receives it.
        return QObject::eventFilter(watched, event);
    }

private:
    void update() {
        const QString suffix = QStringLiteral("  (%1)").arg(
            QString::fromStdString(engine::parisText(m_device(), m_box->value())));
        // Comparing first skips setSuffix when the figure is unchanged, as on most focus changes.
        if (m_box->suffix() != suffix) m_box->setSuffix(suffix);
    }

    QSpinBox* m_box;
    std::function<engine::OutputDevice()> m_device;
};

}  // namespace

void showParisBeside(QSpinBox* box, std::function<engine::OutputDevice()> device) {
    // The box, as parent, deletes the watcher along with itself.
    new ParisSuffix(box, std::move(device));
}

}  // namespace toolkit
