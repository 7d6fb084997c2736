#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// The header every mail of a run carries, so that a returned copy names its run and
// recipient: "X-Brevanto-Lauf: <runId>; <position>[+<count>]". A single mail names its
// recipient's position; a blind-copy batch names its first member's position and, when it
// has more than one member, their count: the batch's members are position … position+count−1.
// It holds nothing that is not already in the mail.
struct RunHeader {
    QByteArray runId; // letters, digits, ".", "_" and "-" only
    int position = 0;
    int count = 1;

    static constexpr char name[] = "X-Brevanto-Lauf";

    // The header's value; empty when the run id holds other characters, the position is
    // negative or the count below one, so nothing foreign can reach the header.
    QByteArray format() const;
    // The value as the sender wrote it, spaces around its parts allowed; empty when it has
    // another form.
    static std::optional<RunHeader> parse(QByteArrayView value);

    bool operator==(const RunHeader &) const = default;
};
