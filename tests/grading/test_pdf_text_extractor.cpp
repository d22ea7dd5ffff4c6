#include "docx_builder.h"
#include "pdf_builder.h"

#include "grading/pdf_helper_protocol.h"
#include "grading/pdf_text_extractor.h"
#include "text/words.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/types.h>

#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define BRINMOOR_ASAN 1  // the helper sets no address-space limit under AddressSanitizer
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRINMOOR_ASAN 1
#endif
#endif

namespace {

const QString TIME_LIMIT = QStringLiteral("The PDF could not be read within the time limit");

const QString NOT_INSTALLED = QStringLiteral("not installed: ");

// The message of the PdfError that reading `path` throws, NOT_INSTALLED and the message of a
// PdfReaderNotInstalled, or "no error".
QString failure_of(const QString& path, const PdfLimits& limits = PdfLimits(), int* pages = nullptr)
{
    try {
        PdfTextExtractor(path, limits).read([pages](const QString&) {
            if (pages)
                ++*pages;
        });
    } catch (const PdfError& e) {
        return e.text;
    } catch (const PdfReaderNotInstalled& e) {
        return NOT_INSTALLED + e.text;
    }
    return QStringLiteral("no error");
}

QString not_installed(const QString& problem)
{
    return NOT_INSTALLED + QStringLiteral("The program is not installed completely: ") + problem +
           QStringLiteral(" (reinstall the brinmoor-grading package)");
}

// The 8 bytes of a frame as the helper writes it.
QByteArray frame(pdf_helper::Kind kind, std::uint32_t length)
{
    const pdf_helper::Frame f{kind, length};
    return QByteArray(reinterpret_cast<const char*>(&f), sizeof f);
}

}  // namespace

class TestPdfTextExtractor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pages_in_order();
    void word_processor_pdf();
    void failures_data();
    void failures();
    void hostile_files_data();
    void hostile_files();
    void page_cap_data();
    void page_cap();
    void killed_helper_restarts();
    void broken_helpers_data();
    void broken_helpers();
    void helper_missing();
    void threads_read_alike();
    void cleanup();

private:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }
    // A file of `bytes` that only its owner may read and write, and run when `executable`.
    QString program(const QString& name, const QByteArray& bytes, bool executable = true)
    {
        const QString path = write(name, bytes);
        const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (path.isEmpty() || !QFile::setPermissions(path, executable ? owner | QFileDevice::ExeOwner : owner))
            return QString();
        return path;
    }
    QTemporaryDir dir_;
};

// The helper is found by the rule the programs use: beside this executable.
void TestPdfTextExtractor::initTestCase()
{
    if (qEnvironmentVariableIsSet("BRINMOOR_TEST_WITHOUT_HELPER"))
        return;
    QCOMPARE(PdfTextExtractor::helper_path(),
             QCoreApplication::applicationDirPath() + QStringLiteral("/brinmoor-pdf-text"));
}

void TestPdfTextExtractor::pages_in_order()
{
    const QString path = write(
        QStringLiteral("three.pdf"),
        build_pdf({QStringLiteral("first page"), QStringLiteral("second"), QStringLiteral("third one\nand more")}));
    PdfTextExtractor extractor(path);
    QStringList pages;
    const PdfTextExtractor::Pages counted = extractor.read([&pages](const QString& text) { pages.append(text); });
    QCOMPARE(pages, (QStringList{QStringLiteral("first page"), QStringLiteral("second"),
                                 QStringLiteral("third one\nand more\n")}));
    QCOMPARE(counted.read, 3);
    QCOMPARE(counted.in_document, 3);
}

void TestPdfTextExtractor::word_processor_pdf()
{
    PdfTextExtractor extractor(QStringLiteral(BRINMOOR_FIXTURES_DIR "/pdf/essay_20_pages.pdf"));
    int pages = 0;
    QString text;
    extractor.read([&](const QString& page) {
        ++pages;
        text += page;
    });
    QCOMPARE(pages, 20);
    QCOMPARE(count_words(text), 62 * 110);  // the essay's 62 paragraphs of 110 words
}

