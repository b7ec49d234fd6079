#include "desktop-ui/settings/StoreFile.h"

#include <core/storage/FileReader.h>
#include <core/storage/SafeFile.h>

namespace Tarnwick::Desktop {

void StoreFile::write(const QString &path, const QString &text)
{
    try {
        Core::SafeFile::replace(path, text.toUtf8());
    } catch (const Core::SafeFileError &e) {
        throw FileError(e.message(), std::current_exception());
    }
}

bool StoreFile::keepDamaged(const QString &path)
{
    try {
        const std::optional<QByteArray> bytes = Core::FileReader::read(path, MaxDamagedBytes);
        if (!bytes)
            return false;
        // Through a temporary, so a copy that fails (a full disk) leaves an older copy whole.
        Core::SafeFile::replace(path + QStringLiteral(".damaged"), *bytes);
        return true;
    } catch (const Core::FileReadError &) {
    } catch (const Core::SafeFileError &) {
    }
    return false;
}

} // namespace Tarnwick::Desktop
