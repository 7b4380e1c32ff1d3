#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>

#include "audio/band/BandSettings.h"
#include "engine/KeyingPorts.h"

class QWidget;

namespace audio {
class SpeechSamples;
}

namespace ui {

/// Asks for the audio file to save: filters are the file dialog's ("WAV (*.wav)" ...); returns
/// the chosen path, empty when cancelled. UI thread only.
using AudioFileChooser = std::function<QString(QWidget* parent, const QStringList& filters)>;

/// Replaces the file dialog of saveAsAudio (tests give a name instead); an empty chooser
/// restores the dialog. UI thread only.
void setAudioFileChooser(AudioFileChooser chooser);

/// "Save as audio...": asks for a file, then keys practice (Windows-1252) from its first
/// character into it as a playback with settings would (the window's fields by the integer
/// rules, the device, the voice boxes, the volume), with a progress dialog whose Cancel stops it.
/// band gives the tones' soft edges, and the band conditions when it applies them; those need
/// a sampling rate of 8000 or more and a tone below 0.4 x the rate. speech may be null; voice
/// then fails. Throws engine::UserError with the usual message of a bad field, for a rate the
/// band conditions cannot use, or with the system's reason for an unwritable file; nothing is
/// left under the file's name unless it is complete. UI thread only.
void saveAsAudio(const std::string& practice, const engine::SendSettings& settings,
                 const audio::BandSettings& band, audio::SpeechSamples* speech, QWidget* parent);

}  // namespace ui
