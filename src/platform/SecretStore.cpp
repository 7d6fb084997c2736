#include "platform/SecretStore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

#include <optional>

namespace platform::SecretStore {
namespace {

const QString kService = QStringLiteral("Brevanto");
constexpr int kKeyringWaitMs = 10000;

Result runJob(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&finished] { finished = true; });
    job.start();
    if (!finished) {
        limit.start(kKeyringWaitMs);
        loop.exec();
    }
    if (!finished)
        return {Status::Failed, {}, QStringLiteral("Der Schlüsselbund des Desktops antwortet nicht.")};
    switch (job.error()) {
    case QKeychain::NoError:
        return {Status::Ok, {}, {}};
    case QKeychain::EntryNotFound:
        return {Status::NotFound, {}, {}};
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return {Status::NoKeyring, {}, QStringLiteral("Es ist kein Schlüsselbund des Desktops verfügbar.")};
    default:
        return {Status::Failed,
                {},
                QStringLiteral("Der Schlüsselbund des Desktops meldet einen Fehler: %1").arg(job.errorString())};
    }
}

} // namespace

bool available()
{
    // Without a session bus there is no Secret Service: no need to ask anyone.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    static const bool answers = [] {
        const Status status = read(QStringLiteral("Schlüsselbund-Probe")).status;
        return status == Status::Ok || status == Status::NotFound;
    }();
    return answers;
}

Result read(const QString &key)
{
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(key);
    Result result = runJob(job);
    if (result.status == Status::Ok)
        result.value = job.textData();
    return result;
}

Result write(const QString &key, const QString &secret)
{
    if (secret.isEmpty())
        return remove(key);
    QKeychain::WritePasswordJob job(kService);
    job.setKey(key);
    job.setTextData(secret);
    return runJob(job);
}

Result remove(const QString &key)
{
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(key);
    Result result = runJob(job);
    // Nothing to remove is what removing wants.
    if (result.status == Status::NotFound)
        result.status = Status::Ok;
    return result;
}

} // namespace platform::SecretStore
