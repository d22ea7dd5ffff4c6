// A second writer for the concurrency tests: another process saving results into the same database
// file, as a second window or the command-line tool would.
//   db_writer DB_PATH COURSE PREFIX COUNT GRADE [BUSY_TIMEOUT_MS]
// saves PREFIX0000 .. PREFIX{COUNT-1} in COURSE with GRADE, waiting for the lock as the program
// does or BUSY_TIMEOUT_MS. Each save that fails is named on standard error with the database's
// reason, "busy: " before it when the lock was not free within the busy timeout; the others are
// still tried, and the exit status is then 1.
//   db_writer open DB_PATH
// says "ready", waits for a line on standard input, then opens the database as the program does at
// start-up (its layout checked, upgraded or refused); a failure is its text on standard error and
// the exit status 1.
//   db_writer review DB_PATH COURSE STUDENT
// adjusts STUDENT's mark in COURSE's unnamed assessment to 68, says "adjusted", waits for a line on
// standard input, then comments it and says "commented": two changes a test can kill it between.
//   db_writer hold DB_PATH SECONDS [exclusive]
// takes the database's write lock, says "locked", and keeps it for SECONDS (or until killed); with
// "exclusive", the lock a writer holds while it commits, which keeps readers out too.
#include "storage/database_manager.h"
#include "support/breakdown_entries.h"
#include "support/saved_results.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool exclusive = args.size() == 5 && args.at(4) == QLatin1String("exclusive");
    if ((args.size() == 4 || exclusive) && args.at(1) == QLatin1String("hold")) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(args.at(2));
        QSqlQuery lock(db);
        if (!db.open() ||
            !lock.exec(exclusive ? QStringLiteral("BEGIN EXCLUSIVE") : QStringLiteral("BEGIN IMMEDIATE"))) {
            std::fprintf(stderr, "cannot lock: %s\n", qPrintable(lock.lastError().text()));
            return 1;
        }
        std::fputs("locked\n", stdout);
        std::fflush(stdout);
        QThread::sleep(args.at(3).toULong());
        lock.exec(QStringLiteral("ROLLBACK"));
        return 0;
    }
    if (args.size() == 3 && args.at(1) == QLatin1String("open")) {
        DatabaseManager::DB_PATH = args.at(2);
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 2;
        try {
            DatabaseManager::create_table();
        } catch (const DatabaseError& error) {
            std::fprintf(stderr, "%s\n", error.text.toUtf8().constData());
            return 1;
        }
        return 0;
    }
    if (args.size() == 5 && args.at(1) == QLatin1String("review")) {
        DatabaseManager::DB_PATH = args.at(2);
        const QString course = args.at(3);
        const QString student = args.at(4);
        try {
            if (!DatabaseManager::adjust(course, QString(), student, 68, QStringLiteral("first change")).done())
                return 1;
            std::fputs("adjusted\n", stdout);
            std::fflush(stdout);
            char line[16];
            if (!std::fgets(line, sizeof line, stdin))
                return 2;
            if (!DatabaseManager::comment(course, QString(), student, QStringLiteral("second change")).done())
                return 1;
        } catch (const DatabaseError& error) {
            std::fprintf(stderr, "%s\n", error.text.toUtf8().constData());
            return 1;
        }
        std::fputs("commented\n", stdout);
        return 0;
    }
    if (args.size() != 6 && args.size() != 7) {
        std::fputs("usage: db_writer DB_PATH COURSE PREFIX COUNT GRADE [BUSY_TIMEOUT_MS]\n", stderr);
        return 2;
    }
    DatabaseManager::DB_PATH = args.at(1);
    const QString course = args.at(2);
    const QString prefix = args.at(3);
    const int count = args.at(4).toInt();
    const int grade = args.at(5).toInt();
    const int busy_timeout_ms = args.size() == 7 ? args.at(6).toInt() : DatabaseManager::BUSY_TIMEOUT_MS;
    const Breakdown breakdown{
        entry(QStringLiteral("Content"), QString::number(grade), QStringLiteral("Based on length"))};
    // Tell the test we are about to write, so both writers overlap.
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    bool all_saved = true;
    for (int i = 0; i < count; ++i) {
        const QString student = prefix + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        try {
            save_marked(course, student, grade, QStringLiteral("written by db_writer"), breakdown, busy_timeout_ms);
        } catch (const DatabaseError& error) {
            const bool busy = error.reason == QLatin1String("database is locked");
            std::fprintf(stderr, "%ssave %d of %d (%s): %s\n", busy ? "busy: " : "", i + 1, count, qPrintable(student),
                         qPrintable(error.text));
            all_saved = false;
        }
    }
    return all_saved ? 0 : 1;
}
