/*
 * Shows and edits the band settings that the training session holds, and saves them after each
 * change. Controls are built from the audio field tables, and member pointers tie each spin box
 * and group box to its BandConditions member, so showSettings and readControls loop over the same
 * pairs in opposite directions. showSettings fills the controls while m_showing is raised, so the
 * change signals it causes are ignored. Any later control change runs readControls, which copies
 * every control back, saves and refreshes the summary through showState. A preset or a new seed
 * changes the settings directly and then calls showSettings.
 */
#include "ui/band/BandConditionsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "audio/band/BandDescription.h"
#include "audio/band/BandFields.h"
#include "toolkit/Accessibility.h"
#include "toolkit/Placing.h"
#include "ui/band/BandSettingsFile.h"
#include "ui/training/PracticeSession.h"
#include "ui/training/TrainingCoordinator.h"

namespace ui {
namespace {

using audio::BandConditions;
using audio::BandRange;
using toolkit::named;

// The int casts truncate the range's bounds, and the box starts at the low end until showSettings
// fills it.
QSpinBox* rangeSpinBox(const char* name, const QString& label, BandRange range, int step = 1) {
    auto* box = toolkit::namedSpinBox(name, label, static_cast<int>(range.low),
                                      static_cast<int>(range.high), static_cast<int>(range.low));
    box->setSingleStep(step);
    return box;
}

// Rounds to the nearest whole number, with halves going away from zero: 2.5 gives 3 and -2.5 gives
// -3.
int whole(double value) {
    return static_cast<int>(std::lround(value));
}

// A string_view need not end in a null, so its size is passed explicitly.
QString text(std::string_view words) {
    return QString::fromUtf8(words.data(), static_cast<qsizetype>(words.size()));
}

// The control name is copied into a std::string to get a null-terminated name; that temporary
// lasts until the whole call returns.
QSpinBox* fieldSpinBox(const audio::BandNumberField& field) {
    return rangeSpinBox(std::string(field.control).c_str(), text(field.label), field.range,
                        field.step);
}

// Looks up the field entry for member, so the box's name, label, range and step all come from the
// table.
QSpinBox* spinBoxOf(double BandConditions::*member) {
    return fieldSpinBox(audio::bandNumberField(member));
}

QString labelOf(double BandConditions::*member) {
    return text(audio::bandNumberField(member).label);
}

// A station's offset, either side of the tone but never nearer than the smallest offset:
// a step jumps over the gap, a typed value inside it is not taken.
class OffsetSpinBox : public QSpinBox {
public:
    OffsetSpinBox() {
        setRange(-kFarHz, kFarHz);
        setSingleStep(10);
    }

    // Steps that land inside the gap jump to its far edge in the step's direction: from -near, one
    // step up gives -near + 10, which lies inside the gap, so the value becomes +near.
    void stepBy(int steps) override {
        int next = value() + steps * singleStep();
        if (std::abs(next) < kNearHz) next = steps > 0 ? kNearHz : -kNearHz;
        setValue(next);
    }

