// The meaning of the controls, escape sequences, control sequences, modes and OSC strings.
#include "TerminalScreen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace Tarnwick::Shell::Terminal {

namespace {

constexpr QChar esc(0x1B);

int atLeastOne(int value)
{
    return value >= 1 ? value : 1;
}

int atLeastZero(int value)
{
    return value >= 0 ? value : 0;
}

} // namespace

void TerminalScreen::execute(char16_t control)
{
    switch (control) {
    case 0x08:
        if (cursorColumn_ > 0)
            --cursorColumn_;
        pendingWrap_ = false;
        break;
    case 0x09:
        tabForward(1);
        break;
    case 0x0A:
    case 0x0B:
    case 0x0C:
        index();
        break;
    case 0x0D:
        cursorColumn_ = 0;
        pendingWrap_ = false;
        break;
    case 0x0E:
        shiftOut_ = true;
        break;
    case 0x0F:
        shiftOut_ = false;
        break;
    default:
        break;
    }
}

void TerminalScreen::escape(QStringView intermediates, char16_t final)
{
    if (intermediates.size() == 1) {
        switch (intermediates[0].unicode()) {
        case u'(':
            modes_.lineDrawingG0 = final == u'0';
            break;
        case u')':
            modes_.lineDrawingG1 = final == u'0';
            break;
        case u'#':
            if (final == u'8') {
                for (TerminalLine &line : lines().all())
                    line.fill(0, line.columnCount(), TerminalCell(U'E', CellStyle {}, 1));
            }
            break;
        default:
            break;
        }
        return;
    }
    if (!intermediates.isEmpty())
        return;
    switch (final) {
    case u'7':
        saveCursor();
        break;
    case u'8':
        restoreCursor();
        break;
    case u'D':
        index();
        break;
    case u'E':
        cursorColumn_ = 0;
        index();
        break;
    case u'H':
        tabStops_[std::size_t(cursorColumn_)] = true;
        break;
    case u'M':
        reverseIndex();
        break;
    case u'c':
        fullReset();
        break;
    default:
        break;
    }
}

namespace {

// The parameters of a control sequence, each a number with its sub-parameters.
struct ParameterNumbers {
    std::span<const VtParameter> parameters;

    std::size_t size() const { return parameters.size(); }
    int value(std::size_t i, int k) const { return parameters[i].value(k); }
    int count(std::size_t i) const { return parameters[i].count(); }
    int first(std::size_t i) const { return i < parameters.size() ? parameters[i].value(0) : -1; }
};

// Plain numbers, none with sub-parameters.
struct PlainNumbers {
    std::span<const std::int32_t> numbers;

