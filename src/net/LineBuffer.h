#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace net {

/// Splits a received byte stream into lines ended by CR LF. Bytes arrive in any chunking;
/// a line may be of any length and a CR LF may be split across two chunks. Bytes after the
/// first CR LF stay for the next line. Not thread-safe: one reader owns it.
class LineBuffer {
public:
    /// Adds bytes as they came off the connection.
    void append(std::string_view bytes);
    /// The bytes before the first CR LF, with that CR LF consumed; nothing while no CR LF has
    /// arrived yet. A line longer than maxBytes (at least 1) is taken in pieces of maxBytes as
    /// its bytes arrive, each reported by lastCut(); its remainder is never an empty line.
    std::optional<std::string> takeLine(std::size_t maxBytes = std::string::npos);
    /// The last line taken is only the first piece of a longer line.
    bool lastCut() const { return m_cut; }
    /// Everything not yet taken (the end of a stream without a final CR LF).
    std::string takeRest();

private:
    std::string m_bytes;
    std::size_t m_start = 0;    ///< first byte not yet taken
    std::size_t m_scanned = 0;  ///< bytes before this offset hold no CR LF (saves rescans)
    bool m_cut = false;
};

}  // namespace net