    // A number typed inside the gap counts as Intermediate, so the editor does not commit it;
    // every other input keeps the base class's result.
    QValidator::State validate(QString& input, int& pos) const override {
        const QValidator::State state = QSpinBox::validate(input, pos);
        if (state == QValidator::Acceptable && std::abs(valueFromText(input)) < kNearHz) {
            return QValidator::Intermediate;
        }
        return state;
    }

private:
    // Both limits come from BandConditions::kStationOffsetHz and are truncated to int.
    static constexpr int kNearHz = static_cast<int>(BandConditions::kStationOffsetHz.low);
    static constexpr int kFarHz = static_cast<int>(BandConditions::kStationOffsetHz.high);
};

// The group box's tick is the part's on/off switch; nullptr is returned when no table entry has
// member.
QGroupBox* partBox(bool BandConditions::*member) {
    for (const audio::BandPartField& part : audio::bandPartFields()) {
        if (part.member != member) continue;
        const QString title = text(part.title);
        auto* box = named(new QGroupBox(title), std::string(part.control).c_str(), title);
        box->setCheckable(true);
        return box;
    }
    return nullptr;
}

}  // namespace

BandConditionsWindow::BandConditionsWindow(TrainingCoordinator& training, QWidget* parent)
    : QWidget(parent, Qt::Window), m_training(training) {
    setWindowTitle(QStringLiteral("Band conditions"));
    setObjectName(QLatin1String(kWindowName));
    setAccessibleName(QStringLiteral("Band conditions"));
    toolkit::readAsWindow(this);

    m_on = named(new QCheckBox(QStringLiteral("Band conditions on")), "bandOn",
                 QStringLiteral("Band conditions on"));
    m_preset = named(new QComboBox, "preset", QStringLiteral("Preset:"));
    // Items are added in table order, so a combo index is also the index into bandPresets() that
    // choosePreset uses.
    for (const audio::BandPreset& preset : audio::bandPresets()) {
        m_preset->addItem(
            QString::fromUtf8(preset.name.data(), static_cast<qsizetype>(preset.name.size())));
    }
    m_summary = named(new QLabel, "summary", QStringLiteral("Conditions"));
    m_summary->setWordWrap(true);
    // Room for the longest preset's line, so the window does not jump as the text changes.
    m_summary->setMinimumHeight(3 * m_summary->fontMetrics().lineSpacing());
    m_summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    toolkit::readShownText(m_summary);

    m_filterWidth = spinBoxOf(&BandConditions::filterWidthHz);
    m_noise = partBox(&BandConditions::noise);
    m_snr = spinBoxOf(&BandConditions::snrDb);
    m_fading = partBox(&BandConditions::fading);
    m_fadingDepth = spinBoxOf(&BandConditions::fadingDepthDb);
    m_fadingPeriod = spinBoxOf(&BandConditions::fadingPeriodS);
    m_fadingShape = named(new QComboBox, "fadingShape", QStringLiteral("Fading shape:"));
    m_fadingShape->addItems({QStringLiteral("Random"), QStringLiteral("Sine")});
    m_flutter = partBox(&BandConditions::flutter);
    m_flutterRate = spinBoxOf(&BandConditions::flutterHz);
    m_statics = partBox(&BandConditions::statics);
    m_crashRate = spinBoxOf(&BandConditions::crashesPerMinute);
    m_crashStrength = spinBoxOf(&BandConditions::crashStrengthDb);
    // Each pair ties a member to its box, so the loops in showSettings and readControls move every
    // value in both directions.
    m_numbers = {{{&BandConditions::filterWidthHz, m_filterWidth},
                  {&BandConditions::snrDb, m_snr},
                  {&BandConditions::fadingDepthDb, m_fadingDepth},
                  {&BandConditions::fadingPeriodS, m_fadingPeriod},
                  {&BandConditions::flutterHz, m_flutterRate},
                  {&BandConditions::crashesPerMinute, m_crashRate},
                  {&BandConditions::crashStrengthDb, m_crashStrength}}};
    m_parts = {{{&BandConditions::noise, m_noise},
                {&BandConditions::fading, m_fading},
                {&BandConditions::flutter, m_flutter},
                {&BandConditions::statics, m_statics}}};
    m_stationCount = toolkit::namedSpinBox("stationCount", QStringLiteral("Number of stations:"), 0,
                                           BandConditions::kMaxStations, 0);
    // Each row holds one box per station field, named "station", then the row's number, then the
    // field's control name. The offset field gets an OffsetSpinBox and every other field gets a
    // plain range box.
    for (std::size_t i = 0; i < m_stations.size(); ++i) {
        const QString station = QStringLiteral("Station %1 ").arg(i + 1);
        const std::string number = std::to_string(i + 1);
        StationRow& row = m_stations[i];
        for (std::size_t k = 0; k < audio::stationFields().size(); ++k) {
            const audio::StationField& field = audio::stationFields()[k];
            const std::string name = "station" + number + std::string(field.control);
            const QString label = station + text(field.label);
            row.boxes[k] = field.member == &audio::OtherStation::offsetHz
                               ? named(new OffsetSpinBox, name.c_str(), label)
                               : rangeSpinBox(name.c_str(), label, field.range);
        }
    }
    m_seed = named(new QLineEdit, "seed", QStringLiteral("Seed:"));
    // At most 19 digits are allowed, so any accepted text fits a 64-bit seed; toULongLong in
    // readControls then fails only on an empty field.
    m_seed->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,19}")), m_seed));
    m_newSeed =
        named(new QPushButton(QStringLiteral("New seed")), "newSeed", QStringLiteral("New seed"));
    m_softEdges = toolkit::namedSpinBox("softEdges", QStringLiteral("Soft edges (ms):"), 0,
                                        audio::BandSettings::kMaxSoftEdgesMs, 0);
    // A value of 0 is shown as "Off".
    m_softEdges->setSpecialValueText(QStringLiteral("Off"));

