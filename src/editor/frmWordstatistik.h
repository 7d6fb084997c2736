#pragma once

#include <QDialog>

class QLabel;
namespace platform {
class PlainTextField;
}

// Counts of the editor's text: words, vowels, consonants, other characters, blanks and
// all characters. The text is copied into the hidden Text1, whose change starts the count.
class frmWordstatistik : public QDialog {
    Q_OBJECT
public:
    frmWordstatistik(const QString &text, QWidget *owner);

private:
    void count();

    platform::PlainTextField *m_text1;
    QLabel *m_words;
    QLabel *m_vowels;
    QLabel *m_consonants;
    QLabel *m_others;
    QLabel *m_blanks;
    QLabel *m_total;
};
