#include "core/clipboard/ClipboardWriter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

using Tarnwick::Core::ClipboardWriter;

TEST(ClipboardWriterTest, PutsTheTextUnchangedBesideTheSecretHint)
{
    const QString texts[] = {QString(), QStringLiteral("plain"), QStringLiteral("emoji \U0001F600 and ü")};
    for (const QString &text : texts) {
        EXPECT_TRUE(ClipboardWriter::setText(text));
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        ASSERT_TRUE(data);
        EXPECT_EQ(data->text(), text);
        EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), "secret");
    }
}
