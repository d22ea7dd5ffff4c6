#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// A class of generated essays with copying planted in it, for the similarity check's tests and
// benchmarks. Every essay draws its words from one shared vocabulary (frequent words much more
// often, as in real prose) and carries a few stock phrases everyone writes; the planted cases are:
//   S2001/S2002 a verbatim copy of a whole essay;
//   S2003/S2004 two paragraphs copied into an essay of its own;
//   S2005/S2006 a copy with every fifth word changed;
//   S2007/S2008 a copy with its paragraphs reordered;
//   S2009/S2010 a copy in other capitals, spacing, line breaks and compatibility forms;
//   S2011/S2012 essays of their own that both begin with the assignment question;
// with `sets` 2, the same again for S2013 to S2024, and two whole copies to be handed in as PDF
// files (S2025/S2026, S2027/S2028): twelve copying pairs of six kinds.
struct PlantedClass {
    QStringList students;
    QStringList texts;
    QString question;
    // The copying pairs (indices into students, a < b); S2011/S2012 is not one of them.
    std::vector<std::pair<int, int>> planted;
    QStringList kinds;        // per planted pair, what kind of copy it is
    std::vector<int> as_pdf;  // the essays whose file is a PDF (the rest are DOCX)
};

struct PlantedClassOptions {
    int essays = 40;
    int min_words = 1000;
    int max_words = 3000;
    unsigned seed = 1;
    int sets = 1;
};

PlantedClass make_planted_class(const PlantedClassOptions& options = {});

// One essay of its own (paragraphs separated by blank lines), for benchmarks of large classes.
QString make_similarity_essay(int words, unsigned seed);
