// Any argument list of "dravelkine render" (the input split at NUL bytes, each NUL ending one
// argument) through the program's own command line: the subcommand table hands it to render's
// reader, which must refuse it with a message or accept exactly what a plain reading of the
// same words, written here, accepts, with the same values (the band conditions included, read
// in the order given).

#include <QString>
#include <QStringList>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ReferenceInteger.h"
#include "audio/band/BandConditions.h"
#include "cli/BandOptions.h"
#include "cli/CommandLine.h"
#include "cli/Render.h"
#include "cli/Subcommands.h"

namespace {

// The ranges and defaults the help text gives; the spacing's default is the speed.
constexpr std::int32_t kTheSpeed = -1;
struct NumberOption {
    const char* name;
    std::int32_t low, high, fallback;
};
constexpr NumberOption kNumbers[] = {
    {"wpm", 1, 99, 12},          {"spacing", 1, 999, kTheSpeed}, {"tone", 1, 59999, 750},
    {"rate", 3000, 99999, 8000}, {"volume", 0, 100, 80},         {"soft-edges", 0, 1000, 0},
};
const QStringList kValued = {"output",   "wpm",        "spacing", "tone",       "rate",
                             "volume",   "device",     "voice",   "soft-edges", "format",
                             "encoding", "conditions", "snr",     "bandwidth",  "qsb",
                             "flutter",  "qrn",        "qrm",     "seed"};
const QStringList kBand = {"conditions", "snr", "bandwidth", "qsb", "qsb-sine",
                           "flutter",    "qrn", "qrm",       "seed"};

// The words as plain rules read them: "--" ends the options; "-" and words not led by a dash
// are positional; any other word names an option after its one or two dashes, up to an "=".
// An option with a value takes what follows the "=", or else the next word; the last counts.
struct Reading {
    bool wellFormed = true;  // every option known, every value there, no value on a flag
    bool help = false;
    bool version = false;
    QStringList positional;
    std::map<QString, QString> values;              // by long name
    std::vector<std::pair<QString, QString>> band;  // the band options in order; flags: ""
};

Reading readPlainly(const QStringList& words) {
    Reading r;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        if (optionsEnded || word == "-" || !word.startsWith('-')) {
            r.positional << word;
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const qsizetype dashes = word.startsWith("--") ? 2 : 1;
        const qsizetype equals = word.indexOf('=');
        QString name = word.mid(dashes, equals < 0 ? -1 : equals - dashes);
        if (name == "o") name = "output";
        if (name == "h") name = "help";
        if (name == "v") name = "version";
        if (kValued.contains(name)) {
            if (equals >= 0) {
                r.values[name] = word.mid(equals + 1);
            } else if (i + 1 < words.size()) {
                r.values[name] = words[++i];
            } else {
                r.wellFormed = false;
                continue;
            }
            if (kBand.contains(name)) r.band.emplace_back(name, r.values[name]);
        } else if (name == "help" && equals < 0) {
            r.help = true;
        } else if (name == "version" && equals < 0) {
            r.version = true;
        } else if (name == "qsb-sine" && equals < 0) {
            r.band.emplace_back(name, QString());
        } else {
            r.wellFormed = false;
        }
    }
    return r;
}

QString asciiLower(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c >= 'A' && c <= 'Z') c = QChar(c.unicode() + 32);
    }
    return out;
}

// The choice's position in choices, or empty when it is none of them (any case of ASCII).
std::optional<int> choice(const Reading& r, const QString& name, const QStringList& choices) {
    const auto found = r.values.find(name);
    if (found == r.values.end()) return 0;
    const qsizetype at = choices.indexOf(asciiLower(found->second));
    return at < 0 ? std::nullopt : std::optional<int>(int(at));
}

std::optional<audio::AudioFormat> formatFrom(const QString& name) {
    const QString key = asciiLower(name);
    if (key == "wav") return audio::AudioFormat::Wav;
    if (key == "flac") return audio::AudioFormat::Flac;
    if (key == "ogg" || key == "oga") return audio::AudioFormat::Ogg;
    if (key == "mp3") return audio::AudioFormat::Mp3;
    return std::nullopt;
}

// A plain decimal: a sign, digits with at most one point, at least one digit, nothing else.
std::optional<double> plainDecimal(const std::string& text) {
    std::size_t i = 0, digits = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    if (digits == 0 || i != text.size()) return std::nullopt;
    return std::strtod(text.c_str(), nullptr);
}

