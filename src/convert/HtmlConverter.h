#pragma once

#include <QString>
#include <QStringView>

namespace modHTML2Text {

// The main pass over a document's body: tag rules, whitespace folding, entities, the
// quoting mode and the final trim.
QString convertBody(QStringView body, const QString &imageTemplate);

} // namespace modHTML2Text
