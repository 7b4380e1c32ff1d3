/*
 * Implements the "render" subcommand. It reads the options into a RenderRequest (or a refusal
 * carrying a message), reads the input file or standard input, turns it into Windows-1252 practice
 * text, and hands a RenderJob to audio::runRenderJob. That job's progress callback draws a bar and
 * reports interruption. Bad arguments are thrown internally as UsageError, and
 * parseRenderArguments turns them into Kind::Refused. Failures while rendering are
 * engine::UserError, which runRender prints with status 1. runRender installs SIGINT and SIGTERM
 * handlers for the duration of the render; they set a shared flag that ProgressBar::update reads,
 * and returning false from it cancels the job.
 */
#include "cli/Render.h"

#include <unistd.h>

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QStringDecoder>
#include <QTextStream>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>

#include "audio/WaveImage.h"
#include "audio/output/EspeakSpeech.h"
#include "audio/render/BandSink.h"
#include "audio/render/RenderJob.h"
#include "cli/BandOptions.h"
#include "cli/CommandLine.h"
#include "engine/IntegerValue.h"
#include "engine/PracticeText.h"
#include "engine/SpeedFigures.h"
#include "engine/UserError.h"

namespace cli {

namespace {

// Cleared by runRender before each render, set by onInterrupt, and read by ProgressBar::update.
std::atomic<bool> interrupted{false};

// Only sets the flag; the job stops at its next progress callback, not at once.
extern "C" void onInterrupt(int) {
    interrupted = true;
}

// A bad argument: the message, then exit status 2.
struct UsageError {
    // The text without the "dravelkine render: " prefix, which printError adds.
    QString message;
};

void printError(const QString& text) {
    std::fprintf(stderr, "dravelkine render: %s\n", text.toLocal8Bit().constData());
}

// Returns the fallback when the option is absent. Otherwise the text is parsed by
// engine::integerValue, whose UserError is rethrown as a UsageError prefixed with the option's
// name. The range is inclusive at both ends, so --wpm 120 against 1 to 99 gives "--wpm must be 1
// to 99, not 120".
std::int32_t integerOption(const QCommandLineParser& parser, const QString& name,
                           std::int32_t fallback, std::int32_t low, std::int32_t high) {
    if (!parser.isSet(name)) return fallback;
    const QString text = parser.value(name);
    std::int32_t value = 0;
    try {
        value = engine::integerValue(text.toStdString());
    } catch (const engine::UserError& error) {
        throw UsageError{"--" + name + ": " + QString::fromStdString(error.what())};
    }
    if (value < low || value > high) {
        throw UsageError{QStringLiteral("--%1 must be %2 to %3, not %4")
                             .arg(name)
                             .arg(low)
                             .arg(high)
                             .arg(value)};
    }
    return value;
}

// "--device Speaker" folds to "speaker" and is accepted. The error message quotes the value as
// typed, not folded. The fallback is returned unchecked, so it need not be one of the choices:
// --voice uses "none".
QString choiceOption(const QCommandLineParser& parser, const QString& name,
                     const QStringList& choices, const QString& fallback) {
    if (!parser.isSet(name)) return fallback;
    // Only ASCII letters fold, as in --format: Unicode would read the Kelvin sign as "k".
    QString value = parser.value(name);
    for (QChar& c : value) {
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
    }
    if (!choices.contains(value)) {
        throw UsageError{QStringLiteral("--%1 must be %2, not '%3'")
                             .arg(name, choices.join(QStringLiteral(" or ")), parser.value(name))};
    }
    return value;
}

// The input as Windows-1252: characters that code page cannot hold are left out and counted.
std::string toPracticeText(const QByteArray& bytes, bool utf8, const QString& inputName,
                           std::int32_t& unrepresentable) {
    // Windows-1252 input is passed through byte for byte, with nothing checked or counted.
    if (!utf8) return bytes.toStdString();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    // Any invalid UTF-8 sequence refuses the whole input rather than skipping the bad bytes.
    if (decoder.hasError()) {
        throw engine::UserError(
            (inputName + " is not valid UTF-8; for a Windows-1252 text give --encoding cp1252")
                .toStdString());
    }
    std::string out;
    out.reserve(std::size_t(bytes.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // ASCII characters are the same in Windows-1252 and are copied directly. This also means a
        // literal '?' in the text never reaches the check below.
        if (c.unicode() < 0x80) {
            out.push_back(char(c.unicode()));
            continue;
        }
        // A high surrogate with a following unit is converted together with it, so a character
        // outside the Basic Multilingual Plane counts once. The i += 1 here plus the loop's ++i
        // step past both units.
        const qsizetype width = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString one = text.mid(i, width);
        i += width - 1;
        const std::string encoded = engine::toCp1252(one);
        // A '?' in the converted result marks a character Windows-1252 cannot hold. It is counted
        // and dropped rather than keyed as a question mark.
        if (encoded.find('?') != std::string::npos) {
            ++unrepresentable;
        } else {
            out += encoded;
        }
    }
    return out;
}

// "-" opens the process's standard input; any other name opens that file. Failing to open or to
// read both become a UserError that names the input.
QByteArray readInput(const QString& name) {
    QFile file;
    const bool opened = name == QStringLiteral("-")
                            ? file.open(stdin, QIODevice::ReadOnly)
                            : (file.setFileName(name), file.open(QIODevice::ReadOnly));
    if (!opened) {
        throw engine::UserError(("Cannot read " + name + ": " + file.errorString()).toStdString());
    }
    QByteArray bytes = file.readAll();
    // readAll() returns what it got before an error, so the device's error state is checked
    // afterwards to avoid rendering a truncated text.
    if (file.error() != QFileDevice::NoError) {
        throw engine::UserError(("Cannot read " + name + ": " + file.errorString()).toStdString());
    }
    return bytes;
}

// Rounds to the nearest second and shows hours only when there are any. For example, 3725.4 s
// gives "1:02:05", and 65 s gives "1:05" (minutes unpadded when there are no hours).
QString clock(double seconds) {
    const auto total = qint64(seconds + 0.5);
    const qint64 h = total / 3600, m = total / 60 % 60, s = total % 60;
    return h > 0 ? QStringLiteral("%1:%2:%3")
                       .arg(h)
                       .arg(m, 2, 10, QChar('0'))
                       .arg(s, 2, 10, QChar('0'))
                 : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QChar('0'));
}

// A one-line bar on a terminal, redrawn at most five times a second.
class ProgressBar {
public:
    ProgressBar(bool shown, std::int32_t sampleRate) : m_shown(shown), m_rate(sampleRate) {
        m_timer.start();
    }
    // Returns false only after an interrupt, which is what cancels the job. When the bar is hidden
    // or the total is unknown, the callback still returns true and draws nothing.
    bool update(const audio::RenderProgress& progress) {
        if (interrupted) return false;
        if (!m_shown || progress.total <= 0) return true;
        // The final update bypasses the 200 ms throttle, so the bar always ends at 100% and on a
        // new line.
        const bool last = progress.sent >= progress.total;
        if (!last && m_timer.elapsed() - m_drawnMs < 200) return true;
        m_drawnMs = m_timer.elapsed();
        const double share = double(progress.sent) / progress.total;
        constexpr int kWidth = 30;
        const int filled = int(share * kWidth);
        const double elapsedS = m_timer.elapsed() / 1000.0;
        // The remaining time is extrapolated from the rate so far. After 10 s with 25 of 100 sent,
        // it gives 10 × 75 / 25 = 30 s, shown as "0:30". Before anything is sent, and at the end,
        // it shows "0:00".
        const QString left =
            progress.sent > 0 && !last
                ? clock(elapsedS * (progress.total - progress.sent) / progress.sent)
                : clock(0);
        // The leading carriage return redraws over the same terminal line. The percentage is
        // right-aligned in three columns, and the audio length is samples divided by the sample
        // rate.
        const QString line =
            QStringLiteral("\r%1% [%2%3] %4 of audio, %5 left ")
                .arg(int(share * 100), 3)
                .arg(QString(filled, QChar('#')), QString(kWidth - filled, QChar(' ')),
                     clock(double(progress.samples) / m_rate), left);
        std::fputs(line.toLocal8Bit().constData(), stderr);
        if (last) std::fputs("\n", stderr);
        return true;
    }

private:
    bool m_shown;
    std::int32_t m_rate;
    QElapsedTimer m_timer;
    // Starting 1000 ms in the past makes the first update draw immediately instead of waiting 200
    // ms.
    qint64 m_drawnMs = -1000;
};

// The band options in the order given, so that each overrides what came before it.
audio::BandConditions bandConditions(const QCommandLineParser& parser) {
    // Starts from the default conditions, which the options in the loop below then modify.
    audio::BandConditions band;
    std::map<QString, qsizetype> taken;
    // optionNames() lists options in command-line order, repeats included. taken counts how often
    // each name has come up, so its nth appearance gets its nth value. "--snr 10 --conditions
    // 'Quiet band' --snr 20" applies 10, then the preset, then 20. Options without a value name
    // get an empty value.
    for (const QString& name : parser.optionNames()) {
        for (const BandOption& option : bandOptions()) {
            if (name != QLatin1String(option.name)) continue;
            const QString value =
                option.valueName == nullptr ? QString() : parser.values(name).value(taken[name]++);
            try {
                applyBandOption(band, name, value);
            } catch (const engine::UserError& error) {
                throw UsageError{QString::fromStdString(error.what())};
            }
        }
    }
    return band;
}

// The band model filters around the tone and needs room above it: refused rather than
// resampled, so the file always has the rate asked for.
void checkBandRate(const engine::KeyingSettings& settings) {
    // For example, at --rate 8000 the message gives the band model's tone limit as 3200 Hz.
    if (settings.sampleRate < 8000) {
        throw UsageError{QStringLiteral("band conditions need --rate 8000 or more, not %1")
                             .arg(settings.sampleRate)};
    }
    if (!audio::BandSink::canCarry(settings.sampleRate, settings.toneHz)) {
        throw UsageError{
            QStringLiteral("--tone %1 is too high for band conditions at --rate %2 (below %3 Hz)")
                .arg(settings.toneHz)
                .arg(settings.sampleRate)
                .arg(QString::number(0.4 * settings.sampleRate))};
    }
}

// Throws UsageError for any bad argument. Every check finishes before the request is marked
// Render.
RenderRequest readArguments(const QStringList& args) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // An option with no description (the help is written by hand in renderHelp) and the given
    // value name.
    const auto valued = [](const QString& name, const QString& value) {
        return QCommandLineOption(name, QString(), value);
    };
    parser.addOptions({
        QCommandLineOption(QStringList{"o", "output"}, QString(), "OUTPUT"),
        valued("wpm", "N"),
        valued("spacing", "N"),
        valued("tone", "HZ"),
        valued("rate", "N"),
        valued("volume", "N"),
        valued("device", "D"),
        valued("voice", "V"),
        valued("soft-edges", "MS"),
        valued("format", "F"),
        valued("encoding", "E"),
        QCommandLineOption(QStringList{"h", "help"}),
        QCommandLineOption(QStringList{"v", "version"}),
    });
    // Band options that take no value are registered as flags so that a following word is not
    // taken as their value.
    for (const BandOption& option : bandOptions()) {
        parser.addOption(option.valueName == nullptr ? QCommandLineOption(option.name)
                                                     : valued(option.name, option.valueName));
    }
    RenderRequest request;
    // parse() treats the first element as the program's name, so one is put in front of the
    // subcommand's arguments.
    if (!parser.parse(QStringList{QStringLiteral("dravelkine render")} + args)) {
        throw UsageError{parser.errorText()};
    }
    // These are answered before any input or output check, so "render --help" needs neither.
    if (parser.isSet("help") || parser.isSet("version")) {
        request.kind =
            parser.isSet("help") ? RenderRequest::Kind::Help : RenderRequest::Kind::Version;
        return request;
    }
    const QStringList inputs = parser.positionalArguments();
    // Each extra positional word is refused, and all of them are listed in the message.
    if (inputs.size() > 1) throw UsageError{"one input only, not " + inputs.join(' ')};
    // An empty word names no file; taken as one, it would fail only after the checks below.
    if (inputs.isEmpty() || inputs.first().isEmpty()) {
        throw UsageError{QStringLiteral("no input given (a file, or - for standard input)")};
    }
    if (!parser.isSet("output") || parser.value("output").isEmpty()) {
        throw UsageError{QStringLiteral("no output given (-o FILE)")};
    }
    // The file is written under another name and renamed when complete, which a pipe cannot
    // be; taken as a name, "-" would leave a file called "-" in the current directory.
    if (parser.value("output") == QLatin1String("-")) {
        throw UsageError{QStringLiteral("-o - (standard output) is not supported; give a file")};
    }
    request.input = inputs.first();
    request.output = parser.value("output");

