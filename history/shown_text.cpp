/*
 * Cleans text from outside for display by walking it from the front, one UTF-8 sequence at a time.
 * sequence_length measures the sequence at the head of what is left, and shown_text copies it
 * whole or puts one '?' in its place.
 */
#include "history/shown_text.h"

#include <cstddef>

namespace tessaron {
namespace {

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at the start of text, or 0: no
// overlong forms, no surrogates, nothing beyond U+10FFFF.
std::size_t sequence_length(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    unsigned char low = 0x80;  // the second byte's range, narrowed where
    unsigned char high = 0xBF; // the lead byte allows fewer
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Below A0, E0 would spell what fewer bytes can: E0 80 AF is an overlong '/', and gives 0.
        // Likewise ED A0 would begin the surrogates at U+D800.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    const auto second = static_cast<unsigned char>(text[1]);
    if (second < low || second > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!continuation(static_cast<unsigned char>(text[i])))
            return 0;
    return length;
}

} // namespace

std::string shown_text(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = sequence_length(text);
        const auto lead = static_cast<unsigned char>(text[0]);
        const auto second = length > 1 ? static_cast<unsigned char>(text[1]) : 0;
        const bool c0 = length == 1 && (lead < 0x20 || lead == 0x7F);
        const bool c1 = length == 2 && lead == 0xC2 && second <= 0x9F;
        if (length == 0 || c0 || c1) {
            shown += '?';
            text.remove_prefix(length == 0 ? 1 : length);
            continue;
        }
        shown.append(text.substr(0, length));
        text.remove_prefix(length);
    }
    return shown;
}

} // namespace tessaron