void TestPdfTextExtractor::failures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    const QByteArray pdf = build_pdf({QStringLiteral("hello there")});
    QTest::addRow("truncated") << write(QStringLiteral("t.pdf"), pdf.left(pdf.size() / 3))
                               << "Damaged PDF file: not a PDF, or a truncated one (Couldn't find trailer dictionary)";
    QTest::addRow("empty") << write(QStringLiteral("e.pdf"), QByteArray()) << "Damaged PDF file: the file is empty";
    QTest::addRow("random bytes") << write(QStringLiteral("r.pdf"), QByteArray(4096, '\x9c'))
                                  << "Damaged PDF file: not a PDF, or a truncated one (May not be a PDF file "
                                     "(continuing anyway))";
    QTest::addRow("password-protected") << QStringLiteral(BRINMOOR_FIXTURES_DIR "/pdf/password_protected.pdf")
                                        << "The PDF file is password-protected";
    QTest::addRow("missing") << dir_.filePath(QStringLiteral("missing.pdf"))
                             << "Cannot open the file: No such file or directory";
    QTest::addRow("a folder") << dir_.path() << "Cannot open the file: file to open is a directory";

    // A FIFO blocks an ordinary open until someone writes to it: it must be refused at once.
    const QString fifo = dir_.filePath(QStringLiteral("S1.pdf"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QTest::addRow("a FIFO") << fifo << "Cannot open the file: it is not a regular file but a named pipe";
    const QString link = dir_.filePath(QStringLiteral("S2.pdf"));
    QVERIFY(QFile::link(fifo, link));
    QTest::addRow("a link to a FIFO") << link << "Cannot open the file: it is not a regular file but a named pipe";
    QTest::addRow("a device") << "/dev/zero"
                              << "Cannot open the file: it is not a regular file but a device";
    const QString folder_link = dir_.filePath(QStringLiteral("S3.pdf"));
    QVERIFY(QFile::link(dir_.path(), folder_link));
    QTest::addRow("a link to a folder") << folder_link << "Cannot open the file: file to open is a directory";
}

void TestPdfTextExtractor::failures()
{
    QFETCH(QString, path);
    QFETCH(QString, message);
    int pages = 0;
    QCOMPARE(failure_of(path, PdfLimits(), &pages), message);
    QCOMPARE(pages, 0);
}

// Files that make poppler run away cost at most the limits, then fail. The limits are lowered so
// the table stays fast; the benchmark measures the real ones.
void TestPdfTextExtractor::hostile_files_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("time_ms");
    QTest::addColumn<int>("memory_mb");
    QTest::addColumn<QString>("message");
    QTest::addRow("form XObjects fanning out") << xobject_fan_out(8, 10) << 300 << 300 << TIME_LIMIT;
    QTest::addRow("inflating content of paths") << content_bomb("0 0 m 1 1 l S ", 4 << 20) << 300 << 300 << TIME_LIMIT;
#ifndef BRINMOOR_ASAN
    // poppler keeps what the stream draws; the address space runs out long before the clock.
    QTest::addRow("inflating content of letters") << content_bomb("BT /F1 10 Tf 100 100 Td (x) Tj ET\n", 96 << 15)
                                                  << 20000 << 64 << "The PDF could not be read within the memory limit";
#endif
}

void TestPdfTextExtractor::hostile_files()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, time_ms);
    QFETCH(int, memory_mb);
    QFETCH(QString, message);
    PdfLimits limits;
    limits.time_ms = time_ms;
    limits.memory_mb = memory_mb;
    QCOMPARE(failure_of(write(QStringLiteral("hostile.pdf"), bytes), limits), message);
    // The next file is read as usual, by a new helper.
    const QString good = write(QStringLiteral("good.pdf"), build_pdf({QStringLiteral("still here")}));
    QString text;
    PdfTextExtractor(good, limits).read([&text](const QString& page) { text += page; });
    QCOMPARE(text, QStringLiteral("still here"));
}

