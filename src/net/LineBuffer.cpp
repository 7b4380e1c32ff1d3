#include "net/LineBuffer.h"

#include <algorithm>

namespace net {

void LineBuffer::append(std::string_view bytes) {
    // Drop what was taken once it outweighs what is left, so a long session stays flat.
    if (m_start > 0 && m_start >= m_bytes.size() - m_start) {
        m_bytes.erase(0, m_start);
        m_scanned -= m_start;
        m_start = 0;
    }
    m_bytes.append(bytes);
}

std::optional<std::string> LineBuffer::takeLine(std::size_t maxBytes) {
    // A CR may have been the last byte seen by the previous scan, so step back over it.
    const std::size_t from = m_scanned > m_start ? m_scanned - 1 : m_start;
    const std::size_t end = m_bytes.find("\r\n", from);
    if (end != std::string::npos && end - m_start <= maxBytes) {
        m_cut = false;
        std::string line = m_bytes.substr(m_start, end - m_start);
        m_start = end + 2;
        m_scanned = m_start;
        return line;
    }
    if (end == std::string::npos) m_scanned = m_bytes.size();
    // Cut only where no CR LF can start at the cut: the rest then begins with a byte of the
    // line, never with the CR LF that ends it.
    const std::size_t available = m_bytes.size() - m_start;
    const bool past =
        end != std::string::npos || (available >= maxBytes && available - maxBytes >= 2);
    if (!past) return std::nullopt;
    m_cut = true;
    std::string piece = m_bytes.substr(m_start, maxBytes);
    m_start += maxBytes;
    m_scanned = std::max(m_scanned, m_start);
    return piece;
}

std::string LineBuffer::takeRest() {
    m_cut = false;
    std::string rest = m_bytes.substr(m_start);
    m_bytes.clear();
    m_start = 0;
    m_scanned = 0;
    return rest;
}

}  // namespace net
