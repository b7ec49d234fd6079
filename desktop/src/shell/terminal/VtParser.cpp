#include "VtParser.h"

#include "TerminalScreen.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Tarnwick::Shell::Terminal {

namespace {

inline bool isPrintableAscii(char16_t c)
{
    return c >= 0x20 && c < 0x7F;
}

// Where the run of printable ASCII from data[i] ends, eight units at a time: a run's length is as
// random as the text, and a loop exit per run would be mispredicted.
inline qsizetype printableAsciiEnd(const char16_t *data, qsizetype i, qsizetype size)
{
#if defined(__SSE2__)
    while (size - i >= 8) {
        // Signed compares: units from 0x8000 up count as negative, so as no printable ASCII.
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i printable
            = _mm_and_si128(_mm_cmpgt_epi16(units, _mm_set1_epi16(0x1F)), _mm_cmplt_epi16(units, _mm_set1_epi16(0x7F)));
        const std::uint32_t mask = std::uint32_t(_mm_movemask_epi8(printable));
        if (mask != 0xFFFF)
            return i + (std::countr_one(mask) >> 1);
        i += 8;
    }
#endif
    while (i < size && isPrintableAscii(data[i]))
        ++i;
    return i;
}

} // namespace

template <typename Handler>
BasicVtParser<Handler>::BasicVtParser(Handler &handler)
    : handler_(handler)
{
}

template <typename Handler> void BasicVtParser<Handler>::feed(QStringView text)
{
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    ControlWindow window {data, 0, 0, 0, 0};
    while (i < size) {
        switch (state_) {
        case State::Ground: {
            // Text and whole control sequences follow each other here without a trip round the
            // state switch; anything else ends the loop and goes through next().
            bool other = false;
            while (i < size && !other) {
                const char16_t c = data[i];
                if (isPrintableAscii(c)) {
                    // Runs of printable ASCII go to the handler in one call. A lone character
                    // between control sequences is the usual case for some output (a character
                    // per cursor move, a colour per cell): checked before the wide scan.
                    qsizetype end = i + 1;
                    if (end < size && isPrintableAscii(data[end]))
                        end = printableAsciiEnd(data, end + 1, size);
                    pendingHigh_ = 0;
                    handler_.printAscii(data + i, end - i);
                    i = end;
                } else if (c >= 0x80) {
                    // So do runs of other text: units from U+0080 up and whole surrogate pairs; a
                    // lone surrogate is left to print().
                    qsizetype end = i;
                    while (end < size && data[end] >= 0x80) {
                        if (data[end] < 0xD800 || data[end] > 0xDFFF)
                            ++end;
                        else if (data[end] <= 0xDBFF && end + 1 < size && data[end + 1] >= 0xDC00
                            && data[end + 1] <= 0xDFFF)
                            end += 2;
                        else
                            break;
                    }
                    if (end == i) {
                        other = true;
                    } else {
                        pendingHigh_ = 0;
                        handler_.printText(data + i, end - i);
                        i = end;
                    }
                } else if (c == 0x1B && i + 1 < size && data[i + 1] == u'[') {
                    // ESC [ goes straight to the parameters, and a whole sequence in reach in one
                    // step; the state machine starts afresh only when it is not.
                    i += 2;
                    const qsizetype after = wholeControl(data, i, size, window);
                    if (after > 0) {
                        i = after;
                    } else {
                        clear();
                        state_ = State::CsiEntry;
                        break;
                    }
                } else if (c < 0x20 && c != 0x1B) {
                    // C0 controls (line ends above all) as next() takes them in this state: CAN
                    // and SUB have nothing to cancel.
                    if (c != 0x18 && c != 0x1A)
                        handler_.execute(c);
                    ++i;
                } else {
                    other = true;
                }
            }
            if (!other)
                continue;
            break;
        }
        case State::CsiEntry:
        case State::CsiParameter:
            i = controlRun(data, i, size);
            continue;
        default:
            break;
        }
        next(data[i++]);
    }
}

