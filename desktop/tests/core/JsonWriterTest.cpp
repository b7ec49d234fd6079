#include "core/storage/JsonWriter.h"

#include <gtest/gtest.h>

using Tarnwick::Core::JsonWriter;

TEST(JsonWriter, IndentedKeepsOrderAndLineEnds)
{
    JsonWriter w({.indented = true, .crlf = true});
    w.startObject();
    w.member(u"zeta", QStringLiteral("z"));
    w.member(u"alpha", 1);
    w.name(u"list");
    w.startArray();
    w.value(true);
    w.nullValue();
    w.endArray();
    w.name(u"empty");
    w.startObject();
    w.endObject();
    w.name(u"none");
    w.startArray();
    w.endArray();
    w.rawMember(u"schema", R"({"type":"object"})");
    w.endObject();
    EXPECT_EQ(w.data(),
        QByteArray("{\r\n  \"zeta\": \"z\",\r\n  \"alpha\": 1,\r\n  \"list\": [\r\n    true,\r\n"
                   "    null\r\n  ],\r\n  \"empty\": {},\r\n  \"none\": [],\r\n"
                   "  \"schema\": {\"type\":\"object\"}\r\n}"));
}

TEST(JsonWriter, CompactAndLf)
{
    JsonWriter w;
    w.startObject();
    w.member(u"a", 2.5);
    w.name(u"b");
    w.startArray();
    w.value(std::int64_t(-3));
    w.value(QStringLiteral("x"));
    w.endArray();
    w.endObject();
    EXPECT_EQ(w.data(), QByteArray(R"({"a":2.5,"b":[-3,"x"]})"));

    JsonWriter lf({.indented = true});
    lf.startArray();
    lf.value(1);
    lf.endArray();
    EXPECT_EQ(lf.data(), QByteArray("[\n  1\n]"));
}

TEST(JsonWriter, Escaping)
{
    struct Case {
        QString in;
        bool escape;
        QByteArray out;
    };
    const Case cases[] = {
        {QStringLiteral("plain"), true, "\"plain\""},
        {QStringLiteral("a\"b\\c"), true, "\"a\\u0022b\\\\c\""},
        {QStringLiteral("<&'+>`"), true, "\"\\u003C\\u0026\\u0027\\u002B\\u003E\\u0060\""},
        {QStringLiteral("\n\r\t\b\f\x01"), true, "\"\\n\\r\\t\\b\\f\\u0001\""},
        {QStringLiteral("é€"), true, "\"\\u00E9\\u20AC\""},
        {QString::fromUtf8("😀"), true, "\"\\uD83D\\uDE00\""},
        {QStringLiteral("\x7f"), true, "\"\\u007F\""},
        {QStringLiteral("a\"b<é"), false, "\"a\\\"b<\xC3\xA9\""},
        {QString::fromUtf8("😀"), false, "\"\xF0\x9F\x98\x80\""},
        {QString(QChar(0xD800)), false, "\"\\uD800\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JsonWriter::quote(c.in, c.escape), c.out) << c.in.toStdString();
}

TEST(JsonWriter, RefusesMisuse)
{
    JsonWriter w;
    w.startObject();
    EXPECT_THROW(w.value(1), std::logic_error);
    JsonWriter nan;
    EXPECT_THROW(nan.value(std::nan("")), std::invalid_argument);
}
