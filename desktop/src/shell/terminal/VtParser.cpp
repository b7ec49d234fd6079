#include "VtParser.h"

#include <algorithm>

namespace Tarnwick::Shell::Terminal {

VtParser::VtParser(IVtHandler &handler)
    : handler_(handler)
{
}

void VtParser::feed(QStringView text)
{
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        switch (state_) {
        case State::Ground: {
            // Runs of printable ASCII go to the handler in one call.
            qsizetype end = i;
            while (end < size && data[end] >= 0x20 && data[end] < 0x7F)
                ++end;
            if (end > i) {
                pendingHigh_ = 0;
                handler_.printAscii(data + i, end - i);
                i = end;
                continue;
            }
            // So do runs of other text: units from U+0080 up and whole surrogate pairs; a lone
            // surrogate is left to print().
            end = i;
            while (end < size && data[end] >= 0x80) {
                if (data[end] < 0xD800 || data[end] > 0xDFFF)
                    ++end;
                else if (data[end] <= 0xDBFF && end + 1 < size && data[end + 1] >= 0xDC00 && data[end + 1] <= 0xDFFF)
                    end += 2;
                else
                    break;
            }
            if (end > i) {
                pendingHigh_ = 0;
                handler_.printText(data + i, end - i);
                i = end;
                continue;
            }
            // ESC [ goes straight to the parameters.
            if (data[i] == 0x1B && i + 1 < size && data[i + 1] == u'[') {
                clear();
                state_ = State::CsiEntry;
                i += 2;
                continue;
            }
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

qsizetype VtParser::controlRun(const char16_t *data, qsizetype i, qsizetype size)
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

void VtParser::next(char16_t c)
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

void VtParser::print(char16_t c)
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

void VtParser::inEscape(char16_t c)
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

void VtParser::inControl(char16_t c)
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

void VtParser::inString(char16_t c)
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

void VtParser::clear()
{
    intermediateCount_ = 0;
    parameterCount_ = 0;
    stringLength_ = 0;
    privateMarker_ = u' ';
    escapeSeen_ = false;
}

void VtParser::addIntermediate(char16_t c)
{
    if (intermediateCount_ < maxIntermediates)
        intermediates_[std::size_t(intermediateCount_++)] = c;
}

} // namespace Tarnwick::Shell::Terminal
