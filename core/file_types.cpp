/*
 * Decodes the decimal-digit type selection and uses it to test file names. A name passes when its
 * extension is found among the captions of the chosen categories.
 */
#include "core/file_types.h"

namespace app {

bool TypeChosen(int32_t typeSelection, int32_t digit) {
    // A digit of zero or less is never chosen, which also avoids a division by zero.
    if (digit <= 0) return false;
    // E.g. with 10010 and digit 10: 10010 / 10 = 1001, whose last digit is 1, so images are
    // chosen. With digit 1000 the quotient is 10, whose last digit is 0.
    return (typeSelection / digit) % 10 == 1;
}

std::u16string TypePattern(int32_t typeSelection) {
    std::u16string pattern;
    if (TypeChosen(typeSelection, TYPE_IMAGES)) pattern += kCaptionImages;
    if (TypeChosen(typeSelection, TYPE_VIDEO)) pattern += kCaptionVideo;
    if (TypeChosen(typeSelection, TYPE_AUDIO)) pattern += kCaptionAudio;
    if (TypeChosen(typeSelection, TYPE_DOCUMENTS)) pattern += kCaptionDocument;
    return pattern;
}

namespace {
// Lower case for the Latin letters a file extension normally holds (ASCII and Latin-1).
char16_t LowerChar(char16_t c) {
    if (c >= u'A' && c <= u'Z') return char16_t(c + 32);
    // Latin-1 capitals sit 32 below their small letters, as in ASCII, so U+00C9 becomes U+00E9.
    // 0xD7 is left as it is.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 32);
    return c;
}
}  // namespace

std::u16string TypeTestExtension(const WCHAR* name) {
    std::u16string_view n = name ? std::u16string_view(name) : std::u16string_view();
    size_t dot = n.rfind(u'.');
    std::u16string ext(dot == std::u16string_view::npos ? n : n.substr(dot + 1));
    for (char16_t& c : ext) c = LowerChar(c);
    return ext;
}

bool PassesTypeSelection(const WCHAR* name, int32_t typeSelection) {
    if (TypeChosen(typeSelection, TYPE_ALL)) return true;
    return TypePattern(typeSelection).find(TypeTestExtension(name)) != std::u16string::npos;
}

const char* ChanceWord(int32_t chance) {
    switch (chance) {
        case 1:
            return "Excellent";
        case 2:
            return "Good";
        case 3:
            return "Poor";
        case 4:
            return "None";
        default:
            return "Unknown";
    }
}

}  // namespace app
