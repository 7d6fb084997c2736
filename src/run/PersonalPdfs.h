#pragma once

#include "run/RunDescription.h"

#include <QString>
#include <QTemporaryDir>

// Each recipient's own PDF of the message, made in a folder of the run under the file name
// of the PDF it stands for, so the mail names its attachment as the user sees it.
class PersonalPdfs {
public:
    // The new file's path. When it could not be made there is no file there, and the mail
    // that names it is refused: it never goes out with someone else's text or none.
    QString make(int index, const MessagePdfSource &source, const QString &text, const QString &title);

    // The PDF of a message text file as the program writes it, titled with the subject.
    static void writeMessagePdf(const QString &textFile, const QString &pdf, const QString &author,
                                const QString &title);

private:
    QTemporaryDir m_folder;
};