    engine::KeyingSettings& settings = request.settings;
    settings.wpm = integerOption(parser, "wpm", 12, 1, 99);
    // Read after --wpm, because its default is the speed just chosen.
    settings.spacingWpm = integerOption(parser, "spacing", settings.wpm, 1, 999);
    settings.toneHz = integerOption(parser, "tone", 750, 1, 59999);
    settings.sampleRate = integerOption(parser, "rate", 8000, 3000, 99999);
    request.volumePercent = integerOption(parser, "volume", 80, 0, 100);
    settings.amplitude = audio::amplitudeForVolume(request.volumePercent);
    request.softEdgesMs = integerOption(parser, "soft-edges", 0, 0, 1000);
    settings.device = choiceOption(parser, "device", {"card", "speaker"}, "card") == "speaker"
                          ? engine::OutputDevice::PcSpeaker
                          : engine::OutputDevice::SoundCard;
    // "none" is only the fallback and not a choice, so voice placement None comes only from
    // leaving --voice out.
    const QString voice = choiceOption(parser, "voice", {"before", "after", "both"}, "none");
    settings.voice = voice == "before"  ? engine::VoicePlacement::Before
                     : voice == "after" ? engine::VoicePlacement::After
                     : voice == "both"  ? engine::VoicePlacement::Both
                                        : engine::VoicePlacement::None;
    request.utf8 = choiceOption(parser, "encoding", {"utf-8", "cp1252"}, "utf-8") == "utf-8";
    std::optional<audio::AudioFormat> format;
    // An explicit --format wins over the output's extension. Without it, the extension decides or
    // the arguments are refused.
    if (parser.isSet("format")) {
        format = audio::formatNamed(parser.value("format").toStdString());
        if (!format) {
            throw UsageError{"--format must be wav, flac, ogg or mp3, not '" +
                             parser.value("format") + "'"};
        }
    } else {
        format = audio::formatOfPath(request.output.toStdString());
        if (!format) {
            throw UsageError{"cannot tell the format of " + request.output +
                             " from its extension (.wav .flac .ogg .mp3); give --format"};
        }
    }
    request.format = *format;
    // Only the sound card's sine tone is checked against the rate. The message reports three
    // fifths of the rate in integer arithmetic, for example 4800 Hz at --rate 8000.
    if (settings.device == engine::OutputDevice::SoundCard &&
        audio::frequencyTooHigh(settings.toneHz, settings.sampleRate)) {
        throw UsageError{QStringLiteral("--tone %1 is too high for --rate %2 (at most %3 Hz)")
                             .arg(settings.toneHz)
                             .arg(settings.sampleRate)
                             .arg(3 * settings.sampleRate / 5)};
    }
    // The band is read after every other option. Its rate and tone limits apply only when some
    // part is switched on.
    request.band = bandConditions(parser);
    if (request.band.anyPartOn()) checkBandRate(settings);
    request.kind = RenderRequest::Kind::Render;
    return request;
}

// The format is checked before the input is read, so an unsupported format fails without consuming
// standard input.
int render(const RenderRequest& request) {
    const engine::KeyingSettings& settings = request.settings;
    if (!audio::formatSupported(request.format, settings.sampleRate)) {
        throw engine::UserError(audio::unsupportedReason(request.format, settings.sampleRate));
    }

    std::int32_t unrepresentable = 0;
    const QString inputName =
        request.input == "-" ? QStringLiteral("standard input") : request.input;
    const audio::SendableText text = audio::sendableText(
        toPracticeText(readInput(request.input), request.utf8, inputName, unrepresentable));
    if (!text.hasPattern()) {
        throw engine::UserError(
            (inputName + " has no character that has a Morse code").toStdString());
    }
    // Characters the Morse table skips and characters Windows-1252 could not hold are reported
    // together as one warning.
    const std::int32_t skipped = text.skipped + unrepresentable;
    // With one character the word stays singular; for example, 3 gives "3 characters without a
    // Morse code left out".
    if (skipped > 0) {
        printError(QStringLiteral("warning: %1 character%2 without a Morse code left out")
                       .arg(skipped)
                       .arg(skipped == 1 ? "" : "s"));
    }

    std::optional<audio::EspeakSpeech> speech;
    // The speech engine is constructed only when a voice placement is asked for. Otherwise the job
    // gets a null speech pointer.
    if (settings.voice != engine::VoicePlacement::None) speech.emplace();
    // The bar is drawn only when standard error is a terminal, so a redirected stderr gets no
    // carriage-return lines.
    ProgressBar bar(isatty(STDERR_FILENO) != 0, settings.sampleRate);
    const auto result =
        audio::runRenderJob(renderJob(request, text.text, speech ? &*speech : nullptr),
                            [&](const audio::RenderProgress& p) { return bar.update(p); });
    // The newline ends the partly drawn bar line. Status 130 follows the shell's 128-plus-signal
    // convention for SIGINT.
    if (result.cancelled) {
        std::fputs("\n", stderr);
        printError(QStringLiteral("interrupted; nothing written"));
        return 130;
    }
    return 0;
}

// The stations of --qrm, two to a line of the help.
QString qrmTable() {
    QString table;
    const auto stations = qrmStations();
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const audio::OtherStation& s = stations[i];
        if (i % 2 == 0) table += QString(24, QChar(' '));
        table += QStringLiteral("%1%2 Hz %3 wpm %4 dB")
                     .arg(s.offsetHz > 0 ? "+" : "")
                     .arg(s.offsetHz)
                     .arg(s.wpm)
                     .arg(s.strengthDb);
        table += i + 1 == stations.size() ? "\n" : i % 2 == 0 ? ", " : ",\n";
    }
    return table;
}

}  // namespace

