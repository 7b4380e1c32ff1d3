// The receiver's line reading over a byte stream cut at points the input chooses, with lines
// taken after some chunks only: the lines and the rest are those of the whole stream split at
// each CR LF, however it was cut.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "LineBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    net::LineBuffer buffer;
    std::string stream;
    std::vector<std::string> lines;
    const auto takeLines = [&] {
        while (std::optional<std::string> line = buffer.takeLine()) lines.push_back(*line);
    };
    // Cut points and whether to read come from the end of the input, the bytes from the front.
    while (input.remaining_bytes() > 0) {
        const auto length = input.ConsumeIntegralInRange<std::size_t>(0, 64);
        const bool read = input.ConsumeBool();
        const std::string chunk = input.ConsumeBytesAsString(length);
        buffer.append(chunk);
        stream += chunk;
        if (read) takeLines();
    }
    takeLines();
    const std::string rest = buffer.takeRest();

    std::vector<std::string> expected;
    std::size_t start = 0;
    for (std::size_t end; (end = stream.find("\r\n", start)) != std::string::npos; start = end + 2)
        expected.push_back(stream.substr(start, end - start));
    if (lines != expected || rest != stream.substr(start)) std::abort();
    if (buffer.takeLine() || !buffer.takeRest().empty()) std::abort();
    return 0;
}
