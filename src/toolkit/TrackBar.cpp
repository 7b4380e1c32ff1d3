#include "toolkit/TrackBar.h"

#include <QAccessible>
#include <cmath>

#include "toolkit/Accessibility.h"

namespace toolkit {

TrackBar::TrackBar(QWidget* parent) : QSlider(Qt::Vertical, parent) {
    installAccessibility();
    // The minimum stands at the top; the keys and the wheel move the handle the way they
    // point.
    setInvertedAppearance(true);
    setInvertedControls(true);
}

int TrackBar::percent() const {
    const int span = maximum() - minimum();
    if (span <= 0) return 100;
    return static_cast<int>(std::lround(100.0 * (maximum() - value()) / span));
}

void TrackBar::setPercent(int amount) {
    const int span = maximum() - minimum();
    setValue(maximum() - static_cast<int>(std::lround(span * amount / 100.0)));
}

void TrackBar::sliderChange(SliderChange change) {
    if (change != SliderValueChange) {
        QSlider::sliderChange(change);
        return;
    }
    // Readers hear the amount, not the position.
    QAccessibleValueChangeEvent changed(this, percent());
    QAccessible::updateAccessibility(&changed);
    update();
}

}  // namespace toolkit
