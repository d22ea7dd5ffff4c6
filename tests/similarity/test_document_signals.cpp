/*
 * Checks which facts are read from a DOCX file's settings, properties and images, and which
 * sentences are made of the facts two files share. An Origin says what a test file shall hold;
 * settings() and core() turn it into XML parts, and write() packs them into a DOCX in a temporary
 * folder. ANNA is the fixed first file, and the table's rows supply the second. The last two tests
 * cover input that must yield no facts: a settings part with a document type declaration, and
 * files that are not DOCX or do not exist.
 */
#include "docx_builder.h"
#include "similarity/document_signals.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

using Kind = DocumentSignal::Kind;

// What one test file's settings and properties hold; empty: left out.
struct Origin {
    QString doc_id;
    QString rsid_root;
    QStringList rsids;
    QString creator;
    QString saved_by;
    QByteArray image;  // word/media/image1.png's bytes
};

QByteArray settings(const Origin& o)
{
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:wx14=\"http://schemas.microsoft.com/office/word/2010/wordml\"><w:zoom w:percent=\"100\"/>");
    // The list element is left out when there is neither a root nor a session, so an empty Origin
    // gives settings without any editing sessions.
    if (!o.rsid_root.isEmpty() || !o.rsids.isEmpty()) {
        xml += QStringLiteral("<w:rsids>");
        if (!o.rsid_root.isEmpty())
            xml += QStringLiteral("<w:rsidRoot w:val=\"") + o.rsid_root + QStringLiteral("\"/>");
        for (const QString& rsid : o.rsids)
            xml += QStringLiteral("<w:rsid w:val=\"") + rsid + QStringLiteral("\"/>");
        xml += QStringLiteral("</w:rsids>");
    }
    // Another prefix for the same namespace: it is the URI that counts.
    if (!o.doc_id.isEmpty())
        xml += QStringLiteral("<wx14:docId wx14:val=\"") + o.doc_id + QStringLiteral("\"/>");
    xml += QStringLiteral("</w:settings>");
    return xml.toUtf8();
}

QByteArray core(const Origin& o)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                 "<cp:coreProperties "
                                 "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                                 "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">");
    // Names are free text and have to be escaped to keep the XML well-formed; the identifiers in
    // settings() are plain hex digits and go in as they are.
    if (!o.creator.isEmpty())
        xml += QStringLiteral("<dc:creator>") + o.creator.toHtmlEscaped() + QStringLiteral("</dc:creator>");
    if (!o.saved_by.isEmpty())
        xml +=
            QStringLiteral("<cp:lastModifiedBy>") + o.saved_by.toHtmlEscaped() + QStringLiteral("</cp:lastModifiedBy>");
    // The title is the same in every test file, so the rows that expect no sentences also show
    // that a shared title is not reported.
    xml += QStringLiteral("<dc:title>Essay</dc:title></cp:coreProperties>");
    return xml.toUtf8();
}

// Both XML parts are written even for an empty Origin: such a file has the parts but not the
// facts. The result is an empty path if the file could not be written.
QString write(const QTemporaryDir& dir, const QString& name, const Origin& o)
{
    DocxBuilder docx;
    docx.set_document(DocxBuilder::document(DocxBuilder::paragraph(DocxBuilder::run(QStringLiteral("An essay.")))));
    docx.add(QStringLiteral("word/settings.xml"), settings(o));
    docx.add(QStringLiteral("docProps/core.xml"), core(o));
    if (!o.image.isEmpty())
        docx.add(QStringLiteral("word/media/image1.png"), o.image, false);
    const QString path = dir.filePath(name);
    return docx.write(path) ? path : QString();
}

// The sessions are deliberately out of order and include the root, which the tests below rely on.
// The image is not a real picture: only its bytes count, and the 14 is their number.
const Origin ANNA{QStringLiteral("4E2B1C3D"),
                  QStringLiteral("00A1B2C3"),
                  {QStringLiteral("00A1B2C3"), QStringLiteral("00D4E5F6"), QStringLiteral("0011AA22")},
                  QStringLiteral("Anna Smith"),
                  QStringLiteral("Anna Smith"),
                  QByteArray("\x89PNG image one", 14)};

}  // namespace

