#include "docx_builder.h"
#include "io/file_name_codec.h"
#include "support/raw_database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using B = DocxBuilder;

// brinmoor-grade's outputs when their readers or their names are awkward.
class TestCliOutputs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void closed_pipe_keeps_saving();
    void receipt_for_a_long_identifier();
    void name_that_is_not_utf8();

private:
    QTemporaryDir dir_;
    QByteArray essay_;
};

void TestCliOutputs::initTestCase()
{
    use_lossless_file_names();  // so the temporary folders can remove a name that is not UTF-8
    const QString run = B::run(B::words(50, QStringLiteral("economy")), QStringLiteral("Times New Roman"), 24);
    const QString path = dir_.filePath(QStringLiteral("essay.docx"));
    QVERIFY(DocxBuilder().set_document(B::document(B::paragraph(run, QString(), 360).repeated(10))).write(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    essay_ = file.readAll();
}

void TestCliOutputs::closed_pipe_keeps_saving()
{
    // `| head -n 1`: the reader goes after the first line; every result is still stored, and the
    // exit status says that the output was cut short.
    QTemporaryDir data;
    QTemporaryDir class_dir;
    QStringList files;
    for (int i = 0; i < 300; ++i) {
        const QString path = QDir(class_dir.path()).filePath(QStringLiteral("S%1.docx").arg(i));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(essay_);
        files.append(path);
    }
    QProcess head;
    QProcess tool;
    tool.setStandardOutputProcess(&head);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    tool.setProcessEnvironment(environment);
    head.start(QStringLiteral("head"), {QStringLiteral("-n"), QStringLiteral("1")});
    QVERIFY(head.waitForStarted());
    tool.start(QStringLiteral(BRINMOOR_GRADE_EXE),
               QStringList{QStringLiteral("--save"), QStringLiteral("--course"), QStringLiteral("CS1"),
                           QStringLiteral("--jobs"), QStringLiteral("2")} +
                   files);
    QVERIFY(tool.waitForFinished(120000));
    QVERIFY(head.waitForFinished(10000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);  // not killed by SIGPIPE
    QCOMPARE(tool.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(tool.readAllStandardError()),
             QStringLiteral("brinmoor-grade: cannot write the results: Broken pipe\n"));
    QCOMPARE(head.readAllStandardOutput().count('\n'), 1);
    const QString db = QDir(data.path()).filePath(QStringLiteral("BrinmoorUniversity/brinmoor_grading.db"));
    QCOMPARE(raw_query(db, QStringLiteral("SELECT COUNT(*) FROM results")).value(0).value(0).toInt(), 300);
}

void TestCliOutputs::receipt_for_a_long_identifier()
{
    QTemporaryDir out;
    const QString student = QStringLiteral("S").repeated(245);
    const QString path = dir_.filePath(student + QLatin1String(".docx"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(essay_);
    file.close();
    QProcess tool;
    tool.start(QStringLiteral(BRINMOOR_GRADE_EXE),
               {QStringLiteral("--receipts"), out.path(), QStringLiteral("--course"), QStringLiteral("CS1"),
                QStringLiteral("--lecturer"), QStringLiteral("Dr. A"), path});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(tool.readAllStandardError()), QString());
    QCOMPARE(tool.exitCode(), 0);
    QVERIFY(QFile::exists(QDir(out.path()).filePath(student + QLatin1String(".pdf"))));
}

void TestCliOutputs::name_that_is_not_utf8()
{
    // Arguments reach the tool as bytes; the tool must open the file by those bytes.
    QTemporaryDir out;
    const QByteArray path = QFile::encodeName(out.path()) + "/S\x81"
                                                            "1.docx";
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, essay_.constData(), size_t(essay_.size())), ssize_t(essay_.size()));
    ::close(fd);
    QProcess tool;
    tool.setProgram(QStringLiteral("/bin/sh"));
    tool.setArguments({QStringLiteral("-c"), QStringLiteral("exec \"$0\" --json \"$1\"/S$(printf '\\201')1.docx"),
                       QStringLiteral(BRINMOOR_GRADE_EXE), out.path()});
    tool.start();
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    const QByteArray line = tool.readAllStandardOutput();
    // The byte that is not UTF-8 stays in the key, written out.
    QVERIFY2(line.contains("\"student\": \"S%811\""), line.constData());
    QVERIFY2(!line.contains("\"grade\": 0,"), line.constData());  // marked, not missing
}

QTEST_MAIN(TestCliOutputs)
#include "test_cli_outputs.moc"
