#pragma once

#include <QString>
#include <functional>

// The browsers the editor can preview in: the known browsers installed on this machine,
// each recorded with its program path in the settings group "Browsers" under its caption.
namespace mdlRegistry {

inline const QString kBrowsersGroup = QStringLiteral("Browsers");

// Adds one caption per installed browser, in the order of the known-browser table, and
// records its path; captions are the name plus the version the browser reports, cut to
// one digit after the first point.
void DetectBrowsers(const std::function<void(const QString &caption)> &AddPreviewMenuItem);

// The recorded program path of a caption, empty when none is recorded.
QString BrowserPath(const QString &caption);

// The text before its first "(" (a blank before it stays).
QString CutAtParenthesis(const QString &text);
// The text up to and including its first "." and `digits` characters after it.
QString CutVersion(const QString &text, int digits);

} // namespace mdlRegistry