namespace {

// Classes of sixteen units as bit masks (bit k for unit k): parameter units (decimal digits,
// ':' and ';', which follow the digits in ASCII), ';' and ':'.
struct UnitClasses {
    std::uint32_t parameters;
    std::uint32_t semicolons;
    std::uint32_t colons;
};

// The classes of sixteen units; a unit above 0xFF counts as a byte that is none of them.
inline UnitClasses classify(const char16_t *text)
{
#if defined(__SSE2__)
    const __m128i packed = _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text)),
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + 8)));
    // 0x30 to 0x3B in one unsigned comparison: after the subtraction, at most 11.
    const __m128i offset = _mm_sub_epi8(packed, _mm_set1_epi8('0'));
    const __m128i parameters = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(11)), offset);
    return {std::uint32_t(_mm_movemask_epi8(parameters)),
        std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(packed, _mm_set1_epi8(';')))),
        std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(packed, _mm_set1_epi8(':'))))};
#else
    UnitClasses classes {0, 0, 0};
    for (int k = 0; k < 16; ++k) {
        const char16_t c = text[k];
        classes.parameters |= std::uint32_t(c >= u'0' && c <= u';') << k;
        classes.semicolons |= std::uint32_t(c == u';') << k;
        classes.colons |= std::uint32_t(c == u':') << k;
    }
    return classes;
#endif
}

// Eight units as bytes, in the order they come; a unit above 0xFF becomes a byte that is no digit.
inline std::uint64_t eightBytes(const char16_t *units)
{
#if defined(__SSE2__)
    const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units));
    return std::uint64_t(_mm_cvtsi128_si64(_mm_packus_epi16(eight, eight)));
#else
    std::uint64_t word = 0;
    for (int k = 0; k < 8; ++k)
        word |= std::uint64_t(units[k] > 0xFF ? 0xFF : units[k]) << (8 * k);
    return word;
#endif
}

// The number written by the length (1 to 4) digits at units, the usual case, in half the steps
// of eightDigits().
inline std::int32_t fourDigits(const char16_t *units, int length)
{
    std::uint32_t word = (std::uint32_t(eightBytes(units)) ^ 0x30303030u) << (32 - 8 * length);
    word = word * 10 + (word >> 8);
    return std::int32_t((((word & 0x00FF00FFu) * (1 + (100u << 16))) >> 16) & 0xFFFFu);
}

// The number written by the length (1 to 8) digits at units, where eight units can be read,
// without a branch per digit: the digits move to the top of a word, leaving zeros before them,
// and pairs, fours and eights are combined by multiplication. The units are read afresh rather
// than from bytes stored while classifying: a load spanning two recent stores would stall.
inline std::uint32_t eightDigits(const char16_t *units, int length)
{
    std::uint64_t word = eightBytes(units);
    word = (word ^ 0x3030303030303030ull) << (64 - 8 * length);
    word = word * 10 + (word >> 8);
    word = (((word & 0x000000FF000000FFull) * (100 + (1000000ull << 32)))
               + (((word >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32))))
        >> 32;
    return std::uint32_t(word);
}

// Calls field(value, afterColon) for each number between the separators of the length units
// from units on, in order; value is -1 where none is given. False when a number has more than
// eight digits or field() refused one. Eight units past the length must be readable.
template <typename Field>
inline bool forEachNumber(
    const char16_t *units, int length, std::uint64_t semicolons, std::uint64_t colons, Field field)
{
    if (length == 0)
        return true;
    // A mark at the end (length is under 64) ends the last number as a separator would.
    std::uint64_t separators = semicolons | colons | (std::uint64_t(1) << length);
    int from = 0;
    bool afterColon = false;
    for (;;) {
        const int to = std::countr_zero(separators);
        const int digitCount = to - from;
        std::int32_t value = -1;
        if (unsigned(digitCount - 1) < 4u)
            value = fourDigits(units + from, digitCount);
        else if (digitCount > 8)
            return false;
        else if (digitCount > 0)
            value
                = std::int32_t(std::min<std::uint32_t>(eightDigits(units + from, digitCount), VtParameter::maxNumber));
        if (!field(value, afterColon))
            return false;
        separators &= separators - 1;
        if (!separators)
            return true;
        afterColon = (colons >> to) & 1;
        from = to + 1;
    }
}

} // namespace

