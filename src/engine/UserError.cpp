#include "engine/UserError.h"

namespace engine {

std::string errorBoxText(const std::string& message) {
    // Compared as unsigned bytes, so a message ending in a non-ASCII character gets a period too.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        return message + '.';
    }
    return message;
}

}  // namespace engine
