#pragma once

#include <QWidget>
#include <array>
#include <utility>

#include "audio/band/BandSettings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;

namespace ui {

class TrainingCoordinator;

/// The "Band conditions" window: the switch, the parts of the band model (receiver filter,
/// noise, fading, flutter, static crashes, other stations), its presets and seed, and the soft
/// edges of the live tone. Every edit goes at once into the session's band settings, which
/// the next playback starts in, and into the settings file. Not modal. UI thread only.
class BandConditionsWindow : public QWidget {
public:
    /// Its name among the training windows, and its objectName.
    static constexpr const char* kWindowName = "BandConditionsWindow";

    /// training: its session, whose band settings it edits, and random source; not owned,
    /// must outlive this window.
    explicit BandConditionsWindow(TrainingCoordinator& training, QWidget* parent = nullptr);

    /// "New seed": a seed other than the current one.
    void newSeed();

private:
    /// "Station n offset (Hz)" (either side of the tone), "Station n speed (wpm)",
    /// "Station n strength (dB)" (over the wanted tone): audio::stationFields() in order.
    struct StationRow {
        std::array<QSpinBox*, 3> boxes;
    };

    void choosePreset(int index);
    void showSettings();
    void readControls();
    void showState();
    audio::BandSettings& band();

    TrainingCoordinator& m_training;
    QCheckBox* m_on;            ///< "Band conditions on": off, playbacks sound clean
    QComboBox* m_preset;        ///< "Preset:" choosing one sets every control
    QLabel* m_summary;          ///< the conditions in words, or that they are off
    QSpinBox* m_filterWidth;    ///< "Receiver filter width (Hz):"
    QGroupBox* m_noise;         ///< "Noise": its box switches the part
    QSpinBox* m_snr;            ///< "Signal-to-noise ratio (dB):"
    QGroupBox* m_fading;        ///< "Fading"
    QSpinBox* m_fadingDepth;    ///< "Fading depth (dB):"
    QSpinBox* m_fadingPeriod;   ///< "Fading period (s):"
    QComboBox* m_fadingShape;   ///< "Fading shape:" Random, Sine
    QGroupBox* m_flutter;       ///< "Flutter"
    QSpinBox* m_flutterRate;    ///< "Flutter rate (Hz):"
    QGroupBox* m_statics;       ///< "Static crashes"
    QSpinBox* m_crashRate;      ///< "Crashes per minute:"
    QSpinBox* m_crashStrength;  ///< "Crash strength (dB):"
    QSpinBox* m_stationCount;   ///< "Number of stations:" how many rows below are used
    std::array<StationRow, audio::BandConditions::kMaxStations> m_stations;
    QLineEdit* m_seed;       ///< "Seed:" every random choice of the band comes from it
    QPushButton* m_newSeed;  ///< "New seed"
    QSpinBox* m_softEdges;   ///< "Soft edges (ms):" rise and fall of the live tone; 0: off
    /// The spin boxes and part boxes above by the conditions' member they show.
    std::array<std::pair<double audio::BandConditions::*, QSpinBox*>, 7> m_numbers{};
    std::array<std::pair<bool audio::BandConditions::*, QGroupBox*>, 4> m_parts{};

    bool m_showing = false;  ///< the controls are being set from the settings
};

/// Puts the kept band settings into the session of training (whether or not the window is
/// ever opened) and adds "Band conditions..." to menu.
void addBandConditionsWindow(TrainingCoordinator& training, QMenu& menu);

}  // namespace ui
