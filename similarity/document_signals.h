#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// What a DOCX file says of where it came from, read from word/settings.xml, docProps/core.xml and
// word/media/*. Empty for a file that is not a DOCX, or whose parts are missing.
struct DocumentFacts {
    QString document_id;       // w14:docId (or w15:docId) in settings.xml
    QString rsid_root;         // w:rsidRoot: the editing session the document was created in
    QStringList rsids;         // every w:rsid of settings.xml: the sessions it was edited in; sorted, distinct
    QString creator;           // dc:creator in core.xml
    QString last_modified_by;  // cp:lastModifiedBy in core.xml
    struct Image {
        QString name;    // "word/media/image1.png"
        QString sha256;  // of its inflated bytes, lower-case hex
    };
    std::vector<Image> images;  // in archive order
    // Why a part could not be read ("word/settings.xml is not well-formed XML"); what was read
    // before it is kept.
    QString error;
};

// Reads the facts of the file at `path`. Never throws: a file that is no DOCX gives no facts, one
// with a broken part gives the facts of the others and `error`. Bounded as the marking's reader
// is: every part's inflated size and element count, no DTD, no entities.
DocumentFacts read_document_facts(const QString& path);

// One fact two files have in common, stated as what it is, never as proof of anything.
struct DocumentSignal {
    enum class Kind {
        DocumentId,      // "Both files carry the document identifier {…}."
        RsidRoot,        // "Both files were created in the same editing session (w:rsidRoot 00A1B2C3)."
        SharedRsids,     // "Both files record 5 of the same editing sessions (w:rsid values 00A1B2C3, …)."
        Creator,         // "Both files name “Anna Smith” as their author."
        LastModifiedBy,  // "Both files were last saved by “Anna Smith”."
        SameImage,       // "Both files embed the same image (word/media/image1.png and word/media/image3.png)."
    };
    Kind kind;
    QString text;  // one sentence, ending in a full stop
};

// What the two files have in common, in the order of Kind; none when they share nothing (or one is
// no DOCX). The rsid root is not repeated among the shared rsids.
std::vector<DocumentSignal> document_signals(const DocumentFacts& a, const DocumentFacts& b);
std::vector<DocumentSignal> document_signals(const QString& path_a, const QString& path_b);

// The sentence under every list of signals.
QString document_signals_caveat();
