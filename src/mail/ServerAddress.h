#pragma once

#include <QString>

// Ports on which TLS starts with the connection, before the server's greeting.
inline constexpr int kImplicitTlsSmtpPort = 465;
inline constexpr int kImplicitTlsPop3Port = 995;

// A server as the user writes it: "host", "host:port" or "[IPv6]:port". A bare IPv6 address
// ("::1") has no port: its colons belong to the address.
struct ServerAddress {
    QString host;
    int port = 0;      // 0: none given, the protocol's default applies
    bool valid = true; // false when a port is given that is not a number in 1..65535

    static ServerAddress parse(const QString &text);
    // The text form again; the port is left out when it is the default.
    static QString format(const QString &host, int port, int defaultPort);
    int portOr(int defaultPort) const { return port > 0 ? port : defaultPort; }
};
