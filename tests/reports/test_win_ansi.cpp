/*
 * Checks the conversion of Unicode text to the single bytes of the Windows ANSI code page, where a
 * character without a byte becomes "?". convert() compares whole strings with the expected bytes.
 * covers() asks about single code points and holds in_win_ansi() and to_win_ansi() to the same
 * answer.
 */
#include "reports/win_ansi.h"

#include <QtTest>

class TestWinAnsi : public QObject
{
    Q_OBJECT

private slots:
    void convert_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");

        QTest::addRow("ascii") << QStringLiteral("CS101 Dr. Smith") << QByteArray("CS101 Dr. Smith");
        // The literal is split before "ez" because a hex escape takes every hex digit that
        // follows: "\xF1ez" would read the e as part of the number.
        QTest::addRow("latin-1 letters") << QStringLiteral("Zoë Müller-Ñúñez")
                                         << QByteArray("Zo\xEB M\xFCller-\xD1\xFA\xF1"
                                                       "ez");
        QTest::addRow("code page's own row") << QStringLiteral("\u2022 \u20AC \u2026 \u201C\u201D \u0160 \u2122")
                                             << QByteArray("\x95 \x80 \x85 \x93\x94 \x8A \x99");
        QTest::addRow("no-break space kept") << QStringLiteral("a\u00A0b")
                                             << QByteArray("a\xA0"
                                                           "b");
        QTest::addRow("polish L") << QStringLiteral("\u0141ukasz") << QByteArray("?ukasz");
        QTest::addRow("chinese") << QStringLiteral("\u4E2D\u6587101") << QByteArray("??101");
        // U+1F600 is two UTF-16 units, a surrogate pair, yet must give one "?" and not two.
        QTest::addRow("one ? per character beyond the BMP") << QString::fromUtf8("A\xF0\x9F\x98\x80"
                                                                                 "B")
                                                            << QByteArray("A?B");
        QTest::addRow("unpaired surrogate")
            << (QStringLiteral("A") + QChar(0xD800) + QStringLiteral("B")) << QByteArray("A?B");
        // The text has to be composed before the lookup: e and U+0301 become U+00E9, which has the
        // byte E9.
        QTest::addRow("separate accent composed") << QStringLiteral("Jose\u0301") << QByteArray("Jos\xE9");
        QTest::addRow("accent with no composed form") << QStringLiteral("q\u0301") << QByteArray("q?");
        QTest::addRow("controls have no glyph")
            << (QStringLiteral("a") + QChar(0) + QStringLiteral("b\tc\nd\x7F")) << QByteArray("a?b?c?d?");
        // Bytes 80 and 95 are the euro sign and the bullet, so passing these code points through
        // unchanged would print signs the text never held.
        QTest::addRow("C1 controls are not the code page's row") << QStringLiteral("\u0080\u0095") << QByteArray("??");
        QTest::addRow("undefined bytes are not reached")
            << QStringLiteral("\u0081\u008D\u008F\u0090\u009D") << QByteArray("?????");
        QTest::addRow("empty") << QString() << QByteArray();
    }
    void convert()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(to_win_ansi(text), bytes);
    }

    // Exactly the characters that get a byte of their own rather than "?".
    void covers_data()
    {
        // Rows hold code points, not bytes: the bullet is 0x2022 here, while 0x95 is a control
        // character.
        QTest::addColumn<uint>("code_point");
        QTest::addColumn<bool>("covered");
        QTest::addRow("space") << 0x20u << true;
        QTest::addRow("tilde") << 0x7Eu << true;
        QTest::addRow("delete") << 0x7Fu << false;
        QTest::addRow("tab") << 0x09u << false;
        QTest::addRow("C1 control") << 0x95u << false;
        QTest::addRow("no-break space") << 0xA0u << true;
        QTest::addRow("y diaeresis") << 0xFFu << true;
        QTest::addRow("bullet from the high row") << 0x2022u << true;
        QTest::addRow("euro from the high row") << 0x20ACu << true;
        QTest::addRow("polish L") << 0x141u << false;
        QTest::addRow("cyrillic") << 0x424u << false;
        QTest::addRow("question mark itself") << uint('?') << true;
    }
    void covers()
    {
        QFETCH(uint, code_point);
        QFETCH(bool, covered);
        QCOMPARE(in_win_ansi(code_point), covered);
        const QString text = QString::fromUcs4(&code_point, 1);
        // A result of "?" means not covered, except for the question mark, whose own byte that is.
        // So 0x141 gives false and '?' gives true.
        QCOMPARE(to_win_ansi(text) != "?" || code_point == '?', covered);
    }
};

QTEST_GUILESS_MAIN(TestWinAnsi)
#include "test_win_ansi.moc"