    std::size_t size() const { return numbers.size(); }
    int value(std::size_t i, int k) const { return k == 0 ? numbers[i] : -1; }
    int count(std::size_t) const { return 1; }
    int first(std::size_t i) const { return i < numbers.size() ? numbers[i] : -1; }
};

// A reset keeps no bit of either colour: the default colour is all zero bits.
static_assert(std::bit_cast<std::uint32_t>(TerminalColor()) == 0);

// What 0 to 29 do, by table: 0 resets, 1 to 9 and 21 set a flag, 22 to 29 clear flags, the
// rest do nothing. All take the same steps, without a branch for which: which comes is as
// random as the text's styles.
struct StyleNumber {
    std::uint16_t keepFlags;
    std::uint16_t setFlags;
    std::uint32_t keepColours;
};
constexpr std::array<StyleNumber, 30> styleNumbers = [] {
    constexpr CellFlags setBy[10]
        = {CellFlags::None, CellFlags::Bold, CellFlags::Dim, CellFlags::Italic, CellFlags::Underline, CellFlags::Blink,
            CellFlags::Blink, CellFlags::Inverse, CellFlags::Hidden, CellFlags::Strike};
    constexpr CellFlags clearedBy[8] = {CellFlags::Bold | CellFlags::Dim, CellFlags::Italic, CellFlags::Underline,
        CellFlags::Blink, CellFlags::None, CellFlags::Inverse, CellFlags::Hidden, CellFlags::Strike};
    std::array<StyleNumber, 30> table {};
    for (std::size_t n = 0; n < table.size(); ++n)
        table[n] = {0xFFFF, 0, 0xFFFFFFFFu};
    table[0] = {0, 0, 0};
    for (std::size_t n = 1; n < 10; ++n)
        table[n].setFlags = std::uint16_t(setBy[n]);
    table[21].setFlags = std::uint16_t(CellFlags::Underline);
    for (std::size_t n = 22; n < 30; ++n)
        table[n].keepFlags = std::uint16_t(~std::uint16_t(clearedBy[n - 22]));
    return table;
}();

// The colour that 38 (foreground) or 48 (background) sets.
TerminalColor &colourTarget(CellStyle &style, std::int32_t number)
{
    return number == 38 ? style.foreground : style.background;
}

// A palette colour, the index kept within the palette.
TerminalColor paletteColour(int index)
{
    return TerminalColor::indexed(std::clamp(index, 0, 255));
}

// Applies the graphic rendition numbers to the style; the same code for both forms, so plain
// numbers cannot read differently from parameters without sub-parameters.
template <typename Numbers> void applyRendition(CellStyle &style, const Numbers &parameters)
{
    if (parameters.size() == 0) {
        style = CellStyle {};
        return;
    }
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const int number = atLeastZero(parameters.value(i, 0));
        if (unsigned(number) < styleNumbers.size() && (parameters.count(i) == 1 || (number != 4 && number != 21))) {
            const StyleNumber &change = styleNumbers[std::size_t(number)];
            style.flags = CellFlags((std::uint16_t(style.flags) & change.keepFlags) | change.setFlags);
            style.foreground
                = std::bit_cast<TerminalColor>(std::bit_cast<std::uint32_t>(style.foreground) & change.keepColours);
            style.background
                = std::bit_cast<TerminalColor>(std::bit_cast<std::uint32_t>(style.background) & change.keepColours);
            continue;
        }
        // 0 to 29 reach here only as 4 or 21 with sub-parameters.
        switch (number) {
        case 4:
        case 21:
            if (parameters.count(i) > 1 && parameters.value(i, 1) == 0)
                style.flags &= ~CellFlags::Underline;
            else
                style.flags |= CellFlags::Underline;
            break;
        case 39:
            style.foreground = TerminalColor();
            break;
        case 49:
            style.background = TerminalColor();
            break;
        case 38:
        case 48: {
            TerminalColor &target = colourTarget(style, number);
            if (parameters.count(i) > 1) {
                const int form = parameters.value(i, 1);
                if (form == 5 && parameters.count(i) >= 3) {
                    target = paletteColour(parameters.value(i, 2));
                } else if (form == 2 && parameters.count(i) >= 5) {
                    const int first = parameters.count(i) == 5 ? 2 : 3;
                    target = TerminalColor::rgb(
                        parameters.value(i, first), parameters.value(i, first + 1), parameters.value(i, first + 2));
                }
                break;
            }
            const int form = parameters.first(i + 1);
            if (form == 5 && i + 2 < parameters.size()) {
                target = paletteColour(parameters.value(i + 2, 0));
                i += 2;
            } else if (form == 2 && i + 4 < parameters.size()) {
                target = TerminalColor::rgb(
                    parameters.value(i + 2, 0), parameters.value(i + 3, 0), parameters.value(i + 4, 0));
                i += 4;
            } else {
                return;
            }
            break;
        }
        default:
            if (number >= 30 && number <= 37)
                style.foreground = TerminalColor::indexed(number - 30);
            else if (number >= 40 && number <= 47)
                style.background = TerminalColor::indexed(number - 40);
            else if (number >= 90 && number <= 97)
                style.foreground = TerminalColor::indexed(number - 82);
            else if (number >= 100 && number <= 107)
                style.background = TerminalColor::indexed(number - 92);
            break;
        }
    }
}

} // namespace

