#include "desktop-ui/settings/SettingsStore.h"

#include "desktop-ui/settings/StoreFile.h"

#include <core/storage/FileReader.h>
#include <core/storage/JsonWriter.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>

namespace Tarnwick::Desktop {

namespace {

struct Damaged { };

std::optional<QString> readString(const QJsonValue &value)
{
    if (value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw Damaged {};
    return value.toString();
}

bool readBool(const QJsonValue &value)
{
    if (!value.isBool())
        throw Damaged {};
    return value.toBool();
}

ThemeChoice readTheme(const QJsonValue &value)
{
    if (value.isString()) {
        const QString name = value.toString();
        for (auto choice : {ThemeChoice::System, ThemeChoice::Light, ThemeChoice::Dark}) {
            if (name.compare(themeChoiceName(choice), Qt::CaseInsensitive) == 0)
                return choice;
        }
        throw Damaged {};
    }
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number != std::floor(number) || number < std::numeric_limits<std::int32_t>::min()
            || number > std::numeric_limits<std::int32_t>::max())
            throw Damaged {};
        return static_cast<ThemeChoice>(static_cast<std::int32_t>(number));
    }
    throw Damaged {};
}

DesktopSettings parse(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Wrapped in an array so that a bare value (the literal null) parses too.
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson("[" + bytes + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        throw Damaged {};
    const QJsonValue root = document.array().at(0);
    DesktopSettings settings;
    if (root.isNull())
        return settings;
    if (!root.isObject())
        throw Damaged {};
    const QJsonObject object = root.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("tenantId"))
            settings.tenantId = readString(it.value());
        else if (key == QLatin1String("rulesFile"))
            settings.rulesFile = readString(it.value());
        else if (key == QLatin1String("useAzureCli"))
            settings.useAzureCli = readBool(it.value());
        else if (key == QLatin1String("theme"))
            settings.theme = readTheme(it.value());
        else if (key == QLatin1String("diagnostics"))
            settings.diagnostics = readBool(it.value());
    }
    return settings;
}

} // namespace

SettingsStore::SettingsStore(QString file, QObject *parent)
    : QObject(parent)
    , m_file(std::move(file))
{
    m_current = load();
}

DesktopSettings SettingsStore::load() const
{
    try {
        const std::optional<QByteArray> bytes = Core::FileReader::read(m_file, MaxFileBytes);
        return bytes ? parse(*bytes) : DesktopSettings {};
    } catch (const Damaged &) {
    } catch (const Core::FileReadError &e) {
        // Far more than the five settings ever take: not a settings file, so kept aside like one that does not parse.
        if (e.kind() != Core::FileReadError::Kind::TooLarge)
            throw FileError(e.message(), std::current_exception());
    }
    StoreFile::keepDamaged(m_file);
    return {};
}

QString SettingsStore::serialize(const DesktopSettings &settings)
{
    Core::JsonWriter writer({.indented = true, .crlf = true, .escapeNonAscii = true});
    auto optionalString = [&](QStringView name, const std::optional<QString> &value) {
        if (value)
            writer.member(name, *value);
        else
            writer.nullMember(name);
    };
    writer.startObject();
    optionalString(u"tenantId", settings.tenantId);
    optionalString(u"rulesFile", settings.rulesFile);
    writer.member(u"useAzureCli", settings.useAzureCli);
    writer.name(u"theme");
    const QString themeName = themeChoiceName(settings.theme);
    bool isNumber = false;
    const int number = themeName.toInt(&isNumber);
    if (isNumber)
        writer.value(number);
    else
        writer.value(themeName);
    writer.member(u"diagnostics", settings.diagnostics);
    writer.endObject();
    return writer.toString();
}

void SettingsStore::save(const DesktopSettings &settings)
{
    StoreFile::write(m_file, serialize(settings));
    m_current = settings;
    emit changed();
}

} // namespace Tarnwick::Desktop