void TestPdfTextExtractor::page_cap_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("max_pages");
    QTest::addColumn<int>("read");
    QTest::addRow("fewer than the cap") << 4 << 5 << 4;
    QTest::addRow("as many as the cap") << 5 << 5 << 5;
    QTest::addRow("more than the cap") << 9 << 5 << 5;
    QTest::addRow("no cap left") << 3 << 0 << 0;
}

void TestPdfTextExtractor::page_cap()
{
    QFETCH(int, pages);
    QFETCH(int, max_pages);
    QFETCH(int, read);
    PdfLimits limits;
    limits.max_pages = max_pages;
    QStringList texts;
    const PdfTextExtractor::Pages counted =
        PdfTextExtractor(write(QStringLiteral("pages.pdf"), many_pages(pages)), limits)
            .read([&texts](const QString& t) { texts.append(t); });
    QCOMPARE(counted.read, read);
    QCOMPARE(counted.in_document, pages);
    QCOMPARE(texts, QStringList(QVector<QString>(read, QStringLiteral("page")).toList()));
}

// A window closing mid-run kills the helpers from its own thread; the read in progress fails and the
// next file gets a new helper.
void TestPdfTextExtractor::killed_helper_restarts()
{
    QVector<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 6 0 R >> >> "
        ">>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R /Resources << /XObject << /X 8 0 R >> >> "
        ">>",
        stream("", "BT /F1 10 Tf 40 760 Td (quick) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        stream("", "/X Do")};
    // The second page never finishes: forms fanning out ten ways, seven deep.
    for (int level = 0; level < 7; ++level) {
        const bool last = level == 6;
        objects.append(
            stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << " +
                       (last ? QByteArray("/Font << /F1 6 0 R >>")
                             : "/XObject << /X " + QByteArray::number(9 + level) + " 0 R >>") +
                       " >>",
                   last ? QByteArray("BT /F1 10 Tf 10 10 Td (x) Tj ET") : QByteArray("/X Do ").repeated(10)));
    }
    const QString slow = write(QStringLiteral("slow.pdf"), pdf_of(objects));
    PdfLimits limits;
    limits.time_ms = 60000;  // only the kill can end it
    QStringList seen;
    QString message = QStringLiteral("no error");
    try {
        PdfTextExtractor(slow, limits).read([&seen](const QString& page) {
            seen.append(page);
            std::thread closing_window(&PdfTextExtractor::abort_all);
            closing_window.join();
        });
    } catch (const PdfError& e) {
        message = e.text;
    }
    QCOMPARE(seen, QStringList{QStringLiteral("quick")});
    QCOMPARE(message, QStringLiteral("Reading the PDF was stopped"));

    QString text;
    PdfTextExtractor(write(QStringLiteral("next.pdf"), build_pdf({QStringLiteral("next one")})))
        .read([&text](const QString& page) { text += page; });
    QCOMPARE(text, QStringLiteral("next one"));
}

void TestPdfTextExtractor::cleanup()
{
    PdfTextExtractor::set_helper_path(QString());
}

