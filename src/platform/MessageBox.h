#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The one way every part of the program shows a message box or asks a question.
// The core has no widgets: brevanto_ui installs the real dialog at start-up, tests
// install a handler that records the box and answers it.
namespace platform {

enum class BoxIcon { None, Information, Question, Warning, Error };
enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel, OkHelp };
enum class BoxAnswer { Ok, Cancel, Yes, No, Help };

struct BoxRequest {
    QString text;
    QString title;
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
    // Captions for the buttons in their order (Yes, No, Cancel); empty: the usual ones.
    QStringList captions = {};
};

using BoxHandler = std::function<BoxAnswer(const BoxRequest &)>;

// Installs the handler and returns the previous one.
BoxHandler setMessageBoxHandler(BoxHandler handler);

BoxAnswer showMessageBox(const QString &text, const QString &title, BoxIcon icon = BoxIcon::None,
                         BoxButtons buttons = BoxButtons::Ok);
BoxAnswer showMessageBox(const BoxRequest &request);

// A box that stays open while the program goes on. Its updater replaces the text while the
// box is open and returns false once it has been closed.
using BoxUpdater = std::function<bool(const QString &text)>;
using ModelessBoxHandler = std::function<BoxUpdater(const BoxRequest &)>;

// Installs the handler and returns the previous one. Without one, the box is shown through
// the message-box handler and counts as closed once it has been answered.
ModelessBoxHandler setModelessBoxHandler(ModelessBoxHandler handler);
BoxUpdater showModelessMessageBox(const BoxRequest &request);

// The application's name, the default title of boxes.
inline const QString kAppTitle = QStringLiteral("Brevanto");

} // namespace platform
