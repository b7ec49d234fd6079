#include "QuickSupport.h"

#include <desktop-ui/mvvm/DialogService.h>
#include <desktop-ui/settings/SettingsStore.h>
#include <desktop-ui/settings/SettingsViewModel.h>
#include <support/EventLoop.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Tarnwick;
using namespace Tarnwick::Desktop;
namespace TT = Tarnwick::Test;
using TT::pumpUntil;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    QByteArray fileText() const
    {
        QFile file(store.file());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    SettingsStore store {folder.filePath(QStringLiteral("desktop.json"))};
};

} // namespace

TEST_F(SettingsTest, StartsFromTheSettingsInForceAndMapsTheThemeList)
{
    DesktopSettings current;
    current.tenantId = QStringLiteral("t1");
    current.theme = ThemeChoice::Dark;
    current.diagnostics = true;
    store.save(current);
    SettingsViewModel model(&store, false);
    EXPECT_EQ(model.tenantId(), QStringLiteral("t1"));
    EXPECT_EQ(model.rulesFile(), QString());
    EXPECT_EQ(model.themeIndex(), 1);
    EXPECT_TRUE(model.diagnostics());
    EXPECT_EQ(model.themeNames(), QStringList({"Light", "Dark", "System"}));
    qputenv("XDG_DATA_HOME", folder.path().toUtf8());
    EXPECT_EQ(model.logsFolder(), folder.filePath(QStringLiteral("Tarnwick/logs")));
    qunsetenv("XDG_DATA_HOME");

    current.theme = static_cast<ThemeChoice>(7);
    store.save(current);
    EXPECT_EQ(SettingsViewModel(&store, false).themeIndex(), -1);
}

TEST_F(SettingsTest, SaveTrimsBlanksToNullAndCarriesTheRulesFile)
{
    DesktopSettings current;
    current.rulesFile = QStringLiteral("  /rules/tarnwick.json ");
    store.save(current);
    SettingsViewModel model(&store, false); // the row is hidden, so the file is not looked for
    QSignalSpy saved(&model, &SettingsViewModel::saved);
    QSignalSpy changed(&store, &SettingsStore::changed);
    model.setTenantId(QStringLiteral("   "));
    model.setThemeIndex(2);
    model.setUseAzureCli(true);
    model.save();
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(model.error());
    DesktopSettings expected;
    expected.rulesFile = QStringLiteral("/rules/tarnwick.json");
    expected.useAzureCli = true;
    EXPECT_EQ(store.current(), expected);
    EXPECT_TRUE(fileText().contains("\"tenantId\": null"));
    EXPECT_TRUE(fileText().contains("\"theme\": \"System\""));
}

TEST_F(SettingsTest, AShownRulesRowChecksTheFileExists)
{
    SettingsViewModel model(&store, true);
    QSignalSpy saved(&model, &SettingsViewModel::saved);
    model.setRulesFile(QStringLiteral(" /nowhere/tarnwick.json "));
    model.save();
    EXPECT_EQ(model.error(), QStringLiteral("Rules file not found: /nowhere/tarnwick.json"));
    EXPECT_EQ(saved.count(), 0);
    EXPECT_FALSE(QFile::exists(store.file()));
}

TEST_F(SettingsTest, AFailedWriteShowsInTheWindowWhichStaysOpenUntilASaveWorks)
{
    QQmlEngine engine;
    TT::prepareQuick();
    DialogService::prepareEngine(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tarnwick/Desktop/Views/SettingsWindow.qml")));
    SettingsViewModel model(&store, false);
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(
        component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(&model)}})));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    window->show();
    EXPECT_EQ(window->title(), QStringLiteral("Settings"));
    EXPECT_EQ(window->width(), 560);
    EXPECT_FALSE(TT::findItem(window.get(), QStringLiteral("RulesFileGroup"))->isVisible());
    QQuickItem *error = TT::findItem(window.get(), QStringLiteral("SettingsError"));
    EXPECT_FALSE(error->isVisible());

    // A folder where the file belongs cannot be replaced by a file (even for root).
    ASSERT_TRUE(QDir().mkpath(store.file()));
    QMetaObject::invokeMethod(TT::findItem(window.get(), QStringLiteral("SaveButton")), "clicked");
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->property("text").toString().startsWith(QStringLiteral("Could not save the settings: ")));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(store.current(), DesktopSettings {});

    ASSERT_TRUE(QDir(store.file()).removeRecursively());
    model.setThemeIndex(1);
    QMetaObject::invokeMethod(TT::findItem(window.get(), QStringLiteral("SaveButton")), "clicked");
    EXPECT_TRUE(pumpUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(window->property("savedResult"), true);
    EXPECT_EQ(store.current().theme, ThemeChoice::Dark);
}