// What runs as the helper is missing, cannot be run, is not the helper, or stops before it is
// ready: an installation error for every PDF, however sound. Once ready, a helper that dies on a
// file has died on that file.
void TestPdfTextExtractor::broken_helpers_data()
{
    QTest::addColumn<QString>("helper");
    QTest::addColumn<QString>("message");
    const QString missing = dir_.filePath(QStringLiteral("nowhere/brinmoor-pdf-text"));
    QTest::addRow("missing") << missing << not_installed(QStringLiteral("the PDF reader brinmoor-pdf-text is missing"));

    QFile real(PdfTextExtractor::helper_path());
    QVERIFY(real.open(QIODevice::ReadOnly));
    const QString not_executable = program(QStringLiteral("helper-0600"), real.readAll(), false);
    QTest::addRow("not executable") << not_executable
                                    << not_installed(QStringLiteral("the PDF reader ") + not_executable +
                                                     QStringLiteral(" cannot be run (Permission denied)"));
    const QString not_a_program = program(QStringLiteral("text"), "this is a text file\n");
    QTest::addRow("not a program") << not_a_program
                                   << not_installed(QStringLiteral("the PDF reader ") + not_a_program +
                                                    QStringLiteral(" cannot be run (Exec format error)"));
    QTest::addRow("a folder") << dir_.path()
                              << not_installed(QStringLiteral("the PDF reader ") + dir_.path() +
                                               QStringLiteral(" cannot be run (Permission denied)"));
    QTest::addRow("/bin/true") << "/bin/true"
                               << not_installed(QStringLiteral(
                                      "the PDF reader /bin/true stopped before it was ready (exit status 0)"));

    const QString garbage = program(QStringLiteral("garbage"), "#!/bin/sh\necho 'this is not a PDF reader'\n");
    QTest::addRow("prints garbage") << garbage
                                    << not_installed(QStringLiteral("the PDF reader ") + garbage +
                                                     QStringLiteral(" is not the one this program needs: it does not "
                                                                    "answer as the reader does"));
    const QString few_bytes = program(QStringLiteral("few-bytes"), "#!/bin/sh\nprintf ok\n");
    QTest::addRow("prints a few bytes") << few_bytes
                                        << not_installed(QStringLiteral("the PDF reader ") + few_bytes +
                                                         QStringLiteral(" is not the one this program needs: it does "
                                                                        "not answer as the reader does"));
    const QString exits = program(QStringLiteral("exits"), "#!/bin/sh\nexit 3\n");
    QTest::addRow("exits at once") << exits
                                   << not_installed(QStringLiteral("the PDF reader ") + exits +
                                                    QStringLiteral(" stopped before it was ready (exit status 3)"));
    const QString killed = program(QStringLiteral("killed"), "#!/bin/sh\nkill -s TERM $$\n");
    QTest::addRow("killed at once") << killed
                                    << not_installed(QStringLiteral("the PDF reader ") + killed +
                                                     QStringLiteral(" stopped before it was ready (signal 15)"));
    // The dynamic loader's status when a library is missing.
    const QString no_library = program(QStringLiteral("no-library"), "#!/bin/sh\nexit 127\n");
    QTest::addRow("a library missing") << no_library
                                       << not_installed(QStringLiteral("the PDF reader ") + no_library +
                                                        QStringLiteral(" cannot start: a library it needs is missing "
                                                                       "or broken (exit status 127)"));

    // Shell scripts that say exactly the bytes in a file.
    const auto saying = [this](const QString& name, const QByteArray& bytes) {
        const QString said = write(name + QStringLiteral(".bin"), bytes);
        return program(name, "#!/bin/sh\nexec cat '" + QFile::encodeName(said) + "'\n");
    };
    const QString other_version = saying(QStringLiteral("other-version"), frame(pdf_helper::Kind::READY, 99));
    QTest::addRow("another version") << other_version
                                     << not_installed(QStringLiteral("the PDF reader ") + other_version +
                                                      QStringLiteral(" is from another version of the program (its "
                                                                     "protocol is 99, this program's 1)"));
    const QByteArray reason = "poppler cannot load a PDF";
    const QString gives_up =
        saying(QStringLiteral("gives-up"), frame(pdf_helper::Kind::LAST_WORDS, std::uint32_t(reason.size())) + reason);
    QTest::addRow("says why it cannot") << gives_up
                                        << not_installed(QStringLiteral("the PDF reader ") + gives_up +
                                                         QStringLiteral(" does not work: poppler cannot load a PDF"));
    const QString page_first = saying(QStringLiteral("page-first"), frame(pdf_helper::Kind::PAGE_COUNT, 1));
    QTest::addRow("pages before it is ready")
        << page_first
        << not_installed(QStringLiteral("the PDF reader ") + page_first +
                         QStringLiteral(" is not the one this program needs: it does not answer as the reader does"));

    // Ready, then dead on the file it was handed: the file's failure, as for a crash in poppler.
    const QString ready = write(QStringLiteral("ready.bin"), frame(pdf_helper::Kind::READY, pdf_helper::PROTOCOL));
    const QString dies_on_file =
        program(QStringLiteral("dies-on-file"),
                "#!/bin/sh\ncat '" + QFile::encodeName(ready) + "'\nhead -c 8 >/dev/null\nkill -s TERM $$\n");
    QTest::addRow("dies on the file once ready")
        << dies_on_file << "The PDF could not be read: the PDF text reader crashed on it (signal 15)";
}

