// The receiver's line reading over a byte stream cut at points the input chooses, with lines
// taken after some chunks only and each take bounded by a size the input chooses: the pieces
// put together and the rest are those of the whole stream split at each CR LF, however it was
// cut and whatever the bounds.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "net/LineBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    net::LineBuffer buffer;
    std::string stream;
    std::vector<std::string> lines;
    std::string partial;  // the pieces taken so far of a line that was cut
    bool inCut = false;
    const auto takeLines = [&](std::size_t maxBytes) {
        while (std::optional<std::string> piece = buffer.takeLine(maxBytes)) {
            if (piece->size() > maxBytes) std::abort();
            // A cut piece is as long as allowed; the end of a cut line is never empty.
            if (buffer.lastCut() && piece->size() != maxBytes) std::abort();
            if (!buffer.lastCut() && inCut && piece->empty()) std::abort();
            partial += *piece;
            inCut = buffer.lastCut();
            if (!inCut) {
                lines.push_back(partial);
                partial.clear();
            }
        }
    };
    // Cut points, bounds and whether to read come from the end of the input, the bytes from
    // the front. A bound of 0 means none.
    while (input.remaining_bytes() > 0) {
        const auto length = input.ConsumeIntegralInRange<std::size_t>(0, 64);
        const bool read = input.ConsumeBool();
        const auto bound = input.ConsumeIntegralInRange<std::size_t>(0, 80);
        const std::string chunk = input.ConsumeBytesAsString(length);
        buffer.append(chunk);
        stream += chunk;
        if (read) takeLines(bound == 0 ? std::string::npos : bound);
    }
    takeLines(std::string::npos);
    const std::string rest = buffer.takeRest();

    std::vector<std::string> expected;
    std::size_t start = 0;
    for (std::size_t end; (end = stream.find("\r\n", start)) != std::string::npos; start = end + 2)
        expected.push_back(stream.substr(start, end - start));
    if (lines != expected || partial + rest != stream.substr(start)) std::abort();
    if (buffer.takeLine() || !buffer.takeRest().empty() || buffer.lastCut()) std::abort();
    return 0;
}