std::optional<double> within(const QString& text, double low, double high) {
    const std::optional<double> value = plainDecimal(text.toStdString());
    if (!value || *value < low || *value > high) return std::nullopt;
    return value;
}

// The band as the options in order make it, or nothing where one of them must be refused.
std::optional<audio::BandConditions> expectedBand(const Reading& r) {
    audio::BandConditions c;
    const auto stations = cli::qrmStations();
    for (const auto& [name, value] : r.band) {
        if (name == "conditions") {
            const audio::BandConditions* found = nullptr;
            for (const audio::BandPreset& p : audio::bandPresets()) {
                if (asciiLower(QString::fromUtf8(p.name.data(), qsizetype(p.name.size()))) ==
                    asciiLower(value))
                    found = &p.conditions;
            }
            if (found == nullptr) return std::nullopt;
            const std::uint64_t seed = c.seed;
            c = *found;
            c.seed = seed;
        } else if (name == "snr") {
            const auto db = within(value, -10, 40);
            if (!db) return std::nullopt;
            c.noise = true;
            c.snrDb = *db;
        } else if (name == "bandwidth") {
            const auto hz = within(value, 100, 3000);
            if (!hz) return std::nullopt;
            c.filterWidthHz = *hz;
        } else if (name == "qsb") {
            const qsizetype colon = value.indexOf(':');
            const auto depth = within(value.left(colon), 0, 30);
            if (!depth) return std::nullopt;
            c.fadingDepthDb = *depth;
            if (colon >= 0) {
                const auto period = within(value.mid(colon + 1), 2, 60);
                if (!period) return std::nullopt;
                c.fadingPeriodS = *period;
            }
            c.fading = true;
        } else if (name == "qsb-sine") {
            c.fading = true;
            c.fadingShape = audio::FadingShape::Sine;
        } else if (name == "flutter") {
            const auto hz = within(value, 5, 20);
            if (!hz) return std::nullopt;
            c.flutter = true;
            c.flutterHz = *hz;
        } else if (name == "qrn") {
            const auto perMinute = within(value, 0, 120);
            if (!perMinute || (*perMinute > 0 && *perMinute < 1)) return std::nullopt;
            c.statics = *perMinute > 0;
            if (c.statics) c.crashesPerMinute = *perMinute;
        } else if (name == "qrm") {
            const auto count = within(value, 0, 5);
            if (!count || *count != double(int(*count))) return std::nullopt;
            c.stationCount = int(*count);
            for (int i = 0; i < c.stationCount; ++i)
                c.stations[std::size_t(i)] = stations[std::size_t(i)];
        } else if (name == "seed") {
            const std::string digits = value.toStdString();
            std::uint64_t seed = 0;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), seed);
            if (digits.empty() || digits[0] < '0' || digits[0] > '9' || error != std::errc() ||
                end != digits.data() + digits.size())
                return std::nullopt;
            c.seed = seed;
        }
    }
    return c;
}

