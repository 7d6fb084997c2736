#include "run/BounceOverview.h"

#include "bounce/BounceClassification.h"

#include <QHash>
#include <algorithm>

BounceClass BouncedRecipient::shownClass() const
{
    if (hard > 0)
        return BounceClass::Hard;
    return soft > 0 ? BounceClass::Soft : BounceClass::Policy;
}

namespace BounceOverview {

namespace {

void count(BouncedRecipient &row, const DeliveryJournal::Bounce &bounce)
{
    switch (bounce.bounceClass) {
    case BounceClass::Hard:
        ++row.hard;
        break;
    case BounceClass::Soft:
        ++row.soft;
        break;
    case BounceClass::Policy:
        ++row.policy;
        break;
    }
    if (!row.last.isValid() || !bounce.at.isValid() || bounce.at >= row.last) {
        row.last = bounce.at;
        // The remote server's text usually names the status itself.
        const bool named = bounce.status.isEmpty() || bounce.text.contains(bounce.status);
        row.reason = (named ? QString() : bounce.status + QLatin1Char(' ')) + bounce.text;
    }
}

} // namespace

QList<BouncedRecipient> build(const QList<DeliveryJournal::Entry> &entries,
                              const QList<DeliveryJournal::Bounce> &bounces)
{
    QList<BouncedRecipient> rows;
    QHash<QString, qsizetype> rowOf;
    const auto rowFor = [&](const QString &address, int position) -> BouncedRecipient & {
        const QString key = address.toLower();
        auto found = rowOf.constFind(key);
        if (found == rowOf.constEnd()) {
            BouncedRecipient row;
            row.address = address;
            if (position >= 0 && position < entries.size())
                row.fields = entries[position].fields;
            found = rowOf.insert(key, rows.size());
            rows.append(row);
        }
        return rows[*found];
    };
    // A mail refused at RCPT because the address is gone is a hard bounce the run saw itself.
    for (const DeliveryJournal::Entry &entry : entries) {
        if (entry.state != DeliveryState::Refused)
            continue;
        const ReportedRecipient refusal = bounce::refusalBounce(entry.address, entry.reply);
        if (refusal.bounceClass == BounceClass::Hard)
            count(rowFor(entry.address, entry.position),
                  {entry.position, entry.address, QDateTime(), BounceClass::Hard, QString(), entry.reply});
    }
    for (const DeliveryJournal::Bounce &bounce : bounces)
        count(rowFor(bounce.address, bounce.position), bounce);
    std::stable_sort(rows.begin(), rows.end(), [](const BouncedRecipient &a, const BouncedRecipient &b) {
        if (a.shownClass() != b.shownClass())
            return int(a.shownClass()) < int(b.shownClass());
        return a.address.compare(b.address, Qt::CaseInsensitive) < 0;
    });
    return rows;
}

QString className(BounceClass bounceClass)
{
    switch (bounceClass) {
    case BounceClass::Hard:
        return QStringLiteral("dauerhaft");
    case BounceClass::Soft:
        return QStringLiteral("vorübergehend");
    case BounceClass::Policy:
        return QStringLiteral("Richtlinie");
    }
    return {};
}

} // namespace BounceOverview
