#include "Utf8Decoder.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Tarnwick::Shell {

QString Utf8Decoder::decode(const char *data, qsizetype size)
{
    // Each byte gives at most one unit, but the first byte of a chunk may also finish or break a
    // sequence left from the previous chunk: one extra unit at most.
    QString text(size + 1, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    char16_t *const begin = out;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(data);
    qsizetype i = 0;
    while (i < size) {
        if (needed_ == 0) {
            const std::uint8_t b = bytes[i];
            if (b < 0x80) {
                // Sixteen ASCII bytes at a time, the usual case for shell output. All sixteen
                // units are written and the run's end found from the mask, so that a short run
                // between other characters costs no loop exit of its own; the units past the run
                // are overwritten by what follows (the text has room for a unit per byte). The
                // end of the chunk goes eight bytes and then one at a time.
#if defined(__SSE2__)
                std::uint32_t other = 0;
                while (size - i >= 16) {
                    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
                    const __m128i zero = _mm_setzero_si128();
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(chunk, zero));
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(chunk, zero));
                    other = std::uint32_t(_mm_movemask_epi8(chunk));
                    const int run = other ? std::countr_zero(other) : 16;
                    out += run;
                    i += run;
                    if (other)
                        break;
                }
                if (other)
                    continue;
#endif
                while (size - i >= 8) {
                    std::uint64_t word;
                    std::memcpy(&word, bytes + i, 8);
                    if (word & 0x8080808080808080ull)
                        break;
                    for (int k = 0; k < 8; ++k)
                        out[k] = bytes[i + k];
                    out += 8;
                    i += 8;
                }
                while (i < size && bytes[i] < 0x80)
                    *out++ = bytes[i++];
                continue;
            }
            // A whole, valid character of two to four bytes in one step; anything else (a split or
            // a broken sequence) goes byte by byte below.
            if (b >= 0xC2 && b <= 0xDF && size - i >= 2 && (bytes[i + 1] & 0xC0) == 0x80) {
                *out++ = char16_t(((b & 0x1F) << 6) | (bytes[i + 1] & 0x3F));
                i += 2;
                continue;
            }
            if (b >= 0xE0 && b <= 0xEF && size - i >= 3 && (bytes[i + 2] & 0xC0) == 0x80) {
                const std::uint8_t b1 = bytes[i + 1];
                const std::uint8_t low = b == 0xE0 ? 0xA0 : 0x80;
                const std::uint8_t high = b == 0xED ? 0x9F : 0xBF;
                if (b1 >= low && b1 <= high) {
                    *out++ = char16_t(((b & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (bytes[i + 2] & 0x3F));
                    i += 3;
                    continue;
                }
            }
            if (b >= 0xF0 && b <= 0xF4 && size - i >= 4 && (bytes[i + 2] & 0xC0) == 0x80
                && (bytes[i + 3] & 0xC0) == 0x80) {
                const std::uint8_t b1 = bytes[i + 1];
                const std::uint8_t low = b == 0xF0 ? 0x90 : 0x80;
                const std::uint8_t high = b == 0xF4 ? 0x8F : 0xBF;
                if (b1 >= low && b1 <= high) {
                    const char32_t codePoint = (char32_t(b & 0x07) << 18) | (char32_t(b1 & 0x3F) << 12)
                        | (char32_t(bytes[i + 2] & 0x3F) << 6) | (bytes[i + 3] & 0x3F);
                    *out++ = QChar::highSurrogate(codePoint);
                    *out++ = QChar::lowSurrogate(codePoint);
                    i += 4;
                    continue;
                }
            }
            ++i;
            if (b >= 0xC2 && b <= 0xDF) {
                needed_ = 1;
                codePoint_ = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                needed_ = 2;
                codePoint_ = b & 0x0F;
                if (b == 0xE0)
                    lower_ = 0xA0;
                else if (b == 0xED)
                    upper_ = 0x9F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                needed_ = 3;
                codePoint_ = b & 0x07;
                if (b == 0xF0)
                    lower_ = 0x90;
                else if (b == 0xF4)
                    upper_ = 0x8F;
            } else {
                *out++ = 0xFFFD;
            }
            continue;
        }
        const std::uint8_t b = bytes[i];
        if (b < lower_ || b > upper_) {
            // The partial sequence ends here; the byte starts afresh.
            codePoint_ = 0;
            needed_ = 0;
            lower_ = 0x80;
            upper_ = 0xBF;
            *out++ = 0xFFFD;
            continue;
        }
        ++i;
        lower_ = 0x80;
        upper_ = 0xBF;
        codePoint_ = (codePoint_ << 6) | (b & 0x3F);
        if (--needed_ == 0) {
            if (codePoint_ < 0x10000) {
                *out++ = char16_t(codePoint_);
            } else {
                *out++ = QChar::highSurrogate(codePoint_);
                *out++ = QChar::lowSurrogate(codePoint_);
            }
            codePoint_ = 0;
        }
    }
    text.truncate(out - begin);
    return text;
}

} // namespace Tarnwick::Shell
