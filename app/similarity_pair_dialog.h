#pragma once

#include "app/similarity_run.h"
#include "similarity/similarity_check.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

class BackgroundQueue;
class QLabel;
class QListWidget;
class QPushButton;
class QTextEdit;

// One pair side by side: both texts with the passages they share highlighted, the passage in view
// stronger, stepped through passage by passage with both sides scrolled to it; beside them the
// facts of the two files a lecturer may want to see (document_signals: stated, never judged); saved as
// the pair's PDF report. Both files are read again, and the report drawn and written, off the GUI thread.
class SimilarityPairDialog : public QDialog
{
    Q_OBJECT

public:
    SimilarityPairDialog(QWidget* parent, const SimilaritySide& a, const SimilaritySide& b, const SimilarPair& pair,
                         const SimilarityOptions& options);
    ~SimilarityPairDialog() override;

    // Marks the current passage's highlight in both texts' extra selections.
    static constexpr int CURRENT_PASSAGE_PROPERTY = 0x100100;

    bool loaded() const { return loaded_; }
    int passage_count() const { return static_cast<int>(passages_.size()); }
    int current_passage() const { return current_; }
    // Shows passage `index` (0-based) in both texts.
    void show_passage(int index);

    QLabel* lbl_pair = nullptr;
    QLabel* lbl_name_a = nullptr;
    QLabel* lbl_name_b = nullptr;
    QTextEdit* txt_a = nullptr;
    QTextEdit* txt_b = nullptr;
    QListWidget* list_signals = nullptr;
    QLabel* lbl_passage = nullptr;
    QPushButton* btn_prev_passage = nullptr;
    QPushButton* btn_next_passage = nullptr;
    QPushButton* btn_save_report = nullptr;
    QPushButton* btn_close = nullptr;

signals:
    // Both texts are shown (or what could not be read is said).
    void texts_loaded();
    // A report asked for is written (`saved`) or its failure said; the lecturer has been told either way.
    void report_saved(bool saved);

private:
    struct Loaded;
    void adopt(const Loaded& loaded);
    void highlight();
    void scroll_to(QTextEdit* edit, int position);
    void save_report();

    SimilaritySide file_a_;
    SimilaritySide file_b_;
    SimilarPair pair_;
    SimilarityOptions options_;
    BackgroundQueue* reader_ = nullptr;
    // Never dropped: a report asked for is written even when the view is closed meanwhile.
    BackgroundQueue* writer_ = nullptr;
    bool loaded_ = false;
    SimilarityText text_a_;
    SimilarityText text_b_;
    std::vector<Passage> passages_;
    QStringList facts_;
    QString unread_;  // why the texts are not shown; empty when they are
    int current_ = -1;
};

// Opens the pair as a themed dialog (DialogDriver), deleted once closed.
void show_similarity_pair(QWidget* parent, const SimilaritySide& a, const SimilaritySide& b, const SimilarPair& pair,
                          const SimilarityOptions& options);
