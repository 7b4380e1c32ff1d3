// Any byte string through the fields' integer rule, checked against a plain reader of the same
// rule written independently (ReferenceInteger.h).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "ReferenceInteger.h"
#include "engine/IntegerValue.h"
#include "engine/UserError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> expected = fuzz::referenceValue(text);
    try {
        const std::int32_t value = engine::integerValue(text);
        if (!expected || *expected != value) std::abort();
    } catch (const engine::UserError& error) {
        if (expected) std::abort();
        // The message is a C string, so it ends at the first NUL of the text.
        const std::string message = "'" + text + "' is not a valid integer value";
        if (std::string(error.what()) != message.c_str()) std::abort();
    }
    return 0;
}
