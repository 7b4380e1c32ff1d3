// Renderings whose bytes are recorded: a change to the keying, the tones, the band or the
// writers that alters any of them shows here. A rendering without other stations keeps the
// bytes it had before the band was split into its parts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/Render.h"

namespace {

struct Rendering {
    const char* name;
    QStringList options;
    const char* sha256;  // of the WAV file
};

// UTF-8, with capitals, a line break, an accented letter and a character without a code.
constexpr char kText[] = "CQ cq de K1ABC k1abc k\nPSE QSL 5NN 073 = tu 73? été ~ ok\n";

const Rendering kRenderings[] = {
    {"plain", {}, "07539de348dd5afeb403b997df1731dbcf7c8d6cd17377ab367e5a60332dd1c9"},
    {"fast-farnsworth",
     {"--wpm", "25", "--spacing", "15", "--tone", "600", "--rate", "44100", "--volume", "60"},
     "4b51548e7dadbb284013f8301f97ecd1d5bc5ef84dd83ead65cf7b3af2cf6e0f"},
    {"soft-edges",
     {"--soft-edges", "5", "--rate", "22050", "--wpm", "18"},
     "82ea14338da1b081f6366a49871ee733e5c66339dd4c80103b3283dee6ec0aea"},
    {"speaker",
     {"--device", "speaker", "--wpm", "20"},
     "43cc9027e244e801d6bdcbc50426abc14a0a1fdc909554c0a78c4c55cd633f5c"},
    {"voice-both",
     {"--voice", "both", "--wpm", "15", "--rate", "16000"},
     "58eda34ec3c395e0d9d72710d660156b099479919280b4e4c6418d421a3a3d19"},
    {"quiet-band-1",
     {"--conditions", "Quiet band", "--seed", "1"},
     "cbacd0c79877672aa7f60af71bd4ac4031f25f6f83b63aa5b9c254a8b2d3e69b"},
    {"quiet-band-9",
     {"--conditions", "Quiet band", "--seed", "9", "--rate", "22050"},
     "fbbc5ef1eaf016b5f4cb14313dfd86be25bb76b05f0adf8aca8e940b2bd7f7d4"},
    {"weak-signal-1",
     {"--conditions", "Weak signal", "--seed", "1"},
     "4006c4ccb635bdcdedb643fa456ccdde5417f927107d150e8170cbcbeaa31fe3"},
    {"weak-signal-5",
     {"--conditions", "Weak signal", "--seed", "5", "--soft-edges", "3"},
     "2bde50f56fbb8fd0d58ef067f3d7533cee7c4ef2ab60413798b08fb403f65a15"},
    {"summer-static-2",
     {"--conditions", "Summer static", "--seed", "2"},
     "6103625fddfcaf752653576f369b8fc771ef35bb795f70112b2029c13bcc6988"},
    {"polar-flutter-4",
     {"--conditions", "Polar flutter", "--seed", "4"},
     "8e65e14d34352d31bda85ea6fbb04d399e592da94eb55d518438267f194c78b7"},
    {"every-part-but-stations",
     {"--snr", "3", "--bandwidth", "3000", "--qsb", "20:8", "--flutter", "10", "--qrn", "30",
      "--seed", "5"},
     "718cf4c050596526482c4055f47539c4e74c641d221dd050239de13fca6643f8"},
    {"qsb-sine",
     {"--qsb", "12:4", "--qsb-sine", "--seed", "2"},
     "7975a21769c4ac5d35f43a24335ace163019a906b13cdba27546c6a68918243f"},
    // With other stations: their keyers count whole-sample units and key calls from the
    // practice generator.
    {"busy-band-1",
     {"--conditions", "Busy band", "--seed", "1"},
     "fe4ee8f47152384fe89d0955ebb277d98e3474f556b9afd3e56bdfa184a36964"},
    {"busy-band-3",
     {"--conditions", "Busy band", "--seed", "3", "--rate", "16000"},
     "52a965d4a93d9f8beb1311f4346e8e631d80512ee4b2f0b540c9b7a13b9d76f6"},
    {"contest-pile-up-1",
     {"--conditions", "Contest pile-up", "--seed", "1"},
     "711b96471feef02d93d766044ccf6d47c554760b6679345a3fa83c5a8afa4ea3"},
    {"contest-pile-up-6",
     {"--conditions", "Contest pile-up", "--seed", "6", "--rate", "48000", "--tone", "900"},
     "e806167920dcb7ef317c33ff9bf61a4ba2b6edd37ac5d9fa7b2ec646c0bd1ed8"},
    {"qrm-5",
     {"--qrm", "5", "--bandwidth", "3000", "--seed", "8"},
     "8df25e6a59c6cc65fa1f7df37d0c93d4517f0927e0aa7bfbabe7b2c4d77af416"},
};

class RecordedRenderings : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/render_recorded_test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        std::ofstream(dir / "in.txt", std::ios::binary) << kText;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
};

TEST_F(RecordedRenderings, GiveTheirRecordedBytes) {
#if !defined(NDEBUG) || defined(__clang__)
    // The band's floating point rounds differently under another compiler or without
    // optimisation, so the recorded sums hold for the release build alone.
    GTEST_SKIP() << "sums recorded from the release build with GCC";
#endif
    for (const Rendering& r : kRenderings) {
        const QString out = QString::fromStdString((dir / (std::string(r.name) + ".wav")).string());
        QStringList args{QString::fromStdString((dir / "in.txt").string()), "-o", out};
        args << r.options;
        testing::internal::CaptureStderr();
        const int status = cli::runRender(args);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(status, 0) << r.name << ": " << err;
        QFile file(out);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << r.name;
        const QByteArray sum = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
        EXPECT_EQ(sum.toHex().toStdString(), r.sha256) << r.name;
    }
}

}  // namespace