// %1 receives the station table. %2 to %4 receive figures that engine::speedFigures computes for
// 20 wpm on each device, so the text follows the timing code. The multi-argument arg() fills all
// four in one pass, so a "%" inside the table is not replaced again.
QString renderHelp() {
    const QString text = QStringLiteral(
        "Usage: dravelkine render [options] INPUT|- -o OUTPUT\n"
        "Keys a text into an audio file exactly as the window's playback would sound it:\n"
        "the same gaps and tones, lowercased. Characters without a Morse code are left out,\n"
        "line breaks and tabs are keyed as spaces. INPUT - reads standard input.\n"
        "\n"
        "Options:\n"
        "  -o, --output FILE     the audio file to write (replaced only when complete)\n"
        "  --format F            wav, flac, ogg or mp3 (default: from OUTPUT's extension)\n"
        "  --wpm N               speed, 1 to 99 words per minute (default 12)\n"
        "  --spacing N           spacing, 1 to 999 words per minute (default: the speed)\n"
        "  --tone HZ             tone frequency (default 750; at most 0.6 x the rate)\n"
        "  --rate N              sampling frequency, 3000 to 99999 samples/s (default 8000)\n"
        "  --volume N            0 to 100, the volume slider's scale (default 80)\n"
        "  --device D            card (sine tones) or speaker (the PC speaker's square\n"
        "                        wave and timing) (default card)\n"
        "  --voice V             speak each character: before, after or both\n"
        "  --soft-edges MS       rise and fall of every tone in ms, against key clicks\n"
        "                        (default 0: the tones exactly as the program plays them)\n"
        "  --encoding E          utf-8 or cp1252 (Windows-1252) (default utf-8)\n"
        "  -h, --help            this text\n"
        "  -v, --version         the program's version\n"
        "\n"
        "Band conditions (read in order, each overriding what came before it; an option\n"
        "that sets a part switches it on; they need --rate 8000 or more and a tone below\n"
        "0.4 x the rate, and are refused otherwise):\n"
        "  --conditions NAME     a preset: 'Quiet band', 'Weak signal', 'Summer static',\n"
        "                        'Busy band', 'Polar flutter' or 'Contest pile-up'\n"
        "                        (every part as the preset has it; the seed stays)\n"
        "  --snr DB              band noise: signal-to-noise ratio, -10 to 40 dB\n"
        "  --bandwidth HZ        receiver filter around the tone, 100 to 3000 (default\n"
        "                        500); it shapes the noise, static and other stations\n"
        "  --qsb DEPTH_DB[:PERIOD_S]  fading, 0 to 30 dB deep, every 2 to 60 s\n"
        "                        (default period 10 s); random fades unless --qsb-sine\n"
        "  --qsb-sine            the fading as a plain sine\n"
        "  --flutter HZ          fast polar flutter, 5 to 20 Hz\n"
        "  --qrn PER_MINUTE      static crashes, 1 to 120 a minute (0: none)\n"
        "  --qrm N               0 to 5 other stations, the first N of a fixed table:\n"
        "%1"
        "                        (offset from the tone, speed, strength against it);\n"
        "                        those outside the filter are not heard: widen it\n"
        "                        with --bandwidth\n"
        "  --seed N              every random draw follows it (default 1): the same seed\n"
        "                        and options give the same file\n"
        "\n"
        "Speeds: on the card a unit (a dot) lasts 1000/wpm ms, so --wpm 20 is %2 wpm by\n"
        "the PARIS standard of other trainers and keyers (1200/wpm ms: x1.2); on the\n"
        "speaker the unit is 1200/wpm ms, the PARIS standard itself. The step timer's\n"
        "rest after short characters and every word gap slows a text of words further:\n"
        "--wpm 20 keys about %3 words a minute on the card, %4 on the speaker. The\n"
        "manual's \"Speeds\" section has the table.\n"
        "\n"
        "Exit status: 0 written, 1 failed, 2 bad arguments, 130 interrupted.\n");
    // Formats a speed with one decimal place.
    const auto one = [](double wpm) { return QString::number(wpm, 'f', 1); };
    const auto card = engine::speedFigures(engine::OutputDevice::SoundCard, 20, 20);
    const auto speaker = engine::speedFigures(engine::OutputDevice::PcSpeaker, 20, 20);
    return text.arg(qrmTable(), QString::number(card.parisWpm), one(card.effectiveWpm),
                    one(speaker.effectiveWpm));
}

