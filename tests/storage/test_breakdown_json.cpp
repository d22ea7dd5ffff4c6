#include "storage/breakdown_json.h"
#include "support/breakdown_entries.h"

#include <QtTest>

// The stored breakdown is compared byte for byte by anything that reads the database file, so
// every expected text here is written out in full.
class TestBreakdownJson : public QObject
{
    Q_OBJECT

private slots:
    void string_escapes_data();
    void string_escapes();
    void breakdown_layout_data();
    void breakdown_layout();
    void stored_breakdown_read_back_data();
    void stored_breakdown_read_back();
    void layout_read_back_data();
    void layout_read_back();
};

void TestBreakdownJson::string_escapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::addRow("empty") << QString() << QStringLiteral("\"\"");
    QTest::addRow("plain ASCII kept") << QStringLiteral("Lost 15 pts: (12pt) 1.5 / 100%")
                                      << QStringLiteral("\"Lost 15 pts: (12pt) 1.5 / 100%\"");
    QTest::addRow("double quote") << QStringLiteral("say \"hi\"") << QStringLiteral("\"say \\\"hi\\\"\"");
    QTest::addRow("backslash") << QStringLiteral("C:\\essay") << QStringLiteral("\"C:\\\\essay\"");
    QTest::addRow("named controls") << QStringLiteral("a\nb\rc\td\be\ff")
                                    << QStringLiteral("\"a\\nb\\rc\\td\\be\\ff\"");
    QTest::addRow("other controls as u00xx")
        << QString::fromUtf8("\x01\x1f\x0b") << QStringLiteral("\"\\u0001\\u001f\\u000b\"");
    QTest::addRow("NUL") << QString(QChar(0)) << QStringLiteral("\"\\u0000\"");
    QTest::addRow("DEL is ASCII, kept") << QString(QChar(0x7f))
                                        << QString(QLatin1Char('"') + QChar(0x7f) + QLatin1Char('"'));
    QTest::addRow("e acute lower-case hex") << QStringLiteral("caf\u00e9") << QStringLiteral("\"caf\\u00e9\"");
    QTest::addRow("no-break space") << QStringLiteral("a\u00a0b") << QStringLiteral("\"a\\u00a0b\"");
    QTest::addRow("bullet and CJK") << QStringLiteral("\u2022 \u4e2d\u00c9")
                                    << QStringLiteral("\"\\u2022 \\u4e2d\\u00c9\"");
    QTest::addRow("hex digits a-f lower case")
        << QStringLiteral("\uabcd\ufeff") << QStringLiteral("\"\\uabcd\\ufeff\"");
    QTest::addRow("above U+FFFF as surrogate pair")
        << QString::fromUcs4(U"\U0001F600") << QStringLiteral("\"\\ud83d\\ude00\"");
    QTest::addRow("slash not escaped") << QStringLiteral("20/20") << QStringLiteral("\"20/20\"");
}

void TestBreakdownJson::string_escapes()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString written = json_string(text);
    QCOMPARE(written, expected);
    // Whatever goes in, the stored form is pure ASCII.
    for (const QChar c : written)
        QVERIFY2(c.unicode() < 0x80, qPrintable(written));
}

void TestBreakdownJson::breakdown_layout_data()
{
    QTest::addColumn<Breakdown>("breakdown");
    QTest::addColumn<QString>("expected");

    QTest::addRow("empty") << Breakdown() << QStringLiteral("[]");
    QTest::addRow("one entry") << Breakdown{entry(QStringLiteral("Error"), QStringLiteral("0/100"),
                                                  QStringLiteral("File format not supported"))}
                               << QStringLiteral("[[\"Error\", \"Not marked\", \"File format not supported\"]]");
    QTest::addRow("two entries") << Breakdown{entry(QStringLiteral("Font Size"), QStringLiteral("0/15"),
                                                    QStringLiteral("Lost 15 pts: Incorrect size detected.")),
                                              entry(QStringLiteral("Spacing"), QStringLiteral("10/10"),
                                                    QStringLiteral("Correct (1.5 lines)"))}
                                 << QStringLiteral("[[\"Font Size\", \"0/15\", \"Lost 15 pts: Incorrect size "
                                                   "detected.\"], [\"Spacing\", \"10/10\", \"Correct (1.5 lines)\"]]");
    QTest::addRow("empty texts") << Breakdown{entry(QString(), QStringLiteral("N/A"), QString())}
                                 << QStringLiteral("[[\"\", \"N/A\", \"\"]]");
    QTest::addRow("escapes inside entries")
        << Breakdown{entry(QStringLiteral("Format Penalty"), QStringLiteral("-40"),
                           QStringLiteral("Deduction: \"lists\"\n\u00e9")),
                     entry(QStringLiteral("Content"), QStringLiteral("23/40"), QStringLiteral("Rubric match: 57%"))}
        << QStringLiteral("[[\"Format Penalty\", \"-40\", \"Deduction: \\\"lists\\\"\\n\\u00e9\"], "
                          "[\"Content\", \"23/40\", \"Rubric match: 57%\"]]");
}

