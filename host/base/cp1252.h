// Conversion between the host's single-byte Windows-1252 texts and UTF-8.
//
// Inside the process every host text is Windows-1252: one byte per character, so
// lengths, cuts and fixed-width columns count bytes. UTF-8 is used only where a person
// reads or types (terminal, JSON, log files, INI file).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

// Windows-1252 bytes to UTF-8. The five bytes that Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same value.
std::string to_utf8(std::string_view cp1252);

// UTF-8 to Windows-1252. Returns nothing when the text is not valid UTF-8 or holds a
// character that Windows-1252 cannot represent.
std::optional<std::string> from_utf8(std::string_view utf8);

// As from_utf8, but replaces what cannot be represented by '?'. For text a person typed
// where refusing is worse than a visible replacement (script values, INI values).
std::string from_utf8_lossy(std::string_view utf8);

}  // namespace host

namespace host {

// A host text from a literal written in this source (UTF-8): cp("Exportation terminée").
inline std::string cp(std::string_view utf8_literal) { return from_utf8_lossy(utf8_literal); }

// A host text in capitals (the host's UPPER): ASCII letters and the accented letters of
// Windows-1252 ("é" gives "É", "œ" gives "Œ", "ÿ" gives "Ÿ").
std::string upper(std::string_view cp1252);

}  // namespace host
