// Renders one generated text with "dravelkine render" and with Debian's ebook2cw, each format
// in its own child process, and prints the minutes of audio made per CPU second (user +
// system, from wait4, so other load on the machine does not count) and the peak resident
// memory of each.
//
// usage: render_bench [--words N] [--wpm N] [--rate N] [--dir DIR] [--formats wav,ogg,...]
//                     [--ebook2cw-wpm N,M,...] [--band on]
//
// ebook2cw keys its own timing: at the same speed its audio of a text is longer, with more
// silence, which encoders take faster per minute. --ebook2cw-wpm adds runs of it at other
// speeds, such as the one whose audio is as long as Dravelkine's. "--band on" puts Dravelkine's
// renderings on the band with every part on (noise, fading, flutter, static and five other
// stations, the widest filter), which ebook2cw has no counterpart for.
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Run {
    double cpuS = 0;
    long peakKb = 0;
    int status = -1;
};

Run runCommand(const std::vector<std::string>& argv, const fs::path& dir) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run run;
    run.cpuS = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
               usage.ru_stime.tv_usec / 1e6;
    run.peakKb = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

double audioMinutes(const fs::path& file) {
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
    if (sound == nullptr) return 0;
    sf_close(sound);
    return double(info.frames) / info.samplerate / 60.0;
}

// Words of 1 to 8 letters and now and then a digit group or a sign, seeded: the same text for
// every run and every tool.
std::string generateText(int words) {
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> length(1, 8), letter(0, 25), kind(0, 19), digit(0, 9);
    std::string text;
    for (int w = 0; w < words; ++w) {
        const int k = kind(random);
        const int n = length(random);
        for (int i = 0; i < n; ++i) {
            text.push_back(k == 0 ? char('0' + digit(random)) : char('a' + letter(random)));
        }
        if (k == 1) text.push_back(k == 1 ? '.' : ',');
        text.push_back((w + 1) % 12 == 0 ? '\n' : ' ');
    }
    return text;
}

fs::path onlyFileWithExtension(const fs::path& dir, const std::string& extension) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == extension) return entry.path();
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    int words = 100000, wpm = 20, rate = 8000;
    fs::path dir = fs::temp_directory_path() / ("render_bench." + std::to_string(getpid()));
    std::string formats = "wav,flac,ogg,mp3";
    std::string ebookWpms;
    bool band = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--words")
            words = std::atoi(argv[i + 1]);
        else if (key == "--wpm")
            wpm = std::atoi(argv[i + 1]);
        else if (key == "--rate")
            rate = std::atoi(argv[i + 1]);
        else if (key == "--dir")
            dir = argv[i + 1];
        else if (key == "--formats")
            formats = argv[i + 1];
        else if (key == "--ebook2cw-wpm")
            ebookWpms = argv[i + 1];
        else if (key == "--band")
            band = std::string(argv[i + 1]) == "on";
    }
    if (ebookWpms.empty()) ebookWpms = std::to_string(wpm);
    fs::create_directories(dir);
    const fs::path input = dir / "book.txt";
    std::ofstream(input) << generateText(words);

    std::printf("%d words, %d wpm, %d samples/s, %s, input %s\n", words, wpm, rate,
                band ? "every band part on" : "clean", input.c_str());
    std::printf("%-10s %-6s %10s %9s %12s %9s\n", "tool", "format", "audio min", "CPU s",
                "min/CPU s", "peak MB");
    auto report = [](const std::string& tool, const std::string& format, const Run& run,
                     const fs::path& output) {
        const double minutes = output.empty() ? 0 : audioMinutes(output);
        if (run.status != 0 || minutes <= 0) {
            std::printf("%-10s %-6s failed (status %d)\n", tool.c_str(), format.c_str(),
                        run.status);
            return;
        }
        std::printf("%-10s %-6s %10.1f %9.2f %12.1f %9.1f\n", tool.c_str(), format.c_str(), minutes,
                    run.cpuS, minutes / run.cpuS, run.peakKb / 1024.0);
        std::fflush(stdout);
        fs::remove(output);
    };
    std::string rest = formats + ",";
    for (std::size_t comma; (comma = rest.find(',')) != std::string::npos;
         rest.erase(0, comma + 1)) {
        const std::string format = rest.substr(0, comma);
        if (format.empty()) continue;
        const fs::path ours = dir / ("dravelkine." + format);
        std::vector<std::string> command{
            DRAVELKINE_BINARY,   "render", input.string(),      "-o", ours.string(), "--wpm",
            std::to_string(wpm), "--rate", std::to_string(rate)};
        if (band) {
            command.insert(command.end(), {"--snr", "3", "--bandwidth", "3000", "--qsb", "20:8",
                                           "--flutter", "10", "--qrn", "30", "--qrm", "5"});
        }
        report("dravelkine", format, runCommand(command, dir), ours);
        if (band || (format != "ogg" && format != "mp3")) continue;
        // ebook2cw writes MP3, or Ogg with -O; "-c -" keeps it to one file.
        const fs::path theirs = dir / "ebook2cw";
        fs::create_directories(theirs);
        std::string speeds = ebookWpms + ",";
        for (std::size_t at; (at = speeds.find(',')) != std::string::npos;
             speeds.erase(0, at + 1)) {
            const std::string speed = speeds.substr(0, at);
            if (speed.empty()) continue;
            std::vector<std::string> command{"ebook2cw", "-w", speed, "-s",  std::to_string(rate),
                                             "-c",       "-",  "-o",  "book"};
            if (format == "ogg") command.push_back("-O");
            command.push_back(input.string());
            const Run run = runCommand(command, theirs);
            const std::string tool =
                speed == std::to_string(wpm) ? "ebook2cw" : "ebook2cw@" + speed;
            report(tool, format, run, onlyFileWithExtension(theirs, "." + format));
        }
    }
    fs::remove(input);
    return 0;
}