// The band is set only when some part is on, so a job with everything off keeps the job's default.
// The speech pointer is not owned, and the object it points to must outlive the job; render keeps
// it alive across runRenderJob.
audio::RenderJob renderJob(const RenderRequest& request, std::string text,
                           audio::SpeechSamples* speech) {
    audio::RenderJob job;
    job.text = std::move(text);
    job.settings = request.settings;
    if (request.band.anyPartOn()) job.band = request.band;
    job.softEdgesMs = request.softEdgesMs;
    job.format = request.format;
    job.path = request.output.toStdString();
    job.speech = speech;
    return job;
}

// Only UsageError becomes a refused request carrying its message. Any other exception passes
// through to the caller.
RenderRequest parseRenderArguments(const QStringList& args) {
    try {
        return readArguments(args);
    } catch (const UsageError& error) {
        RenderRequest refused;
        refused.message = error.message;
        return refused;
    }
}

int runRender(const QStringList& args) {
    const RenderRequest request = parseRenderArguments(args);
    switch (request.kind) {
        case RenderRequest::Kind::Help:
            std::fputs(renderHelp().toLocal8Bit().constData(), stdout);
            return 0;
        case RenderRequest::Kind::Version:
            std::fputs(versionText().toLocal8Bit().constData(), stdout);
            return 0;
        case RenderRequest::Kind::Refused:
            printError(request.message);
            printError(QStringLiteral("try 'dravelkine render --help'"));
            return 2;
        case RenderRequest::Kind::Render:
            break;
    }
    // Cleared so that an interrupt from an earlier render in the same process does not cancel this
    // one.
    interrupted = false;
    // A zeroed sigaction has an empty mask and no flags. The previous handlers are kept in oldInt
    // and oldTerm so they can be put back.
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    struct sigaction oldInt {
    }, oldTerm{};
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);
    int status = 1;
    // A UserError from the render is printed and gives status 1. Either way, the handlers are
    // restored below.
    try {
        status = render(request);
    } catch (const engine::UserError& error) {
        printError(QString::fromStdString(error.what()));
        status = 1;
    }
    // Puts back the handlers that were in place before the render, so later code sees its own
    // signal behaviour again.
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    return status;
}

}  // namespace cli
