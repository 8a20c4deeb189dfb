#include "internal/platform/keychain_backend.h"

#include <functional>
#include <future>
#include <mutex>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QThread>
#include <qt6keychain/keychain.h>

#include "internal/base/format.h"

namespace vf::platform {

namespace {

constexpr std::string_view keyPrefix = "vellumfield.cred.";

struct Outcome {
  QKeychain::Error code = QKeychain::NoError;
  std::string message;
  std::string data;
};

// The one thread on which this process runs qtkeychain jobs. qtkeychain's job
// executor is a process-wide object that takes the thread of its first job
// and is not thread-safe, so all jobs must start on the same thread, and that
// thread must keep running its event loop between jobs.
class KeychainThread {
 public:
  // Starts the thread on first use; stops it when the application object goes.
  static Result<KeychainThread*> get() {
    static std::mutex mu;
    static KeychainThread* instance = nullptr;
    std::lock_guard lock(mu);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return Error("keychain: no QCoreApplication in this process");
    if (!instance) {
      instance = new KeychainThread();  // lives for the process; its thread stops with the app
      KeychainThread* self = instance;
      QObject::connect(app, &QObject::destroyed, [self] { self->stop(); });
    }
    if (instance->stopped()) return Error("keychain: the application object is gone");
    return instance;
  }

  // Runs one job on the keychain thread and waits for its end.
  Outcome run(std::function<QKeychain::Job*(QObject* parent)> make) {
    std::promise<Outcome> done;
    std::future<Outcome> result = done.get_future();
    QMetaObject::invokeMethod(
        anchor_,
        [&] {
          QKeychain::Job* job = make(anchor_);
          job->setAutoDelete(true);
          // Never the plain-text settings file that qtkeychain offers as a fallback.
          job->setInsecureFallback(false);
          QObject::connect(job, &QKeychain::Job::finished, anchor_, [&done](QKeychain::Job* j) {
            Outcome o;
            o.code = j->error();
            o.message = j->errorString().toStdString();
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j)) {
              const QByteArray bytes = read->binaryData();
              o.data.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
            }
            done.set_value(std::move(o));
          });
          job->start();
        },
        Qt::QueuedConnection);
    return result.get();
  }

 private:
  KeychainThread() {
    thread_.setObjectName("keychain");
    anchor_ = new QObject();
    anchor_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, anchor_, &QObject::deleteLater);
    thread_.start();
  }

  void stop() {
    {
      std::lock_guard lock(mu_);
      stopped_ = true;
    }
    thread_.quit();
    thread_.wait();
  }
  bool stopped() {
    std::lock_guard lock(mu_);
    return stopped_;
  }

  QThread thread_;
  QObject* anchor_ = nullptr;  // lives on thread_; jobs are its children
  std::mutex mu_;              // guards stopped_
  bool stopped_ = false;
};

// Whether a secret store can answer on the session bus. Without one, libsecret
// reports only a generic D-Bus failure, which must not be mistaken for a
// broken store: this is the case in which the vault uses its key file.
Result<void> storeOnBus() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    return Errorf("keychain: no D-Bus session bus: %w", cred::ErrUnsupportedOperation);
  }
  QDBusConnectionInterface* iface = bus.interface();
  if (!iface) return Errorf("keychain: no D-Bus session bus: %w", cred::ErrUnsupportedOperation);
  static const char* const names[] = {"org.freedesktop.secrets", "org.kde.kwalletd5",
                                      "org.kde.kwalletd"};
  for (const char* name : names) {
    QDBusReply<bool> registered = iface->isServiceRegistered(QString::fromLatin1(name));
    if (registered.isValid() && registered.value()) return Ok();
  }
  QDBusReply<QStringList> activatable = iface->activatableServiceNames();
  if (activatable.isValid()) {
    for (const char* name : names) {
      if (activatable.value().contains(QString::fromLatin1(name))) return Ok();
    }
  }
  return Errorf("keychain: no secret service on the D-Bus session bus: %w",
                cred::ErrUnsupportedOperation);
}

Error storeError(const Outcome& o) {
  switch (o.code) {
    case QKeychain::EntryNotFound:
      return Errorf("keychain: %w", cred::ErrSecretNotFound);
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
      return Errorf("keychain: %s: %w", o.message, cred::ErrUnsupportedOperation);
    default:
      // A refused prompt or a locked store is a real failure: falling back to
      // a key file would write the key in the clear against the user's choice.
      return Errorf("keychain: %s", o.message);
  }
}

Result<Outcome> runJob(std::function<QKeychain::Job*(QObject* parent)> make) {
  KeychainThread* t = VF_TRY(KeychainThread::get());
  VF_TRY(storeOnBus());
  Outcome o = t->run(std::move(make));
  if (o.code != QKeychain::NoError) return storeError(o);
  return o;
}

QString entryKey(std::string_view name) {
  std::string key(keyPrefix);
  key.append(name);
  return QString::fromStdString(key);
}

}  // namespace

Result<std::string> keychainBackend::Get(std::string_view name) {
  const QString service = QString::fromStdString(service_);
  const QString key = entryKey(name);
  Outcome o = VF_TRY(runJob([&](QObject* parent) {
    auto* job = new QKeychain::ReadPasswordJob(service, parent);
    job->setKey(key);
    return job;
  }));
  return std::move(o.data);
}

Result<void> keychainBackend::Set(std::string_view name, std::string_view value) {
  const QString service = QString::fromStdString(service_);
  const QString key = entryKey(name);
  const QByteArray bytes(value.data(), static_cast<qsizetype>(value.size()));
  VF_TRY(runJob([&](QObject* parent) {
    auto* job = new QKeychain::WritePasswordJob(service, parent);
    job->setKey(key);
    job->setBinaryData(bytes);
    return job;
  }));
  return Ok();
}

Result<void> keychainBackend::Delete(std::string_view name) {
  const QString service = QString::fromStdString(service_);
  const QString key = entryKey(name);
  VF_TRY(runJob([&](QObject* parent) {
    auto* job = new QKeychain::DeletePasswordJob(service, parent);
    job->setKey(key);
    return job;
  }));
  return Ok();
}

}  // namespace vf::platform
