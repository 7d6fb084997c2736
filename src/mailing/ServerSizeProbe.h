#pragma once

#include <QString>

#include <optional>

// The largest message an SMTP server takes, as it announces it (SIZE in its EHLO reply),
// learned before a run by a short conversation of its own: greeting, EHLO, QUIT. No login,
// nothing sent; implicit TLS on port 465, certificates verified as for the run.
namespace ServerSizeProbe {

// The announced size in bytes; nothing when the server announces no limit, or cannot be
// asked within `seconds` (the run then reports what stands in its way).
std::optional<qint64> AnnouncedSize(const QString &host, int port, const QString &domain, int seconds);

} // namespace ServerSizeProbe
