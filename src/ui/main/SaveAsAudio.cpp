#include "ui/main/SaveAsAudio.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QRegularExpression>
#include <algorithm>

#include "audio/output/LiveMix.h"
#include "audio/render/RenderJob.h"
#include "audio/render/Renderer.h"
#include "audio/render/SoundFileWriter.h"
#include "engine/UserError.h"

namespace ui {
namespace {

AudioFileChooser& chooserSlot() {
    static AudioFileChooser chooser;
    return chooser;
}

struct FormatFilter {
    audio::AudioFormat format;
    const char* filter;
};
constexpr FormatFilter kFilters[] = {
    {audio::AudioFormat::Wav, "WAV (*.wav)"},
    {audio::AudioFormat::Flac, "FLAC (*.flac)"},
    {audio::AudioFormat::Ogg, "Ogg Vorbis (*.ogg *.oga)"},
    {audio::AudioFormat::Mp3, "MP3 (*.mp3)"},
};

QString chooseWithDialog(QWidget* parent, const QStringList& filters) {
    QString selected = filters.value(2);
    QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Save as audio"), QString(),
                                                filters.join(QStringLiteral(";;")), &selected);
    // A name typed without a known extension takes the chosen filter's.
    if (!path.isEmpty() && !audio::formatOfPath(path.toStdString())) {
        const QRegularExpressionMatch first =
            QRegularExpression(QStringLiteral("\\*(\\.\\w+)")).match(selected);
        path += first.captured(1);
    }
    return path;
}

}  // namespace

void setAudioFileChooser(AudioFileChooser chooser) {
    chooserSlot() = std::move(chooser);
}

void saveAsAudio(const std::string& practice, const engine::SendSettings& settings,
                 const audio::BandSettings& band, audio::SpeechSamples* speech, QWidget* parent) {
    // The settings first, as a playback reads them, so a bad field costs no dialog; the
    // sampling rate too, though a playback reads it only at a tone: the file needs it.
    engine::KeyingSettings render = settings.stepSettings();
    render.sampleRate = settings.toneSampleRate(render);
    const audio::SendableText text = audio::sendableText(practice);
    if (!text.hasPattern()) throw engine::UserError("The practice text has nothing to key");
    const bool onTheBand = band.conditionsApplied();
    if (onTheBand) {
        // Keyed at the rate the live output plays the band at, so the file sounds as heard,
        // and at the window's default of 3000 samples/s too.
        audio::LiveSound live;
        live.band = band.conditions;
        live.toneHz = render.toneHz;
        live.sampleRate = render.sampleRate;
        render.sampleRate = audio::LiveMix::streamRate(live);
    }

    QStringList filters;
    for (const FormatFilter& f : kFilters) {
        if (audio::formatSupported(f.format, render.sampleRate)) {
            filters << QString::fromLatin1(f.filter);
        }
    }
    const AudioFileChooser& chooser = chooserSlot();
    const QString path = chooser ? chooser(parent, filters) : chooseWithDialog(parent, filters);
    if (path.isEmpty()) return;
    const auto format = audio::formatOfPath(path.toStdString());
    if (!format) {
        throw engine::UserError(("Cannot tell the audio format of " + path).toStdString());
    }

    audio::RenderJob job;
    job.text = text.text;
    job.settings = render;
    if (onTheBand) job.band = band.conditions;
    job.softEdgesMs = band.softEdgesMs;
    job.format = *format;
    job.path = path.toStdString();
    job.speech = speech;
    QProgressDialog progress(QStringLiteral("Saving %1").arg(QFileInfo(path).fileName()),
                             QStringLiteral("Cancel"), 0, std::max<int>(1, job.text.size()),
                             parent);
    progress.setObjectName(QStringLiteral("SaveAsAudioProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    audio::runRenderJob(job, [&](const audio::RenderProgress& p) {
        progress.setValue(p.sent);
        // The dialog handles events only once it shows; before that a Cancel (or the window
        // closing) must still be heard.
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    });
}

}  // namespace ui
