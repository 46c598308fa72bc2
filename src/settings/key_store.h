#pragma once

#include <QtCore/QString>

namespace quillfern {

// The API key's place in the operating system's credential store (Secret Service, Keychain,
// Credential Manager): service "Quillfern", entry "api_key".
class KeyStore final {
public:
    static constexpr int kDefaultReadTimeoutMs = 5000;
    static constexpr int kDefaultWriteTimeoutMs = 10000;

    struct Result {
        bool ok = false;
        QString key;    // what was read
        QString error;  // why it failed, for a log line; never holds the key
    };

    explicit KeyStore(QString service = QStringLiteral("Quillfern"), QString entry = QStringLiteral("api_key"),
                      int read_timeout_ms = kDefaultReadTimeoutMs, int write_timeout_ms = kDefaultWriteTimeoutMs);

    // An absent entry reads as an empty key.
    Result read() const;
    // Stores the key; an empty key removes the entry.
    Result write(const QString& key) const;

    const QString& service() const { return service_; }
    const QString& entry() const { return entry_; }

private:
    QString service_;
    QString entry_;
    int read_timeout_ms_;
    int write_timeout_ms_;
};

}  // namespace quillfern
