#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// Writes small zips for the LMS tests, with the entry kinds a hostile download could hold.
class ZipFixture
{
public:
    ZipFixture& add(const QString& name, const QByteArray& content);
    // Not compressed, so a test can find the content in the file and damage it.
    ZipFixture& add_stored(const QString& name, const QByteArray& content);
    ZipFixture& add_folder(const QString& name);
    ZipFixture& add_symlink(const QString& name, const QByteArray& target);
    ZipFixture& add_encrypted(const QString& name, const QByteArray& content);
    // The name's UTF-8 bytes without the zip's UTF-8 flag, as Brightspace (and some Blackboard
    // installations) write them.
    ZipFixture& add_unflagged(const QString& name, const QByteArray& content);

    // Writes the zip; false (with a warning) when it cannot be written.
    bool write(const QString& path) const;

private:
    bool clear_utf8_flags(const QString& path) const;

    enum class Kind { File, Stored, Folder, Symlink, Encrypted, Unflagged };
    struct Entry {
        QString name;
        QByteArray content;
        Kind kind;
    };
    QVector<Entry> entries_;
};

// The names of a zip's entries in order, and each entry's content; empty on failure.
struct ZipContent {
    QStringList names;
    QVector<QByteArray> contents;
};
ZipContent read_zip(const QString& path);