void TestPdfTextExtractor::broken_helpers()
{
    QFETCH(QString, helper);
    QFETCH(QString, message);
    QVERIFY(!helper.isEmpty());
    const QString pdf = write(QStringLiteral("sound.pdf"), build_pdf({QStringLiteral("sound")}));
    PdfTextExtractor::set_helper_path(helper);
    QCOMPARE(PdfTextExtractor::helper_path(), helper);
    int pages = 0;
    QCOMPARE(failure_of(pdf, PdfLimits(), &pages), message);
    QCOMPARE(pages, 0);
    // The next file tries again rather than keeping a broken helper.
    QCOMPARE(failure_of(pdf), message);

    // The usual helper again, before this thread's next file.
    PdfTextExtractor::set_helper_path(QString());
    QString text;
    PdfTextExtractor(pdf).read([&text](const QString& page) { text += page; });
    QCOMPARE(text, QStringLiteral("sound"));
}

// A copy of this program in a folder without the helper: marking a PDF fails and names what is missing.
void TestPdfTextExtractor::helper_missing()
{
    if (qEnvironmentVariableIsSet("BRINMOOR_TEST_WITHOUT_HELPER")) {
        if (!PdfTextExtractor::helper_path().isEmpty())
            QSKIP("the helper is installed on this machine");
        QCOMPARE(failure_of(write(QStringLiteral("c.pdf"), build_pdf({QStringLiteral("x")}))),
                 not_installed(QStringLiteral("the PDF reader brinmoor-pdf-text is missing")));
        return;
    }
    QTemporaryDir alone;
    const QString copy = alone.filePath(QStringLiteral("test_pdf_text_extractor"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BRINMOOR_TEST_WITHOUT_HELPER"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(copy, {QStringLiteral("helper_missing")});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput();
    if (output.contains("SKIP"))
        QSKIP("the helper is installed on this machine");
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("PASS   : TestPdfTextExtractor::helper_missing()"), output.constData());
}

// The command-line marker reads several PDFs at once; each thread must get its own document's text
// and its own failure message.
void TestPdfTextExtractor::threads_read_alike()
{
    const QString good = write(QStringLiteral("g.pdf"), build_pdf({QStringLiteral("alpha beta gamma")}));
    const QString bad = write(QStringLiteral("b.pdf"), build_pdf({QStringLiteral("x")}).left(100));
    std::vector<QString> outcomes(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round) {
                PdfTextExtractor extractor(i % 2 ? bad : good);
                QString text;
                QString outcome;
                try {
                    extractor.read([&text](const QString& page) { text += page; });
                    outcome = text;
                } catch (const PdfError& e) {
                    outcome = e.text;
                }
                if (round > 0 && outcome != outcomes[i])
                    outcomes[i] = QStringLiteral("changed between rounds");
                else
                    outcomes[i] = outcome;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 0; i < outcomes.size(); ++i) {
        QCOMPARE(outcomes[i], i % 2 ? QStringLiteral("Damaged PDF file: not a PDF, or a truncated one (Couldn't find "
                                                     "trailer dictionary)")
                                    : QStringLiteral("alpha beta gamma"));
    }
}

QTEST_GUILESS_MAIN(TestPdfTextExtractor)
#include "test_pdf_text_extractor.moc"