    auto* top = new QFormLayout;
    top->addRow(m_on);
    top->addRow(QStringLiteral("Preset:"), m_preset);
    auto* receiver = new QFormLayout;
    receiver->addRow(labelOf(&BandConditions::filterWidthHz), m_filterWidth);
    (new QFormLayout(m_noise))->addRow(labelOf(&BandConditions::snrDb), m_snr);
    QFormLayout* fading = new QFormLayout(m_fading);
    fading->addRow(labelOf(&BandConditions::fadingDepthDb), m_fadingDepth);
    fading->addRow(labelOf(&BandConditions::fadingPeriodS), m_fadingPeriod);
    fading->addRow(QStringLiteral("Fading shape:"), m_fadingShape);
    (new QFormLayout(m_flutter))->addRow(labelOf(&BandConditions::flutterHz), m_flutterRate);
    QFormLayout* statics = new QFormLayout(m_statics);
    statics->addRow(labelOf(&BandConditions::crashesPerMinute), m_crashRate);
    statics->addRow(labelOf(&BandConditions::crashStrengthDb), m_crashStrength);

    auto* stationsBox = named(new QGroupBox(QStringLiteral("Other stations")), "stations",
                              QStringLiteral("Other stations"));
    auto* stations = new QGridLayout(stationsBox);
    auto* countLabel = new QLabel(QStringLiteral("Number of stations:"));
    countLabel->setBuddy(m_stationCount);
    stations->addWidget(countLabel, 0, 0);
    stations->addWidget(m_stationCount, 0, 1);
    // Column 0 holds the station labels, so the headings start at column 1. Row 0 holds the count,
    // row 1 the headings, and station i uses row i + 2.
    int column = 1;
    for (const audio::StationField& field : audio::stationFields()) {
        stations->addWidget(new QLabel(text(field.heading)), 1, column++);
    }
    for (std::size_t i = 0; i < m_stations.size(); ++i) {
        const int line = static_cast<int>(i) + 2;
        stations->addWidget(new QLabel(QStringLiteral("Station %1").arg(i + 1)), line, 0);
        for (std::size_t k = 0; k < m_stations[i].boxes.size(); ++k)
            stations->addWidget(m_stations[i].boxes[k], line, static_cast<int>(k) + 1);
    }

    auto* parts = new QGridLayout;
    parts->addWidget(m_noise, 0, 0);
    // The fading box spans rows 0–1 of column 1, and the stations box spans rows 2–3 below it.
    parts->addWidget(m_fading, 0, 1, 2, 1);
    parts->addWidget(m_flutter, 1, 0);
    parts->addWidget(m_statics, 2, 0);
    parts->addWidget(stationsBox, 2, 1, 2, 1);

    auto* seedRow = new QHBoxLayout;
    auto* seedLabel = new QLabel(QStringLiteral("Seed:"));
    seedLabel->setBuddy(m_seed);
    seedRow->addWidget(seedLabel);
    seedRow->addWidget(m_seed);
    seedRow->addWidget(m_newSeed);
    auto* bottom = new QFormLayout;
    bottom->addRow(seedRow);
    bottom->addRow(QStringLiteral("Soft edges (ms):"), m_softEdges);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_summary);
    layout->addLayout(receiver);
    layout->addLayout(parts);
    layout->addLayout(bottom);

    // The controls are filled before any signal is connected, so this first fill triggers no
    // readControls.
    showSettings();

    // activated fires only on the learner's choice, so showState's setCurrentText does not apply a
    // preset again.
    connect(m_preset, &QComboBox::activated, this, &BandConditionsWindow::choosePreset);
    connect(m_newSeed, &QPushButton::clicked, this, &BandConditionsWindow::newSeed);
    // The seed is read only when editing finishes, not on each keystroke.
    connect(m_seed, &QLineEdit::editingFinished, this, &BandConditionsWindow::readControls);
    connect(m_on, &QCheckBox::toggled, this, &BandConditionsWindow::readControls);
    for (QGroupBox* box : {m_noise, m_fading, m_flutter, m_statics}) {
        connect(box, &QGroupBox::toggled, this, &BandConditionsWindow::readControls);
    }
    connect(m_fadingShape, &QComboBox::currentIndexChanged, this,
            &BandConditionsWindow::readControls);
    QList<QSpinBox*> spinBoxes = {m_filterWidth,   m_snr,          m_fadingDepth,
                                  m_fadingPeriod,  m_flutterRate,  m_crashRate,
                                  m_crashStrength, m_stationCount, m_softEdges};
    for (const StationRow& row : m_stations)
        for (QSpinBox* box : row.boxes) spinBoxes << box;
    // Every value change, whether a step or a typed number, rewrites and saves the whole settings.
    for (QSpinBox* box : spinBoxes) {
        connect(box, &QSpinBox::valueChanged, this, &BandConditionsWindow::readControls);
    }
}

// The settings live in the training session; the window holds no copy of them.
audio::BandSettings& BandConditionsWindow::band() {
    return m_training.session().bandSettings();
}

