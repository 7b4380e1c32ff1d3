#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>

#include "audio/band/BandConditions.h"
#include "audio/render/RenderJob.h"
#include "audio/render/Renderer.h"
#include "audio/render/SoundFileWriter.h"

namespace cli {

/// What the arguments of "render" ask for, read from the arguments alone: no file is touched.
struct RenderRequest {
    enum class Kind {
        Render,   ///< key input into output
        Help,     ///< print renderHelp()
        Version,  ///< print the program's version
        Refused,  ///< a bad argument: message says which (exit status 2)
    };
    Kind kind = Kind::Refused;
    QString message;  ///< Refused: one line, without the program's name
    QString input;    ///< Render: a file name, or "-" for standard input
    QString output;   ///< Render: the audio file to write
    audio::AudioFormat format = audio::AudioFormat::Wav;
    engine::KeyingSettings settings;  ///< Render: amplitude follows volumePercent
    std::int32_t softEdgesMs = 0;     ///< Render: rise and fall of every tone [ms]
    std::int32_t volumePercent = 80;  ///< [%] on the volume slider's scale
    bool utf8 = true;                 ///< input is UTF-8, else Windows-1252
    /// Render: the band the rendering is put on; with every part off the file is the clean
    /// rendering, byte for byte.
    audio::BandConditions band;
};

/// Reads the arguments after "render" (help and version go before any mistake in the values,
/// not before one in the option names). Any thread.
RenderRequest parseRenderArguments(const QStringList& args);

/// The job of a Render request: text (a sendableText()) into its output, on its band when any
/// part of it is on.
audio::RenderJob renderJob(const RenderRequest& request, std::string text,
                           audio::SpeechSamples* speech);

/// The "render" subcommand: keys a text file (or standard input) into an audio file, as a
/// playback of the main window would, with no display. args are the arguments after "render".
/// Prints errors, warnings and, when standard error is a terminal, a progress bar to standard
/// error. Returns the exit status: 0 done, 1 failed, 2 bad arguments, 130 interrupted.
/// Needs a QCoreApplication; main thread only.
int runRender(const QStringList& args);

/// The text of "dravelkine render --help".
QString renderHelp();

}  // namespace cli
