#pragma once

#include <QString>

// Secrets (passwords, refresh tokens) in the desktop keyring through the Secret Service.
// Every call waits for the keyring with a time limit, so a keyring that wants to ask the
// user (a locked collection without a prompter) cannot hang the program.
namespace platform::SecretStore {

enum class Status {
    Ok,
    NotFound,  // the keyring works and holds no such entry
    NoKeyring, // no Secret Service on the session bus
    Failed,    // the keyring is there and refused or did not answer
};

struct Result {
    Status status = Status::Failed;
    QString value;
    QString error; // German, for Failed and NoKeyring
};

// Whether a keyring answers; asked once per process.
bool available();

Result read(const QString &key);
// An empty secret removes the entry.
Result write(const QString &key, const QString &secret);
Result remove(const QString &key);

} // namespace platform::SecretStore
