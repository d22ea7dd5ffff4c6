#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class QTemporaryFile;

// The files of one return pack, staged beside their final names and put in place together at
// the end: a failure on the way leaves none of them, half-written or otherwise.
class PackOutput
{
public:
    // Throws LmsError when `folder` is not a folder that can be written.
    explicit PackOutput(const QString& folder);
    ~PackOutput();
    PackOutput(const PackOutput&) = delete;
    PackOutput& operator=(const PackOutput&) = delete;

    struct ZipMember {
        QString name;       // entry name, UTF-8 flagged
        QString file_path;  // read when the zip is written
    };

    void add_file(const QString& name, const QByteArray& bytes);
    // Writes the zip now, into a staging file; throws LmsError when a member cannot be read.
    void add_zip(const QString& name, const std::vector<ZipMember>& members);

    // Puts every staged file in place, replacing files of those names; returns their paths.
    QStringList commit();

    QString path(const QString& name) const;

private:
    QString folder_;
    std::vector<std::pair<QString, std::unique_ptr<QTemporaryFile>>> files_;
    std::vector<std::pair<QString, std::unique_ptr<QTemporaryFile>>> zips_;
};
