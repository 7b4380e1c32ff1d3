// Windows-1252 conversion both ways. The input is read once as bytes of a practice text and
// once as the UTF-16 units of a widget text.
// Bytes: every byte comes back; a line break, however written, comes back as CR LF.
// Units: one byte per unit and one more per line break not written CR LF; every unit comes back,
// line breaks as "\n", and units Windows-1252 lacks as '?'.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/PracticeText.h"

namespace {

bool isBreak(char16_t unit) {
    return unit == u'\n' || unit == u'\r' || unit == u'\u2028' || unit == u'\u2029';
}

void checkBytes(const std::string& bytes) {
    const QString widget = engine::fromCp1252(bytes);
    std::string crlf;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            crlf += "\r\n";
        } else {
            crlf += bytes[i];
        }
    }
    if (widget.contains(u'\r')) std::abort();
    if (static_cast<std::size_t>(widget.size()) + widget.count(u'\n') != crlf.size()) std::abort();
    if (engine::toCp1252(widget) != crlf) std::abort();
}

void checkUnits(const std::uint8_t* data, std::size_t size) {
    QString widget;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        widget += QChar(char16_t(data[i] | data[i + 1] << 8));
    const std::string bytes = engine::toCp1252(widget);

    QString expected;
    std::size_t length = 0;
    for (qsizetype i = 0; i < widget.size(); ++i) {
        const char16_t unit = widget[i].unicode();
        if (isBreak(unit)) {
            if (unit == u'\r' && i + 1 < widget.size() && widget[i + 1] == u'\n') ++i;
            length += 2;
            expected += u'\n';
            continue;
        }
        ++length;
        const std::string single = engine::toCp1252(QString(QChar(unit)));
        const bool held = single.size() == 1 && engine::fromCp1252(single) == QString(QChar(unit));
        if (!held && single != "?") std::abort();
        expected += held ? QChar(unit) : QChar(u'?');
    }
    if (bytes.size() != length) std::abort();
    if (engine::fromCp1252(bytes) != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkBytes(std::string(reinterpret_cast<const char*>(data), size));
    checkUnits(data, size);
    return 0;
}
