#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace Tarnwick::Shell {

// A shell running under a pseudo terminal, as the local connection drives it.
class IPseudoTerminal {
public:
    virtual ~IPseudoTerminal() = default;

    // Writes all of the bytes as typed input. Throws ObjectDisposedError once closed and
    // IoError when the terminal fails.
    virtual void write(const QByteArray &bytes) = 0;

    // Blocks until output is there and reads up to size bytes of it; 0 at the end of output
    // (the shell's side hung up) and once the terminal is closed. Throws IoError on a read error.
    virtual qsizetype read(char *buffer, qsizetype size) = 0;

    // Blocks until the shell process has ended.
    virtual void waitForExit() = 0;

    // Tells the terminal its new size (already clamped by the caller); nothing once closed.
    virtual void resize(int columns, int rows) = 0;

    // Ends the shell: wakes any blocked read or write, releases the terminal and ends every process
    // of the shell's session (hang-up, then kill after a grace). Blocks; runs once, later calls return at once.
    virtual void close() = 0;
};

} // namespace Tarnwick::Shell