// QFETCH and addColumn need Origin as a meta type. The macro has to stand at global scope, outside
// the unnamed namespace, and before its first use.
Q_DECLARE_METATYPE(Origin)

class TestDocumentSignals : public QObject
{
    Q_OBJECT

private slots:
    void reads_what_the_files_say();
    void states_what_two_files_share_data();
    void states_what_two_files_share();
    void refuses_a_document_type_declaration();
    void no_docx_no_signals();
};

void TestDocumentSignals::reads_what_the_files_say()
{
    QTemporaryDir dir;
    const DocumentFacts f = read_document_facts(write(dir, QStringLiteral("a.docx"), ANNA));
    QCOMPARE(f.error, QString());
    QCOMPARE(f.document_id, QStringLiteral("4E2B1C3D"));
    QCOMPARE(f.rsid_root, QStringLiteral("00A1B2C3"));
    // The sessions come back sorted, so 0011AA22 moves from last to first, and the root stays in
    // the list.
    QCOMPARE(f.rsids,
             (QStringList{QStringLiteral("0011AA22"), QStringLiteral("00A1B2C3"), QStringLiteral("00D4E5F6")}));
    QCOMPARE(f.creator, QStringLiteral("Anna Smith"));
    QCOMPARE(f.last_modified_by, QStringLiteral("Anna Smith"));
    QCOMPARE(int(f.images.size()), 1);
    QCOMPARE(f.images.at(0).name, QStringLiteral("word/media/image1.png"));
    QCOMPARE(f.images.at(0).sha256,
             QString::fromLatin1(QCryptographicHash::hash(ANNA.image, QCryptographicHash::Sha256).toHex()));
}

void TestDocumentSignals::states_what_two_files_share_data()
{
    QTest::addColumn<Origin>("other");
    QTest::addColumn<QStringList>("texts");

    // The files share three session values, but the root has a sentence of its own and is not
    // counted again: hence "2 of the same editing sessions". The image's sentence is not in the
    // table, as the test checks it separately.
    QTest::addRow("a copy of the file") << ANNA
                                        << QStringList{
                                               QStringLiteral("Both files carry the document identifier 4E2B1C3D "
                                                              "(w14:docId)."),
                                               QStringLiteral("Both files name the same first editing session "
                                                              "(w:rsidRoot 00A1B2C3)."),
                                               QStringLiteral("Both files record 2 of the same editing sessions "
                                                              "(w:rsid values 0011AA22, 00D4E5F6)."),
                                               QStringLiteral("Both files name \u201CAnna Smith\u201D as their "
                                                              "author."),
                                               QStringLiteral("Both files were last saved by \u201CAnna Smith\u201D."),
                                           };
    // The only shared session is 00D4E5F6, which calls for the singular wording. The author is the
    // same but the last editor is not, so only the author is named.
    Origin shared_session;
    shared_session.doc_id = QStringLiteral("77770000");
    shared_session.rsid_root = QStringLiteral("00FFFFFF");
    shared_session.rsids = QStringList{QStringLiteral("00FFFFFF"), QStringLiteral("00D4E5F6")};
    shared_session.creator = QStringLiteral("Anna Smith");
    shared_session.saved_by = QStringLiteral("Ben Jones");
    QTest::addRow("one editing session and the author")
        << shared_session
        << QStringList{QStringLiteral("Both files record one of the same editing sessions (w:rsid 00D4E5F6)."),
                       QStringLiteral("Both files name \u201CAnna Smith\u201D as their author.")};
    Origin nothing;
    nothing.doc_id = QStringLiteral("12345678");
    nothing.rsid_root = QStringLiteral("00BBBBBB");
    nothing.rsids = QStringList{QStringLiteral("00BBBBBB"), QStringLiteral("00CCCCCC")};
    nothing.creator = QStringLiteral("Ben Jones");
    nothing.saved_by = QStringLiteral("Ben Jones");
    // As long as ANNA's image but with other bytes, so equal length must not pass for an equal
    // image.
    nothing.image = QByteArray("\x89PNG image two", 14);
    QTest::addRow("nothing in common") << nothing << QStringList{};
    // Here the facts are missing, not different: an empty value must never count as shared.
    QTest::addRow("nothing known of the other") << Origin() << QStringList{};
}

