#pragma once

#include <QSlider>

namespace toolkit {

/// A vertical track bar whose top end is its largest amount: position minimum() stands at
/// the top. Screen readers get the amount in percent, 0 % at the bottom and 100 % at the
/// top; the positions themselves are the program's.
class TrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TrackBar(QWidget* parent = nullptr);

    /// The amount the position stands for [%], 0 at the bottom to 100 at the top.
    int percent() const;
    /// Moves to the position nearest to amount [%].
    void setPercent(int amount);

protected:
    void sliderChange(SliderChange change) override;
};

}  // namespace toolkit