void TerminalScreen::control(
    char16_t privateMarker, std::span<const VtParameter> parameters, QStringView intermediates, char16_t final)
{
    if (privateMarker == u'?') {
        if (intermediates.isEmpty() && (final == u'h' || final == u'l'))
            setPrivateModes(parameters, final == u'h');
        return;
    }
    if (privateMarker == u'>') {
        if (intermediates.isEmpty() && final == u'c')
            reply(QString(esc) + QStringLiteral("[>0;10;0c"));
        return;
    }
    if (privateMarker != u' ')
        return;
    if (!intermediates.isEmpty()) {
        if (intermediates == u"!" && final == u'p')
            softReset();
        return;
    }

    sequence(ParameterNumbers {parameters}, final);
}

namespace {

// Whether the numbers from i on start a colour of the form (5, an index; 2, red, green and blue).
bool startsColour(std::span<const std::int32_t> numbers, std::size_t i, int form)
{
    return (numbers[i] == 38 || numbers[i] == 48) && numbers[i + 1] == form;
}

} // namespace

void TerminalScreen::plainRendition(std::span<const std::int32_t> numbers)
{
    // One or two colours of one form and nothing else, what colourful output mostly sends: told
    // by the count and taken straight, without the general loop's test of each number.
    switch (numbers.size()) {
    case 3:
    case 6:
        if (startsColour(numbers, 0, 5) && (numbers.size() == 3 || startsColour(numbers, 3, 5))) {
            colourTarget(style_, numbers[0]) = paletteColour(numbers[2]);
            if (numbers.size() == 6)
                colourTarget(style_, numbers[3]) = paletteColour(numbers[5]);
            return;
        }
        break;
    case 5:
    case 10:
        if (startsColour(numbers, 0, 2) && (numbers.size() == 5 || startsColour(numbers, 5, 2))) {
            colourTarget(style_, numbers[0]) = TerminalColor::rgb(numbers[2], numbers[3], numbers[4]);
            if (numbers.size() == 10)
                colourTarget(style_, numbers[5]) = TerminalColor::rgb(numbers[7], numbers[8], numbers[9]);
            return;
        }
        break;
    default:
        break;
    }
    applyRendition(style_, PlainNumbers {numbers});
}

void TerminalScreen::otherPlainControl(std::span<const std::int32_t> numbers, char16_t final)
{
    sequence(PlainNumbers {numbers}, final);
}

