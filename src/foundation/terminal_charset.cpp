#include "foundation/terminal_charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "foundation/cp437.h"
#include "foundation/gcc_quirks.h"

namespace vorn {

namespace {

bool is_utf8(std::string_view codeset) {
    std::string plain;
    for (const char c : codeset) {
        if (c != '-' && c != '_')
            plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return plain == "utf8";
}

// One conversion with iconv; nothing when it fails or leaves bytes unconverted.
class Converter {
  public:
    Converter(const std::string& to, const std::string& from)
        : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    std::optional<std::string> operator()(std::string_view in) const {
        if (!ok()) return std::nullopt;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
        std::string input(in);
        char out[16];
        char* in_at = input.data();
        std::size_t in_left = input.size();
        char* out_at = out;
        std::size_t out_left = sizeof out;
        if (iconv(cd_, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
            in_left != 0) {
            return std::nullopt;
        }
        // The end of a stateful set's character.
        if (iconv(cd_, nullptr, nullptr, &out_at, &out_left) == static_cast<std::size_t>(-1))
            return std::nullopt;
        return std::string(out, static_cast<std::size_t>(out_at - out));
    }

  private:
    iconv_t cd_;
};

// A single byte that shows a character in a single-byte set: no control of either half.
bool shows(const std::string& bytes) {
    if (bytes.size() != 1) return false;
    const auto b = static_cast<unsigned char>(bytes[0]);
    return (b >= 0x20 && b < 0x7f) || b >= 0xa0;
}

std::string utf8_of(char32_t glyph) {
    std::string out;
    append_utf8(out, glyph);
    return out;
}

}  // namespace

char nearest_ascii(char32_t g) {
    switch (g) {
        case 0x2500:
        case 0x2501:
        case 0x2550:
        case 0x2504:
        case 0x2505:
        case 0x2508:
        case 0x2509:
        case 0x254C:
        case 0x254D:
        case 0x25AC:
            return '-';
        case 0x2502:
        case 0x2503:
        case 0x2551:
        case 0x2506:
        case 0x2507:
        case 0x250A:
        case 0x250B:
        case 0x254E:
        case 0x254F:
            return '|';
        case 0x2191:
        case 0x25B2:
        case 0x2302:
            return '^';
        case 0x2193:
        case 0x25BC:
            return 'v';
        case 0x2190:
        case 0x25C4:
            return '<';
        case 0x2192:
        case 0x25BA:
            return '>';
        case 0x2195:
        case 0x21A8:
            return '|';
        case 0x2194:
            return '-';
        case 0x2022:
        case 0x2219:
        case 0x00B7:
            return '.';
        case 0x25CB:
        case 0x25D8:
        case 0x25D9:
        case 0x263A:
        case 0x263B:
        case 0x263C:
            return 'o';
        case 0x00A0:
            return ' ';
        default:
            break;
    }
    if (g >= 0x2500 && g <= 0x257F) return '+';                   // corners and junctions
    if ((g >= 0x2580 && g <= 0x259F) || g == 0x25A0) return '#';  // blocks and shades
    return 0;
}

VORN_NO_FALSE_RESTRICT_BEGIN
TerminalCharset charset_for(std::string_view codeset) {
    TerminalCharset set;
    if (is_utf8(codeset)) {
        for (int b = 0; b < 256; ++b)
            set.glyph[b] = utf8_of(cp437_to_unicode(static_cast<std::uint8_t>(b)));
        // Typed UTF-8 is read as such by the key decoder.
        return set;
    }
    set.utf8 = false;
    std::string name(codeset);
    if (!Converter(name, "UTF-8").ok()) name = "ASCII";
    Converter exact_or_ascii(name, "UTF-8");
    Converter nearest(name + "//TRANSLIT", "UTF-8");
    for (int b = 0; b < 256; ++b) {
        const char32_t glyph = cp437_to_unicode(static_cast<std::uint8_t>(b));
        std::string shown;
        if (glyph < 0x80) {
            shown = std::string(1, static_cast<char>(glyph));
        } else if (auto converted = exact_or_ascii(utf8_of(glyph));
                   converted && shows(*converted)) {
            shown = *converted;
        } else if (const char c = nearest_ascii(glyph); c != 0) {
            shown = std::string(1, c);
        } else if (auto close = nearest(utf8_of(glyph)); close && shows(*close)) {
            shown = *close;  // the C library's nearest letter, such as e for an accented e
        } else {
            shown = "?";
        }
        set.glyph[b] = shown;
    }
    // Keys: each byte of the upper half that the set reads as one character.
    Converter to_utf8("UTF-8", name);
    for (int b = 0x80; b < 0x100; ++b) {
        const std::optional<std::string> typed = to_utf8(std::string(1, static_cast<char>(b)));
        if (!typed) continue;
        const std::string page = utf8_to_cp437(*typed);
        if (page.size() == 1 && static_cast<unsigned char>(page[0]) >= 0x80)
            set.key_of_upper[b - 0x80] = static_cast<std::uint8_t>(page[0]);
    }
    return set;
}
VORN_NO_FALSE_RESTRICT_END

TerminalCharset terminal_charset() {
    // The environment's character set, asked of a locale object of its own so that the
    // program's locale (and with it every conversion the program makes) stays "C".
    const locale_t environment = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (environment == static_cast<locale_t>(nullptr)) {
        // A locale this system does not have: its name still tells what the terminal speaks.
        std::string name;
        for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            if (const char* value = std::getenv(variable); value && *value) {
                name = value;
                break;
            }
        }
        const std::size_t dot = name.find('.');
        const std::string set =
            dot == std::string::npos ? "" : name.substr(dot + 1, name.find('@') - dot - 1);
        return charset_for(is_utf8(set) ? "UTF-8" : "ANSI_X3.4-1968");
    }
    const std::string codeset = nl_langinfo_l(CODESET, environment);
    freelocale(environment);
    return charset_for(codeset);
}

}  // namespace vorn
