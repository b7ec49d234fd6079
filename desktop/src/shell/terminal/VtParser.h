#pragma once

#include "IVtHandler.h"
#include "VtParameter.h"

#include <QStringView>
#include <array>
#include <cstdint>

namespace Tarnwick::Shell::Terminal {

// Splits terminal output into printable characters, C0 controls, escape sequences, control
// sequences and OSC strings. Its state carries over between feed calls, so a sequence or a
// surrogate pair may arrive in any number of pieces. Every buffer has a fixed size. The handler's
// type is a parameter so that a screen, which is the only handler in the program, is called
// directly rather than through the interface.
template <typename Handler> class BasicVtParser {
public:
    static constexpr int maxParameters = 32;
    static constexpr int maxStringUnits = 4096;
    // Known sequences have one intermediate; longer runs are cut here and match nothing.
    static constexpr int maxIntermediates = 4;

    explicit BasicVtParser(Handler &handler);

    void feed(QStringView text);
    void next(char16_t c);

private:
    enum class State : std::uint8_t {
        Ground,
        Escape,
        EscapeIntermediate,
        CsiEntry,
        CsiParameter,
        CsiIntermediate,
        CsiIgnore,
        OscString,
        IgnoredString,
    };

    // The classes of up to 48 units from base on (bit k for unit k), kept while control sequences
    // follow each other inside them, so that each sequence costs a shift rather than loads of its
    // own that the next one waits for.
    struct ControlWindow {
        const char16_t *base;
        qsizetype units;
        std::uint64_t parameters;
        std::uint64_t semicolons;
        std::uint64_t colons;
    };

    // Takes a whole control sequence from data[i] on (just after ESC [) when it is all in reach
    // and plain; returns where it ended, or 0 when it left it to the state machine.
    [[gnu::always_inline]] inline qsizetype wholeControl(
        const char16_t *data, qsizetype i, qsizetype size, ControlWindow &window);
    // The rest of wholeControl() for a sequence with a private marker or sub-parameters, apart so
    // that the usual path stays small.
    [[gnu::noinline]] qsizetype parameterControl(const char16_t *data, qsizetype start, int length,
        std::uint64_t semicolons, std::uint64_t colons, char16_t marker, char16_t final);
    // Takes the parameters and final character of a control sequence from data[i] on; returns
    // where it stopped.
    qsizetype controlRun(const char16_t *data, qsizetype i, qsizetype size);
    void print(char16_t c);
    void inEscape(char16_t c);
    void inControl(char16_t c);
    void inString(char16_t c);
    void clear();
    void addIntermediate(char16_t c);
    QStringView intermediates() const { return QStringView(intermediates_.data(), intermediateCount_); }

    Handler &handler_;
    State state_ = State::Ground;
    std::array<char16_t, maxIntermediates> intermediates_ {};
    int intermediateCount_ = 0;
    std::array<VtParameter, maxParameters> parameters_ {};
    int parameterCount_ = 0;
    char16_t privateMarker_ = u' ';
    std::array<char16_t, maxStringUnits> string_ {};
    int stringLength_ = 0;
    bool escapeSeen_ = false;
    char16_t pendingHigh_ = 0;
};

using VtParser = BasicVtParser<IVtHandler>;
extern template class BasicVtParser<IVtHandler>;

} // namespace Tarnwick::Shell::Terminal