void BandConditionsWindow::choosePreset(int index) {
    const auto presets = audio::bandPresets();
    // An index outside the preset table is ignored. Otherwise the preset replaces the whole
    // conditions and keeps softEdgesMs.
    if (index < 0 || index >= static_cast<int>(presets.size())) return;
    // A preset is chosen to be heard.
    band().on = true;
    band().conditions = presets[static_cast<std::size_t>(index)].conditions;
    saveBandSettings(band());
    showSettings();
}

void BandConditionsWindow::newSeed() {
    std::uint64_t seed = band().conditions.seed;
    // The seed is redrawn until it differs from the current one, so pressing "New seed" always
    // changes it; each new seed is one more than the drawn value.
    while (seed == band().conditions.seed) {
        seed = 1 + static_cast<std::uint64_t>(m_training.random().draw(999'999'999));
    }
    band().conditions.seed = seed;
    saveBandSettings(band());
    showSettings();
}

void BandConditionsWindow::showSettings() {
    // Each setValue or setChecked below emits a change signal. Without this flag, readControls
    // would read controls that are only partly filled and save that mix.
    m_showing = true;
    const audio::BandSettings& b = band();
    const BandConditions& c = b.conditions;
    m_on->setChecked(b.on);
    for (const auto& [member, box] : m_numbers) box->setValue(whole(c.*member));
    for (const auto& [member, box] : m_parts) box->setChecked(c.*member);
    m_fadingShape->setCurrentIndex(c.fadingShape == audio::FadingShape::Sine ? 1 : 0);
    m_stationCount->setValue(c.stationCount);
    for (std::size_t i = 0; i < m_stations.size(); ++i) {
        for (std::size_t k = 0; k < audio::stationFields().size(); ++k)
            m_stations[i].boxes[k]->setValue(
                whole(c.stations[i].*audio::stationFields()[k].member));
    }
    m_seed->setText(QString::number(c.seed));
    m_softEdges->setValue(b.softEdgesMs);
    m_showing = false;
    showState();
}

// A change to any one control copies every control back and saves, so the stored settings always
// match what the window shows.
void BandConditionsWindow::readControls() {
    if (m_showing) return;
    audio::BandSettings& b = band();
    BandConditions& c = b.conditions;
    b.on = m_on->isChecked();
    for (const auto& [member, box] : m_numbers) c.*member = box->value();
    for (const auto& [member, box] : m_parts) c.*member = box->isChecked();
    c.fadingShape =
        m_fadingShape->currentIndex() == 1 ? audio::FadingShape::Sine : audio::FadingShape::Random;
    c.stationCount = m_stationCount->value();
    for (std::size_t i = 0; i < m_stations.size(); ++i) {
        for (std::size_t k = 0; k < audio::stationFields().size(); ++k)
            c.stations[i].*audio::stationFields()[k].member = m_stations[i].boxes[k]->value();
    }
    bool seedRead = false;
    const qulonglong seed = m_seed->text().toULongLong(&seedRead);
    if (seedRead) {
        c.seed = seed;
    } else {
        m_seed->setText(QString::number(c.seed));  // an emptied field: the seed stays
    }
    b.softEdgesMs = m_softEdges->value();
    saveBandSettings(b);
    showState();
}

void BandConditionsWindow::showState() {
    const audio::BandSettings& b = band();
    const std::string_view preset = audio::bandPresetName(b.conditions);
    // When the conditions equal a preset, the combo shows that preset's name. Otherwise the combo
    // keeps its last text.
    if (!preset.empty()) {
        m_preset->setCurrentText(
            QString::fromUtf8(preset.data(), static_cast<qsizetype>(preset.size())));
    }
    QString summary;
    if (!b.on) {
        summary = QStringLiteral("Off: playbacks sound a clean tone.");
    } else if (!b.conditions.anyPartOn()) {
        summary = QStringLiteral("On, with every part off: playbacks sound a clean tone.");
    } else {
        summary = QString::fromStdString(audio::describeBand(b.conditions));
    }
    toolkit::showText(m_summary, summary);
    // Only the first stationCount rows stay enabled; with a count of 2, rows 0 and 1 are editable
    // and the rest are greyed.
    for (std::size_t i = 0; i < m_stations.size(); ++i) {
        const bool used = static_cast<int>(i) < b.conditions.stationCount;
        for (QSpinBox* box : m_stations[i].boxes) box->setEnabled(used);
    }
}

void addBandConditionsWindow(TrainingCoordinator& training, QMenu& menu) {
    // The saved settings are loaded into the session before the menu entry exists, so a playback
    // uses them even if the window is never opened; the lambda builds the window when it is first
    // needed.
    training.session().bandSettings() = loadBandSettings();
    training.addWindow(menu, "Bandconditions1", QStringLiteral("Band conditions..."),
                       BandConditionsWindow::kWindowName,
                       [](TrainingCoordinator& t) { return new BandConditionsWindow(t); });
}

}  // namespace ui