void TestBreakdownJson::breakdown_layout()
{
    QFETCH(Breakdown, breakdown);
    QFETCH(QString, expected);
    QCOMPARE(breakdown_json(breakdown), expected);
}

void TestBreakdownJson::stored_breakdown_read_back_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("read");
    QTest::addColumn<Breakdown>("breakdown");

    QTest::addRow("empty") << "[]" << true << Breakdown();
    QTest::addRow("criterion") << R"([["Font Size", "0/15", "Lost 15 pts"]])" << true
                               << Breakdown{BreakdownEntry::criterion(QStringLiteral("Font Size"), 0, 15,
                                                                      QStringLiteral("Lost 15 pts"))};
    QTest::addRow("Content is a share") << R"([["Content", "32/40", "Rubric match: 80%"]])" << true
                                        << Breakdown{BreakdownEntry::share(QStringLiteral("Content"), 32, 40,
                                                                           QStringLiteral("Rubric match: 80%"))};
    QTest::addRow("a PDF's Content is a score")
        << R"j([["Format", "N/A", "PDF used (Formatting skipped)"], ["Content", "75", "Based on length"]])j" << true
        << Breakdown{
               BreakdownEntry::not_assessed(QStringLiteral("Format"), QStringLiteral("PDF used (Formatting skipped)")),
               BreakdownEntry::score(QStringLiteral("Content"), 75, QStringLiteral("Based on length"))};
    QTest::addRow("deductions")
        << R"([["Format Penalty", "-40", "lists"], ["Cap Rule", "-5", "capped"]])" << true
        << Breakdown{BreakdownEntry::deducted(QStringLiteral("Format Penalty"), 40, QStringLiteral("lists")),
                     BreakdownEntry::deducted(QStringLiteral("Cap Rule"), 5, QStringLiteral("capped"))};
    QTest::addRow("escaped comment") << R"j([["Spacing", "10/10", "Tr\u00e8s \"bien\"\n"]])j" << true
                                     << Breakdown{BreakdownEntry::criterion(QStringLiteral("Spacing"), 10, 10,
                                                                            QStringLiteral("Tr\u00e8s \"bien\"\n"))};
    QTest::addRow("not marked") << R"([["Error", "Not marked", "The file is damaged"]])" << true
                                << Breakdown{BreakdownEntry::failure(QStringLiteral("The file is damaged"))};
    QTest::addRow("not marked, as written before") << R"([["Error", "0", "Cannot open"]])" << true
                                                   << Breakdown{BreakdownEntry::failure(QStringLiteral("Cannot open"))};
    QTest::addRow("unsupported") << R"([["Error", "Not marked", "File format not supported"]])" << true
                                 << Breakdown{
                                        BreakdownEntry::failure(QStringLiteral("File format not supported"), 100)};
    QTest::addRow("unsupported, as written before")
        << R"([["Error", "0/100", "File format not supported"]])" << true
        << Breakdown{BreakdownEntry::failure(QStringLiteral("File format not supported"), 100)};
    for (const char* marks : {"12.5/15", "x/15", " 15/15", "15/15 ", "+15", "15/", "/15", "-", "Not marked", "0/0"}) {
        QTest::addRow("marks \"%s\" not read", marks)
            << (QStringLiteral("[[\"Length\", \"") + QLatin1String(marks) + QStringLiteral("\", \"\"]]")) << false
            << Breakdown();
    }
    QTest::addRow("not JSON") << "[[\"Length\"" << false << Breakdown();
    QTest::addRow("an object") << "{}" << false << Breakdown();
    QTest::addRow("two fields") << R"([["Length", "20/20"]])" << false << Breakdown();
    QTest::addRow("a number for marks") << R"([["Length", 20, ""]])" << false << Breakdown();
    QTest::addRow("empty text") << "" << false << Breakdown();
}

// A record kept before the typed breakdown was has only the marks text; read back, it is the
// breakdown the rules made, or nothing when the text is not one they write.
void TestBreakdownJson::stored_breakdown_read_back()
{
    QFETCH(QString, json);
    QFETCH(bool, read);
    QFETCH(Breakdown, breakdown);
    const std::optional<Breakdown> got = read_stored_breakdown(json);
    QCOMPARE(got.has_value(), read);
    if (got)
        QCOMPARE(*got, breakdown);
}

void TestBreakdownJson::layout_read_back_data()
{
    breakdown_layout_data();
}

// Whatever the program writes it reads back as it was.
void TestBreakdownJson::layout_read_back()
{
    QFETCH(Breakdown, breakdown);
    QFETCH(QString, expected);
    QCOMPARE(read_stored_breakdown(expected), std::optional<Breakdown>(breakdown));
}

QTEST_GUILESS_MAIN(TestBreakdownJson)
#include "test_breakdown_json.moc"