template <typename Handler>
qsizetype BasicVtParser<Handler>::wholeControl(const char16_t *data, qsizetype i, qsizetype size, ControlWindow &window)
{
    // A sequence whose parameters and final character are all in reach is taken from masks of
    // whole blocks, so no branch depends on how long each number is; anything unusual (an
    // intermediate, a control inside, a number of more than eight digits, more parameters than
    // kept) is left to the state machine, which starts over from the same place.
    constexpr int blockUnits = 16;
    // Three blocks hold the longest usual sequence (two 24-bit colours and styles); a fourth
    // mostly held the start of the next such one, which has to be classified afresh anyway.
    constexpr int maxBlocks = 3;
    char16_t marker = u' ';
    qsizetype start = i;
    if (start < size && unsigned(data[start] - u'<') < 4u)
        marker = data[start++];
    qsizetype offset = data + start - window.base;
    int length = offset < window.units ? std::countr_one(window.parameters >> offset) : 0;
    if (length >= window.units - offset) {
        // The parameters run past what the window holds, or it lies behind: classify afresh from
        // here, with eight more units in reach than classified, for reading the last number whole.
        const qsizetype blocks = std::min<qsizetype>(maxBlocks, std::max<qsizetype>(size - start - 8, 0) / blockUnits);
        window = {data + start, blocks * blockUnits, 0, 0, 0};
        for (int block = 0; block < blocks; ++block) {
            const UnitClasses classes = classify(data + start + blockUnits * block);
            window.parameters |= std::uint64_t(classes.parameters) << (blockUnits * block);
            window.semicolons |= std::uint64_t(classes.semicolons) << (blockUnits * block);
            window.colons |= std::uint64_t(classes.colons) << (blockUnits * block);
        }
        offset = 0;
        length = std::countr_one(window.parameters);
        if (length >= window.units)
            return 0;
    }
    std::uint64_t semicolons = window.semicolons >> offset;
    std::uint64_t colons = window.colons >> offset;
    const char16_t final = data[start + length];
    if (final < 0x40 || final == 0x7F)
        return 0;
    const std::uint64_t inside = (std::uint64_t(1) << length) - 1;
    semicolons &= inside;
    colons &= inside;
    if (marker == u' ' && colons == 0) {
        // The usual sequences (colours and styles, cursor moves, erasing) as plain numbers.
        // Room for a number per unit, so that only the count needs checking, once.
        std::array<std::int32_t, blockUnits * maxBlocks> numbers;
        int count = 0;
        const int split = std::countr_zero(semicolons);
        const int second = length - split - 1;
        if (semicolons != 0 && (semicolons & (semicolons - 1)) == 0 && unsigned(split) <= 4u
            && unsigned(second) <= 4u) {
            // Two short numbers (cursor addressing above all), without the loop.
            numbers[0] = split ? fourDigits(data + start, split) : -1;
            numbers[1] = second ? fourDigits(data + start + split + 1, second) : -1;
            count = 2;
        } else {
            const bool taken = forEachNumber(data + start, length, semicolons, colons, [&](std::int32_t value, bool) {
                numbers[std::size_t(count++)] = value;
                return true;
            });
            if (!taken || count > maxParameters)
                return 0;
        }
        state_ = State::Ground;
        handler_.plainControl(std::span<const std::int32_t>(numbers.data(), std::size_t(count)), final);
        return start + length + 1;
    }
    return parameterControl(data, start, length, semicolons, colons, marker, final);
}

