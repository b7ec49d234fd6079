#pragma once

#include "VtParameter.h"

#include <QChar>
#include <QStringView>
#include <QVarLengthArray>
#include <cstdint>
#include <span>

namespace Tarnwick::Shell::Terminal {

// Receives what the parser splits out of the text; it gives no sequence a meaning of its own.
class IVtHandler {
public:
    virtual ~IVtHandler() = default;

    virtual void print(char32_t codePoint) = 0;
    // A run of printable ASCII (0x20 to 0x7E) in the ground state; the same as printing each unit.
    virtual void printAscii(const char16_t *text, qsizetype count)
    {
        for (qsizetype i = 0; i < count; ++i)
            print(text[i]);
    }
    // A run of other printable text in the ground state: units from U+0080 up and whole surrogate
    // pairs; the same as printing each code point.
    virtual void printText(const char16_t *text, qsizetype count)
    {
        for (qsizetype i = 0; i < count; ++i) {
            if (QChar::isHighSurrogate(text[i]) && i + 1 < count) {
                print(QChar::surrogateToUcs4(text[i], text[i + 1]));
                ++i;
            } else {
                print(text[i]);
            }
        }
    }
    virtual void execute(char16_t control) = 0;
    virtual void escape(QStringView intermediates, char16_t final) = 0;
    // The parameters belong to the parser and are reused at the next sequence.
    virtual void control(
        char16_t privateMarker, std::span<const VtParameter> parameters, QStringView intermediates, char16_t final)
        = 0;
    // A control sequence whose parameters are plain numbers: no private marker, intermediate or
    // sub-parameter; -1 marks a number not given. The same as control() with them.
    virtual void plainControl(std::span<const std::int32_t> numbers, char16_t final)
    {
        QVarLengthArray<VtParameter, 32> parameters(numbers.size());
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            parameters[qsizetype(i)].reset();
            if (numbers[i] >= 0)
                parameters[qsizetype(i)].setLast(numbers[i]);
        }
        control(u' ', std::span<const VtParameter>(parameters.data(), numbers.size()), QStringView(), final);
    }
    virtual void operatingSystemCommand(QStringView text) = 0;
};

} // namespace Tarnwick::Shell::Terminal
