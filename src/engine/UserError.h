#pragma once

#include <stdexcept>
#include <string>

namespace engine {

/// A failure that ends the event handler it happens in and is shown to the user in the
/// application's error box. The message is UTF-8 and shown as it stands (see errorBoxText).
class UserError : public std::runtime_error {
public:
    explicit UserError(const std::string& message) : std::runtime_error(message) {}
};

/// The text the error box shows for a message: a period is appended when the message's last
/// byte sorts after '.' (a letter or a digit, say), and not after '.', a quote or a blank.
std::string errorBoxText(const std::string& message);

}  // namespace engine