// What the render command must make of a well-formed reading without help or version: the
// options it accepts, or nothing where it must refuse.
std::optional<cli::RenderRequest> expectedRequest(const Reading& r) {
    if (r.positional.size() != 1 || r.positional[0].isEmpty()) return std::nullopt;
    const auto output = r.values.find("output");
    if (output == r.values.end() || output->second.isEmpty() || output->second == "-")
        return std::nullopt;
    cli::RenderRequest e;
    e.kind = cli::RenderRequest::Kind::Render;
    e.input = r.positional[0];
    e.output = output->second;
    std::map<QString, std::int32_t> numbers;
    for (const NumberOption& o : kNumbers) {
        const auto given = r.values.find(o.name);
        const std::int32_t fallback = o.fallback == kTheSpeed ? numbers["wpm"] : o.fallback;
        const std::optional<std::int32_t> value =
            given == r.values.end() ? fallback : fuzz::referenceValue(given->second.toStdString());
        if (!value || *value < o.low || *value > o.high) return std::nullopt;
        numbers[o.name] = *value;
    }
    e.settings.wpm = numbers["wpm"];
    e.settings.spacingWpm = numbers["spacing"];
    e.settings.toneHz = numbers["tone"];
    e.settings.sampleRate = numbers["rate"];
    e.volumePercent = numbers["volume"];
    e.softEdgesMs = numbers["soft-edges"];

    const auto device = choice(r, "device", {"card", "speaker"});
    const auto voice = choice(r, "voice", {"none", "before", "after", "both"});
    const auto encoding = choice(r, "encoding", {"utf-8", "cp1252"});
    // "none" is the default, not a word the option takes.
    if (!device || !voice || !encoding || (*voice == 0 && r.values.contains("voice")))
        return std::nullopt;
    e.settings.device =
        *device == 0 ? engine::OutputDevice::SoundCard : engine::OutputDevice::PcSpeaker;
    const engine::VoicePlacement placements[] = {
        engine::VoicePlacement::None, engine::VoicePlacement::Before, engine::VoicePlacement::After,
        engine::VoicePlacement::Both};
    e.settings.voice = placements[*voice];
    e.utf8 = *encoding == 0;

    const auto format = r.values.find("format");
    std::optional<audio::AudioFormat> f;
    if (format != r.values.end()) {
        f = formatFrom(format->second);
    } else {
        const qsizetype dot = e.output.lastIndexOf('.');
        if (dot > e.output.lastIndexOf('/')) f = formatFrom(e.output.mid(dot + 1));
    }
    if (!f) return std::nullopt;
    e.format = *f;

    // The sound card's tone may be at most 0.6 times the rate.
    if (e.settings.device == engine::OutputDevice::SoundCard &&
        std::int64_t(e.settings.toneHz) * 5 > std::int64_t(e.settings.sampleRate) * 3)
        return std::nullopt;

    // On the band, the rate must be 8000 or more and the tone below 0.4 times it.
    const std::optional<audio::BandConditions> band = expectedBand(r);
    if (!band) return std::nullopt;
    if (band->anyPartOn() &&
        (e.settings.sampleRate < 8000 ||
         std::int64_t(e.settings.toneHz) * 5 >= std::int64_t(e.settings.sampleRate) * 2))
        return std::nullopt;
    e.band = *band;
    return e;
}

bool same(const cli::RenderRequest& a, const cli::RenderRequest& b) {
    const engine::KeyingSettings &s = a.settings, &t = b.settings;
    return a.input == b.input && a.output == b.output && a.format == b.format &&
           a.volumePercent == b.volumePercent && a.utf8 == b.utf8 && s.device == t.device &&
           s.toneHz == t.toneHz && s.wpm == t.wpm && s.spacingWpm == t.spacingWpm &&
           s.sampleRate == t.sampleRate && s.voice == t.voice && a.softEdgesMs == b.softEdgesMs &&
           a.band == b.band;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<cli::Subcommand> commands = cli::subcommands();

    std::vector<std::string> words;
    for (std::size_t start = 0; start < size;) {
        std::size_t end = start;
        while (end < size && data[end] != 0) ++end;
        words.emplace_back(reinterpret_cast<const char*>(data) + start, end - start);
        start = end + 1;
    }
    std::vector<const char*> argv = {"dravelkine", "render"};
    for (const std::string& w : words) argv.push_back(w.c_str());
    const QStringList arguments = cli::argumentList(int(argv.size()), argv.data());

    // Everything after the command's name is the command's.
    const cli::Invocation invocation = cli::parseCommandLine(arguments, commands);
    if (invocation.kind != cli::Invocation::Kind::Subcommand || invocation.subcommand != "render" ||
        invocation.arguments != arguments.mid(1))
        std::abort();
    const QStringList renderWords = invocation.arguments.mid(1);
    const cli::RenderRequest request = cli::parseRenderArguments(renderWords);

    using Kind = cli::RenderRequest::Kind;
    if (request.kind == Kind::Refused && request.message.trimmed().isEmpty()) std::abort();
    const Reading plain = readPlainly(renderWords);
    if (!plain.wellFormed) {
        if (request.kind != Kind::Refused) std::abort();
    } else if (plain.help || plain.version) {
        if (request.kind != (plain.help ? Kind::Help : Kind::Version)) std::abort();
    } else {
        const std::optional<cli::RenderRequest> expected = expectedRequest(plain);
        if (expected.has_value() != (request.kind == Kind::Render)) std::abort();
        if (expected && !same(*expected, request)) std::abort();
    }
    return 0;
}
