/*
 * Rewrites each attribute value inside a tag that ends in an attached file's name into a cid:
 * link. Every name is searched case-insensitively, and the result notes for each name whether any
 * occurrence lay inside a tag.
 */
#include "mail/InlineLinks.h"

QList<bool> InlineLinks::link(QString &html, const QStringList &names)
{
    QList<bool> linked(names.size(), false);
    for (qsizetype index = 0; index < names.size(); ++index) {
        const QString &name = names[index];
        if (name.isEmpty())
            continue;
        for (qsizetype at = html.indexOf(name, 0, Qt::CaseInsensitive); at >= 0;) {
            const qsizetype tagStart = html.lastIndexOf(QLatin1Char('<'), at);
            const qsizetype tagEnd = tagStart < 0 ? -1 : html.indexOf(QLatin1Char('>'), tagStart);
            const qsizetype equals = html.lastIndexOf(QLatin1Char('='), at);
            // Inside a tag means there is a '<' before the name whose first '>' after it lies
            // beyond the name.
            const bool insideTag = tagStart >= 0 && tagEnd >= 0 && at < tagEnd && tagStart < at;
            qsizetype next = at + name.size();
            if (insideTag && equals >= 0) {
                const qsizetype quote = html.indexOf(QLatin1Char('"'), equals);
                // The value starts after the first quote following the '=' if that quote lies
                // before the name, else right after the '='; src="C:\img\a.png" becomes
                // src="cid:a.png".
                const qsizetype cut = quote >= 0 && quote < at ? quote : equals;
                const QString link = QLatin1String("cid:") + name;
                if (QStringView(html).sliced(cut + 1, at + name.size() - (cut + 1)) != link)
                    html.replace(cut + 1, at + name.size() - (cut + 1), link);
                linked[index] = true;
                next = cut + 4 + name.size();
            }
            at = html.indexOf(name, next, Qt::CaseInsensitive);
        }
    }
    return linked;
}
