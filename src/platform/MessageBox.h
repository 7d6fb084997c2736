#pragma once

#include <QString>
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
};

using BoxHandler = std::function<BoxAnswer(const BoxRequest &)>;

// Installs the handler and returns the previous one.
BoxHandler setMessageBoxHandler(BoxHandler handler);

BoxAnswer showMessageBox(const QString &text, const QString &title, BoxIcon icon = BoxIcon::None,
                         BoxButtons buttons = BoxButtons::Ok);

// The application's name, the default title of boxes.
inline const QString kAppTitle = QStringLiteral("Brevanto");

} // namespace platform