template <typename Handler>
qsizetype BasicVtParser<Handler>::parameterControl(const char16_t *data, qsizetype start, int length,
    std::uint64_t semicolons, std::uint64_t colons, char16_t marker, char16_t final)
{
    int count = 0;
    VtParameter *parameter = nullptr;
    const bool taken
        = forEachNumber(data + start, length, semicolons, colons, [&](std::int32_t value, bool afterColon) {
              if (afterColon) {
                  if (parameter->count() == VtParameter::maxValues)
                      return false;
                  parameter->addSubParameter();
              } else {
                  if (count == maxParameters)
                      return false;
                  parameter = &parameters_[std::size_t(count++)];
                  parameter->reset();
              }
              if (value >= 0)
                  parameter->setLast(value);
              return true;
          });
    if (!taken)
        return 0;
    parameterCount_ = count;
    privateMarker_ = marker;
    state_ = State::Ground;
    handler_.control(
        marker, std::span<const VtParameter>(parameters_.data(), std::size_t(count)), QStringView(), final);
    return start + length + 1;
}

template <typename Handler>
qsizetype BasicVtParser<Handler>::controlRun(const char16_t *data, qsizetype i, qsizetype size)
{
    // Digits, ';' and ':' and the final character, as inControl() takes them, without a trip
    // through next() for each; anything else goes there. The count and the current parameter
    // live in registers until the run ends.
    int count = parameterCount_;
    VtParameter *parameter = count ? &parameters_[std::size_t(count - 1)] : nullptr;
    qsizetype end = i;
    while (end < size) {
        const char16_t c = data[end];
        if (c >= u'0' && c <= u';') {
            if (!parameter) {
                parameter = &parameters_[0];
                parameter->reset();
                count = 1;
            }
            if (c <= u'9') {
                std::int32_t value = std::max(parameter->last(), 0);
                do {
                    value = std::min(value * 10 + (data[end] - u'0'), VtParameter::maxNumber);
                    ++end;
                } while (end < size && data[end] >= u'0' && data[end] <= u'9');
                parameter->setLast(value);
                continue;
            }
            if (c == u';') {
                if (count < maxParameters) {
                    parameter = &parameters_[std::size_t(count++)];
                    parameter->reset();
                }
            } else {
                parameter->addSubParameter();
            }
            ++end;
            continue;
        }
        break;
    }
    if (end > i)
        state_ = State::CsiParameter;
    parameterCount_ = count;
    if (end == size)
        return end;
    const char16_t c = data[end];
    if (c >= 0x40 && c != 0x7F) {
        state_ = State::Ground;
        handler_.control(privateMarker_, std::span<const VtParameter>(parameters_.data(), std::size_t(count)),
            intermediates(), c);
    } else {
        next(c);
    }
    return end + 1;
}

template <typename Handler> void BasicVtParser<Handler>::next(char16_t c)
{
    if (state_ == State::OscString || state_ == State::IgnoredString) {
        inString(c);
        return;
    }
    if (c == 0x18 || c == 0x1A) {
        state_ = State::Ground;
        return;
    }
    if (c == 0x1B) {
        clear();
        state_ = State::Escape;
        return;
    }
    if (c < 0x20) {
        handler_.execute(c);
        return;
    }
    if (c == 0x7F)
        return;
    switch (state_) {
    case State::Ground:
        print(c);
        break;
    case State::Escape:
        inEscape(c);
        break;
    case State::EscapeIntermediate:
        if (c < 0x30) {
            addIntermediate(c);
        } else {
            state_ = State::Ground;
            handler_.escape(intermediates(), c);
        }
        break;
    case State::CsiIgnore:
        if (c >= 0x40)
            state_ = State::Ground;
        break;
    case State::CsiEntry:
    case State::CsiParameter:
    case State::CsiIntermediate:
        inControl(c);
        break;
    case State::OscString:
    case State::IgnoredString:
        break;
    }
}

