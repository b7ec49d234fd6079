#pragma once

#include <QString>
#include <cstdint>

namespace Tarnwick::Shell {

// Turns a stream of UTF-8 chunks into text. A character split between chunks is kept until its
// last byte arrives; each maximal invalid subsequence becomes one U+FFFD.
class Utf8Decoder {
public:
    QString decode(const char *data, qsizetype size);

private:
    char32_t codePoint_ = 0;
    int needed_ = 0;
    std::uint8_t lower_ = 0x80;
    std::uint8_t upper_ = 0xBF;
};

} // namespace Tarnwick::Shell