template <typename Numbers> void TerminalScreen::sequence(const Numbers &parameters, char16_t final)
{
    const int p1 = parameters.first(0);
    const int n = atLeastOne(p1);
    switch (final) {
    case u'@':
        insertCells(n);
        break;
    case u'A':
        moveUp(n);
        break;
    case u'B':
    case u'e':
        moveDown(n);
        break;
    case u'C':
    case u'a':
        moveTo(cursorRow_, cursorColumn_ + n);
        break;
    case u'D':
        moveTo(cursorRow_, cursorColumn_ - n);
        break;
    case u'E':
        moveDown(n);
        cursorColumn_ = 0;
        break;
    case u'F':
        moveUp(n);
        cursorColumn_ = 0;
        break;
    case u'G':
    case u'`':
        moveTo(cursorRow_, n - 1);
        break;
    case u'H':
    case u'f':
        moveInOrigin(n - 1, atLeastOne(parameters.first(1)) - 1);
        break;
    case u'I':
        tabForward(n);
        break;
    case u'J':
        eraseInDisplay(atLeastZero(p1));
        break;
    case u'K':
        eraseInLine(atLeastZero(p1));
        break;
    case u'L':
        insertLines(n);
        break;
    case u'M':
        deleteLines(n);
        break;
    case u'P':
        deleteCells(n);
        break;
    case u'S':
        scrollUp(top_, bottom_, n);
        break;
    case u'T':
        if (parameters.size() <= 1)
            scrollDown(top_, bottom_, n);
        break;
    case u'X':
        eraseCells(cursorColumn_, std::min(columns_, cursorColumn_ + n));
        break;
    case u'Z':
        tabBack(n);
        break;
    case u'b': {
        // Columns x rows can pass the int range on a large screen.
        const std::int64_t limit = std::int64_t(columns_) * rows_;
        printRepeated(lastPrinted_, std::min<std::int64_t>(n, limit));
        break;
    }
    case u'c':
        if (p1 < 1)
            reply(QString(esc) + QStringLiteral("[?62;22c"));
        break;
    case u'd':
        moveInOrigin(n - 1, cursorColumn_);
        break;
    case u'g': {
        const int mode = atLeastZero(p1);
        if (mode == 0)
            tabStops_[std::size_t(cursorColumn_)] = false;
        else if (mode == 3)
            std::fill(tabStops_.begin(), tabStops_.end(), false);
        break;
    }
    case u'h':
    case u'l':
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            if (parameters.value(i, 0) == 4)
                modes_.insert = final == u'h';
        }
        break;
    case u'm':
        applyRendition(style_, parameters);
        break;
    case u'n': {
        const int request = atLeastZero(p1);
        if (request == 5) {
            reply(QString(esc) + QStringLiteral("[0n"));
        } else if (request == 6) {
            const int row = cursorRow_ + 1 - (originMode_ ? top_ : 0);
            reply(QString(esc) + QStringLiteral("[%1;%2R").arg(row).arg(cursorColumn_ + 1));
        }
        break;
    }
    case u'r': {
        const int second = parameters.first(1);
        setScrollRegion(n - 1, (second >= 1 ? second : rows_) - 1);
        break;
    }
    case u's':
        saveCursor();
        break;
    case u't':
        if (p1 == 18)
            reply(QString(esc) + QStringLiteral("[8;%1;%2t").arg(rows_).arg(columns_));
        break;
    case u'u':
        restoreCursor();
        break;
    default:
        break;
    }
}

void TerminalScreen::operatingSystemCommand(QStringView text)
{
    const qsizetype separator = text.indexOf(u';');
    if (separator < 0)
        return;
    const QStringView command = text.left(separator);
    const QStringView argument = text.mid(separator + 1);
    if (argument != u"?")
        return;
    if (command == u"10")
        reply(QString(esc) + QStringLiteral("]10;rgb:cccc/cccc/cccc") + esc + QLatin1Char('\\'));
    else if (command == u"11")
        reply(QString(esc) + QStringLiteral("]11;rgb:1e1e/1e1e/1e1e") + esc + QLatin1Char('\\'));
}

// ---- cursor

void TerminalScreen::moveUp(int count)
{
    const int limit = cursorRow_ < top_ ? 0 : top_;
    moveTo(std::max(cursorRow_ - count, limit), cursorColumn_);
}

void TerminalScreen::moveDown(int count)
{
    const int limit = cursorRow_ > bottom_ ? rows_ - 1 : bottom_;
    moveTo(std::min(cursorRow_ + count, limit), cursorColumn_);
}

void TerminalScreen::tabForward(int count)
{
    for (int i = 0; i < count; ++i) {
        if (cursorColumn_ >= columns_ - 1)
            break;
        ++cursorColumn_;
        while (cursorColumn_ < columns_ - 1 && !tabStops_[std::size_t(cursorColumn_)])
            ++cursorColumn_;
    }
    pendingWrap_ = false;
}

void TerminalScreen::tabBack(int count)
{
    for (int i = 0; i < count; ++i) {
        if (cursorColumn_ <= 0)
            break;
        --cursorColumn_;
        while (cursorColumn_ > 0 && !tabStops_[std::size_t(cursorColumn_)])
            --cursorColumn_;
    }
    pendingWrap_ = false;
}

void TerminalScreen::saveCursor()
{
    SavedCursor saved {
        cursorRow_, cursorColumn_, style_, originMode_, modes_.lineDrawingG0, modes_.lineDrawingG1, pendingWrap_};
    (alternate_ ? savedAlternate_ : savedMain_) = saved;
}