// Each fact in common is one sentence that says what it is; the shared image by its names in both.
void TestDocumentSignals::states_what_two_files_share()
{
    QFETCH(Origin, other);
    QFETCH(QStringList, texts);
    QTemporaryDir dir;
    const QString a = write(dir, QStringLiteral("a.docx"), ANNA);
    const QString b = write(dir, QStringLiteral("b.docx"), other);
    QStringList got;
    for (const DocumentSignal& s : document_signals(a, b))
        got.append(s.text);
    // The image's sentence has to come last. Only its beginning is compared, up to the hash, and
    // it is then removed so that the rest can be compared with the table exactly. Where the images
    // differ, a sentence about them would stay in the list and fail that comparison.
    if (other.image == ANNA.image) {
        QVERIFY(!got.isEmpty());
        QVERIFY2(got.last().startsWith(QStringLiteral(
                     "Both files embed the same image (word/media/image1.png and word/media/image1.png, SHA-256 ")),
                 qPrintable(got.last()));
        got.removeLast();
    }
    QCOMPARE(got, texts);
    // Never more than a fact: no sentence says anyone copied.
    for (const QString& text : got)
        QVERIFY(!text.contains(QLatin1String("cop"), Qt::CaseInsensitive));
}

void TestDocumentSignals::refuses_a_document_type_declaration()
{
    QTemporaryDir dir;
    DocxBuilder docx;
    // Built by hand, as settings() cannot write a document type declaration.
    docx.set_document(DocxBuilder::document(QString()));
    // Entity b stands for eight times a, 80 letters in all. If entities were expanded, they would
    // turn up as rsid_root, which must stay empty.
    docx.add(QStringLiteral("word/settings.xml"),
             QByteArray("<?xml version=\"1.0\"?><!DOCTYPE w:settings [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                        "\"&a;&a;&a;&a;&a;&a;&a;&a;\">]><w:settings "
                        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:rsids>"
                        "<w:rsidRoot w:val=\"&b;\"/></w:rsids></w:settings>"));
    const QString path = dir.filePath(QStringLiteral("dtd.docx"));
    QVERIFY(docx.write(path));
    const DocumentFacts f = read_document_facts(path);
    // The error names the part and the reason, so a refused file can be told from one that simply
    // holds no facts.
    QCOMPARE(f.error, QStringLiteral("word/settings.xml contains a document type declaration"));
    QCOMPARE(f.rsid_root, QString());
}

void TestDocumentSignals::no_docx_no_signals()
{
    QTemporaryDir dir;
    // One side is a complete DOCX, so an empty result can only come from the other.
    const QString a = write(dir, QStringLiteral("a.docx"), ANNA);
    QFile text(dir.filePath(QStringLiteral("b.pdf")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("%PDF-1.4 not a zip");
    // Closed before the checks so that the bytes are on disk when the file is read by its name.
    text.close();
    QCOMPARE(int(document_signals(a, text.fileName()).size()), 0);
    QCOMPARE(int(document_signals(a, dir.filePath(QStringLiteral("missing.docx"))).size()), 0);
    // Not being a DOCX is no error: the facts are just empty, unlike the refusal above.
    QCOMPARE(read_document_facts(text.fileName()).error, QString());
}

QTEST_GUILESS_MAIN(TestDocumentSignals)
#include "test_document_signals.moc"
