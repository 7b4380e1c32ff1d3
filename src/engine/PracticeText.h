#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace engine {

/// The practice text as the program counts, indexes (from 1) and sends it: 8-bit Windows-1252,
/// line breaks as CR LF (two characters). A text widget holds the same text as Unicode with
/// "\n" (or U+2029) line breaks; these convert between the two. Both run in linear time and
/// may be called from any thread.
///
/// Each line break of the widget text ("\n", "\r\n", a lone "\r", U+2029 or U+2028) becomes
/// one CR LF. Characters that Windows-1252 cannot hold are stored as '?', one byte per UTF-16
/// code unit (a character beyond the BMP gives "??"), so positions never shift and the length
/// is the widget text's length plus one per line break.
/// The five bytes Windows-1252 leaves undefined (0x81 0x8D 0x8F 0x90 0x9D) correspond to the C1
/// controls of the same number, so every byte survives fromCp1252 and back.
std::string toCp1252(const QString& widgetText);

/// The widget form of a Windows-1252 text: CR LF, and a lone CR or LF, becomes "\n".
QString fromCp1252(std::string_view cp1252);

/// Lowercases by the Windows-1252 mapping: A-Z and the accented capitals (Š Œ Ž Ÿ and
/// 0xC0-0xDE but ×) become their lowercase forms; every other byte stays.
std::string lowerCp1252(std::string_view cp1252);

/// One byte's lowercase form under lowerCp1252.
char lowerCp1252(char c);

}  // namespace engine
