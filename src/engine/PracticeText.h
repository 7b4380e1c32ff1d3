#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace engine {

/// The practice text as the program counts, indexes (from 1) and sends it: 8-bit Windows-1252,
/// line breaks as CR LF (two characters). A text widget holds the same text as Unicode with
/// "\n" (or U+2029) line breaks; these convert between the two.
///
/// Characters that Windows-1252 cannot hold are stored as '?', one byte per Unicode code
/// point, so positions never shift.
std::string toCp1252(const QString& widgetText);

/// The widget form of a Windows-1252 text: CR LF becomes "\n".
QString fromCp1252(std::string_view cp1252);

/// Lowercases by the Windows-1252 mapping: A-Z and the accented capitals (Š Œ Ž Ÿ and
/// 0xC0-0xDE but ×) become their lowercase forms; every other byte stays.
std::string lowerCp1252(std::string_view cp1252);

/// One byte's lowercase form under lowerCp1252.
char lowerCp1252(char c);

}  // namespace engine