void TerminalScreen::restoreCursor()
{
    const std::optional<SavedCursor> &slot = alternate_ ? savedAlternate_ : savedMain_;
    const SavedCursor saved = slot.value_or(SavedCursor {});
    moveTo(saved.row, saved.column);
    style_ = saved.style;
    originMode_ = saved.originMode;
    modes_.lineDrawingG0 = saved.lineDrawingG0;
    modes_.lineDrawingG1 = saved.lineDrawingG1;
    pendingWrap_ = saved.pendingWrap && cursorColumn_ == columns_ - 1;
}

void TerminalScreen::setScrollRegion(int top, int bottom)
{
    bottom = std::clamp(bottom, 0, rows_ - 1);
    if (top < 0 || top >= bottom)
        return;
    top_ = top;
    bottom_ = bottom;
    moveInOrigin(0, 0);
}

// ---- editing

void TerminalScreen::insertLines(int count)
{
    if (cursorRow_ < top_ || cursorRow_ > bottom_)
        return;
    scrollDown(cursorRow_, bottom_, count);
    cursorColumn_ = 0;
    pendingWrap_ = false;
}

void TerminalScreen::deleteLines(int count)
{
    if (cursorRow_ < top_ || cursorRow_ > bottom_)
        return;
    scrollUp(cursorRow_, bottom_, count, false);
    cursorColumn_ = 0;
    pendingWrap_ = false;
}

void TerminalScreen::insertCells(int count)
{
    count = std::min(count, columns_ - cursorColumn_);
    TerminalLine &line = cursorLine();
    // Inserting inside a wide character splits it: both halves become blanks, as when printing
    // over one of them.
    if (line.cell(cursorColumn_).width() == 0) {
        const CellStyle halfStyle = line.cell(cursorColumn_).style;
        clearOtherHalf(line, cursorColumn_);
        line.setCell(cursorColumn_, TerminalCell::blank(halfStyle));
    }
    const TerminalCell blank = eraseBlank();
    line.insertCells(cursorColumn_, count, blank);
    if (line.cell(columns_ - 1).width() == 2)
        line.setCell(columns_ - 1, blank);
}

void TerminalScreen::deleteCells(int count)
{
    TerminalLine &line = cursorLine();
    clearOtherHalf(line, cursorColumn_);
    count = std::min(count, columns_ - cursorColumn_);
    const TerminalCell blank = eraseBlank();
    line.deleteCells(cursorColumn_, count, blank);
    if (line.cell(cursorColumn_).width() == 0)
        line.setCell(cursorColumn_, blank);
    pendingWrap_ = false;
}

void TerminalScreen::eraseCells(int from, int to)
{
    TerminalLine &line = cursorLine();
    const TerminalCell blank = eraseBlank();
    if (from > 0 && from < columns_ && line.cell(from).width() == 0)
        line.setCell(from - 1, blank);
    if (to > 0 && to < columns_ && line.cell(to).width() == 0)
        line.setCell(to, blank);
    line.fill(std::max(from, 0), std::min(to, columns_), blank);
    if (to >= columns_)
        line.setWrapped(false);
    pendingWrap_ = false;
}

void TerminalScreen::eraseInLine(int mode)
{
    switch (mode) {
    case 0:
        eraseCells(cursorColumn_, columns_);
        break;
    case 1:
        eraseCells(0, cursorColumn_ + 1);
        break;
    case 2:
        eraseCells(0, columns_);
        break;
    default:
        break;
    }
}

void TerminalScreen::eraseInDisplay(int mode)
{
    ScreenRows &screen = lines();
    const CellStyle blankStyle = eraseStyle();
    switch (mode) {
    case 0:
        eraseCells(cursorColumn_, columns_);
        for (int row = cursorRow_ + 1; row < rows_; ++row)
            screen[row].reset(columns_, blankStyle);
        break;
    case 1:
        for (int row = 0; row < cursorRow_; ++row)
            screen[row].reset(columns_, blankStyle);
        eraseCells(0, cursorColumn_ + 1);
        break;
    case 2:
        for (TerminalLine &line : screen.all())
            line.reset(columns_, blankStyle);
        break;
    case 3:
        scrollback_.clear();
        break;
    default:
        break;
    }
}