template <typename Handler> void BasicVtParser<Handler>::print(char16_t c)
{
    if (c >= 0xD800 && c <= 0xDBFF) {
        pendingHigh_ = c;
        return;
    }
    if (c < 0xDC00 || c > 0xDFFF) {
        pendingHigh_ = 0;
        handler_.print(c);
        return;
    }
    if (pendingHigh_) {
        const char32_t joined = 0x10000 + ((char32_t(pendingHigh_) - 0xD800) << 10) + (char32_t(c) - 0xDC00);
        pendingHigh_ = 0;
        handler_.print(joined);
    }
}

template <typename Handler> void BasicVtParser<Handler>::inEscape(char16_t c)
{
    if (c >= 0x20 && c <= 0x2F) {
        addIntermediate(c);
        state_ = State::EscapeIntermediate;
        return;
    }
    switch (c) {
    case u'P':
    case u'X':
    case u'^':
    case u'_':
        state_ = State::IgnoredString;
        return;
    case u'[':
        state_ = State::CsiEntry;
        return;
    case u']':
        state_ = State::OscString;
        return;
    default:
        state_ = State::Ground;
        handler_.escape(QStringView(), c);
        return;
    }
}

template <typename Handler> void BasicVtParser<Handler>::inControl(char16_t c)
{
    if (c >= 0x40) {
        state_ = State::Ground;
        handler_.control(privateMarker_, std::span<const VtParameter>(parameters_.data(), std::size_t(parameterCount_)),
            intermediates(), c);
        return;
    }
    if (c < 0x30) {
        addIntermediate(c);
        state_ = State::CsiIntermediate;
        return;
    }
    if (state_ == State::CsiIntermediate) {
        state_ = State::CsiIgnore;
        return;
    }
    if (c <= 0x3B) {
        state_ = State::CsiParameter;
        if (parameterCount_ == 0)
            parameters_[std::size_t(parameterCount_++)].reset();
        if (c == u';') {
            if (parameterCount_ < maxParameters)
                parameters_[std::size_t(parameterCount_++)].reset();
        } else if (c == u':') {
            parameters_[std::size_t(parameterCount_ - 1)].addSubParameter();
        } else {
            parameters_[std::size_t(parameterCount_ - 1)].addDigit(c - u'0');
        }
        return;
    }
    if (state_ == State::CsiEntry) {
        privateMarker_ = c;
        state_ = State::CsiParameter;
    } else {
        state_ = State::CsiIgnore;
    }
}

template <typename Handler> void BasicVtParser<Handler>::inString(char16_t c)
{
    bool end = false;
    if (c == 0x07) {
        end = true;
    } else if (!escapeSeen_) {
        if (c == 0x1B) {
            escapeSeen_ = true;
        } else if (state_ == State::OscString && stringLength_ < maxStringUnits) {
            string_[std::size_t(stringLength_++)] = c;
        }
        return;
    } else if (c == u'\\') {
        end = true;
    } else {
        clear();
        state_ = State::Escape;
        next(c);
        return;
    }
    if (end) {
        if (state_ == State::OscString)
            handler_.operatingSystemCommand(QStringView(string_.data(), stringLength_));
        clear();
        state_ = State::Ground;
    }
}

template <typename Handler> void BasicVtParser<Handler>::clear()
{
    intermediateCount_ = 0;
    parameterCount_ = 0;
    stringLength_ = 0;
    privateMarker_ = u' ';
    escapeSeen_ = false;
}

template <typename Handler> void BasicVtParser<Handler>::addIntermediate(char16_t c)
{
    if (intermediateCount_ < maxIntermediates)
        intermediates_[std::size_t(intermediateCount_++)] = c;
}

template class BasicVtParser<IVtHandler>;
template class BasicVtParser<TerminalScreen>;

} // namespace Tarnwick::Shell::Terminal
