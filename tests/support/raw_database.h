#pragma once

#include <QAtomicInteger>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QVariantList>
#include <QVector>

// Reads a results database file behind the program's back, as another tool would: one row of
// values per result row.
inline QVector<QVariantList> raw_query(const QString& path, const QString& sql)
{
    static QAtomicInteger<int> counter;
    const QString name = QStringLiteral("raw-%1").arg(counter.fetchAndAddRelaxed(1));
    QVector<QVariantList> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(path));
        QSqlQuery query(db);
        if (!query.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row.append(query.value(i));
            rows.append(row);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// A database SQLite itself refuses to write, whoever the user (root ignores file modes): the
// header's write version above 2 makes the file read-only, and the mode says so too.
inline void make_read_only(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(18));
    QVERIFY(file.putChar(3));
    file.close();
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
}
