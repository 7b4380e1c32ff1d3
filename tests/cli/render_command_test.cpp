/*
 * Tests the render subcommand end to end and the parser behind it. The RenderCommand fixture makes
 * a fresh temporary directory holding a short in.txt, runs cli::runRender with standard error
 * captured into err, and lists the directory so a test can prove that a refused or failed run left
 * no file. The RenderArguments tests call parseRenderArguments directly and compare the
 * RenderRequest's kind, settings and band conditions. A last test checks that the subcommand
 * table's render entry runs from what parseCommandLine hands it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/BandOptions.h"
#include "cli/Render.h"
#include "cli/Subcommands.h"

namespace {

namespace fs = std::filesystem;

class RenderCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so each test gets a directory of its own
        // and the name array must stay writable.
        char name[] = "/tmp/render_command_test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        write("in.txt", "Paris 73");
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        // Sorted so the listing can be compared with a fixed vector, whatever order the directory
        // gives.
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Runs the subcommand; its standard error lands in err.
    int run(const std::vector<std::string>& args) {
        QStringList list;
        for (const auto& a : args) list << QString::fromStdString(a);
        // Capture starts before the run and ends right after it, so err holds only this run's
        // output; stdout is left alone for tests that capture it themselves.
        testing::internal::CaptureStderr();
        const int status = cli::runRender(list);
        err = testing::internal::GetCapturedStderr();
        return status;
    }

    fs::path dir;
    std::string err;
};

// Every refused argument list must exit 2, name the problem, point to "dravelkine render --help"
// and leave in.txt as the only entry. An empty input path counts as no input. Number parsing is
// strict: an exponent or a trailing newline makes --snr not a number. --qsb splits at its first
// colon into depth and period, so "10:20:30" leaves "20:30" as the period. A band option such as
// --snr also raises the lowest rate allowed and lowers the highest tone allowed.
TEST_F(RenderCommand, BadArguments_ExitTwoWithAMessageAndWriteNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string in = path("in.txt"), out = path("out.wav");
    const Case cases[] = {
        {{}, "no input"},
        {{"", "-o", out}, "no input"},
        {{in}, "no output"},
        {{in, "-o", "-", "--format", "wav"}, "-o - (standard output) is not supported"},
        {{in, path("other.txt"), "-o", out}, "one input only"},
        {{in, "-o", path("out.aiff")}, "cannot tell the format"},
        {{in, "-o", out, "--format", "aiff"}, "--format must be"},
        {{in, "-o", out, "--wpm", "abc"}, "--wpm: 'abc' is not a valid integer value"},
        {{in, "-o", out, "--wpm", "0"}, "--wpm must be 1 to 99, not 0"},
        {{in, "-o", out, "--spacing", "1000"}, "--spacing must be 1 to 999"},
        {{in, "-o", out, "--volume", "101"}, "--volume must be 0 to 100"},
        {{in, "-o", out, "--rate", "2999"}, "--rate must be 3000 to 99999"},
        {{in, "-o", out, "--soft-edges", "-1"}, "--soft-edges must be"},
        {{in, "-o", out, "--device", "radio"}, "--device must be card or speaker"},
        {{in, "-o", out, "--device", "SPEA\u212AER"}, "--device must be card or speaker"},
        {{in, "-o", out, "--voice", "never"}, "--voice must be before or after or both"},
        {{in, "-o", out, "--encoding", "latin9"}, "--encoding must be"},
        {{in, "-o", out, "--tone", "5000"},
         "--tone 5000 is too high for --rate 8000 (at most 4800 Hz)"},
        {{in, "-o", out, "--bogus"}, "Unknown option 'bogus'"},
        {{in, "-o", out, "--snr", "abc"}, "--snr: 'abc' is not a number"},
        {{in, "-o", out, "--snr", "1e1"}, "--snr: '1e1' is not a number"},
        {{in, "-o", out, "--snr", "20.5\n"}, "--snr: '20.5\n' is not a number"},
        {{in, "-o", out, "--snr", "40.5"}, "--snr must be -10 to 40 dB, not 40.5"},
        {{in, "-o", out, "--snr", "-11"}, "--snr must be -10 to 40 dB, not -11"},
        {{in, "-o", out, "--bandwidth", "99"}, "--bandwidth must be 100 to 3000 Hz, not 99"},
        {{in, "-o", out, "--qsb", "31"}, "--qsb must be 0 to 30 dB, not 31"},
        {{in, "-o", out, "--qsb", "10:1"}, "--qsb: the period must be 2 to 60 s, not 1"},
        {{in, "-o", out, "--qsb", "10:"}, "--qsb: '' is not a number"},
        {{in, "-o", out, "--qsb", "10:20:30"}, "--qsb: '20:30' is not a number"},
        {{in, "-o", out, "--qsb-sine=yes"}, "Unexpected value after '--qsb-sine'"},
        {{in, "-o", out, "--flutter", "4"}, "--flutter must be 5 to 20 Hz, not 4"},
        {{in, "-o", out, "--qrn", "0.5"}, "--qrn must be 0 (none) or 1 to 120 crashes a minute"},
        {{in, "-o", out, "--qrn", "121"},
         "--qrn must be 0 (none) or 1 to 120 crashes a minute, not 121"},
        {{in, "-o", out, "--qrm", "6"}, "--qrm must be 0 to 5 stations, not 6"},
        {{in, "-o", out, "--qrm", "2.5"}, "--qrm must be a whole number, not 2.5"},
        {{in, "-o", out, "--seed", "-1"},
         "--seed must be a whole number from 0 to 18446744073709551615, not '-1'"},
        {{in, "-o", out, "--seed", "18446744073709551616"}, "--seed must be a whole number"},
        {{in, "-o", out, "--conditions", "Stormy"},
         "--conditions must be one of 'Quiet band', 'Weak signal', 'Summer static', 'Busy band', "
         "'Polar flutter', 'Contest pile-up', not 'Stormy'"},
        {{in, "-o", out, "--snr", "10", "--rate", "7999"},
         "band conditions need --rate 8000 or more, not 7999"},
        {{in, "-o", out, "--qrm", "1", "--tone", "3200"},
         "--tone 3200 is too high for band conditions at --rate 8000 (below 3200 Hz)"},
        {{in, "-o"}, "Missing value after '-o'"},
    };
    // The trace joins the arguments with spaces so a failing case can be picked out in the output.
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        EXPECT_EQ(run(c.args), 2);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_NE(err.find("dravelkine render --help"), std::string::npos) << err;
        // Checked after every case, so a refused run that writes even an empty output file fails
        // here.
        EXPECT_EQ(entries(), std::vector<std::string>{"in.txt"});
    }
}

// Help goes to standard output with status 0. It must mention every option and the quoted phrases
// about how --spacing and speed relate on the card and on the speaker.
TEST_F(RenderCommand, Help_PrintsUsageAndSucceeds) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"--help"}), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind with position 0 matches only at the very start, so this checks that the output begins
    // with the usage line.
    EXPECT_EQ(out.rfind("Usage: dravelkine render [options] INPUT|- -o OUTPUT", 0), 0u) << out;
    for (const char* option : {"--wpm",
                               "--spacing",
                               "--tone",
                               "--rate",
                               "--volume",
                               "--device",
                               "--voice",
                               "--soft-edges",
                               "--format",
                               "--encoding",
                               "--version",
                               "--conditions",
                               "--snr",
                               "--bandwidth",
                               "--qsb",
                               "--qsb-sine",
                               "--flutter",
                               "--qrn",
                               "--qrm",
                               "--seed",
                               "'Contest pile-up'",
                               "1000/wpm ms, so --wpm 20 is 24 wpm",
                               "about 23.3 words a minute",
                               "19.4 on the speaker"}) {
        EXPECT_NE(out.find(option), std::string::npos) << option;
    }
}

using RenderKind = cli::RenderRequest::Kind;

// Options may be written with one dash, joined by '=', with '$' or "0x" hexadecimal, a leading
// space or a plus sign: "$14" gives 20 wpm and " 0x0c" gives a spacing of 12. Enum values and the
// encoding match regardless of case, and the output's ".FLAC" extension picks FLAC. A tone of
// 59999 Hz is accepted at rate 99999.
TEST(RenderArguments, Accepted_TakeEveryValueAsWritten_AndTheDefaultsOtherwise) {
    const cli::RenderRequest given = cli::parseRenderArguments(
        {"in.txt", "--output=out.FLAC", "-wpm=$14", "-spacing", " 0x0c", "--rate", "99999",
         "--tone", "59999", "--volume", "+0", "--device", "Speaker", "--voice", "BOTH",
         "--soft-edges", "1000", "--encoding", "CP1252"});
    ASSERT_EQ(given.kind, RenderKind::Render) << given.message.toStdString();
    EXPECT_EQ(given.input, "in.txt");
    EXPECT_EQ(given.output, "out.FLAC");
    EXPECT_EQ(given.format, audio::AudioFormat::Flac);
    EXPECT_EQ(given.settings.wpm, 20);
    EXPECT_EQ(given.settings.spacingWpm, 12);
    EXPECT_EQ(given.settings.sampleRate, 99999);
    EXPECT_EQ(given.settings.toneHz, 59999);
    EXPECT_EQ(given.volumePercent, 0);
    EXPECT_EQ(given.settings.device, engine::OutputDevice::PcSpeaker);
    EXPECT_EQ(given.settings.voice, engine::VoicePlacement::Both);
    EXPECT_EQ(given.softEdgesMs, 1000);
    EXPECT_FALSE(given.utf8);

    // Without other options: tone 750 Hz, rate 8000, volume 80, no soft edges, sound card, no
    // voice, UTF-8 input, and a spacing equal to the given speed. "-" is kept as the input name,
    // and the ".ogg" extension picks Ogg.
    const cli::RenderRequest plain = cli::parseRenderArguments({"-", "-o", "x.ogg", "--wpm", "30"});
    ASSERT_EQ(plain.kind, RenderKind::Render) << plain.message.toStdString();
    EXPECT_EQ(plain.input, "-");
    EXPECT_EQ(plain.format, audio::AudioFormat::Ogg);
    EXPECT_EQ(plain.settings.spacingWpm, 30) << "the spacing follows the speed";
    EXPECT_EQ(plain.settings.toneHz, 750);
    EXPECT_EQ(plain.settings.sampleRate, 8000);
    EXPECT_EQ(plain.volumePercent, 80);
    EXPECT_EQ(plain.softEdgesMs, 0);
    EXPECT_EQ(plain.settings.device, engine::OutputDevice::SoundCard);
    EXPECT_EQ(plain.settings.voice, engine::VoicePlacement::None);
    EXPECT_TRUE(plain.utf8);
}

// A preset given by --conditions replaces the band options read before it, except a --seed;
// options after it change only their own part. So "--seed 9" survives "Contest pile-up", and
// "--qrm 1" then keeps just the first of the qrmStations.
TEST(RenderArguments, BandOptions_AreReadInOrder_EachOverridingItsPart) {
    const auto preset = [](const char* name, std::uint64_t seed) {
        audio::BandConditions c = *audio::findBandPreset(name);
        c.seed = seed;
        return c;
    };
    const auto stations = cli::qrmStations();
    audio::BandConditions everything;
    everything.noise = true;
    everything.snrDb = -10;
    everything.filterWidthHz = 3000;
    everything.fading = true;
    everything.fadingDepthDb = 30;
    everything.fadingPeriodS = 60;
    everything.fadingShape = audio::FadingShape::Sine;
    everything.flutter = true;
    everything.flutterHz = 5;
    everything.statics = true;
    everything.crashesPerMinute = 120;
    everything.stationCount = 5;
    std::copy(stations.begin(), stations.end(), everything.stations.begin());
    everything.seed = 18446744073709551615u;
    audio::BandConditions pileUp = preset("Contest pile-up", 9);
    pileUp.snrDb = 2.5;
    pileUp.stationCount = 1;
    pileUp.stations[0] = stations[0];
    audio::BandConditions fadingOnly;
    fadingOnly.fading = true;
    fadingOnly.fadingDepthDb = 12;
    audio::BandConditions sineOnly;
    sineOnly.fading = true;
    sineOnly.fadingShape = audio::FadingShape::Sine;

    const struct {
        QStringList args;
        audio::BandConditions expected;
    } cases[] = {
        {{}, audio::BandConditions{}},
        {{"--bandwidth", "100", "--seed", "0", "--qrn", "0", "--qrm", "0"},
         [] {
             audio::BandConditions c;
             c.filterWidthHz = 100;
             c.seed = 0;
             return c;
         }()},
        {{"--snr=-10", "--bandwidth", "3000", "--qsb", "30:60", "--qsb-sine", "--flutter", "5",
          "--qrn", "120", "--qrm", "5", "--seed", "18446744073709551615"},
         everything},
        {{"--snr", "5", "--qrm", "3", "--conditions", "Busy band"}, preset("Busy band", 1)},
        {{"--seed", "9", "--conditions", "contest PILE-UP", "--snr", "+2.5", "--qrm", "1"}, pileUp},
        {{"--qsb", "12"}, fadingOnly},
        {{"--qsb-sine"}, sineOnly},
        {{"--qsb", "12:30", "--qsb", "0"},
         [] {
             audio::BandConditions c;
             c.fading = true;
             c.fadingDepthDb = 0;
             c.fadingPeriodS = 30;
             return c;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const cli::RenderRequest r =
            cli::parseRenderArguments(QStringList{"in.txt", "-o", "out.wav"} + c.args);
        ASSERT_EQ(r.kind, RenderKind::Render) << r.message.toStdString();
        EXPECT_TRUE(r.band == c.expected);
    }
}

// qrmStations gives exactly kMaxStations entries. Together they must pass
// BandConditions::validate, and no two may share an offset, a speed or a strength, so each station
// is told apart on all three.
TEST(RenderArguments, QrmStations_DifferFromEachOtherAndFitTheModel) {
    const auto stations = cli::qrmStations();
    ASSERT_EQ(stations.size(), std::size_t(audio::BandConditions::kMaxStations));
    audio::BandConditions all;
    all.stationCount = audio::BandConditions::kMaxStations;
    std::copy(stations.begin(), stations.end(), all.stations.begin());
    EXPECT_NO_THROW(all.validate());
    for (std::size_t i = 0; i < stations.size(); ++i) {
        for (std::size_t j = i + 1; j < stations.size(); ++j) {
            EXPECT_NE(stations[i].offsetHz, stations[j].offsetHz);
            EXPECT_NE(stations[i].wpm, stations[j].wpm);
            EXPECT_NE(stations[i].strengthDb, stations[j].strengthDb);
        }
    }
    // The default filter is 500 Hz wide: the first station must be heard through it.
    EXPECT_LT(std::abs(stations[0].offsetHz), 250.0);
}

// Help and version are answered even when a bad value comes earlier, and help beats version in
// either order. An unknown option, or a value joined to --help, refuses at once. After "--" an
// argument is an input name, so "--help" becomes the input and the request is a render.
TEST(RenderArguments, HelpAndVersion_GoBeforeBadValuesButNotBeforeUnknownOptions) {
    const struct {
        QStringList args;
        RenderKind kind;
    } cases[] = {
        {{"--help"}, RenderKind::Help},
        {{"-v"}, RenderKind::Version},
        {{"--version", "-h"}, RenderKind::Help},
        {{"in.txt", "--wpm", "abc", "--version"}, RenderKind::Version},
        {{"--bogus", "--help"}, RenderKind::Refused},
        {{"--help=yes"}, RenderKind::Refused},
        {{"-o", "x.wav", "--", "--help"}, RenderKind::Render},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(cli::parseRenderArguments(c.args).kind, c.kind);
    }
}

// Failures to read or write exit 1, not 2, and leave the directory as it was. nothing.txt holds
// only characters without a Morse code and whitespace. The directory taken.wav stands in the way
// of the output, so writing fails with the system's message.
TEST_F(RenderCommand, FailuresOfInputAndOutput_ExitOneAndLeaveNoFile) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    fs::create_directory(dir / "taken.wav");
    write("nothing.txt", "<&>\r\n  \t");
    const Case cases[] = {
        {{path("missing.txt"), "-o", path("out.wav")}, "Cannot read " + path("missing.txt")},
        {{path("nothing.txt"), "-o", path("out.wav")}, "has no character that has a Morse code"},
        {{path("in.txt"), "-o", path("no/such/dir/out.wav")},
         "Cannot write " + path("no/such/dir/out.wav") + ": No such file or directory"},
        {{path("in.txt"), "-o", path("taken.wav")}, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(run(c.args), 1);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(entries(), (std::vector<std::string>{"in.txt", "nothing.txt", "taken.wav"}));
    }
}

// The two files spell the same text in the two encodings, and with --encoding cp1252 the second
// must render to the same bytes. The UTF-8 file also ends in one more character, so its warning
// counts three characters left out against the other's two.
TEST_F(RenderCommand, Utf8AndWindows1252_GiveTheSameRendering) {
    write("utf8.txt",
          "\xC3\x9C"
          "ber Stra\xC3\x9F"
          "e \xE2\x82\xAC\xF0\x9F\x98\x80");
    write("cp1252.txt",
          "\xDC"
          "ber Stra\xDF"
          "e \x80");
    EXPECT_EQ(run({path("utf8.txt"), "-o", path("a.wav")}), 0);
    // ß and € have no code; the emoji has no Windows-1252 form at all.
    EXPECT_NE(err.find("warning: 3 characters without a Morse code left out"), std::string::npos)
        << err;
    EXPECT_EQ(run({path("cp1252.txt"), "--encoding", "cp1252", "-o", path("b.wav")}), 0);
    EXPECT_NE(err.find("warning: 2 characters"), std::string::npos) << err;
    EXPECT_FALSE(read("a.wav").empty());
    EXPECT_EQ(read("a.wav"), read("b.wav"));

    // Windows-1252 bytes read as UTF-8 are refused, with the way out.
    EXPECT_EQ(run({path("cp1252.txt"), "-o", path("c.wav")}), 1);
    EXPECT_NE(err.find("is not valid UTF-8; for a Windows-1252 text give --encoding cp1252"),
              std::string::npos)
        << err;
    EXPECT_FALSE(fs::exists(path("c.wav")));
}

// Standard input is swapped for in.txt with dup2 and put back afterwards from the saved copy, so
// later tests read the real stdin again. The output's extension names no format, so only --format
// flac can produce the "fLaC" signature checked at the start of the file.
TEST_F(RenderCommand, StandardInput_AndFormatFromTheOption) {
    const int saved = dup(STDIN_FILENO);
    const int input = open(path("in.txt").c_str(), O_RDONLY);
    ASSERT_GE(input, 0);
    dup2(input, STDIN_FILENO);
    close(input);
    const int status = run({"-", "-o", path("stdin.audio"), "--format", "flac", "--wpm", "30"});
    dup2(saved, STDIN_FILENO);
    close(saved);
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(read("stdin.audio").substr(0, 4), "fLaC");
}

}  // namespace

namespace {

// The real subcommand table must list render in the top-level help. Because Invocation::arguments
// begins with the command's name, run gets mid(1), the list without it. The render command's
// --version must print exactly the top-level version message.
TEST(Subcommands, RenderIsInTheTableAndRunsFromTheCommandLine) {
    const auto commands = cli::subcommands();
    const cli::Invocation help = cli::parseCommandLine({"dravelkine", "--help"}, commands);
    EXPECT_TRUE(help.message.contains("render")) << help.message.toStdString();
    const cli::Invocation render =
        cli::parseCommandLine({"dravelkine", "render", "--help"}, commands);
    ASSERT_EQ(render.kind, cli::Invocation::Kind::Subcommand);
    const auto renderCommand =
        std::find_if(commands.begin(), commands.end(),
                     [](const cli::Subcommand& c) { return c.name == "render"; });
    ASSERT_NE(renderCommand, commands.end());
    testing::internal::CaptureStdout();
    EXPECT_EQ(renderCommand->run(render.arguments.mid(1)), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Usage: dravelkine render"),
              std::string::npos);

    const cli::Invocation version = cli::parseCommandLine({"dravelkine", "--version"}, commands);
    ASSERT_EQ(version.kind, cli::Invocation::Kind::Answered);
    testing::internal::CaptureStdout();
    EXPECT_EQ(renderCommand->run({"--version"}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), version.message.toStdString());
}

}  // namespace
