#include "text/words.h"

#include <QTest>

namespace {

QStringList list(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* item : items)
        out.append(QString::fromUtf8(item));
    return out;
}

}  // namespace

class TestWords : public QObject
{
    Q_OBJECT

private slots:
    void words_data();
    void words();
};

void TestWords::words_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    QTest::addRow("empty") << "" << QStringList();
    QTest::addRow("blank") << " \t\n\r\f\v " << QStringList();
    QTest::addRow("ASCII spaces") << "  one two\tthree\n" << list({"one", "two", "three"});
    QTest::addRow("no-break space") << "one\u00a0two" << list({"one", "two"});
    QTest::addRow("figure and narrow no-break spaces") << "1\u20072\u202f3" << list({"1", "2", "3"});
    QTest::addRow("ideographic space and line separator") << "a\u3000b\u2028c" << list({"a", "b", "c"});
    QTest::addRow("next line") << "a\u0085b" << list({"a", "b"});
    QTest::addRow("zero-width space joins") << "a\u200bb" << list({"a\u200bb"});
    QTest::addRow("byte-order mark joins") << "a\ufeffb" << list({"a\ufeffb"});
    QTest::addRow("characters beyond the BMP") << "\U0001F600 \U0001D400x" << list({"\U0001F600", "\U0001D400x"});
    // Longer texts, with words and white space across every eighth character and text beyond ASCII
    // among ASCII.
    QTest::addRow("long ASCII") << "\vone two  three\t\tfour\r\nfive sixseveneight nine ten eleven\f"
                                << list({"one", "two", "three", "four", "five", "sixseveneight", "nine", "ten",
                                         "eleven"});
    QTest::addRow("words across blocks") << "abcdefg hijklmnopqrstuv wxyz1234 5678abcd efgh"
                                         << list({"abcdefg", "hijklmnopqrstuv", "wxyz1234", "5678abcd", "efgh"});
    QTest::addRow("a word at every other character")
        << "a b c d e f g h i j k l m n o p"
        << list({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p"});
    QTest::addRow("controls beside the white space ones") << "a\x08"
                                                             "b\x0e"
                                                             "c\td\ne\rf\vg\fh i\x1c"
                                                             "j k l m n o"
                                                          << list({"a\x08"
                                                                   "b\x0e"
                                                                   "c",
                                                                   "d", "e", "f", "g", "h",
                                                                   "i\x1c"
                                                                   "j",
                                                                   "k", "l", "m", "n", "o"});
    QTest::addRow("white space across blocks")
        << "abcdefg                h       i\x1f\x7f j" << list({"abcdefg", "h", "i\x1f\x7f", "j"});
    QTest::addRow("beyond ASCII among ASCII")
        << "caf\u00e9 au lait\u00a0cr\u00e8me br\u00fbl\u00e9e and \U0001F600 then plain words again here"
        << list({"caf\u00e9", "au", "lait", "cr\u00e8me", "br\u00fbl\u00e9e", "and", "\U0001F600", "then", "plain",
                 "words", "again", "here"});
}

void TestWords::words()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QCOMPARE(split_words(text), words);
    QCOMPARE(count_words(text), words.size());
}

QTEST_GUILESS_MAIN(TestWords)
#include "test_words.moc"
