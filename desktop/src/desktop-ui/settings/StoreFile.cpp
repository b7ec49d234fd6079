#include "desktop-ui/settings/StoreFile.h"

#include <core/storage/SafeFile.h>

#include <QFile>

namespace Tarnwick::Desktop {

void StoreFile::write(const QString &path, const QString &text)
{
    try {
        Core::SafeFile::replace(path, text.toUtf8());
    } catch (const Core::SafeFileError &e) {
        throw FileError(e.message(), std::current_exception());
    }
}

void StoreFile::keepDamaged(const QString &path)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return;
    QFile target(path + QStringLiteral(".damaged"));
    if (target.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        target.write(bytes);
}

} // namespace Tarnwick::Desktop