// ---- renditions and modes

void TerminalScreen::setPrivateModes(std::span<const VtParameter> parameters, bool on)
{
    for (const VtParameter &parameter : parameters) {
        switch (parameter.value(0)) {
        case 1:
            setApplicationCursorKeys(on);
            break;
        case 6:
            originMode_ = on;
            moveTo(on ? top_ : 0, 0);
            break;
        case 7:
            autowrap_ = on;
            break;
        case 25:
            cursorVisible_ = on;
            break;
        case 47:
            switchScreen(on, false, false);
            break;
        case 1047:
            switchScreen(on, true, false);
            break;
        case 1048:
            if (on)
                saveCursor();
            else
                restoreCursor();
            break;
        case 1049:
            switchScreen(on, true, true);
            break;
        case 1000:
            setMouseMode(on ? 1 : 0);
            break;
        case 1002:
            setMouseMode(on ? 2 : 0);
            break;
        case 1003:
            setMouseMode(on ? 3 : 0);
            break;
        case 1006:
            setSgrMouse(on);
            break;
        case 2004:
            setBracketedPaste(on);
            break;
        default:
            break;
        }
    }
}

void TerminalScreen::switchScreen(bool toAlternate, bool clear, bool saveRestore)
{
    if (toAlternate == alternate_)
        return;
    auto clearAlternate = [this] {
        for (TerminalLine &line : alternateLines_.all())
            line.reset(columns_, CellStyle {});
    };
    if (toAlternate) {
        if (saveRestore)
            saveCursor();
        setAlternate(true);
        if (clear)
            clearAlternate();
    } else {
        if (clear)
            clearAlternate();
        setAlternate(false);
        if (saveRestore)
            restoreCursor();
    }
}

void TerminalScreen::softReset()
{
    style_ = CellStyle {};
    originMode_ = false;
    autowrap_ = true;
    modes_.insert = false;
    pendingWrap_ = false;
    cursorVisible_ = true;
    setApplicationCursorKeys(false);
    setBracketedPaste(false);
    top_ = 0;
    bottom_ = rows_ - 1;
    modes_.lineDrawingG0 = false;
    modes_.lineDrawingG1 = false;
    shiftOut_ = false;
}

void TerminalScreen::fullReset()
{
    softReset();
    setAlternate(false);
    for (TerminalLine &line : mainLines_.all())
        line.reset(columns_, CellStyle {});
    for (TerminalLine &line : alternateLines_.all())
        line.reset(columns_, CellStyle {});
    resetTabStops(0);
    cursorRow_ = 0;
    cursorColumn_ = 0;
    setMouseMode(0);
    setSgrMouse(false);
    savedMain_.reset();
    savedAlternate_.reset();
}

void TerminalScreen::setApplicationCursorKeys(bool on)
{
    applicationCursorKeys_ = on;
    applicationCursorKeysShared_.store(on, std::memory_order_relaxed);
}

void TerminalScreen::setBracketedPaste(bool on)
{
    bracketedPaste_ = on;
    bracketedPasteShared_.store(on, std::memory_order_relaxed);
}

void TerminalScreen::setMouseMode(int mode)
{
    mouseMode_ = mode;
    mouseModeShared_.store(mode, std::memory_order_relaxed);
}

void TerminalScreen::setSgrMouse(bool on)
{
    sgrMouse_ = on;
    sgrMouseShared_.store(on, std::memory_order_relaxed);
}

void TerminalScreen::setAlternate(bool on)
{
    alternate_ = on;
    alternateShared_.store(on, std::memory_order_relaxed);
}

} // namespace Tarnwick::Shell::Terminal
