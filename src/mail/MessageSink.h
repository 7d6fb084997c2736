#pragma once

#include <QByteArray>

// Receives the composed message piece by piece; the transport connects it to the socket.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Takes the next piece of the composed message; false aborts the composition.
    virtual bool write(const QByteArray &bytes) = 0;
};
